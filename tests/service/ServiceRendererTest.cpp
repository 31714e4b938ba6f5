// The "SharedMem server" filter with the block service running, as a feeder
// run by an administrator (or any writer allowed to create global objects)
// meets it: creating the channel's name opens the service's block, frames go
// there, and at Stop the block stays, held by the service, with no format.
#include "tests/renderer/GraphTestSupport.h"

#include "camera/ChannelTable.h"
#include "shared/BlockHandles.h"

namespace {

using namespace graphtest;

class ServiceBlockRenderer : public ComTest
{};

uint32_t LiveFrameSize(const std::wstring& name)
{
    sharedvideo::ScopedHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
    if (!mapping)
        return UINT32_MAX;
    sharedvideo::ScopedView view;
    view.map(mapping.get(), sharedvideo::kFormatViewSize);
    return view ? reinterpret_cast<const SharedVideoHeader*>(view.data())->frameSize : UINT32_MAX;
}

TEST_F(ServiceBlockRenderer, WritesIntoTheServiceBlockAndLeavesItWriterlessAtStop)
{
    const std::wstring name = tamsel::kChannels[7].defaultBlockName;
    Chain chain;
    ASSERT_EQ(chain.Build(name, 0), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);
    {
        BlockReader block(name);
        ASSERT_TRUE(block.IsOpen());
        EXPECT_TRUE(WaitFor([&] { return block.ValidStamp().has_value(); })) << "pattern frames in the service's block";
    }
    chain.Stop();
    EXPECT_EQ(LiveFrameSize(name), 0u) << "the block outlives the writer, without its format";

    // The next start publishes again into the same block.
    ASSERT_EQ(chain.Run(), S_OK);
    BlockReader block(name);
    ASSERT_TRUE(block.IsOpen());
    EXPECT_TRUE(WaitFor([&] { return block.ValidStamp().has_value(); }));
}

} // namespace
