// Which block a renderer writes: the name given before a run, and eight
// renderers in one process, each on its own block.
#include "tests/renderer/GraphTestSupport.h"

#include "patterncam/PatternFormats.h"

namespace {

using namespace graphtest;

// Checks which named block a renderer writes by setting names through ISharedMemConfig and then
// looking for the blocks from outside, by name. A name set before a run takes effect in that run,
// and one set during a run waits for the next start. Chain builds and runs the graph, BlockExists
// tests for presence, and BlockReader picks out stamps whose rising frame numbers show that a
// block is still being written. Readers count as users of a block too, so they must be gone before
// a test expects the block to vanish.
class BlockNaming : public ComTest
{};

// GetBlockName hands over a BSTR that the caller must free, so the text is copied first. A failed
// call and a null name both come back as an empty string.
std::wstring NameOf(ISharedMemConfig* config)
{
    BSTR name = nullptr;
    if (FAILED(config->GetBlockName(&name)) || !name)
        return L"";
    std::wstring result(name);
    SysFreeString(name);
    return result;
}

// The handle is closed at once, because an open one would itself keep the block alive and spoil
// later checks that it is gone.
bool BlockExists(const std::wstring& name)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (mapping)
        CloseHandle(mapping);
    return mapping != nullptr;
}

TEST_F(BlockNaming, NameSetBeforeARunDecidesTheBlock)
{
    const std::wstring first = UniqueBlockName(L"VeltNamingFirst");
    const std::wstring second = UniqueBlockName(L"VeltNamingSecond");
    Chain chain;
    ASSERT_EQ(chain.Build(first, 0), S_OK);
    EXPECT_EQ(NameOf(chain.config.Get()), first);
    ASSERT_EQ(chain.Run(), S_OK);
    EXPECT_TRUE(BlockExists(first));

    // A new name while running waits for the next start.
    ASSERT_EQ(chain.config->SetBlockName(second.c_str()), S_OK);
    EXPECT_EQ(NameOf(chain.config.Get()), second);
    EXPECT_FALSE(BlockExists(second));
    {
        // The inner scope ends this reader before Stop. If it were still open, the block would
        // outlive the renderer's handle and the check after Stop would fail.
        BlockReader block(first);
        ASSERT_TRUE(WaitFor([&] { return block.ValidStamp().has_value(); }));
    }

    chain.Stop();
    EXPECT_FALSE(BlockExists(first)) << "the renderer closes its block at Stop";
    ASSERT_EQ(chain.Run(), S_OK);
    BlockReader block(second);
    ASSERT_TRUE(block.IsOpen());
    EXPECT_TRUE(WaitFor([&] { return block.ValidStamp().has_value(); }));
}

TEST_F(BlockNaming, ConfigurationAnswersLikeTheVirtualCamera)
{
    auto renderer = Create<IBaseFilter>(CLSID_SharedMemRenderer);
    ASSERT_TRUE(renderer);
    ComPtr<ISharedMemConfig> config;
    ASSERT_EQ(renderer.As(&config), S_OK);
    EXPECT_EQ(NameOf(config.Get()), L"Global\\SharedVideo") << "channel 1's block until named";
    EXPECT_EQ(config->GetBlockName(nullptr), E_INVALIDARG);
    EXPECT_EQ(config->SetBlockName(nullptr), E_INVALIDARG);
    EXPECT_EQ(config->SetBlockName(L""), E_INVALIDARG);
    EXPECT_EQ(NameOf(config.Get()), L"Global\\SharedVideo") << "a refused name changes nothing";
    // Starts at -1 so that the 0 expected below must have been written by GetWidth.
    int value = -1;
    EXPECT_EQ(config->GetWidth(nullptr), E_POINTER);
    EXPECT_EQ(config->GetHeight(nullptr), E_POINTER);
    EXPECT_EQ(config->GetWidth(&value), S_OK);
    EXPECT_EQ(value, 0) << "no connection, no frame size";
    EXPECT_EQ(config->SetWidth(640), E_NOTIMPL) << "the connection decides the frame size";
}

TEST_F(BlockNaming, WidthAndHeightReportTheConnectedFormat)
{
    Chain chain;
    ASSERT_EQ(chain.Build(UniqueBlockName(L"VeltNamingSize"), 5), S_OK); // 320 x -240 RGB24
    int width = 0, height = 0;
    EXPECT_EQ(chain.config->GetWidth(&width), S_OK);
    EXPECT_EQ(chain.config->GetHeight(&height), S_OK);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240) << "as published: bottom-up, positive";
}

TEST_F(BlockNaming, EightRenderersInOneProcessWriteEightBlocks)
{
    // Alternating formats, so that a frame written into the wrong block
    // would not match that block's header.
    const int capabilities[] = {0, 1, 5, 0, 1, 5, 0, 1};
    Chain chains[8];
    std::wstring names[8];
    for (int i = 0; i < 8; ++i) {
        // The prefix is the same for all eight, so keeping the blocks apart rests on
        // UniqueBlockName giving a new name at each call.
        names[i] = UniqueBlockName(L"VeltEightBlocks");
        ASSERT_EQ(chains[i].Build(names[i], capabilities[i]), S_OK) << "chain " << i;
    }
    // All eight are started before any block is read, so they write side by side.
    for (auto& chain : chains)
        ASSERT_EQ(chain.Run(), S_OK);

    for (int i = 0; i < 8; ++i) {
        const patterncam::Capability& capability = patterncam::CapabilityAt(capabilities[i]);
        BlockReader block(names[i]);
        ASSERT_TRUE(block.IsOpen()) << "block " << i;
        EXPECT_EQ(block.Header().bitCount, capability.bitCount) << "block " << i;
        EXPECT_EQ(block.Header().width, capability.width) << "block " << i;
        std::optional<patterncam::Stamp> first, later;
        ASSERT_TRUE(WaitFor([&] { return (first = block.ValidStamp()).has_value(); })) << "block " << i;
        // One valid stamp could be a single frame left standing. A higher frame number shows that
        // this chain keeps writing.
        ASSERT_TRUE(WaitFor([&] {
            later = block.ValidStamp();
            return later && later->frameNumber > first->frameNumber;
        })) << "block "
            << i;
    }

    // Stopping one channel leaves the others writing.
    chains[3].Stop();
    BlockReader other(names[4]);
    // Both stamps are read after chain 3 has stopped, so a rise from before to after must come
    // from a frame written without it.
    std::optional<patterncam::Stamp> before, after;
    ASSERT_TRUE(WaitFor([&] { return (before = other.ValidStamp()).has_value(); }));
    EXPECT_TRUE(WaitFor([&] {
        after = other.ValidStamp();
        return after && after->frameNumber > before->frameNumber;
    }));
}

} // namespace
