// The settings file as the main window reads and writes it.
#include "feeder/capture/Discovery.h"
#include "feeder/config/FeederSettings.h"
#include "feeder/ui/Marlo_TestGui.h"
#include "tests/feeder/TestMain.h"
#include "tests/feeder/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

QString suffix(int channel)
{
    return channel == 1 ? QString() : QStringLiteral("_%1").arg(channel);
}

template <typename T>
T* child(QWidget* window, const QString& name)
{
    return window->findChild<T*>(name);
}

// Settings groups number every channel, including the first, unlike the widget names: group(1) is
// "Camera1/" while suffix(1) is empty.
QString group(int channel)
{
    return QStringLiteral("Camera%1/").arg(channel);
}

} // namespace

// Most tests write values into an isolated settings file, build a window that loads them during
// construction, and then look at the widgets or save and read the keys back. SaveConfiguration()
// writes only while configDirty is set, so tests that need a write set the flag by hand first.
class SettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings = std::make_unique<IsolatedSettings>();
        useFakeCameras(8);
        // logDir is a global that outlives each window. A value that differs from the default lets
        // firstStartTakesTheDefaults() see that loading replaced it.
        logDir = QStringLiteral("log");
    }
    void cleanup()
    {
        useFakeCameras(0);
        settings.reset();
    }

    void firstStartTakesTheDefaults()
    {
        Marlo_TestGui window;
        // Loading the defaults must not create the file; only a save does.
        QVERIFY(!QFileInfo::exists(settings->settingsFile()));
        QVERIFY(!window.runMinimized);
        QVERIFY(window.mergeStartStop);
        QCOMPARE(logDir, QFileInfo(settings->settingsFile()).absolutePath() + "/logs/");
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(child<QComboBox>(&window, "Cmb_SelCam" + suffix(n))->currentText(), QStringLiteral("Cam 1"));
            QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun" + suffix(n))->checkState(), Qt::Unchecked);
        }
    }

    void saveWritesEveryKey()
    {
        Marlo_TestGui window;
        // The camera has to be chosen before the resolution, because a camera change refills the
        // resolution list and would drop the selection. Index 4 is "Cam 5", as the names count
        // from 1.
        child<QComboBox>(&window, "Cmb_SelCam_3")->setCurrentIndex(4);
        child<QComboBox>(&window, "Cmb_Resolution_3")->setCurrentIndex(1);
        child<QCheckBox>(&window, "Chk_Autorun_3")->setChecked(true);
        child<QLineEdit>(&window, "Edit_BlockName_3")->setText("Global\\Studio");
        window.runMinimized = true;
        window.mergeStartStop = false;
        logDir = "D:/feeder/logs";
        LogCollector log;
        window.configDirty = true;
        window.SaveConfiguration();
        QVERIFY(!window.configDirty);
        QVERIFY(log.contains(QStringLiteral("Configuration saved to a file: \"%1\".").arg(settings->settingsFile())));

        QCOMPARE(settings->stored("Options/RunMinimized").toString(), QStringLiteral("true"));
        QCOMPARE(settings->stored("Options/MergeStartStop").toString(), QStringLiteral("false"));
        QCOMPARE(settings->stored("Options/LogDir").toString(), QStringLiteral("D:/feeder/logs"));
        for (int n = 1; n <= 8; ++n) {
            // Only channel 3 was edited. The other seven show that each group receives the values
            // of its own panel.
            const bool edited = n == 3;
            QCOMPARE(settings->stored(group(n) + "VideoSource").toString(), edited ? "Cam 5" : "Cam 1");
            QCOMPARE(settings->stored(group(n) + "VideoMode").toString(), edited ? "320x240 RGB24" : "640x480 RGB24");
            // Autorun is stored as the number of the Qt check state, 2 for checked and 0 for
            // unchecked, not as true or false.
            QCOMPARE(settings->stored(group(n) + "Autorun").toString(), edited ? "2" : "0");
            const QString block = n == 1 ? "Global\\SharedVideo" : QStringLiteral("Global\\SharedVideo%1").arg(n);
            QCOMPARE(settings->stored(group(n) + "SharedBlockName").toString(), edited ? "Global\\Studio" : block);
        }
        // Back-slashes inside values are written doubled, as Qt quotes them.
        QFile file(settings->settingsFile());
        // The raw bytes are read because QSettings would undo the doubling. The literal below
        // stands for two back-slashes in the file.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("SharedBlockName=Global\\\\Studio"));
    }

    void saveWithoutChangeWritesNothing()
    {
        Marlo_TestGui window;
        window.configDirty = true;
        window.SaveConfiguration();
        // Removing the file proves that the first save wrote it, and makes any write by the second
        // save visible. The first save cleared the flag, so the second has nothing to do.
        QVERIFY(QFile::remove(settings->settingsFile()));
        window.SaveConfiguration();
        QVERIFY(!QFileInfo::exists(settings->settingsFile()));
    }

    void storedSetUpComesBack()
    {
        settings->write({{"Options/RunMinimized", false},
                         {"Options/MergeStartStop", false},
                         {group(2) + "VideoSource", "Cam 4"},
                         {group(2) + "VideoMode", "320x240 RGB24"},
                         {group(2) + "SharedBlockName", "Global\\Lab2"},
                         {group(2) + "Autorun", 2}});
        Marlo_TestGui window;
        QVERIFY(!window.mergeStartStop);
        QCOMPARE(child<QComboBox>(&window, "Cmb_SelCam_2")->currentText(), QStringLiteral("Cam 4"));
        // The stored mode is not the first entry of the list, so this shows that it was really
        // selected after the camera's formats were filled in.
        QCOMPARE(child<QComboBox>(&window, "Cmb_Resolution_2")->currentText(), QStringLiteral("320x240 RGB24"));
        QCOMPARE(child<QLineEdit>(&window, "Edit_BlockName_2")->text(), QStringLiteral("Global\\Lab2"));
        QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun_2")->checkState(), Qt::Checked);
        // A channel without a stored block name keeps the form's default.
        QCOMPARE(child<QLineEdit>(&window, "Edit_BlockName_5")->text(), QStringLiteral("Global\\SharedVideo5"));
    }

    // Covers three cases side by side. Channel 1 names a camera that is not there, so it falls
    // back to the first camera and loses autorun. Channel 2 names an existing one and keeps it.
    // Channel 3 has an empty name and loses autorun without a message.
    void missingCameraClearsItsAutorunOnly()
    {
        settings->write({{group(1) + "VideoSource", "Unplugged"},
                         {group(1) + "Autorun", 2},
                         {group(2) + "VideoSource", "Cam 2"},
                         {group(2) + "Autorun", 2},
                         {group(3) + "VideoSource", ""},
                         {group(3) + "Autorun", 2}});
        LogCollector log;
        Marlo_TestGui window;
        QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun")->checkState(), Qt::Unchecked);
        QCOMPARE(child<QComboBox>(&window, "Cmb_SelCam")->currentText(), QStringLiteral("Cam 1"));
        QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun_2")->checkState(), Qt::Checked);
        QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun_3")->checkState(), Qt::Unchecked);
        QVERIFY(log.contains("Missing preconfigured camera Unplugged."));
        // Exactly one line, since the empty name of channel 3 must not be reported as a missing
        // camera.
        QCOMPARE(log.lines().filter("Missing preconfigured camera").size(), 1);
        window.configDirty = true;
        window.SaveConfiguration();
        // The cleared box is what gets saved, so the stored 2 is replaced and autorun stays off
        // even when the camera returns.
        QCOMPARE(settings->stored(group(1) + "Autorun").toString(), QStringLiteral("0"));
    }

    // The text "true" is accepted as checked when read, and the next save turns it into the usual
    // number 2.
    void autorunTrueReadsCheckedAndSavesTwo()
    {
        settings->write({{group(4) + "Autorun", "true"}});
        Marlo_TestGui window;
        QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun_4")->checkState(), Qt::Checked);
        window.configDirty = true;
        window.SaveConfiguration();
        QCOMPARE(settings->stored(group(4) + "Autorun").toString(), QStringLiteral("2"));
    }

    void unreadableModeKeepsTheStoredOne()
    {
        useFakeCameras(2, {"???", "640x480 RGB24"});
        settings->write({{group(1) + "VideoMode", "1024x768 RGB24"}});
        Marlo_TestGui window;
        QCOMPARE(child<QComboBox>(&window, "Cmb_Resolution_1")->currentText(), QStringLiteral("???"));
        window.configDirty = true;
        window.SaveConfiguration();
        QCOMPARE(settings->stored(group(1) + "VideoMode").toString(), QStringLiteral("1024x768 RGB24"));
        QCOMPARE(settings->stored(group(2) + "VideoMode"), QVariant());
    }

    void backSlashedLogDirIsSavedWithSlashes()
    {
        settings->write({{"Options/LogDir", "C:\\Velt\\logs\\"}});
        Marlo_TestGui window;
        QCOMPARE(logDir, QStringLiteral("C:\\Velt\\logs\\"));
        // Loading leaves the back-slashes as they are. The conversion is a separate step that
        // changes the global, and it must come before the save.
        useForwardSlashesInLogDir();
        window.configDirty = true;
        window.SaveConfiguration();
        QCOMPARE(settings->stored("Options/LogDir").toString(), QStringLiteral("C:/Velt/logs/"));
    }

    void unwritableFileIsReported()
    {
        Marlo_TestGui window;
        window.configDirty = true;
        // The first save creates the file, since permissions can only be taken from a file that
        // exists.
        window.SaveConfiguration();
        QFile file(settings->settingsFile());
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadUser));
        LogCollector log;
        // Must exist before the failing save, because the message box opens inside that call.
        MessageBoxCloser closer;
        // Here the change goes through the widget, so the check below also shows that a click
        // marks the configuration as changed.
        child<QCheckBox>(&window, "Chk_Autorun_2")->click();
        QVERIFY(window.configDirty);
        window.SaveConfiguration();
        // Restored before the checks, because a failing QCOMPARE leaves the function at once and
        // the file would remain read-only.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(closer.seen, QStringList{"Orvane|Cannot save configuration a file!"});
        // A failed save keeps the flag set, so the next attempt writes again.
        QVERIFY(window.configDirty);
        QVERIFY(log.contains("E ") && log.contains("Cannot save configuration a file!"));
        QVERIFY(!log.contains("Configuration saved to a file"));
    }

    void commandLineFileCheck()
    {
        LogCollector log;
        Marlo_TestGui window;
        window.CheckConfigFile(settings->folder() + "/absent.cfg");
        QVERIFY(log.contains(
            QStringLiteral("Cannot open configuration file: '%1'").arg(settings->folder() + "/absent.cfg")));
        QFile present(settings->folder() + "/present.cfg");
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.close();
        // The log already holds the message about the absent file, so the line count is compared:
        // a file that can be opened adds nothing, even when it is empty.
        const int before = log.lines().size();
        window.CheckConfigFile(present.fileName());
        QCOMPARE(log.lines().size(), before);
    }

private:
    std::unique_ptr<IsolatedSettings> settings;
};

VELT_REGISTER_TEST(SettingsFile);

#include "SettingsFileTest.moc"
