// A standard user's feeder with the block service running: creating
// "Global\SharedVideo7" is refused (the renderer's system-call seam plays the
// missing privilege), so the writer opens the service's block and writes
// there; the DirectShow camera and the Media Foundation source of channel 7,
// both on their default block name, deliver its frames byte for byte. When
// the writer stops, the block stays (the service holds it) without a format.
#include "tests/camera/CaptureGraph.h"
#include "tests/mf/MFTestSupport.h"

#include "camera/ChannelTable.h"
#include "renderer/SharedBlockWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mftest;

constexpr int kChannel = 7;
constexpr uint16_t kWidth = 640;
constexpr int16_t kHeight = 480;
constexpr uint32_t kFrameSize = kWidth * 2 * kHeight; // YUY2
const GUID kYuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

const wchar_t* BlockName()
{
    return tamsel::kChannels[kChannel - 1].defaultBlockName;
}

std::vector<std::wstring> g_reports;
void WINAPI RecordReport(LPCWSTR line)
{
    g_reports.push_back(line);
}

HANDLE WINAPI CreateWithoutGlobalPrivilege(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD high,
                                           DWORD low, LPCWSTR name)
{
    if (name && _wcsnicmp(name, L"Global\\", 7) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return CreateFileMappingW(file, security, protect, high, low, name);
}

SharedVideoHeader Yuy2Header()
{
    SharedVideoHeader header{};
    header.subtype = kYuy2;
    header.frameSize = kFrameSize;
    header.width = kWidth;
    header.height = kHeight;
    header.planes = 1;
    header.bitCount = 16;
    header.compression = static_cast<uint16_t>(kYuy2.Data1);
    return header;
}

std::vector<uint8_t> PatternFrame()
{
    std::vector<uint8_t> frame(kFrameSize);
    for (uint32_t i = 0; i < kFrameSize; ++i)
        frame[i] = static_cast<uint8_t>(i * 7 + i / 4099);
    return frame;
}

uint32_t LiveFrameSize()
{
    sharedvideo::ScopedHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, BlockName()));
    if (!mapping)
        return UINT32_MAX;
    sharedvideo::ScopedView view;
    view.map(mapping.get(), sharedvideo::kFormatViewSize);
    return view ? reinterpret_cast<const SharedVideoHeader*>(view.data())->frameSize : UINT32_MAX;
}

std::wstring TamselModule()
{
    return TAMSEL_CH7_PATH;
}

class ServiceBlockFeed : public MFTest
{};

TEST_F(ServiceBlockFeed, StandardUsersWriterFeedsBothCamerasThroughTheServiceBlock)
{
    g_reports.clear();
    sharedmem::BlockSystem system;
    system.createMapping = CreateWithoutGlobalPrivilege;
    system.report = RecordReport;
    sharedmem::SharedBlockWriter writer(system);
    ASSERT_EQ(writer.Open(BlockName(), Yuy2Header(), 40000), S_OK);
    EXPECT_EQ(writer.Name(), BlockName()) << "the global block, not a local one the service's session cannot see";
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find(L"the existing block"), std::wstring::npos) << g_reports[0].c_str();
    const std::vector<uint8_t> frame = PatternFrame();
    std::memcpy(writer.BeginFrame(), frame.data(), frame.size());
    writer.EndFrame();

    // DirectShow: the channel's camera, created from its module, on its default name.
    Microsoft::WRL::ComPtr<IBaseFilter> camera;
    ASSERT_EQ(tamseltest::CreateFromModule(TamselModule(), tamsel::kChannels[kChannel - 1].filterClsid,
                                           IID_PPV_ARGS(&camera)),
              S_OK);
    tamseltest::CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.Get()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(3));
    EXPECT_TRUE(graph.LastFrame() == frame) << "DirectShow camera: the writer's frame, byte for byte";

    // Media Foundation: the channel's source on its default name.
    auto source = CreateSource(kChannel);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    // NV12 first, then the block's own type, whose bytes the writer's are.
    const auto types = NativeTypes(reader.Get());
    ASSERT_GE(types.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(types[0].subtype, MFVideoFormat_NV12));
    EXPECT_TRUE(IsEqualGUID(types[1].subtype, MFVideoFormat_YUY2));
    ASSERT_TRUE(SelectNativeType(reader.Get(), MFVideoFormat_YUY2));
    for (int i = 0; i < 3; ++i) {
        const Frame sample = ReadFrame(reader.Get());
        ASSERT_EQ(sample.hr, S_OK);
        EXPECT_TRUE(sample.bytes == frame) << "Media Foundation source: sample " << i;
    }

    // The writer stops: the service keeps the block, which says no format.
    writer.Close();
    EXPECT_EQ(LiveFrameSize(), 0u);
    // Running clients: the fallback picture, never the stopped writer's frame.
    const size_t before = graph.SampleCount();
    ASSERT_TRUE(graph.WaitForSamples(3));
    ASSERT_GT(graph.SampleCount(), before);
    EXPECT_FALSE(graph.LastFrame() == frame) << "DirectShow camera after the writer stopped";
    const Frame after = ReadFrame(reader.Get());
    ASSERT_EQ(after.hr, S_OK);
    EXPECT_EQ(after.bytes.size(), frame.size());
    EXPECT_FALSE(after.bytes == frame) << "Media Foundation source after the writer stopped";
    graph.Stop();
    reader.Reset();
    source->Shutdown();
    source.Reset();

    // A client that comes later: the camera's own RGB list, not a stale frame.
    auto lateSource = CreateSource(kChannel);
    auto lateReader = CreateReader(lateSource.Get());
    ASSERT_TRUE(lateReader);
    const auto lateTypes = NativeTypes(lateReader.Get());
    ASSERT_EQ(lateTypes.size(), 5u);
    EXPECT_EQ(lateTypes[0].width, 1560u);
    lateReader.Reset();
    lateSource->Shutdown();
}

} // namespace
