// Writers that keep a frame record in the block: whole frames only, one
// sample per published frame at the writer's rate, and every way a record
// can be missing, wrong or left half way.
#include "tests/camera/CaptureGraph.h"
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace tamseltest;

namespace {

constexpr uint16_t kWidth = 320;
constexpr int16_t kHeight = 240;
constexpr uint32_t kFrameSize = kWidth * kHeight * 2; // YUY2

enum class Record
{
    None,    // an older writer: the bytes stay zero
    Garbage, // something else in the first 16 bytes
    Kept,    // a frame record, sequence and all
};

// Writes frames 1, 2, 3, ... (every byte of frame n is n) every `periodMs`
// on its own thread; with a record, each in two halves under the sequence.
class FrameSource
{
public:
    FrameSource(TestWriter& writer, Record record, uint32_t statedIntervalUs, DWORD periodMs)
        : m_writer(writer), m_record(record), m_statedIntervalUs(statedIntervalUs), m_periodMs(periodMs)
    {}
    ~FrameSource() { Stop(); }

    void Start(uint8_t firstValue = 1)
    {
        m_next = firstValue;
        m_thread = std::thread([this] { Loop(); });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The writer dies half way through its next frame: the sequence stays odd.
    void DieMidFrame()
    {
        Stop();
        sharedvideo::BeginFrameWrite(&m_writer.Record());
        std::memset(m_writer.Frame(), m_next, kFrameSize / 2);
    }
    uint8_t NextValue() const { return m_next; }

private:
    void Loop()
    {
        while (!m_stop) {
            if (m_record == Record::Kept) {
                m_writer.WriteRecordedFrame(kFrameSize, m_next, m_statedIntervalUs);
            } else {
                std::memset(m_writer.Frame(), m_next, kFrameSize);
            }
            m_next = static_cast<uint8_t>(m_next == 250 ? 1 : m_next + 1);
            Sleep(m_periodMs);
        }
    }

    TestWriter& m_writer;
    Record m_record;
    uint32_t m_statedIntervalUs;
    DWORD m_periodMs;
    std::atomic<bool> m_stop{false};
    std::atomic<uint8_t> m_next{1};
    std::thread m_thread;
};

// A sample that is one whole frame of the source.
bool IsWriterFrame(const FrameSummary& s)
{
    return s.uniform && s.first != 0;
}

class WholeFrames : public ComTest
{};

TEST_F(WholeFrames, RecordDecidesRateAndWholeness)
{
    struct Case
    {
        const char* what;
        Record record;
        uint32_t statedIntervalUs; // what the record states
        DWORD periodMs;            // how often the source really writes
        REFERENCE_TIME offered;    // the interval the pin offers and stamps
        bool wholeOnly;            // every frame after the first is whole
    };
    const Case cases[] = {
        {"no record: as always", Record::None, 0, 40, 400000, false},
        {"garbage in the record: as without one", Record::Garbage, 0, 40, 400000, false},
        {"interval 0: 40 ms", Record::Kept, 0, 40, 400000, true},
        {"absurd interval: 40 ms", Record::Kept, 0xFFFFFFF0u, 40, 400000, true},
        {"writer at 60 frames a second", Record::Kept, 16667, 16, 166670, true},
        {"writer at 10 frames a second", Record::Kept, 100000, 100, 1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"whole");
        TestWriter writer(name, 4096 + kFrameSize);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
        if (c.record == Record::Garbage) {
            const uint8_t garbage[16] = {'V', 'F', 'S', 1, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 7, 7, 7};
            std::memcpy(&writer.Record(), garbage, sizeof garbage);
        } else if (c.record == Record::Kept) {
            writer.StartRecord(c.statedIntervalUs);
        }
        FrameSource source(writer, c.record, c.statedIntervalUs, c.periodMs);
        source.Start();

        TestCamera camera(name);
        CaptureGraph graph;
        ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
        AM_MEDIA_TYPE connected = graph.ConnectionType();
        EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connected.pbFormat)->AvgTimePerFrame, c.offered);
        FreeMediaType(connected);
        EXPECT_EQ(camera.pin->FollowsWriter(), c.record == Record::Kept);
        ASSERT_EQ(graph.Run(), S_OK);
        ASSERT_TRUE(graph.WaitForSamples(12));
        // What arrived while running (a sample filled as Stop closes the
        // block carries the fallback picture).
        const auto summaries = graph.Summaries();
        const auto times = graph.SampleTimes();
        ASSERT_EQ(graph.Stop(), S_OK);
        source.Stop();

        const auto first = std::find_if(summaries.begin(), summaries.end(), IsWriterFrame);
        ASSERT_NE(first, summaries.end()) << "the writer's frames reach the client";
        uint8_t previous = 0;
        for (size_t i = static_cast<size_t>(first - summaries.begin()); i < summaries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(times[i].second - times[i].first, c.offered);
            if (!c.wholeOnly)
                continue;
            ASSERT_TRUE(IsWriterFrame(summaries[i]))
                << "torn or missing: " << int(summaries[i].first) << ".." << int(summaries[i].last);
            EXPECT_GE(summaries[i].first, previous) << "frames come in the order they were written";
            previous = summaries[i].first;
        }
    }
}

// A writer killed half way through a frame leaves the sequence odd for good:
// the client goes on receiving samples at the writer's pace, the fallback
// picture in place of the frame that is known to be torn, never that frame.
TEST_F(WholeFrames, WriterKilledMidFrameGivesTheFallbackPictureNeverTheTornFrame)
{
    const std::wstring name = UniqueBlockName(L"stuck");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.StartRecord(40000);
    FrameSource source(writer, Record::Kept, 40000, 40);
    source.Start();

    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(5));
    source.DieMidFrame();
    const uint8_t torn = source.NextValue();
    const size_t before = graph.SampleCount();
    ASSERT_TRUE(graph.WaitForSamples(8)) << "the stream never hangs on the half-written frame";
    const auto summaries = graph.Summaries();
    ASSERT_EQ(graph.Stop(), S_OK);

    for (size_t i = 0; i < summaries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(summaries[i].first == torn || summaries[i].last == torn) << "the torn frame was delivered";
        EXPECT_TRUE(IsWriterFrame(summaries[i]) || summaries[i].first == 0) << "whole frames or the fallback";
    }
    // The samples filled once the writer was gone: all fallback pictures but
    // the few already queued.
    const auto fallbacks = std::count_if(summaries.begin() + static_cast<long>(before), summaries.end(),
                                         [](const FrameSummary& s) { return !IsWriterFrame(s); });
    EXPECT_GE(fallbacks, 5);
    const auto frame = graph.LastFrame();
    EXPECT_GT(std::count(frame.begin(), frame.end(), 0), static_cast<long>(frame.size() / 2));
}

// The rates a client may ask for: the offered one (the writer's) or none,
// which follow the writer, and the 25 frames a second clients have always
// been able to ask for, which the pin paces itself.
TEST_F(WholeFrames, ClientRateChoosesBetweenTheWritersPaceAndItsOwn)
{
    const std::wstring name = UniqueBlockName(L"rate");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.StartRecord(33333);
    TestCamera camera(name);

    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(camera.pin->GetStreamCaps(0, &offered, nullptr), S_OK);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(offered->pbFormat);
    EXPECT_EQ(info->AvgTimePerFrame, 333330);

    struct Case
    {
        REFERENCE_TIME asked;
        HRESULT check;
        bool followsWriter;
        REFERENCE_TIME connected;
    };
    const Case cases[] = {
        {333330, S_OK, true, 333330},
        {0, S_OK, true, 333330},
        {400000, S_OK, false, 400000},
        {166666, E_INVALIDARG, false, 400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        info->AvgTimePerFrame = c.asked;
        CMediaType type(*offered);
        EXPECT_EQ(camera.pin->CheckMediaType(&type), c.check);
        ASSERT_EQ(camera.pin->SetFormat(offered), S_OK);
        EXPECT_EQ(camera.pin->FollowsWriter(), c.followsWriter);
        EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(camera.pin->CurrentMediaType().Format())->AvgTimePerFrame,
                  c.connected);
    }
    DeleteMediaType(offered);
}

} // namespace

namespace {

// The writer starts again with another format on the same block, as a
// feeder channel restarted with another resolution does: the frames no
// longer fit the connection, so the client gets the fallback picture.
TEST_F(WholeFrames, WriterThatChangesFormatGivesTheFallbackPicture)
{
    const std::wstring name = UniqueBlockName(L"wholeswitch");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.StartRecord(40000);
    FrameSource source(writer, Record::Kept, 40000, 40);
    source.Start();
    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(4));
    source.Stop();
    writer.Publish(MEDIASUBTYPE_RGB24, 160 * 120 * 3, 160, 120, 24);
    FrameSource after(writer, Record::Kept, 40000, 40);
    after.Start(200);
    const size_t before = graph.SampleCount();
    ASSERT_TRUE(graph.WaitForSamples(8));
    const auto summaries = graph.Summaries();
    after.Stop();
    ASSERT_EQ(graph.Stop(), S_OK);
    for (size_t i = before + 2; i < summaries.size(); ++i)
        EXPECT_FALSE(IsWriterFrame(summaries[i])) << i;
}

} // namespace
