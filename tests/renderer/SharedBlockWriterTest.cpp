// The block as readers see it: name, size, header and namespace fallback.
#include "SharedBlockWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::wstring UniqueName(const wchar_t *stem)
{
    static int counter = 0;
    return std::wstring(stem) + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

SharedVideoHeader Header(uint32_t frameSize, uint16_t width, int16_t height, uint16_t bitCount)
{
    SharedVideoHeader header{};
    header.frameSize = frameSize;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = bitCount;
    return header;
}

// A reader's view of a block: open by name (read-only), map `bytes`.
struct ReaderView
{
    HANDLE mapping = nullptr;
    const uint8_t *view = nullptr;
    ReaderView(const std::wstring &name, size_t bytes)
    {
        mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
        if (mapping)
            view = static_cast<const uint8_t *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, bytes));
    }
    ~ReaderView()
    {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
    }
};

TEST(SharedBlockWriter, PublishesHeaderAndFrameUnderTheName)
{
    const std::wstring name = UniqueName(L"VeltBlockWriter");
    sharedmem::SharedBlockWriter writer;
    const SharedVideoHeader header = Header(40 * 4 * 30, 40, 30, 32);
    ASSERT_EQ(writer.Open(name, header), S_OK);
    ASSERT_NE(writer.Frame(), nullptr);
    std::memset(writer.Frame(), 0x5A, writer.FrameSize());

    ReaderView reader(name, 48 + header.frameSize);
    ASSERT_NE(reader.view, nullptr);
    EXPECT_EQ(std::memcmp(reader.view, &header, sizeof header), 0);
    EXPECT_EQ(reader.view[48], 0x5A);
    EXPECT_EQ(reader.view[48 + header.frameSize - 1], 0x5A);
}

TEST(SharedBlockWriter, SmallFramesStillGetTheHeaderReadLength)
{
    const std::wstring name = UniqueName(L"VeltBlockWriterSmall");
    sharedmem::SharedBlockWriter writer;
    ASSERT_EQ(writer.Open(name, Header(20 * 4 * 2, 20, 2, 32)), S_OK);
    ReaderView reader(name, sharedvideo::kFormatViewSize);
    EXPECT_NE(reader.view, nullptr) << "readers map 1024 bytes to read the header";
    EXPECT_EQ(sharedmem::SharedBlockWriter::BlockBytes(100), 1024u);
    EXPECT_EQ(sharedmem::SharedBlockWriter::BlockBytes(4147200), 48u + 4147200);
}

TEST(SharedBlockWriter, ReadersKeepTheLastFrameWhenTheWriterCloses)
{
    const std::wstring name = UniqueName(L"VeltBlockWriterGone");
    sharedmem::SharedBlockWriter writer;
    ASSERT_EQ(writer.Open(name, Header(2000, 20, 25, 32)), S_OK);
    std::memset(writer.Frame(), 0x77, writer.FrameSize());
    ReaderView reader(name, 2048);
    ASSERT_NE(reader.view, nullptr);
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(reader.view[48 + 1999], 0x77);
}

TEST(SharedBlockWriter, ExistingBlockTooSmallIsRefusedWithoutWriting)
{
    const std::wstring name = UniqueName(L"VeltBlockWriterSmallExisting");
    HANDLE other = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(other, nullptr);
    auto *otherView = static_cast<uint8_t *>(MapViewOfFile(other, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
    ASSERT_NE(otherView, nullptr);
    std::memset(otherView, 0x11, 4096);

    sharedmem::SharedBlockWriter writer;
    EXPECT_TRUE(FAILED(writer.Open(name, Header(640 * 480 * 4, 640, 480, 32))));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(otherView[0], 0x11) << "the existing block's header is untouched";
    EXPECT_EQ(otherView[4095], 0x11);

    EXPECT_EQ(writer.Open(name, Header(1000, 20, 10, 32)), S_OK) << "a frame that fits is written in place";
    EXPECT_EQ(otherView[32], 1000 & 0xFF);
    UnmapViewOfFile(otherView);
    CloseHandle(other);
}

TEST(SharedBlockWriter, FallsBackToTheLocalNameWhenTheGlobalOneIsRefused)
{
    // Another kind of object holding the global name makes creation fail
    // there, as a missing privilege would; readers retry without "Global\".
    const std::wstring local = UniqueName(L"VeltBlockWriterFallback");
    const std::wstring global = L"Global\\" + local;
    HANDLE squatter = CreateMutexW(nullptr, FALSE, global.c_str());
    ASSERT_NE(squatter, nullptr);
    sharedmem::SharedBlockWriter writer;
    ASSERT_EQ(writer.Open(global, Header(1000, 20, 10, 32)), S_OK);
    EXPECT_EQ(writer.Name(), local);
    ReaderView reader(local, 1048);
    EXPECT_NE(reader.view, nullptr);
    writer.Close();
    CloseHandle(squatter);

    // Readers retry only after the exact prefix "Global\\", so the writer
    // does not fall back for another spelling of it either.
    const std::wstring shouting = L"GLOBAL\\" + local;
    squatter = CreateMutexW(nullptr, FALSE, global.c_str());
    ASSERT_NE(squatter, nullptr);
    EXPECT_TRUE(FAILED(writer.Open(shouting, Header(1000, 20, 10, 32))));
    CloseHandle(squatter);
}

TEST(SharedBlockWriter, RefusesAnEmptyName)
{
    sharedmem::SharedBlockWriter writer;
    EXPECT_EQ(writer.Open(L"", Header(1000, 20, 10, 32)), E_INVALIDARG);
}

} // namespace
