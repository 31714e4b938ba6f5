<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>Configuration Dialog</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Setting loaded from file.</source>
        <translation>Einstellungen geladen aus Datei.</translation>
    </message>
    <message>
        <source>Logging into directory:</source>
        <translation>Protokolle im Verzeichnis:</translation>
    </message>
    <message>
        <source>Run minimized</source>
        <translation>Minimiert starten</translation>
    </message>
    <message>
        <source>Save configuration</source>
        <translation>Konfiguration speichern</translation>
    </message>
    <message>
        <source>Verison &amp; build</source>
        <translation>Version und Build</translation>
    </message>
    <message>
        <source>QT version</source>
        <translation>Qt-Version</translation>
    </message>
    <message>
        <source>Merge Start Stop</source>
        <translation>Start und Stopp zusammenlegen</translation>
    </message>
    <message>
        <source>Maximal log file size</source>
        <translation>Maximale Größe der Protokolldatei</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="https://www.velt.example/"&gt;&lt;span style=" text-decoration: underline; color:#0000ff;"&gt;www.velt.example&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="https://www.velt.example/"&gt;&lt;span style=" text-decoration: underline; color:#0000ff;"&gt;www.velt.example&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Copyright © 2026 Velt. All rights reserved.</source>
        <translation>Copyright © 2026 Velt. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Maximal log file size %1, maximal file count %2.</source>
        <translation>Maximale Größe der Protokolldatei %1, maximale Anzahl Dateien %2.</translation>
    </message>
    <message>
        <source>Version %1, build %2.</source>
        <translation>Version %1, Build %2.</translation>
    </message>
    <message>
        <source>Running on Qt version %1, built against version %2.</source>
        <translation>Läuft mit Qt-Version %1, erstellt gegen Version %2.</translation>
    </message>
    <message>
        <source>Setting loaded from file: %1.</source>
        <translation>Einstellungen geladen aus Datei: %1.</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>Virtual camera help Dialog</source>
        <translation>Hilfe zur virtuellen Kamera</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head&gt;&lt;meta name="qrichtext" content="1" /&gt;&lt;style type="text/css"&gt;p { margin: 0; }&lt;/style&gt;&lt;/head&gt;&lt;body style="font-size:10pt;"&gt;
&lt;p&gt;&lt;b&gt;Orvane&lt;/b&gt; turns one camera that only one application at a time may open into &lt;b&gt;virtual cameras that many applications can open at once&lt;/b&gt;, in different programs and processes.&lt;/p&gt;
&lt;p&gt;The cloned cameras appear in any Windows camera software as &lt;i&gt;Velt Virtual camera 1&lt;/i&gt; to &lt;i&gt;Velt Virtual camera 8&lt;/i&gt;. Each of them can be opened any number of times; the limit is the load of the processor.&lt;/p&gt;
&lt;p&gt;Its main purpose is to extend the &lt;b&gt;Marlo frame grabber&lt;/b&gt;.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;The Marlo hardware cannot feed several camera streams directly: its &lt;b&gt;DMA throughput is not sufficient&lt;/b&gt; for that.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;The virtual cameras have these &lt;b&gt;limits&lt;/b&gt;:&lt;/p&gt;
&lt;ol&gt;
&lt;li&gt;no frame synchronisation,&lt;/li&gt;
&lt;li&gt;no protection against frame loss,&lt;/li&gt;
&lt;li&gt;no frame-rate synchronisation,&lt;/li&gt;
&lt;li&gt;problems in passing on a change of resolution.&lt;/li&gt;
&lt;/ol&gt;
&lt;p&gt;After the Marlo grabber changes its video resolution, &lt;b&gt;restart Orvane&lt;/b&gt;.&lt;/p&gt;
&lt;p&gt;Some uses tolerate these limits. Where it is possible, opening the system's Marlo camera directly is always the better choice.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;--------------------------------------------------------------------------------&lt;/p&gt;
&lt;p&gt;Another way to clone a DirectShow camera is Microsoft's &lt;b&gt;Infinite Pin Tee&lt;/b&gt; filter. It does not let the cloned signal be used in more than one process.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;--------------------------------------------------------------------------------&lt;/p&gt;
&lt;p&gt;Another way is to let &lt;b&gt;VLC&lt;/b&gt; publish a network IP camera that the Marlo grabber feeds.&lt;/p&gt;
&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head&gt;&lt;meta name="qrichtext" content="1" /&gt;&lt;style type="text/css"&gt;p { margin: 0; }&lt;/style&gt;&lt;/head&gt;&lt;body style="font-size:10pt;"&gt;
&lt;p&gt;&lt;b&gt;Orvane&lt;/b&gt; macht aus einer Kamera, die nur eine Anwendung zur Zeit öffnen darf, &lt;b&gt;virtuelle Kameras, die viele Anwendungen gleichzeitig öffnen können&lt;/b&gt;, auch in verschiedenen Programmen und Prozessen.&lt;/p&gt;
&lt;p&gt;Die geklonten Kameras erscheinen in jeder Windows-Kamerasoftware als &lt;i&gt;Velt Virtual camera 1&lt;/i&gt; bis &lt;i&gt;Velt Virtual camera 8&lt;/i&gt;. Jede von ihnen lässt sich beliebig oft öffnen; die Grenze setzt die Auslastung des Prozessors.&lt;/p&gt;
&lt;p&gt;Hauptzweck ist die Erweiterung des &lt;b&gt;Marlo-Framegrabbers&lt;/b&gt;.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;Die Marlo-Hardware kann mehrere Kameradatenströme nicht direkt liefern: ihr &lt;b&gt;DMA-Durchsatz reicht dafür nicht aus&lt;/b&gt;.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;Die virtuellen Kameras haben diese &lt;b&gt;Grenzen&lt;/b&gt;:&lt;/p&gt;
&lt;ol&gt;
&lt;li&gt;keine Bildsynchronisation,&lt;/li&gt;
&lt;li&gt;kein Schutz gegen Bildverluste,&lt;/li&gt;
&lt;li&gt;keine Synchronisation der Bildrate,&lt;/li&gt;
&lt;li&gt;Probleme beim Weitergeben einer Änderung der Auflösung.&lt;/li&gt;
&lt;/ol&gt;
&lt;p&gt;Nachdem der Marlo-Grabber seine Videoauflösung geändert hat, &lt;b&gt;starten Sie Orvane neu&lt;/b&gt;.&lt;/p&gt;
&lt;p&gt;Manche Anwendungen vertragen diese Grenzen. Wo es möglich ist, ist das direkte Öffnen der Marlo-Kamera des Systems immer die bessere Wahl.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;--------------------------------------------------------------------------------&lt;/p&gt;
&lt;p&gt;Ein anderer Weg, eine DirectShow-Kamera zu klonen, ist der Filter &lt;b&gt;Infinite Pin Tee&lt;/b&gt; von Microsoft. Mit ihm lässt sich das geklonte Signal nicht in mehr als einem Prozess verwenden.&lt;/p&gt;
&lt;p&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p&gt;--------------------------------------------------------------------------------&lt;/p&gt;
&lt;p&gt;Ein weiterer Weg ist, &lt;b&gt;VLC&lt;/b&gt; eine Netzwerk-IP-Kamera veröffentlichen zu lassen, die der Marlo-Grabber speist.&lt;/p&gt;
&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Marlo_TestGui</name>
    <message>
        <source>Orvane</source>
        <translation>Orvane</translation>
    </message>
    <message>
        <source>Cannot start generator %1, missing transmitter.</source>
        <translation>Generator %1 kann nicht starten, der Sender fehlt.</translation>
    </message>
    <message>
        <source>Invalid camera index %1.</source>
        <translation>Ungültiger Kameraindex %1.</translation>
    </message>
    <message>
        <source>Cannot set given camera for chain %1.</source>
        <translation>Die gewählte Kamera kann für Kette %1 nicht gesetzt werden.</translation>
    </message>
    <message>
        <source>Missing camera for video source for chain %1.</source>
        <translation>Für die Videoquelle von Kette %1 fehlt die Kamera.</translation>
    </message>
    <message>
        <source>Missing target renderer for video source for chain %1.</source>
        <translation>Für die Videoquelle von Kette %1 fehlt der Ziel-Renderer.</translation>
    </message>
    <message>
        <source>One camera must not run twice.</source>
        <translation>Eine Kamera darf nicht zweimal laufen.</translation>
    </message>
    <message>
        <source>Cannot run video chain %1, error %2h.</source>
        <translation>Videokette %1 kann nicht laufen, Fehler %2h.</translation>
    </message>
    <message>
        <source>Block name &quot;%1&quot; is already used by channel %2.</source>
        <translation>Der Blockname &quot;%1&quot; wird schon von Kanal %2 benutzt.</translation>
    </message>
    <message>
        <source>Cannot use block name &quot;%1&quot; for channel %2, error %3h.</source>
        <translation>Der Blockname &quot;%1&quot; kann für Kanal %2 nicht benutzt werden, Fehler %3h.</translation>
    </message>
    <message>
        <source>Cannot stop channel %1, error %2h. It keeps running.</source>
        <translation>Kanal %1 kann nicht gestoppt werden, Fehler %2h. Er läuft weiter.</translation>
    </message>
    <message>
        <source>Status: Running</source>
        <translation>Status: Läuft</translation>
    </message>
    <message>
        <source>Status: Stop</source>
        <translation>Status: Gestoppt</translation>
    </message>
    <message>
        <source>Cannot save configuration a file!</source>
        <translation>Die Konfiguration kann nicht in eine Datei gespeichert werden!</translation>
    </message>
    <message>
        <source>Cannot open configuration file: '%0'</source>
        <translation>Konfigurationsdatei kann nicht geöffnet werden: '%0'</translation>
    </message>
</context>
<context>
    <name>OutputGen</name>
    <message>
        <source>Marlo - Output settings</source>
        <translation>Marlo - Ausgabeeinstellungen</translation>
    </message>
    <message>
        <source>Choose source:</source>
        <translation>Quelle wählen:</translation>
    </message>
    <message>
        <source>Shared block name:</source>
        <translation>Name des gemeinsamen Blocks:</translation>
    </message>
    <message>
        <source>Channel 1</source>
        <translation>Kanal 1</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Global\SharedVideo</source>
        <translation>Global\SharedVideo</translation>
    </message>
    <message>
        <source>Autorun</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Status: Stop</source>
        <translation>Status: Gestoppt</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Channel 2</source>
        <translation>Kanal 2</translation>
    </message>
    <message>
        <source>Global\SharedVideo2</source>
        <translation>Global\SharedVideo2</translation>
    </message>
    <message>
        <source>Channel 3</source>
        <translation>Kanal 3</translation>
    </message>
    <message>
        <source>Global\SharedVideo3</source>
        <translation>Global\SharedVideo3</translation>
    </message>
    <message>
        <source>Channel 4</source>
        <translation>Kanal 4</translation>
    </message>
    <message>
        <source>Global\SharedVideo4</source>
        <translation>Global\SharedVideo4</translation>
    </message>
    <message>
        <source>Channel 5</source>
        <translation>Kanal 5</translation>
    </message>
    <message>
        <source>Global\SharedVideo5</source>
        <translation>Global\SharedVideo5</translation>
    </message>
    <message>
        <source>Channel 6</source>
        <translation>Kanal 6</translation>
    </message>
    <message>
        <source>Global\SharedVideo6</source>
        <translation>Global\SharedVideo6</translation>
    </message>
    <message>
        <source>Channel 7</source>
        <translation>Kanal 7</translation>
    </message>
    <message>
        <source>Global\SharedVideo7</source>
        <translation>Global\SharedVideo7</translation>
    </message>
    <message>
        <source>Channel 8</source>
        <translation>Kanal 8</translation>
    </message>
    <message>
        <source>Global\SharedVideo8</source>
        <translation>Global\SharedVideo8</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
</TS>