// The camera under pressure: allocations that fail inside its COM entry
// points, and a block name changed while the pin negotiates.
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using namespace tamseltest;

namespace {

// The C++ allocations of the test's thread can be made to fail: the one
// numbered failAt (0 = the next), or every one from it on.
thread_local bool t_tracking = false;
thread_local long t_failAt = -1;
thread_local bool t_failAll = false;
thread_local long t_counted = 0;
thread_local long t_live = 0;
thread_local bool t_failed = false;

class AllocationFailure
{
public:
    explicit AllocationFailure(long failAt, bool failAll = false)
    {
        t_failAt = failAt;
        t_failAll = failAll;
        t_counted = 0;
        t_live = 0;
        t_failed = false;
        t_tracking = true;
    }
    ~AllocationFailure() { Stop(); }
    void Stop() { t_tracking = false; }
    bool Failed() const { return t_failed; }
    long Live() const { return t_live; } // allocations not freed since the start

    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

} // namespace

void* operator new(std::size_t size)
{
    if (t_tracking) {
        const long number = t_counted++;
        if (number == t_failAt || (t_failAll && number >= t_failAt)) {
            t_failed = true;
            throw std::bad_alloc();
        }
    }
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    if (t_tracking)
        ++t_live;
    return block;
}

void operator delete(void* block) noexcept
{
    if (block && t_tracking)
        --t_live;
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace {

// Creating the filter fails cleanly at every allocation it makes: an
// E_OUTOFMEMORY result, no exception, and nothing left allocated.
TEST(CameraOutOfMemory, CreationFailsWithTheResultAtEveryAllocation)
{
    for (long failAt = 0;; ++failAt) {
        SCOPED_TRACE(failAt);
        AllocationFailure failure(failAt);
        HRESULT hr = S_OK;
        CUnknown* object = nullptr;
        try {
            object = tamsel::CSharedMem::CreateInstance(nullptr, &hr);
        } catch (...) {
            failure.Stop();
            FAIL() << "an exception left the creation";
        }
        const bool failed = failure.Failed();
        // What the class factory does with the result.
        if (object && FAILED(hr)) {
            delete object;
        } else if (object) {
            object->NonDelegatingAddRef();
            object->NonDelegatingRelease();
        }
        const long live = failure.Live();
        failure.Stop();
        EXPECT_EQ(live, 0) << "allocations left behind";
        if (!failed) {
            EXPECT_EQ(hr, S_OK);
            break;
        }
        EXPECT_EQ(hr, E_OUTOFMEMORY);
    }
}

TEST(CameraOutOfMemory, BlockNameIsReadWithoutCxxAllocations)
{
    const std::wstring name = UniqueBlockName(L"oom");
    TestCamera camera(name);
    ASSERT_NE(camera.config, nullptr);
    BSTR read = nullptr;
    HRESULT hr = E_FAIL;
    {
        AllocationFailure failure(0, true);
        try {
            hr = camera.config->GetBlockName(&read);
        } catch (...) {
            failure.Stop();
            FAIL() << "an exception left GetBlockName";
        }
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_STREQ(read, name.c_str());
    SysFreeString(read);
}

class CameraNameChange : public ComTest
{};

// A name changed between a block that publishes RGB24 and one whose writer
// has not published yet: either way an RGB24 proposal of the size in force
// is accepted. Mixing "a block publishes" from one header with the subtype
// of the other (empty) header refuses it.
TEST_F(CameraNameChange, NegotiationReadsOneHeader)
{
    const std::wstring published = UniqueBlockName(L"published");
    const std::wstring empty = UniqueBlockName(L"empty");
    TestWriter a(published, 48 + 320 * 240 * 3);
    TestWriter b(empty, 4096);
    ASSERT_TRUE(a.Ok() && b.Ok());
    a.Publish(MEDIASUBTYPE_RGB24, 320 * 240 * 3, 320, 240, 24);
    TestCamera camera(published);
    ASSERT_NE(camera.pin, nullptr);

    CMediaType rgb24;
    rgb24.SetType(&MEDIATYPE_Video);
    rgb24.SetSubtype(&MEDIASUBTYPE_RGB24);
    rgb24.SetFormatType(&FORMAT_VideoInfo);
    rgb24.SetSampleSize(320 * 240 * 3);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(rgb24.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    ASSERT_NE(info, nullptr);
    *info = {};
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 320;
    info->bmiHeader.biHeight = 240;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biSizeImage = 320 * 240 * 3;
    ASSERT_EQ(camera.pin->CheckMediaType(&rgb24), S_OK);

    std::atomic<bool> done{false};
    std::thread renamer([&] {
        while (!done.load()) {
            camera.pin->SetBlockName(empty.c_str());
            camera.pin->SetBlockName(published.c_str());
        }
    });
    long refused = 0;
    long checks = 0;
    const DWORD until = GetTickCount() + 4000;
    while (GetTickCount() < until && refused == 0) {
        for (int i = 0; i < 1000; ++i, ++checks)
            if (camera.pin->CheckMediaType(&rgb24) != S_OK)
                ++refused;
    }
    done = true;
    renamer.join();
    EXPECT_EQ(refused, 0) << "refused in " << checks << " checks";
}

} // namespace
