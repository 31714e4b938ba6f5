// The configuration and help dialogs, and the German translation.
#include "feeder/ui/ConfigDialog.h"
#include "feeder/capture/Discovery.h"
#include "feeder/config/FeederSettings.h"
#include "feeder/ui/HelpDialog.h"
#include "feeder/ui/Marlo_TestGui.h"
#include "tests/feeder/TestMain.h"
#include "tests/feeder/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>

#include <memory>

namespace {

// Names a missing widget in the test output before the null result can bring the test down.
template <typename T>
T* child(QWidget* window, const QString& name)
{
    T* widget = window->findChild<T*>(name);
    if (!widget)
        qWarning("missing widget %s", qPrintable(name));
    return widget;
}

// Runs the dialog modally and lets `act` work on it once it is shown.
template <typename Dialog>
int runDialog(Dialog& dialog, const std::function<void()>& act)
{
    // exec() blocks, so the action is queued first and runs inside the dialog's own event loop.
    // The action must end by closing the dialog, or exec() does not return. Passing the dialog as
    // context drops the timer if the dialog is destroyed early.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        act();
    });
    return dialog.exec();
}

} // namespace

// Checks the dialogs against fixed names, sizes and texts, and checks how values travel between
// the main window and the configuration dialog. Each dialog is built on the window that init
// creates, so a test sets the window's fields first and constructs the dialog afterwards.
class Dialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings = std::make_unique<IsolatedSettings>();
        // The fake cameras are in place before the window is built, so it does not depend on the
        // cameras of the machine.
        useFakeCameras(2);
        window = std::make_unique<Marlo_TestGui>();
    }
    void cleanup()
    {
        window.reset();
        useFakeCameras(0);
        settings.reset();
        // Called after each test although a single one installs the translator. Qt ignores the
        // call when there is nothing to remove, and the following tests see English texts even if
        // the German one failed halfway.
        QCoreApplication::removeTranslator(&translator);
    }

    // One row per widget, with its geometry in pixels relative to the dialog. Each row gets its
    // own dialog, so a misplaced widget does not hide the results of the others.
    void configurationForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Btn_close") << "Btn_close"
                                   << "QPushButton" << QRect(400, 410, 90, 31) << 10 << true;
        QTest::newRow("Lbl_iniFile") << "Lbl_iniFile"
                                     << "QLabel" << QRect(20, 340, 511, 61) << 10 << false;
        QTest::newRow("Lbl_LogFile") << "Lbl_LogFile"
                                     << "QLabel" << QRect(20, 130, 491, 31) << 10 << false;
        QTest::newRow("Chk_RunMinimized") << "Chk_RunMinimized"
                                          << "QCheckBox" << QRect(20, 70, 281, 20) << 10 << false;
        QTest::newRow("Btn_SaveConfig") << "Btn_SaveConfig"
                                        << "QPushButton" << QRect(40, 410, 201, 31) << 10 << true;
        QTest::newRow("Lbl_VersionBuild") << "Lbl_VersionBuild"
                                          << "QLabel" << QRect(20, 310, 511, 41) << 10 << false;
        QTest::newRow("Lbl_QtVersion") << "Lbl_QtVersion"
                                       << "QLabel" << QRect(20, 280, 511, 21) << 10 << false;
        QTest::newRow("Chk_MergeStartStop") << "Chk_MergeStartStop"
                                            << "QCheckBox" << QRect(20, 100, 281, 20) << 10 << false;
        // The point size of -1 means that the size is not checked for this widget.
        QTest::newRow("Edit_LogDir") << "Edit_LogDir"
                                     << "QLineEdit" << QRect(20, 160, 501, 31) << -1 << false;
        QTest::newRow("Lbl_LogParams") << "Lbl_LogParams"
                                       << "QLabel" << QRect(20, 240, 491, 31) << 10 << false;
        QTest::newRow("label_url") << "label_url"
                                   << "QLabel" << QRect(0, 30, 541, 31) << 10 << false;
        QTest::newRow("label_copyright") << "label_copyright"
                                         << "QLabel" << QRect(0, 0, 541, 31) << 10 << true;
    }

    void configurationForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QFETCH(int, pointSize);
        QFETCH(bool, bold);
        ConfigDialog dialog(window.get());
        // Looked up as a plain QWidget, so a widget of the wrong kind is reported by the class
        // comparison below and not as missing.
        QWidget* widget = child<QWidget>(&dialog, name);
        QVERIFY(widget);
        // Geometry is relative to the parent, so the numbers below mean something only for direct
        // children of the dialog.
        QCOMPARE(widget->parentWidget(), &dialog);
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QCOMPARE(widget->geometry(), geometry);
        if (pointSize > 0)
            QCOMPARE(widget->font().pointSize(), pointSize);
        QCOMPARE(widget->font().bold(), bold);
    }

    void configurationTexts()
    {
        // Must be set before the dialog is constructed, as the directory field is expected to show
        // it from the start.
        logDir = "C:/feeder/logs/";
        ConfigDialog dialog(window.get());
        QCOMPARE(dialog.objectName(), QStringLiteral("ConfigDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration Dialog"));
        QCOMPARE(dialog.size(), QSize(542, 450));
        // Equal minimum and maximum sizes mean that the dialog cannot be resized.
        QCOMPARE(dialog.minimumSize(), QSize(542, 450));
        QCOMPARE(dialog.maximumSize(), QSize(542, 450));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(child<QLabel>(&dialog, "Lbl_LogParams")->text(),
                 QStringLiteral("Maximal log file size 2000000, maximal file count 10."));
        // The version and build number are written out here and again in germanTranslation, so
        // both places change with them.
        QCOMPARE(child<QLabel>(&dialog, "Lbl_VersionBuild")->text(), QStringLiteral("Version 1.3.2, build 20260710."));
        // qVersion() is the library found at run time and QT_VERSION_STR the one compiled against.
        // They can differ, so the expected text is composed and not fixed.
        QCOMPARE(child<QLabel>(&dialog, "Lbl_QtVersion")->text(),
                 QStringLiteral("Running on Qt version %1, built against version %2.").arg(qVersion(), QT_VERSION_STR));
        QCOMPARE(child<QLabel>(&dialog, "Lbl_iniFile")->text(),
                 QStringLiteral("Setting loaded from file: %1.").arg(settings->settingsFile()));
        QCOMPARE(child<QLabel>(&dialog, "Lbl_LogFile")->text(), QStringLiteral("Logging into directory:"));
        QCOMPARE(child<QLineEdit>(&dialog, "Edit_LogDir")->text(), QStringLiteral("C:/feeder/logs/"));
        auto* url = child<QLabel>(&dialog, "label_url");
        QVERIFY(url->text().contains("color:#0000ff"));
        QVERIFY(!url->openExternalLinks());
        // Either button may be the default one; the test just rules out that neither is.
        QVERIFY(child<QPushButton>(&dialog, "Btn_close")->isDefault() ||
                child<QPushButton>(&dialog, "Btn_SaveConfig")->isDefault());
    }

    // The three fields are set before construction, and the dialog has to mirror them: one box
    // ticked, one clear, and Save disabled because nothing has changed.
    void flagsAndSaveButtonFollowTheWindow()
    {
        window->runMinimized = true;
        window->mergeStartStop = false;
        window->configDirty = false;
        ConfigDialog clean(window.get());
        QVERIFY(child<QCheckBox>(&clean, "Chk_RunMinimized")->isChecked());
        QVERIFY(!child<QCheckBox>(&clean, "Chk_MergeStartStop")->isChecked());
        QVERIFY(!child<QPushButton>(&clean, "Btn_SaveConfig")->isEnabled());
        child<QCheckBox>(&clean, "Chk_MergeStartStop")->click();
        QVERIFY(child<QPushButton>(&clean, "Btn_SaveConfig")->isEnabled());
        // The click marks the window as changed at once, without waiting for the dialog to be
        // saved or closed.
        QVERIFY(window->configDirty);
    }

    void saveTakesTheValuesAndWritesTheWholeFile()
    {
        // This edit is made in the main window, not in the dialog. Finding it under Camera2
        // afterwards shows that Save writes all settings and not just the dialog's own.
        child<QLineEdit>(window.get(), "Edit_BlockName_2")->setText("Global\\Edited");
        // Set by hand, so that Save is enabled before anything in the dialog is touched.
        window->configDirty = true;
        ConfigDialog dialog(window.get());
        QVERIFY(child<QPushButton>(&dialog, "Btn_SaveConfig")->isEnabled());
        // A click toggles the box. The check for true further down therefore relies on
        // runMinimized being false in a window with fresh settings.
        child<QCheckBox>(&dialog, "Chk_RunMinimized")->click();
        child<QLineEdit>(&dialog, "Edit_LogDir")->setText("E:/logs/");
        child<QPushButton>(&dialog, "Btn_SaveConfig")->click();
        QVERIFY(!window->configDirty);
        QVERIFY(!child<QPushButton>(&dialog, "Btn_SaveConfig")->isEnabled());
        QVERIFY(window->runMinimized);
        QCOMPARE(logDir, QStringLiteral("E:/logs/"));
        // Read back from the stored settings, so the test covers what was saved and not just the
        // fields in memory.
        QCOMPARE(settings->stored("Options/RunMinimized").toString(), QStringLiteral("true"));
        QCOMPARE(settings->stored("Options/LogDir").toString(), QStringLiteral("E:/logs/"));
        QCOMPARE(settings->stored("Camera2/SharedBlockName").toString(), QStringLiteral("Global\\Edited"));
    }

    // Makes the same change twice and leaves the dialog by Escape, then by the Close button.
    // Escape gives result 0 and discards the change; Close gives 1 and hands it to the window.
    void closeTakesTheValuesEscapeDoesNot()
    {
        window->runMinimized = false;
        {
            ConfigDialog dialog(window.get());
            const int result = runDialog(dialog, [&] {
                child<QCheckBox>(&dialog, "Chk_RunMinimized")->click();
                QTest::keyClick(&dialog, Qt::Key_Escape);
            });
            QCOMPARE(result, 0);
            QVERIFY(!window->runMinimized);
        }
        // Built after the discarded attempt, so its box starts clear again and one click means
        // true.
        ConfigDialog dialog(window.get());
        const int result = runDialog(dialog, [&] {
            child<QCheckBox>(&dialog, "Chk_RunMinimized")->click();
            child<QPushButton>(&dialog, "Btn_close")->click();
        });
        QCOMPARE(result, 1);
        QVERIFY(window->runMinimized);
    }

    void helpDialog()
    {
        HelpDialog dialog(window.get());
        QCOMPARE(dialog.objectName(), QStringLiteral("HelpDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Virtual camera help Dialog"));
        QCOMPARE(dialog.size(), QSize(800, 600));
        QCOMPARE(dialog.minimumSize(), QSize(800, 600));
        QCOMPARE(dialog.maximumSize(), QSize(800, 600));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(dialog.layout()->objectName(), QStringLiteral("verticalLayout"));
        auto* browser = child<QTextBrowser>(&dialog, "textBrowser");
        QVERIFY(browser->isReadOnly());
        // The plain text holds what the reader sees, without markup. The phrases are therefore
        // matched against rendered text, and the later check for http covers visible addresses,
        // not the targets of links.
        const QString page = browser->toPlainText();
        for (const char* phrase :
             {"Velt Virtual camera 1", "Velt Virtual camera 8", "DMA", "frame synchronisation", "frame loss",
              "frame-rate synchronisation", "change of resolution", "Infinite Pin Tee", "VLC"})
            QVERIFY2(page.contains(QLatin1String(phrase)), phrase);
        QVERIFY(!page.contains("http"));
        auto* close = child<QPushButton>(&dialog, "Btn_close");
        QCOMPARE(close->text(), QStringLiteral("Close"));
        // The two ways out must give different results: 1 for the button, and 0 for Escape on a
        // second dialog.
        QCOMPARE(runDialog(dialog, [&] { close->click(); }), 1);
        HelpDialog escaped(window.get());
        QCOMPARE(runDialog(escaped, [&] { QTest::keyClick(&escaped, Qt::Key_Escape); }), 0);
    }

    void helpOpensFromTheWindow()
    {
        QString seenTitle;
        // Queued before the click, because the click does not return while the modal dialog is
        // open. The callback runs inside the dialog's event loop, waits for the dialog to become
        // active, notes its title and closes it, which lets the click return.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<HelpDialog*>(QApplication::activeModalWidget()));
            seenTitle = QApplication::activeModalWidget()->windowTitle();
            QApplication::activeModalWidget()->close();
        });
        child<QPushButton>(window.get(), "Btn_Help")->click();
        // The title stays empty if the callback never got that far, so this check also catches a
        // dialog that did not open.
        QCOMPARE(seenTitle, QStringLiteral("Virtual camera help Dialog"));
    }

    void germanTranslation()
    {
        QVERIFY(translator.load(QStringLiteral(FEEDER_QM_DIR "/Dromel_de_DE.qm")));
        // Typed in before the language changes, to show that translating the window again leaves
        // the user's own text alone.
        child<QLineEdit>(window.get(), "Edit_BlockName_6")->setText("Global\\Kept");
        QCoreApplication::installTranslator(&translator);
        // The language change reaches the windows as a posted event.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(child<QPushButton>(window.get(), "Btn_Configutration")->text(), QStringLiteral("Konfiguration"));
        QCOMPARE(child<QLabel>(window.get(), "Lbl_Status_3")->text(), QStringLiteral("Status: Gestoppt"));
        QCOMPARE(child<QLineEdit>(window.get(), "Edit_BlockName_6")->text(), QStringLiteral("Global\\Kept"));
        // The title is expected to read like this under the German translation too.
        QCOMPARE(window->windowTitle(), QStringLiteral("Marlo Virtual camera cfg"));
        // The channel's refusals and warnings speak German too.
        QCOMPARE(Marlo_TestGui::tr("Block name \"%1\" is already used by channel %2."),
                 QStringLiteral("Der Blockname \"%1\" wird schon von Kanal %2 benutzt."));
        // Asks for the translation directly, without raising the error. No arguments are filled
        // in, so the placeholders must survive in the German text.
        QCOMPARE(Marlo_TestGui::tr("Cannot use block name \"%1\" for channel %2, error %3h."),
                 QStringLiteral("Der Blockname \"%1\" kann für Kanal %2 nicht benutzt werden, Fehler %3h."));
        QCOMPARE(Marlo_TestGui::tr("Cannot stop channel %1, error %2h. It keeps running."),
                 QStringLiteral("Kanal %1 kann nicht gestoppt werden, Fehler %2h. Er läuft weiter."));
        // Dialogs built from here on find the translator already installed and must be German from
        // the start, without a language change event.
        ConfigDialog config(window.get());
        QCOMPARE(child<QPushButton>(&config, "Btn_SaveConfig")->text(), QStringLiteral("Konfiguration speichern"));
        QCOMPARE(child<QLabel>(&config, "Lbl_VersionBuild")->text(), QStringLiteral("Version 1.3.2, Build 20260710."));
        HelpDialog help(window.get());
        QVERIFY(child<QTextBrowser>(&help, "textBrowser")->toPlainText().contains("Grenzen"));
        QCOMPARE(child<QPushButton>(&help, "Btn_close")->text(), QStringLiteral("Schließen"));
    }

private:
    std::unique_ptr<IsolatedSettings> settings;
    std::unique_ptr<Marlo_TestGui> window;
    // A member and not a local, because the application keeps using the installed translator until
    // cleanup removes it.
    QTranslator translator;
};

VELT_REGISTER_TEST(Dialogs);

#include "DialogsTest.moc"
