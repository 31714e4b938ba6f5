// What a client sees of a run: nothing before Run and a writer's frame
// first, frames only while the block states the connected format, buffers
// larger than the frame, and time stamps and rates that stay true when the
// writer changes its pace.
#include "tests/camera/CaptureGraph.h"
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"

#include <atomic>
#include <thread>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

namespace {

constexpr uint16_t kWidth = 320;
constexpr int16_t kHeight = 240;
constexpr uint32_t kFrameSize = kWidth * kHeight * 2; // YUY2
const GUID kUyvy = {0x59565955, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Frames whose every byte is their number, written every `periodMs` under
// the frame record stating `intervalUs`.
class RecordedFrames
{
public:
    RecordedFrames(TestWriter& writer, uint32_t intervalUs, DWORD periodMs)
        : m_writer(writer), m_intervalUs(intervalUs), m_periodMs(periodMs)
    {
        m_thread = std::thread([this] {
            for (uint8_t value = 1; !m_stop; value = static_cast<uint8_t>(value % 250 + 1)) {
                m_writer.WriteRecordedFrame(kFrameSize, value, m_intervalUs.load(), 1);
                Sleep(m_periodMs.load());
            }
        });
    }
    ~RecordedFrames() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void ChangePace(uint32_t intervalUs, DWORD periodMs)
    {
        m_intervalUs = intervalUs;
        m_periodMs = periodMs;
    }

private:
    TestWriter& m_writer;
    std::atomic<uint32_t> m_intervalUs;
    std::atomic<DWORD> m_periodMs;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool IsWriterFrame(const FrameSummary& s)
{
    return s.uniform && s.first != 0;
}

class CameraStreaming : public ComTest
{};

// A live source delivers nothing while paused, so the first sample of each
// run is filled with the block open: the writer's frame, never a flash of
// the fallback picture.
TEST_F(CameraStreaming, NothingBeforeRunAndEveryRunStartsWithAWriterFrame)
{
    const std::wstring name = UniqueBlockName(L"firstframe");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.StartRecord(40000);
    RecordedFrames frames(writer, 40000, 40);
    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);

    ASSERT_EQ(graph.Pause(), S_OK);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(camera.filter->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    Sleep(300);
    EXPECT_EQ(graph.SampleCount(), 0u) << "a live source delivers nothing while paused";

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const size_t before = graph.SampleCount();
        ASSERT_EQ(graph.Run(), S_OK);
        ASSERT_TRUE(graph.WaitForSamples(2));
        const auto summaries = graph.Summaries();
        ASSERT_EQ(graph.Stop(), S_OK);
        EXPECT_TRUE(IsWriterFrame(summaries[before]))
            << "first sample " << int(summaries[before].first) << ".." << int(summaries[before].last);
    }
}

// A writer started again between the client's connection and Run, in
// another format of the same frame size: its frames are laid out for a
// type the client does not have, so the client gets the fallback picture.
TEST_F(CameraStreaming, WriterRestartedInAnotherFormatOfTheSameSizeGivesTheFallbackPicture)
{
    struct Case
    {
        const char* what;
        GUID subtype;
        uint16_t width;
        int16_t height;
    };
    const Case cases[] = {
        {"YUY2 to UYVY", kUyvy, kWidth, kHeight},
        {"320x240 to 240x320", kYuy2, kHeight, static_cast<int16_t>(kWidth)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"restart");
        TestWriter writer(name, 4096 + kFrameSize);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
        writer.StartRecord(40000);
        writer.WriteRecordedFrame(kFrameSize, 3, 40000);
        TestCamera camera(name);
        CaptureGraph graph;
        ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);

        writer.Publish(c.subtype, kFrameSize, c.width, c.height, 16);
        RecordedFrames frames(writer, 40000, 40);
        ASSERT_EQ(graph.Run(), S_OK);
        ASSERT_TRUE(graph.WaitForSamples(4));
        const auto summaries = graph.Summaries();
        ASSERT_EQ(graph.Stop(), S_OK);
        for (size_t i = 0; i < summaries.size(); ++i)
            EXPECT_FALSE(IsWriterFrame(summaries[i])) << "sample " << i << " is a frame of another format";
    }
}

// A downstream allocator may grant buffers larger than asked: the frame
// goes into them all the same, and the sample says how much of it is data.
TEST_F(CameraStreaming, BufferLargerThanTheFrameTakesTheFrame)
{
    const std::wstring name = UniqueBlockName(L"bigbuffer");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.WritePattern(kFrameSize, 5);
    TestCamera camera(name);
    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(camera.pin->GetStreamCaps(0, &offered, nullptr), S_OK);
    ASSERT_EQ(camera.pin->SetFormat(offered), S_OK);
    DeleteMediaType(offered);
    camera.pin->OnThreadCreate();
    camera.pin->OpenBlock();

    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator)), S_OK);
    ALLOCATOR_PROPERTIES asked{1, static_cast<long>(kFrameSize + 8192), 1, 0}, actual{};
    ASSERT_EQ(allocator->SetProperties(&asked, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    ASSERT_GT(sample->GetSize(), static_cast<long>(kFrameSize));
    ASSERT_EQ(camera.pin->FillBuffer(sample.Get()), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), static_cast<long>(kFrameSize));
    EXPECT_TRUE(std::equal(data, data + kFrameSize, writer.Frame())) << "the writer's frame, not the fallback";
    sample.Reset();
    allocator->Decommit();
    camera.pin->CloseBlock();
}

// A writer that states no rate has its rate measured and may restate it
// slightly: the type a client took from the stream caps is still accepted.
TEST_F(CameraStreaming, OfferedRateStillAcceptedAfterTheWriterRestatesItSlightly)
{
    const std::wstring name = UniqueBlockName(L"restate");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.StartRecord(40000);
    TestCamera camera(name);
    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(camera.pin->GetStreamCaps(0, &offered, nullptr), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(offered->pbFormat)->AvgTimePerFrame, 400000);

    writer.WriteRecordedFrame(kFrameSize, 1, 40400);
    CMediaType refreshed;
    ASSERT_EQ(camera.pin->GetMediaType(0, &refreshed), S_OK); // a client enumerating again
    CMediaType taken(*offered);
    EXPECT_EQ(camera.pin->CheckMediaType(&taken), S_OK);
    ASSERT_EQ(camera.pin->SetFormat(offered), S_OK);
    EXPECT_TRUE(camera.pin->FollowsWriter());
    DeleteMediaType(offered);
}

// A connection that follows the writer stamps its samples from the clock:
// a writer started again at another rate neither stretches nor squeezes
// the client's time line.
TEST_F(CameraStreaming, StampsFollowTheClockWhenTheWriterChangesItsRate)
{
    const std::wstring name = UniqueBlockName(L"stamps");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.StartRecord(16667);
    RecordedFrames frames(writer, 16667, 16);
    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    ASSERT_TRUE(camera.pin->FollowsWriter());
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(5));
    frames.ChangePace(40000, 40);
    const size_t from = graph.SampleCount() + 3;
    ASSERT_TRUE(graph.WaitForSamples(20));
    const auto times = graph.SampleTimes();
    const auto arrivals = graph.ArrivalTimes();
    ASSERT_EQ(graph.Stop(), S_OK);
    frames.Stop();

    const size_t last = times.size() - 1;
    ASSERT_GT(last, from + 10);
    const double stamped = static_cast<double>(times[last].first - times[from].first) / 10000.0;
    const double arrived = arrivals[last] - arrivals[from];
    EXPECT_GT(stamped, arrived * 0.75) << "stamps fall behind the clock";
    EXPECT_LT(stamped, arrived * 1.33) << "stamps run ahead of the clock";
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i].first, times[i - 1].first) << "stamps only move on";
}

} // namespace
