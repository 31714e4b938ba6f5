// The main window as built: its form, its initial look, and the rules that
// depend on the number of cameras and on the stored options.
#include "feeder/capture/Discovery.h"
#include "feeder/config/FeederSettings.h"
#include "feeder/ui/Marlo_TestGui.h"
#include "tests/feeder/NoDevices.h"
#include "tests/feeder/TestMain.h"
#include "tests/feeder/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Channel 1 keeps the plain widget names and the others get their number: suffix(1) is "" and
// suffix(3) is "_3". Names that number channel 1 as well, such as Cmb_Resolution_1, cannot be
// built with it.
QString suffix(int channel)
{
    return channel == 1 ? QString() : QStringLiteral("_%1").arg(channel);
}

// Searches all descendants of the window by type and object name. A name that is not found, or
// that belongs to a widget of another type, gives a warning and null. widgetTable checks for null,
// so an absent widget fails its own row there.
template <typename T>
T* child(QWidget* window, const QString& name)
{
    T* widget = window->findChild<T*>(name);
    if (!widget)
        qWarning("missing widget %s", qPrintable(name));
    return widget;
}

} // namespace

// Each test sets up cameras and stored settings first and builds its own Marlo_TestGui afterwards,
// because the window takes both in while it is being constructed. Changes made to the fake cameras
// or the settings file later would not show in the initial look. The private slots are found by
// name by Qt Test: the fixture slots run around the tests, and a function ending in _data feeds
// the test of the same name.
class MainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and again before every data row, so a test may change
    // cameraFormats or write settings without affecting the next one.
    void init()
    {
        settings = std::make_unique<IsolatedSettings>();
        useFakeCameras(8);
    }
    // Runs once, ahead of the first init() although it is declared after it. The device enumerator
    // is therefore replaced before any window is built, and it stays replaced until
    // cleanupTestCase().
    void initTestCase() { noDevices = std::make_unique<NoDevices>(); }
    void cleanupTestCase() { noDevices.reset(); }
    // The windows are locals of the tests, so they are already destroyed when the camera lists are
    // emptied and the settings go away.
    void cleanup()
    {
        useFakeCameras(0);
        settings.reset();
    }

    // The values of each row must be streamed in the order and with the types of the columns
    // declared here. One row describes one widget, so a failure names the widget and the other
    // rows still run.
    void widgetTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");

        QTest::newRow("label_3") << "label_3"
                                 << "QLabel"
                                 << "OutputGen" << QRect(20, 10, 231, 16) << "Choose source:";
        QTest::newRow("label_4") << "label_4"
                                 << "QLabel"
                                 << "OutputGen" << QRect(260, 10, 271, 16) << "Shared block name:";
        QTest::newRow("horizontalLayoutWidget") << "horizontalLayoutWidget"
                                                << "QWidget"
                                                << "OutputGen" << QRect(0, 690, 651, 41) << "";
        // These captions follow no channel suffix: channel 1 has label_2, then the numbers run
        // from label_6 in steps of two. Channel 4, for example, is entry 3, label_10.
        const char* resolutionLabels[] = {"label_2",  "label_6",  "label_8",  "label_10",
                                          "label_12", "label_14", "label_16", "label_18"};
        for (int n = 1; n <= 8; ++n) {
            const QString s = suffix(n);
            const QString group = QStringLiteral("groupBox") + s;
            const QByteArray tag = QByteArray::number(n);
            // Panels are 81 high but placed 80 apart, so neighbours share one pixel row: channel 1
            // covers y 30 to 110 and channel 2 starts at 110. Channel 8 starts at 590 and ends at
            // 670, above the button bar at 690.
            QTest::newRow(("group " + tag).constData())
                << group << "QGroupBox"
                << "OutputGen" << QRect(0, 30 + 80 * (n - 1), 651, 81) << QStringLiteral("Channel %1").arg(n);
            QTest::newRow(("start " + tag).constData())
                << "Btn_Start" + s << "QPushButton" << group << QRect(540, 10, 101, 31) << "Start";
            QTest::newRow(("camera " + tag).constData())
                << "Cmb_SelCam" + s << "QComboBox" << group << QRect(10, 20, 241, 22) << "";
            // The default block name of channel 1 has no number, while channel 2 gets
            // Global\SharedVideo2, so all eight defaults differ.
            QTest::newRow(("block " + tag).constData())
                << "Edit_BlockName" + s << "QLineEdit" << group << QRect(260, 20, 261, 20)
                << (n == 1 ? QStringLiteral("Global\\SharedVideo") : QStringLiteral("Global\\SharedVideo%1").arg(n));
            QTest::newRow(("autorun " + tag).constData())
                << "Chk_Autorun" + s << "QCheckBox" << group << QRect(170, 50, 71, 18) << "Autorun";
            QTest::newRow(("status " + tag).constData())
                << "Lbl_Status" + s << "QLabel" << group << QRect(n == 1 ? 30 : 20, 50, 101, 16) << "Status: Stop";
            // The captions differ in left edge and width but share the right edge: 260 + 81, 240 +
            // 101 and 250 + 91 are all 341, just before the resolution list at 350.
            const QRect captionGeometry = n == 1   ? QRect(260, 50, 81, 20)
                                          : n <= 3 ? QRect(240, 50, 101, 20)
                                                   : QRect(250, 50, 91, 20);
            QTest::newRow(("caption " + tag).constData())
                << resolutionLabels[n - 1] << "QLabel" << group << captionGeometry << "Resolution:";
            // Unlike the other widgets of a panel, the resolution list carries a number for
            // channel 1 too, so the suffix is not used.
            QTest::newRow(("resolution " + tag).constData())
                << QStringLiteral("Cmb_Resolution_%1").arg(n) << "QComboBox" << group << QRect(350, 50, 181, 22) << "";
        }
        // Merged Start and Stop: the Stop button moved onto the Start button.
        QTest::newRow("stop merged") << "Btn_Stop"
                                     << "QPushButton"
                                     << "groupBox" << QRect(540, 10, 101, 31) << "Stop";
    }

    void widgetTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        Marlo_TestGui window;
        QWidget* widget = child<QWidget>(&window, name);
        QVERIFY(widget);
        // Compares the exact class name, so a subclass put in place of the plain Qt widget fails
        // the row.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        // The parent is checked before the geometry because the geometry is relative to it: every
        // Start button has the same rectangle, inside a different group box.
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        QCOMPARE(widget->geometry(), geometry);
        // Stays empty for widgets without a text of their own, the combo boxes and the bar, whose
        // rows expect "". The four casts exclude each other, so at most one of them fills it.
        QString shown;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text();
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            shown = edit->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            shown = group->title();
        QCOMPARE(shown, text);
    }

    void windowAndBar()
    {
        Marlo_TestGui window;
        QCOMPARE(window.objectName(), QStringLiteral("OutputGen"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Marlo Virtual camera cfg"));
        QCOMPARE(window.size(), QSize(653, 732));
        QCOMPARE(window.minimumSize(), QSize(542, 411));
        // The maximum height equals the initial height of 732, so the window can grow in width up
        // to 800 but never in height.
        QCOMPARE(window.maximumSize(), QSize(800, 732));
        QVERIFY(!window.windowIcon().isNull());
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);

        QWidget* bar = child<QWidget>(&window, "horizontalLayoutWidget");
        QStringList buttons;
        // findChildren returns the buttons in the order of the bar's child list, so the comparison
        // below checks their order as well as their names and texts.
        for (auto* button : bar->findChildren<QPushButton*>()) {
            buttons << button->objectName() + ":" + button->text();
            QCOMPARE(button->font().pointSize(), 10);
            QVERIFY(button->font().bold());
            QVERIFY(button->font().kerning());
        }
        QCOMPARE(buttons, QStringList({"Btn_Configutration:Configuration", "Btn_Help:Help", "Btn_Close:Close"}));
        auto* layout = bar->layout();
        QCOMPARE(layout->objectName(), QStringLiteral("horizontalLayout"));
        QCOMPARE(layout->count(), 7);
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        // Of the seven layout items the even ones are spacers, which leaves positions 1, 3 and 5
        // for the three buttons.
        for (int i : {0, 2, 4, 6})
            QVERIFY(layout->itemAt(i)->spacerItem());
    }

    void initialPanels()
    {
        Marlo_TestGui window;
        for (int n = 1; n <= 8; ++n) {
            const QString s = suffix(n);
            auto* start = child<QPushButton>(&window, "Btn_Start" + s);
            auto* stop = child<QPushButton>(&window, "Btn_Stop" + s);
            QCOMPARE(start->font().pointSize(), 12);
            QCOMPARE(stop->font().pointSize(), 12);
            QVERIFY(start->isEnabled());
            QVERIFY(!stop->isEnabled());
            // The window is never shown here, so isVisible() would be false for every widget.
            // isHidden() tells whether the button itself was hidden explicitly.
            QVERIFY(stop->isHidden());
            QVERIFY(!start->isHidden());
            QVERIFY(!child<QComboBox>(&window, "Cmb_SelCam" + s)->isEditable());
            QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun" + s)->checkState(), Qt::Unchecked);
            QCOMPARE(child<QComboBox>(&window, "Cmb_SelCam" + s)->count(), 8);
            // The first camera is selected, so its formats fill the resolution list.
            QCOMPARE(child<QComboBox>(&window, QStringLiteral("Cmb_Resolution_%1").arg(n))->count(), 2);
            QVERIFY(child<QGroupBox>(&window, "groupBox" + s)->isEnabled());
        }
        // With cameras present and nothing stored, a new window already counts as changed. Without
        // cameras it does not, as noCameraKeepsEveryPanelEnabled() checks.
        QVERIFY(window.configDirty);
        QVERIFY(!window.runMinimized);
        QVERIFY(window.mergeStartStop);
    }

    // Compares the complete list of methods that moc records for the window class, in declaration
    // order. Adding, renaming or reordering a slot means changing the expected list too.
    void slotsInMetaObjectOrder()
    {
        QStringList expected{
            "slotAutorun()",        "slot_Dirty()", "slot_DirtyInt(int)", "slot_Exit()", "slot_SaveConfiguration()",
            "slot_Configuration()", "slot_Help()"};
        for (int n = 1; n <= 8; ++n)
            expected << QStringLiteral("slot_Start%1()").arg(n);
        for (int n = 1; n <= 8; ++n)
            expected << QStringLiteral("slot_Stop%1()").arg(n);
        for (int n = 1; n <= 8; ++n)
            expected << QStringLiteral("slot_Ch%1_CamChange(int)").arg(n);
        const QMetaObject& meta = Marlo_TestGui::staticMetaObject;
        QStringList actual;
        // Starting at methodOffset() leaves out everything inherited from the base classes. The
        // expected list has 7 general slots and 3 times 8 channel slots, 31 in all.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            QCOMPARE(method.access(), QMetaMethod::Private);
            QCOMPARE(method.methodType(), QMetaMethod::Slot);
            actual << QString::fromLatin1(method.methodSignature());
        }
        QCOMPARE(actual, expected);
    }

    // A QDialog normally closes on Escape and lets Return or Enter press its default button. Here
    // neither may end the window, not even while a block name is being edited.
    void keysDoNotCloseTheWindow()
    {
        Marlo_TestGui window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        auto* blockName = child<QLineEdit>(&window, "Edit_BlockName_3");
        blockName->setFocus();
        QTest::keyClick(blockName, Qt::Key_Return);
        QTest::keyClick(blockName, Qt::Key_Enter);
        QVERIFY(window.isVisible());
        // Zero is the untouched result but also the value of a rejected dialog, so the visibility
        // checks above are needed as well.
        QCOMPARE(window.result(), 0);
    }

    void closeButtonEndsWithResultOne()
    {
        Marlo_TestGui window;
        window.show();
        // click() runs the connected slots before it returns, so the result can be checked without
        // an event loop. One is the value of QDialog::Accepted.
        child<QPushButton>(&window, "Btn_Close")->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), 1);
    }

    void cameraChangeRefillsResolutions()
    {
        // Only the third camera gets three formats, and it must be set before the window exists.
        // The channel starts on the first camera with two formats, so a count of three shows that
        // the list was refilled. An entry without a readable size is listed like the others.
        cameraFormats[2] = QStringList{"1920x1080 YUY2", "???", "1280x720 "};
        Marlo_TestGui window;
        auto* camera = child<QComboBox>(&window, "Cmb_SelCam_4");
        auto* resolution = child<QComboBox>(&window, "Cmb_Resolution_4");
        camera->setCurrentIndex(2);
        QCOMPARE(resolution->count(), 3);
        QCOMPARE(resolution->currentText(), QStringLiteral("1920x1080 YUY2"));
        // Index -1 means no camera is selected, and the formats of the previous one must not
        // remain in the list.
        camera->setCurrentIndex(-1);
        QCOMPARE(resolution->count(), 0);
    }

    void panelsBeyondTheCamerasAreDisabled_data()
    {
        QTest::addColumn<int>("cameras");
        // One more than the number of cameras. With eight cameras it is 9, past the last panel, so
        // nothing is disabled.
        QTest::addColumn<int>("firstDisabled"); // 9: none
        QTest::newRow("three cameras") << 3 << 4;
        QTest::newRow("one camera") << 1 << 2;
        QTest::newRow("seven cameras") << 7 << 8;
        QTest::newRow("eight cameras") << 8 << 9;
    }

    void panelsBeyondTheCamerasAreDisabled()
    {
        QFETCH(int, cameras);
        QFETCH(int, firstDisabled);
        useFakeCameras(cameras);
        QList<QPair<QString, QVariant>> autorunEverywhere;
        for (int n = 1; n <= 8; ++n) {
            // Every channel asks for autorun with "Cam 1", which exists in every row. A cleared
            // box can then only come from the panel lying beyond the cameras. With three cameras,
            // channels 1 to 3 stay enabled and checked, and 4 to 8 are disabled and unchecked.
            autorunEverywhere << qMakePair(QStringLiteral("Camera%1/Autorun").arg(n), QVariant(2));
            autorunEverywhere << qMakePair(QStringLiteral("Camera%1/VideoSource").arg(n), QVariant("Cam 1"));
        }
        settings->write(autorunEverywhere);
        Marlo_TestGui window;
        for (int n = 1; n <= 8; ++n) {
            const bool disabled = n >= firstDisabled;
            QCOMPARE(child<QGroupBox>(&window, "groupBox" + suffix(n))->isEnabled(), !disabled);
            QCOMPARE(child<QCheckBox>(&window, "Chk_Autorun" + suffix(n))->checkState(),
                     disabled ? Qt::Unchecked : Qt::Checked);
        }
    }

    // Zero cameras is a case of its own: the rule for panels beyond the cameras would otherwise
    // disable all eight.
    void noCameraKeepsEveryPanelEnabled()
    {
        useFakeCameras(0);
        Marlo_TestGui window;
        QVERIFY(cameraNames.isEmpty());
        for (int n = 1; n <= 8; ++n) {
            QVERIFY(child<QGroupBox>(&window, "groupBox" + suffix(n))->isEnabled());
            QCOMPARE(child<QComboBox>(&window, "Cmb_SelCam" + suffix(n))->count(), 0);
        }
        QVERIFY(!window.configDirty);
    }

    void separateStartAndStop()
    {
        settings->write({{"Options/MergeStartStop", false}});
        Marlo_TestGui window;
        window.show();
        auto* start = child<QPushButton>(&window, "Btn_Start_2");
        auto* stop = child<QPushButton>(&window, "Btn_Stop_2");
        QVERIFY(stop->isVisible());
        QVERIFY(!stop->isEnabled());
        // Without merging, Stop sits 30 pixels below Start at y 40 instead of covering it at y 10.
        QCOMPARE(stop->geometry(), QRect(540, 40, 101, 31));
        // Stopping a channel that never ran is not guarded: the look stays.
        stop->setEnabled(true);
        // click() does nothing on a disabled button, which is why the button is enabled by hand
        // first.
        stop->click();
        QVERIFY(start->isVisible() && start->isEnabled());
        QVERIFY(stop->isVisible() && !stop->isEnabled());
    }

    // show() is not called, so the minimized state must already be set when the constructor
    // returns.
    void runMinimizedStartsMinimized()
    {
        settings->write({{"Options/RunMinimized", true}});
        Marlo_TestGui window;
        QVERIFY(window.runMinimized);
        QVERIFY(window.isMinimized());
    }

private:
    std::unique_ptr<IsolatedSettings> settings;
    std::unique_ptr<NoDevices> noDevices;
};

VELT_REGISTER_TEST(MainWindowForm);

#include "MainWindowFormTest.moc"
