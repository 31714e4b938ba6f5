// Channels started and stopped for real: the pattern camera feeds the
// "SharedMem server" renderer, both registered in the test prefix.
#include "feeder/capture/Discovery.h"
#include "feeder/ui/Marlo_TestGui.h"
#include "patterncam/PatternCamIds.h"
#include "shared/SharedVideoHeader.h"
#include "tests/feeder/TestMain.h"
#include "tests/feeder/TestSupport.h"
#include "feeder/capture/VideoChains.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <windows.h>

#include <memory>

namespace {

// Channel 1's widgets carry no number, so its button is Btn_Start while channel 3 has Btn_Start_3.
// The resolution boxes are the exception: they are numbered from Cmb_Resolution_1 on.
QString suffix(int channel)
{
    return channel == 1 ? QString() : QStringLiteral("_%1").arg(channel);
}

// Returns null when no such widget exists. The tests use the result directly, so a renamed widget
// shows up as a crash, not as a failed check.
template <typename T>
T* child(QWidget* window, const QString& name)
{
    return window->findChild<T*>(name);
}

// The header the renderer published in the named block, if any.
bool readBlockHeader(const QString& name, SharedVideoHeader& header)
{
    // Opens an existing block and never creates one, so false also serves as proof that nobody has
    // made a block of that name. The header argument is untouched in that case.
    const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
    if (!mapping)
        return false;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof header);
    bool read = false;
    if (view) {
        std::memcpy(&header, view, sizeof header);
        UnmapViewOfFile(view);
        read = true;
    }
    CloseHandle(mapping);
    return read;
}

// A camera filter that refuses to stop; everything else is not needed by
// a chain that only stops it.
class UnstoppableCamera : public IBaseFilter
{
public:
    // The four interfaces form one inheritance chain, so a single pointer answers for all of them.
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
            *object = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Counts but never deletes, because the object lives on the stack of the test that declares
    // it.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    // E_FAIL is 80004005 in hexadecimal, the code that the expected message box and log line
    // quote.
    STDMETHODIMP Stop() override { return E_FAIL; }
    STDMETHODIMP Pause() override { return E_NOTIMPL; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
    ULONG references = 1; // on the test's stack
};

// Tears the chains down and empties the lists, as the feeder does at exit,
// so the next window discovers afresh.
void releaseChannels()
{
    for (VideoChain& chain : videoChains)
        chain.shutdown();
    useFakeCameras(0);
}

} // namespace

// Drives the real window by clicking its buttons and judges the outcome by four things: the state
// in videoChains, the look of the widgets, the log lines, and the message boxes that the closer
// has recorded. Tests call openWindow themselves, since init leaves the window unmade. A channel
// numbered n in the window is entry n - 1 in videoChains.
class ChannelControl : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, and before each data row of refusedBlockNames.
    void init()
    {
        settings = std::make_unique<IsolatedSettings>();
        releaseChannels();
        // Whatever goes wrong, no warning box may block the test.
        closer = std::make_unique<MessageBoxCloser>();
    }
    // Runs after a failed test too, so a channel that was left running by an early return is torn
    // down here. The window goes first, while the settings last until the end.
    void cleanup()
    {
        window.reset();
        closer.reset();
        releaseChannels();
        settings.reset();
    }

    void startAndStopAChannel()
    {
        openWindow();
        // A failed check inside openWindow returns from openWindow alone. Without this test the
        // function would go on with a window that is only partly set up.
        if (QTest::currentTestFailed())
            return;
        const QString block = QStringLiteral("Global\\FeederChannelTest1");
        child<QLineEdit>(window.get(), "Edit_BlockName")->setText(block);
        auto* resolution = child<QComboBox>(window.get(), "Cmb_Resolution_1");
        // Falls back to the first entry when the camera does not offer this format; the expected
        // log line therefore takes its text from the box.
        resolution->setCurrentIndex(resolution->findText("320x240 RGB24") >= 0 ? resolution->findText("320x240 RGB24")
                                                                               : 0);
        LogCollector log;
        child<QPushButton>(window.get(), "Btn_Start")->click();

        // Checked straight after the click, without waiting: starting a channel has to be complete
        // when click() returns.
        QCOMPARE(videoChains[0].state, VideoChain::Running);
        expectRunningLook(1, true);
        const QString startLine = QStringLiteral("Starting virtual camera #1 %1 -> %2 R:%3.")
                                      .arg(patternCamera, block, resolution->currentText());
        QVERIFY2(log.contains(startLine), qPrintable(log.lines().join('\n')));

        SharedVideoHeader header{};
        // Frames come in on the graph's own threads, so the header is polled for up to ten seconds
        // until a frame size appears.
        QTRY_VERIFY_WITH_TIMEOUT(readBlockHeader(block, header) && header.frameSize > 0, 10000);
        QVERIFY(header.width > 0);

        child<QPushButton>(window.get(), "Btn_Stop")->click();
        QCOMPARE(videoChains[0].state, VideoChain::Idle);
        expectRunningLook(1, false);
        QVERIFY(log.contains(QStringLiteral("Stopping virtual camera #1 %1 -> %2.").arg(patternCamera, block)));
    }

    // Provokes four refusals in turn: no renderer, no camera, a camera already in use, and a graph
    // that cannot be built. Starts that should succeed lie between them, and the boxes are
    // compared at the end, so both their number and their order are tested.
    void refusalsInTheirOrder()
    {
        openWindow();
        if (QTest::currentTestFailed())
            return;
        // A reference to the live list, which goes on filling as the clicks below raise boxes.
        const QStringList& boxes = closer->seen;

        // No renderer: the very first check, with the chain number from 0.
        Microsoft::WRL::ComPtr<IBaseFilter> renderer8 = videoChains[7].renderer;
        // The box will name generator 7 although the button belongs to channel 8. The renderer is
        // put back right after the click, so the chain is whole again for the later teardown.
        videoChains[7].renderer.Reset();
        child<QPushButton>(window.get(), "Btn_Start_8")->click();
        videoChains[7].renderer = renderer8;

        // An empty camera list.
        child<QComboBox>(window.get(), "Cmb_SelCam_2")->setCurrentIndex(-1);
        // The index of -1, Qt's value for no selection, turns up in the text of the box.
        child<QPushButton>(window.get(), "Btn_Start_2")->click();

        // The same camera in two channels: refused while the first one runs.
        child<QPushButton>(window.get(), "Btn_Start")->click();
        QCOMPARE(videoChains[0].state, VideoChain::Running);
        child<QPushButton>(window.get(), "Btn_Start_3")->click();
        expectRunningLook(3, false);
        child<QPushButton>(window.get(), "Btn_Stop")->click();
        // openWindow chose the same camera everywhere, so this start succeeds only because channel
        // 1 has stopped. The refusal depends on what runs, not on what is selected.
        child<QPushButton>(window.get(), "Btn_Start_3")->click();
        QCOMPARE(videoChains[2].state, VideoChain::Running);
        expectRunningLook(3, true);
        // Frees the camera for the channel 4 step, which is meant to fail while building the graph
        // and not because the camera is in use.
        child<QPushButton>(window.get(), "Btn_Stop_3")->click();

        // A graph that cannot be built: this chain's "renderer" has no input pin.
        Microsoft::WRL::ComPtr<IBaseFilter> notARenderer;
        QVERIFY(SUCCEEDED(
            CoCreateInstance(CLSID_PatternCamera, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&notARenderer))));
        Microsoft::WRL::ComPtr<IBaseFilter> renderer4 = videoChains[3].renderer;
        videoChains[3].renderer = notARenderer;
        child<QPushButton>(window.get(), "Btn_Start_4")->click();
        videoChains[3].renderer = renderer4;
        expectRunningLook(4, false);

        // One box for each refused click; the successful starts and stops must add none.
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes[0], QStringLiteral("Orvane|Cannot start generator 7, missing transmitter."));
        QCOMPARE(boxes[1], QStringLiteral("Orvane|Invalid camera index -1."));
        QCOMPARE(boxes[2], QStringLiteral("Orvane|One camera must not run twice."));
        // The exact error is left open and just has to be a failure. The digits are parsed as
        // unsigned because a failing HRESULT has its top bit set and would overflow a signed
        // parse; the cast then makes it negative, as FAILED expects.
        const QRegularExpression failedBuild(
            QStringLiteral("^Orvane\\|Cannot run video chain 3, error ([0-9a-f]+)h\\.$"));
        const QRegularExpressionMatch match = failedBuild.match(boxes[3]);
        QVERIFY2(match.hasMatch(), qPrintable(boxes[3]));
        QVERIFY(FAILED(static_cast<HRESULT>(match.captured(1).toUInt(nullptr, 16))));
    }

    // A channel writes only the block it is told, and never one that another
    // running channel writes: an empty name (which the renderer refuses, so it
    // would write its previous block) and a running channel's name in other
    // letters are refused.
    void refusedBlockNames_data()
    {
        QTest::addColumn<QString>("runningName"); // of channel 1, when it runs
        QTest::addColumn<QString>("name");        // given to channel 2
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logLine");
        // An empty running name means that channel 1 is not started for this row. The error
        // 80070057 is E_INVALIDARG.
        QTest::newRow("empty name")
            << QString() << QString() << "Orvane|Cannot use block name \"\" for channel 2, error 80070057h."
            << "Virtual camera #2 not started: the transmitter refuses block name \"\", error 80070057h.";
        // Differs from the running name in letter case alone, so the row passes only if case is
        // ignored. The box must quote the name as it was typed.
        QTest::newRow("another channel's name")
            << "Global\\FeederChannelTest1"
            << "global\\FEEDERchannelTest1"
            << "Orvane|Block name \"global\\FEEDERchannelTest1\" is already used by channel 1."
            << "Virtual camera #2 not started: block \"global\\FEEDERchannelTest1\" is written by channel 1.";
    }

    void refusedBlockNames()
    {
        QFETCH(QString, runningName);
        QFETCH(QString, name);
        QFETCH(QString, box);
        QFETCH(QString, logLine);
        openWindow();
        if (QTest::currentTestFailed())
            return;
        // Channel 1 has to be running before channel 2 is tried, since a name clashes only with a
        // running channel.
        if (!runningName.isEmpty()) {
            child<QLineEdit>(window.get(), "Edit_BlockName")->setText(runningName);
            child<QPushButton>(window.get(), "Btn_Start")->click();
            QCOMPARE(videoChains[0].state, VideoChain::Running);
        }
        LogCollector log;
        child<QLineEdit>(window.get(), "Edit_BlockName_2")->setText(name);
        child<QPushButton>(window.get(), "Btn_Start_2")->click();

        // Comparing the whole list also proves that no second box followed the first.
        QCOMPARE(closer->seen, QStringList{box});
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
        QCOMPARE(videoChains[1].state, VideoChain::Idle);
        expectRunningLook(2, false);
        // A fresh renderer's block, which an empty name would have written.
        SharedVideoHeader header{};
        QVERIFY(!readBlockHeader(QStringLiteral("Global\\SharedVideo"), header));
        if (!runningName.isEmpty())
            child<QPushButton>(window.get(), "Btn_Stop")->click();
    }

    // Swaps a stub in for the running camera, so that Stop fails, and checks that window and chain
    // still agree that the channel runs. With the real camera back, the same button must then
    // work.
    void cameraThatRefusesToStopKeepsTheChannelRunning()
    {
        openWindow();
        if (QTest::currentTestFailed())
            return;
        child<QPushButton>(window.get(), "Btn_Start")->click();
        QCOMPARE(videoChains[0].state, VideoChain::Running);

        UnstoppableCamera unstoppable;
        Microsoft::WRL::ComPtr<IBaseFilter> camera = videoChains[0].camera;
        // The chain now points at an object on this function's stack. No check may stand between
        // here and the restore below: a failing one would return early and leave the chain with a
        // dangling pointer.
        videoChains[0].camera = &unstoppable;
        LogCollector log;
        child<QPushButton>(window.get(), "Btn_Stop")->click();
        videoChains[0].camera = camera;

        QCOMPARE(closer->seen, QStringList{"Orvane|Cannot stop channel 1, error 80004005h. It keeps running."});
        QVERIFY2(log.contains("Virtual camera #1 did not stop, error 80004005h; it keeps running."),
                 qPrintable(log.lines().join('\n')));
        // The normal stop message must be absent, as the log may not announce a stop that did not
        // happen.
        QVERIFY(!log.contains("Stopping virtual camera #1"));
        QCOMPARE(videoChains[0].state, VideoChain::Running);
        expectRunningLook(1, true);

        child<QPushButton>(window.get(), "Btn_Stop")->click();
        QCOMPARE(videoChains[0].state, VideoChain::Idle);
        expectRunningLook(1, false);
    }

    void autorunStartsInChannelOrder()
    {
        openWindow();
        if (QTest::currentTestFailed())
            return;
        LogCollector log;
        // Starts as true, so the check below also fails if no box appears and the callback never
        // runs.
        bool channel5RanDuringBox = true;
        closer->onBox = [&](const QString&) { channel5RanDuringBox = videoChains[4].state == VideoChain::Running; };
        child<QCheckBox>(window.get(), "Chk_Autorun_2")->setChecked(true);
        child<QCheckBox>(window.get(), "Chk_Autorun_5")->setChecked(true);
        // Channel 2 is refused; its box must come before channel 5 is tried.
        videoChains[1].renderer.Reset();
        // Calls the slot by name through the meta-object system. Window and test share a thread,
        // so the call is direct and autorun has finished when it returns.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "slotAutorun"));
        QCOMPARE(closer->seen, QStringList{"Orvane|Cannot start generator 1, missing transmitter."});
        QVERIFY(!channel5RanDuringBox);
        QCOMPARE(videoChains[4].state, VideoChain::Running);
        QVERIFY(log.contains("Starting virtual camera #5"));
        QVERIFY(!log.contains("Starting virtual camera #2"));
        child<QPushButton>(window.get(), "Btn_Stop_5")->click();
    }

private:
    // Builds the window, selects the pattern camera in all channels and gives each its own block
    // name. Tests that need a clash of names must create it themselves. Since the checks here can
    // end the function early, callers look at currentTestFailed afterwards.
    void openWindow()
    {
        window = std::make_unique<Marlo_TestGui>();
        const int index = cameraNames.indexOf(QRegularExpression(QStringLiteral("Pattern camera.*")));
        QVERIFY2(index >= 0, qPrintable(cameraNames.join(", ")));
        patternCamera = cameraNames[index];
        // One camera leaves panels 2 to 8 disabled; these tests drive them anyway.
        for (int n = 1; n <= ChainCount; ++n) {
            QVERIFY(videoChains[n - 1].renderer && videoChains[n - 1].rendererConfig);
            child<QWidget>(window.get(), "groupBox" + suffix(n))->setEnabled(true);
            // The index found in cameraNames is used for the boxes as well, so they must list the
            // cameras in the same order.
            child<QComboBox>(window.get(), "Cmb_SelCam" + suffix(n))->setCurrentIndex(index);
            child<QLineEdit>(window.get(), "Edit_BlockName" + suffix(n))
                ->setText(QStringLiteral("Global\\FeederChannelTest%1").arg(n));
        }
    }

    // A running channel shows Stop in place of Start and locks its camera, resolution and block
    // name; an idle one is the exact reverse.
    void expectRunningLook(int channel, bool running)
    {
        const QString s = suffix(channel);
        auto* start = child<QPushButton>(window.get(), "Btn_Start" + s);
        auto* stop = child<QPushButton>(window.get(), "Btn_Stop" + s);
        QCOMPARE(start->isEnabled(), !running);
        // isHidden reads the button's own flag and works even while the window is not on screen,
        // when isVisible would be false for both buttons.
        QCOMPARE(start->isHidden(), running);
        QCOMPARE(stop->isEnabled(), running);
        QCOMPARE(stop->isHidden(), !running);
        QCOMPARE(child<QLabel>(window.get(), "Lbl_Status" + s)->text(),
                 running ? QStringLiteral("Status: Running") : QStringLiteral("Status: Stop"));
        QCOMPARE(child<QComboBox>(window.get(), "Cmb_SelCam" + s)->isEnabled(), !running);
        QCOMPARE(child<QComboBox>(window.get(), QStringLiteral("Cmb_Resolution_%1").arg(channel))->isEnabled(),
                 !running);
        QCOMPARE(child<QLineEdit>(window.get(), "Edit_BlockName" + s)->isEnabled(), !running);
    }

    std::unique_ptr<IsolatedSettings> settings;
    std::unique_ptr<Marlo_TestGui> window;
    std::unique_ptr<MessageBoxCloser> closer;
    // Full name under which the camera was found, needed to build the expected log lines.
    QString patternCamera;
};

VELT_REGISTER_TEST(ChannelControl);

#include "ChannelControlTest.moc"
