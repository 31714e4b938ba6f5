// The block as readers see it: name, size, header and namespace fallback.
#include "renderer/SharedBlockWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring UniqueName(const wchar_t* stem)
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
    const uint8_t* view = nullptr;
    ReaderView(const std::wstring& name, size_t bytes)
    {
        mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
        if (mapping)
            view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, bytes));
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
    // The first 16 bytes carry the frame record, the rest the header as given.
    EXPECT_EQ(std::memcmp(reader.view + 16, reinterpret_cast<const uint8_t*>(&header) + 16, sizeof header - 16), 0);
    EXPECT_EQ(reader.view[48], 0x5A);
    EXPECT_EQ(reader.view[48 + header.frameSize - 1], 0x5A);
}

// Readers tell a whole frame by the record's sequence: odd while a frame is
// written (and while the block holds none yet), even once it is whole, and
// never back to a value a reader has seen.
TEST(SharedBlockWriter, FrameRecordMarksEachFrameWhileItIsWritten)
{
    const std::wstring name = UniqueName(L"VeltBlockWriterRecord");
    sharedmem::SharedBlockWriter writer;
    ASSERT_EQ(writer.Open(name, Header(40 * 4 * 30, 40, 30, 32), 40000), S_OK);
    ReaderView reader(name, 1024);
    ASSERT_NE(reader.view, nullptr);
    const SharedFrameRecord* record = sharedvideo::FrameRecordOf(reader.view);
    ASSERT_TRUE(sharedvideo::HasFrameRecord(*record));
    EXPECT_EQ(reader.view[0], 'V');
    EXPECT_EQ(reader.view[3], 1) << "version";
    EXPECT_EQ(record->sequence, 1u) << "the cleared frame is not a frame of the source";
    EXPECT_EQ(record->intervalUs, 40000u) << "the source's interval";

    uint8_t* frame = writer.BeginFrame();
    ASSERT_EQ(frame, writer.Frame());
    EXPECT_EQ(record->sequence, 3u) << "odd while writing";
    std::memset(frame, 0x42, writer.FrameSize());
    const uint32_t before = sharedvideo::MicrosecondsNow();
    writer.EndFrame();
    EXPECT_EQ(record->sequence, 4u) << "even once whole";
    EXPECT_LE(sharedvideo::MicrosecondsBetween(before, record->publishedUs), 1000000);
    EXPECT_GE(sharedvideo::MicrosecondsBetween(before, record->publishedUs), 0);

    // A second start of the writer on the same block goes on counting and
    // publishes nothing until its first frame: a reader holding frame 4
    // never takes the cleared frame for a new one.
    ASSERT_EQ(writer.Open(name, Header(40 * 4 * 30, 40, 30, 32), 0), S_OK);
    EXPECT_EQ(record->sequence, 5u);
    EXPECT_EQ(reader.view[48], 0) << "cleared";
    writer.BeginFrame();
    writer.EndFrame();
    EXPECT_EQ(record->sequence, 8u);
}

TEST(SharedBlockWriter, WithoutAStatedIntervalTheRecordStatesTheMeasuredOne)
{
    const std::wstring name = UniqueName(L"VeltBlockWriterMeasured");
    sharedmem::SharedBlockWriter writer;
    ASSERT_EQ(writer.Open(name, Header(2000, 20, 25, 32), 0), S_OK);
    ReaderView reader(name, 1024);
    ASSERT_NE(reader.view, nullptr);
    const SharedFrameRecord* record = sharedvideo::FrameRecordOf(reader.view);
    writer.BeginFrame();
    writer.EndFrame();
    EXPECT_EQ(record->intervalUs, 0u) << "one frame tells no interval";
    for (int i = 0; i < 3; ++i) {
        Sleep(20);
        writer.BeginFrame();
        writer.EndFrame();
    }
    EXPECT_GT(record->intervalUs, 0u);
    EXPECT_EQ(record->intervalUs, writer.IntervalUs());
}

// A measured interval the record states stays put while the measurements
// jitter (a client compares it with the rate it connected with), and lands
// on a common rate where it is near one.
TEST(SharedBlockWriter, MeasuredIntervalIsStableAndCommon)
{
    struct Case
    {
        uint32_t measured, stated;
    };
    const Case cases[] = {
        {40000, 40000}, {40310, 40000}, {39650, 40000}, {16600, 16667}, {16690, 16683},
        {33400, 33367}, {33200, 33333}, {45000, 45000}, {45049, 45000}, {123456, 123500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharedmem::SharedBlockWriter::StableIntervalUs(c.measured), c.stated) << c.measured;

    // Measurements that wander around 50 frames a second keep one statement;
    // a real change of rate gets a new one.
    const uint32_t smoothed[] = {20100, 19800, 20350, 19650, 20000, 20390, 19610};
    uint32_t statedNow = sharedmem::SharedBlockWriter::RestatedIntervalUs(0, 20150);
    EXPECT_EQ(statedNow, 20000u);
    for (uint32_t value : smoothed) {
        statedNow = sharedmem::SharedBlockWriter::RestatedIntervalUs(statedNow, value);
        EXPECT_EQ(statedNow, 20000u) << value;
    }
    EXPECT_EQ(sharedmem::SharedBlockWriter::RestatedIntervalUs(statedNow, 33100), 33333u);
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
    auto* otherView = static_cast<uint8_t*>(MapViewOfFile(other, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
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

// A standard user's system: creating anything under "Global\\" is refused
// with access denied, as it is without the create-global privilege.
std::vector<std::wstring> g_reports;
DWORD g_globalRefusal = ERROR_ACCESS_DENIED;

HANDLE WINAPI CreateWithoutGlobalPrivilege(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD high,
                                           DWORD low, LPCWSTR name)
{
    // Windows names ignore case: "GLOBAL\\" is the global namespace too.
    if (name && _wcsnicmp(name, L"Global\\", 7) == 0) {
        SetLastError(g_globalRefusal);
        return nullptr;
    }
    return CreateFileMappingW(file, security, protect, high, low, name);
}

void WINAPI RecordReport(LPCWSTR line)
{
    g_reports.push_back(line);
}

struct NamespaceCase
{
    const char* what;
    const wchar_t* prefix; // put before a unique local name
    DWORD globalRefusal;   // the error creating in "Global\\" fails with
    bool opens;
    bool fallsBack; // written under the local name, and reported so
};

TEST(SharedBlockWriter, GlobalNamespaceRefusalFallsBackToTheLocalNameAndSaysSo)
{
    const NamespaceCase cases[] = {
        {"access denied: the local name", L"Global\\", ERROR_ACCESS_DENIED, true, true},
        {"another failure is the caller's to see", L"Global\\", ERROR_INVALID_HANDLE, false, false},
        {"only the exact prefix readers retry", L"GLOBAL\\", ERROR_ACCESS_DENIED, false, false},
        {"a local name is written as it is", L"", ERROR_ACCESS_DENIED, true, false},
    };
    for (const NamespaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_reports.clear();
        g_globalRefusal = c.globalRefusal;
        const std::wstring local = UniqueName(L"VeltBlockWriterNamespace");
        const std::wstring given = c.prefix + local;
        sharedmem::BlockSystem system;
        system.createMapping = CreateWithoutGlobalPrivilege;
        system.report = RecordReport;
        sharedmem::SharedBlockWriter writer(system);
        const HRESULT hr = writer.Open(given, Header(1000, 20, 10, 32));
        if (!c.opens) {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_FALSE(writer.IsOpen());
            EXPECT_TRUE(g_reports.empty());
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        const std::wstring written = c.fallsBack ? local : given;
        EXPECT_EQ(writer.Name(), written);
        ReaderView reader(written, 1048);
        EXPECT_NE(reader.view, nullptr);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_NE(g_reports[0].find(L"writing block \"" + written + L"\""), std::wstring::npos) << g_reports[0].c_str();
        EXPECT_EQ(g_reports[0].find(L"refused") != std::wstring::npos, c.fallsBack) << g_reports[0].c_str();
    }
}

// Another kind of object holding the global name is a conflict to report,
// not a reason to write somewhere else.
TEST(SharedBlockWriter, GlobalNameHeldByAnotherObjectIsRefused)
{
    const std::wstring local = UniqueName(L"VeltBlockWriterSquatted");
    const std::wstring global = L"Global\\" + local;
    HANDLE squatter = CreateMutexW(nullptr, FALSE, global.c_str());
    ASSERT_NE(squatter, nullptr);
    sharedmem::SharedBlockWriter writer;
    EXPECT_TRUE(FAILED(writer.Open(global, Header(1000, 20, 10, 32))));
    EXPECT_FALSE(writer.IsOpen());
    CloseHandle(squatter);
}

// The block service holds "Global\\" blocks that a standard user may open but
// not create: such a user's writer writes into them instead of going local.
DWORD g_openRefusal = ERROR_SUCCESS; // when set, opening fails with it

HANDLE WINAPI OpenUnlessRefused(DWORD access, BOOL inherit, LPCWSTR name)
{
    if (g_openRefusal != ERROR_SUCCESS) {
        SetLastError(g_openRefusal);
        return nullptr;
    }
    return OpenFileMappingW(access, inherit, name);
}

// A block made by someone else before the writer comes, as the service makes
// its blocks; the handle keeps it alive after the writer goes.
struct HeldBlock
{
    HANDLE mapping = nullptr;
    uint8_t* view = nullptr;
    HeldBlock(const std::wstring& name, DWORD bytes)
    {
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name.c_str());
        if (mapping)
            view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, bytes));
    }
    ~HeldBlock()
    {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
    }
    uint32_t FrameSize() const
    {
        uint32_t size = 0;
        std::memcpy(&size, view + 32, sizeof size);
        return size;
    }
};

bool Exists(const std::wstring& name)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (mapping)
        CloseHandle(mapping);
    return mapping != nullptr;
}

struct ExistingGlobalCase
{
    const char* what;
    DWORD openRefusal; // opening the existing global block fails with it
    bool writesGlobal; // else the local name
};

TEST(SharedBlockWriter, RefusedGlobalCreateWritesIntoTheExistingGlobalBlock)
{
    const ExistingGlobalCase cases[] = {
        {"the service's block is opened and written", ERROR_SUCCESS, true},
        {"a block whose descriptor shuts us out: the local name", ERROR_ACCESS_DENIED, false},
    };
    for (const ExistingGlobalCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_reports.clear();
        g_globalRefusal = ERROR_ACCESS_DENIED;
        g_openRefusal = c.openRefusal;
        const std::wstring local = UniqueName(L"VeltBlockWriterService");
        const std::wstring global = L"Global\\" + local;
        HeldBlock service(global, 64 * 1024);
        ASSERT_NE(service.view, nullptr);
        sharedmem::BlockSystem system;
        system.createMapping = CreateWithoutGlobalPrivilege;
        system.openMapping = OpenUnlessRefused;
        system.report = RecordReport;
        sharedmem::SharedBlockWriter writer(system);
        ASSERT_EQ(writer.Open(global, Header(1000, 20, 10, 32)), S_OK);
        std::memset(writer.BeginFrame(), 0x3C, writer.FrameSize());
        writer.EndFrame();

        const std::wstring written = c.writesGlobal ? global : local;
        EXPECT_EQ(writer.Name(), written);
        EXPECT_EQ(Exists(local), !c.writesGlobal) << "no local block beside the global one";
        EXPECT_EQ(service.FrameSize(), c.writesGlobal ? 1000u : 0u);
        EXPECT_EQ(service.view[48 + 999], c.writesGlobal ? 0x3C : 0);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_NE(g_reports[0].find(L"refused"), std::wstring::npos) << g_reports[0].c_str();
        EXPECT_EQ(g_reports[0].find(L"the existing block \"" + global + L"\"") != std::wstring::npos, c.writesGlobal)
            << g_reports[0].c_str();
    }
    g_openRefusal = ERROR_SUCCESS;
}

TEST(SharedBlockWriter, ExistingGlobalBlockTooSmallForTheFrameIsNotWritten)
{
    g_globalRefusal = ERROR_ACCESS_DENIED;
    const std::wstring global = L"Global\\" + UniqueName(L"VeltBlockWriterServiceSmall");
    HeldBlock service(global, 4096);
    ASSERT_NE(service.view, nullptr);
    sharedmem::BlockSystem system;
    system.createMapping = CreateWithoutGlobalPrivilege;
    system.report = RecordReport;
    sharedmem::SharedBlockWriter writer(system);
    EXPECT_TRUE(FAILED(writer.Open(global, Header(640 * 480 * 4, 640, 480, 32))));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(service.FrameSize(), 0u) << "nothing published into a block the frame does not fit";
}

struct StopCase
{
    const char* what;
    bool blockExisted;  // someone else made and holds it before the writer opened it
    bool refusedGlobal; // the writer is a standard user's (create in Global\\ refused)
    uint32_t frameSizeAfterStop;
};

TEST(SharedBlockWriter, StopLeavesABlockThatOutlivesTheWriterWithoutAFormat)
{
    const StopCase cases[] = {
        {"the service's block, opened after a refused create: writerless", true, true, 0},
        {"an existing block, opened by its name: writerless", true, false, 0},
        {"the writer's own block, held by a reader: its last frame stays", false, false, 1000},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_globalRefusal = ERROR_ACCESS_DENIED;
        const std::wstring name = L"Global\\" + UniqueName(L"VeltBlockWriterStop");
        std::unique_ptr<HeldBlock> before = c.blockExisted ? std::make_unique<HeldBlock>(name, 64 * 1024) : nullptr;
        sharedmem::BlockSystem system;
        if (c.refusedGlobal)
            system.createMapping = CreateWithoutGlobalPrivilege;
        system.report = RecordReport;
        sharedmem::SharedBlockWriter writer(system);
        ASSERT_EQ(writer.Open(name, Header(1000, 20, 10, 32)), S_OK);
        std::memset(writer.BeginFrame(), 0x6B, writer.FrameSize());
        writer.EndFrame();
        ReaderView reader(name, 1048);
        ASSERT_NE(reader.view, nullptr);

        writer.Close();
        uint32_t frameSize = 0;
        std::memcpy(&frameSize, reader.view + 32, sizeof frameSize);
        EXPECT_EQ(frameSize, c.frameSizeAfterStop);
        EXPECT_EQ(reader.view[48 + 999], 0x6B) << "the frame itself is left as it was";
    }
}

TEST(SharedBlockWriter, RefusesAnEmptyName)
{
    sharedmem::SharedBlockWriter writer;
    EXPECT_EQ(writer.Open(L"", Header(1000, 20, 10, 32)), E_INVALIDARG);
}

} // namespace
