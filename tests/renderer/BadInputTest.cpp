// What the renderer refuses: types it cannot publish, and samples that do not
// fit the negotiated frame (counted and skipped, never copied past the block).
#include "tests/renderer/GraphTestSupport.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace {

using namespace graphtest;

// Puts the renderer's input pin through media types and samples it must turn down, and checks both
// what it reports and what it leaves in its block. The connection test needs only bare filters,
// while the sample tests build a Chain, run its renderer alone and push buffers in through
// SampleSender. The effects are then read back from outside, through BlockReader for the block and
// IQualProp for the counters. The last test takes the block's name beforehand with a mapping that
// is too small, so the run itself has to fail.
class BadInput : public ComTest
{};

// pbFormat points into the format vector, so the two must live together. Moving or returning the
// struct keeps the heap buffer and the pointer valid, but a plain copy would still point at the
// source's buffer.
struct OwnedType
{
    AM_MEDIA_TYPE type{};
    std::vector<uint8_t> format;
};

OwnedType Rgb32Type(int width, int height, size_t formatBytes)
{
    OwnedType owned;
    // The buffer first holds at least a whole VIDEOINFOHEADER, so the header writes below stay in
    // bounds even when the caller asks for a shorter block.
    owned.format.assign(std::max(formatBytes, sizeof(VIDEOINFOHEADER)), 0);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(owned.format.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    // Cutting comes after the fields are written and before data() and size() are taken, because
    // resize may move the buffer and cbFormat must state the cut length.
    owned.format.resize(formatBytes);
    owned.type.majortype = MEDIATYPE_Video;
    owned.type.subtype = MEDIASUBTYPE_RGB32;
    owned.type.formattype = FORMAT_VideoInfo;
    owned.type.cbFormat = static_cast<ULONG>(owned.format.size());
    owned.type.pbFormat = owned.format.data();
    return owned;
}

TEST_F(BadInput, ConnectionProposalsItCannotPublishAreRefused)
{
    auto renderer = Create<IBaseFilter>(CLSID_SharedMemRenderer);
    auto camera = Create<IBaseFilter>(CLSID_PatternCamera);
    ASSERT_TRUE(renderer && camera);
    ComPtr<IPin> in = FirstPin(renderer.Get());
    ComPtr<IPin> out = FirstPin(camera.Get());
    ASSERT_TRUE(in && out);
    PIN_DIRECTION direction{};
    ASSERT_EQ(in->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT) << "the first pin is the input pin";

    // The control case: the bad types below start from this same description, so a refusal comes
    // from the one thing changed in each.
    OwnedType good = Rgb32Type(640, 480, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(in->QueryAccept(&good.type), S_OK);

    OwnedType mjpg = Rgb32Type(640, 480, sizeof(VIDEOINFOHEADER));
    mjpg.type.subtype = {0x47504A4D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    OwnedType shortFormat = Rgb32Type(640, 480, sizeof(VIDEOINFOHEADER) - 4);
    OwnedType shortInfo2 = Rgb32Type(640, 480, sizeof(VIDEOINFOHEADER));
    // The block has the size of a VIDEOINFOHEADER but is now declared as the larger
    // VIDEOINFOHEADER2, so reading it as declared would run past its end.
    shortInfo2.type.formattype = FORMAT_VideoInfo2;
    for (OwnedType* bad : {&mjpg, &shortFormat, &shortInfo2}) {
        // QueryAccept may say no with S_FALSE, which is a success code, so the test compares with
        // S_OK instead of using FAILED. ReceiveConnection is tried as well, since a peer can
        // propose a type without asking first, and ConnectedTo shows that the failed attempt left
        // no peer behind.
        EXPECT_NE(in->QueryAccept(&bad->type), S_OK);
        EXPECT_TRUE(FAILED(in->ReceiveConnection(out.Get(), &bad->type)));
        ComPtr<IPin> peer;
        EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    }
}

// Sends samples of chosen lengths straight into a running renderer whose
// connection is 64 x 48 RGB32.
class SampleSender
{
public:
    // Must succeed before Send is called. The allocator belongs to this helper and is not
    // announced to the pin, so buffer sizes can be chosen freely, whatever the connection agreed
    // on.
    HRESULT Start(IPin* rendererInput, long bufferBytes)
    {
        HRESULT hr = rendererInput->QueryInterface(IID_PPV_ARGS(&m_input));
        if (FAILED(hr))
            return hr;
        m_allocator = Create<IMemAllocator>(CLSID_MemoryAllocator);
        if (!m_allocator)
            return E_NOINTERFACE;
        // With a single buffer, GetBuffer in Send waits until the previous sample has been
        // released, so a renderer that held on to a sample would stall the next Send.
        ALLOCATOR_PROPERTIES wanted{1, bufferBytes, 1, 0}, actual{};
        if (FAILED(hr = m_allocator->SetProperties(&wanted, &actual)))
            return hr;
        return m_allocator->Commit();
    }
    // Returns the result of Receive, or the first failure while preparing the sample. fill gets
    // the whole buffer, not just length bytes, and length must not exceed the bufferBytes given to
    // Start.
    HRESULT Send(long length, const std::function<void(uint8_t*)>& fill, AM_MEDIA_TYPE* changedType = nullptr)
    {
        ComPtr<IMediaSample> sample;
        HRESULT hr = m_allocator->GetBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        if (changedType && FAILED(hr = sample->SetMediaType(changedType)))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Non-zero bytes cover the whole buffer before fill runs, so a sample that was wrongly
        // copied would show up in a block expected to be all zero.
        std::memset(data, 0x33, sample->GetSize());
        fill(data);
        sample->SetActualDataLength(length);
        return m_input->Receive(sample.Get());
    }
    // The allocator is still null if Start failed early or was never called.
    ~SampleSender()
    {
        if (m_allocator)
            m_allocator->Decommit();
    }

private:
    ComPtr<IMemInputPin> m_input;
    ComPtr<IMemAllocator> m_allocator;
};

TEST_F(BadInput, SamplesOfTheWrongSizeAreCountedAndSkipped)
{
    // A source pin of our own would do as well; the pattern camera gives a
    // real connection, and only the renderer runs.
    const std::wstring name = UniqueBlockName(L"VeltBadSamples");
    Chain chain;
    ASSERT_EQ(chain.Build(name, 1), S_OK); // 640 x 480 RGB32
    ASSERT_EQ(chain.renderer->Run(0), S_OK);
    const long frameBytes = 640 * 480 * 4;
    BlockReader block(name);
    ASSERT_TRUE(block.IsOpen());
    ASSERT_EQ(block.Header().frameSize, static_cast<uint32_t>(frameBytes));

    ComPtr<IQualProp> counters;
    ASSERT_EQ(chain.renderer->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(counters.GetAddressOf())), S_OK);
    SampleSender sender;
    // The buffer is two frames long because the longest sample below is 2 * 1228800 = 2457600
    // bytes.
    ASSERT_EQ(sender.Start(FirstPin(chain.renderer.Get()).Get(), frameBytes * 2), S_OK);
    const auto nothing = [](uint8_t*) {};
    // Twice the frame, one byte over, one byte under and empty all return S_OK. A failure from
    // Receive would tell the source to stop streaming, so a skipped sample shows only in the
    // dropped counter.
    EXPECT_EQ(sender.Send(frameBytes * 2, nothing), S_OK);
    EXPECT_EQ(sender.Send(frameBytes + 1, nothing), S_OK);
    EXPECT_EQ(sender.Send(frameBytes - 1, nothing), S_OK);
    EXPECT_EQ(sender.Send(0, nothing), S_OK);
    int skipped = 0, drawn = 0;
    EXPECT_EQ(counters->get_FramesDroppedInRenderer(&skipped), S_OK);
    EXPECT_EQ(counters->get_FramesDrawn(&drawn), S_OK);
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(drawn, 0);
    // A new mapping backed by the paging file starts zeroed and the samples were filled with 0x33,
    // so an all-zero frame proves that none of the four reached the block, not even in part.
    const auto frame = block.FrameCopy();
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0; })) << "nothing was copied";

    // A sample of the negotiated size is written.
    const auto stamped = [&](uint8_t* data) {
        // The same stamp goes at the start of the first and the last memory row. The last row
        // begins at 479 * 2560 = 1226240.
        patterncam::WriteStamp(data, patterncam::Stamp{77, 1, 2});
        patterncam::WriteStamp(data + (480 - 1) * 640 * 4, patterncam::Stamp{77, 1, 2});
    };
    // Uses the same sender after four skipped samples, which shows that skipping does not block
    // later good ones.
    EXPECT_EQ(sender.Send(frameBytes, stamped), S_OK);
    EXPECT_EQ(counters->get_FramesDrawn(&drawn), S_OK);
    EXPECT_EQ(drawn, 1);
    const auto stamp = block.ValidStamp();
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->frameNumber, 77u);
}

TEST_F(BadInput, TypeChangesOnSamplesAreFollowedOnlyWhileThePublishedFrameStays)
{
    const std::wstring name = UniqueBlockName(L"VeltTypeChange");
    Chain chain;
    ASSERT_EQ(chain.Build(name, 1), S_OK); // 640 x 480 RGB32, bottom-up
    ASSERT_EQ(chain.renderer->Run(0), S_OK);
    BlockReader block(name);
    ASSERT_TRUE(block.IsOpen());
    ComPtr<IQualProp> counters;
    ASSERT_EQ(chain.renderer->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(counters.GetAddressOf())), S_OK);
    const long frameBytes = 640 * 480 * 4, stride = 640 * 4;
    SampleSender sender;
    ASSERT_EQ(sender.Start(FirstPin(chain.renderer.Get()).Get(), frameBytes), S_OK);

    // The same picture, now top-down: still the published frame, so it is
    // written, turned bottom-up.
    OwnedType topDown = Rgb32Type(640, -480, sizeof(VIDEOINFOHEADER));
    const auto marked = [&](uint8_t* data) {
        patterncam::WriteStamp(data, patterncam::Stamp{5, 1, 2});
        patterncam::WriteStamp(data + (480 - 1) * stride, patterncam::Stamp{5, 1, 2});
        // Set after the stamps so that they cannot overwrite it. Byte 100 lies in memory row 0,
        // the top row of a top-down picture, so after the rows are reversed it belongs at 479 *
        // 2560 + 100 = 1226340.
        data[100] = 0xAB; // the picture's top row
    };
    EXPECT_EQ(sender.Send(frameBytes, marked, &topDown.type), S_OK);
    int drawn = 0, skipped = 0;
    EXPECT_EQ(counters->get_FramesDrawn(&drawn), S_OK);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(block.Frame()[(480 - 1) * stride + 100], 0xAB) << "the top row is the block's last";

    // A smaller picture would not match the header readers hold: skipped.
    OwnedType smaller = Rgb32Type(320, 240, sizeof(VIDEOINFOHEADER));
    // The length, 307200 bytes, is right for the type attached to the sample, so checking it
    // against that type alone would not turn the sample down. The size has to be compared with the
    // published frame.
    EXPECT_EQ(sender.Send(
                  320 * 240 * 4, [](uint8_t*) {}, &smaller.type),
              S_OK);
    EXPECT_EQ(counters->get_FramesDroppedInRenderer(&skipped), S_OK);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(block.Header().width, 640);
}

TEST_F(BadInput, AnExistingBlockTooSmallForTheFrameFailsTheRun)
{
    const std::wstring name = UniqueBlockName(L"VeltBadTooSmall");
    // Creating a mapping under a name that already exists opens the existing one at its old size,
    // so the renderer meets these 4096 bytes instead of getting a block of its own.
    HANDLE small = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(small, nullptr);
    Chain chain;
    ASSERT_EQ(chain.Build(name, 0), S_OK);
    EXPECT_TRUE(FAILED(chain.renderer->Run(0))) << "the feeder reports a renderer that cannot run";
    FILTER_STATE state{};
    EXPECT_EQ(chain.renderer->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    // A named mapping disappears with its last handle. The run after this succeeds only if the
    // failed one kept no handle to the small block.
    CloseHandle(small);
    ASSERT_EQ(chain.renderer->Run(0), S_OK) << "once the old block is gone, a new one is made";
}

} // namespace
