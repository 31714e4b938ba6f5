// The kit's enumerators: media types by GetMediaType positions, pins by the
// filter's pin list.
#include "tests/dshow/test_support.h"

namespace {

constexpr CLSID kClsidThreeTypes = {0x1a4bb16b, 0xfa3c, 0x48e0, {0x8d, 0xa3, 0x8b, 0xac, 0x3f, 0xe7, 0x3a, 0x55}};

// Offers three types, then answers `endCode` for every later position.
class ThreeTypeStream : public CSourceStream
{
public:
    ThreeTypeStream(HRESULT* phr, CSource* filter, HRESULT endCode)
        : CSourceStream(L"Three types", phr, filter, L"Out"), endCode(endCode)
    {}

    // Positions 0, 1 and 2 get one, two and three times the default interval, so a test can tell
    // from the interval alone which position a fetched type came from.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override
    {
        ++calls;
        if (iPosition >= 3)
            return endCode;
        FillTestVideoType(pMediaType, kDefaultFrameInterval * (iPosition + 1));
        return S_OK;
    }
    // Streaming is stubbed out: these tests only enumerate and never connect or run the filter.
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }

    HRESULT endCode;
    int calls = 0;
};

class ThreeTypeSource : public CSource
{
public:
    ThreeTypeSource(HRESULT endCode, HRESULT* phr) : CSource(L"Three types", nullptr, kClsidThreeTypes, phr)
    {
        // Passing `this` is the only link made here between pin and filter; the pin tests expect
        // the filter to list the stream from that alone.
        stream = new ThreeTypeStream(phr, this, endCode);
    }
    ThreeTypeStream* stream;
};

// The type must carry a VIDEOINFOHEADER as its format block, because pbFormat is cast without a
// check.
REFERENCE_TIME IntervalOf(const AM_MEDIA_TYPE* type)
{
    return reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame;
}

TEST(KitEnumeratorTest, MediaTypesEndAtTheFirstAnswerOtherThanSOk)
{
    struct Case
    {
        const char* name;
        HRESULT endCode;
    } cases[] = {
        {"no more items", VFW_S_NO_MORE_ITEMS},
        {"S_FALSE", S_FALSE},
        {"failure", E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = S_OK;
        auto* source = new ThreeTypeSource(c.endCode, &hr);
        ComPtr<IBaseFilter> filter;
        ASSERT_HRESULT_SUCCEEDED(source->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter)));
        ComPtr<IEnumMediaTypes> types;
        ASSERT_HRESULT_SUCCEEDED(FindPin(filter.Get(), PINDIR_OUTPUT)->EnumMediaTypes(&types));

        AM_MEDIA_TYPE* fetched[5] = {};
        ULONG count = 0;
        // Five are asked for and three exist, so the short count gives S_FALSE. The stream's own
        // end code, even E_FAIL, must not reach the caller.
        EXPECT_EQ(S_FALSE, types->Next(5, fetched, &count));
        ASSERT_EQ(3u, count);
        for (ULONG i = 0; i < count; ++i) {
            EXPECT_EQ(kDefaultFrameInterval * LONG(i + 1), IntervalOf(fetched[i]));
            // Each fetched type belongs to the caller, both the structure and its format block.
            DeleteMediaType(fetched[i]);
        }

        // Next has used up all three types. Reset goes back to position 0 and Skip(2) to position
        // 2, where the clone must start too, so its first type is the third.
        ASSERT_HRESULT_SUCCEEDED(types->Reset());
        EXPECT_EQ(S_OK, types->Skip(2));
        ComPtr<IEnumMediaTypes> clone;
        ASSERT_HRESULT_SUCCEEDED(types->Clone(&clone));
        AM_MEDIA_TYPE* third = nullptr;
        ASSERT_EQ(S_OK, clone->Next(1, &third, nullptr));
        EXPECT_EQ(kDefaultFrameInterval * 3, IntervalOf(third));
        DeleteMediaType(third);
        // Reading from the clone must not move the original, which still stands at position 2.
        // Only one type is left there, so skipping two falls short.
        EXPECT_EQ(S_FALSE, types->Skip(2));
    }
}

TEST(KitEnumeratorTest, PinsAreListedAndFoundByName)
{
    HRESULT hr = S_OK;
    auto* source = new ThreeTypeSource(VFW_S_NO_MORE_ITEMS, &hr);
    ASSERT_HRESULT_SUCCEEDED(hr);
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(source->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter)));
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    IPin* fetched[2] = {};
    ULONG count = 0;
    // Asking for two pins shows that the list ends after one.
    EXPECT_EQ(S_FALSE, pins->Next(2, fetched, &count));
    ASSERT_EQ(1u, count);
    ComPtr<IPin> found;
    EXPECT_EQ(S_OK, filter->FindPin(L"Out", &found));
    EXPECT_EQ(fetched[0], found.Get());
    // Next handed out a counted reference; `found` keeps its own for the checks below.
    fetched[0]->Release();
    ComPtr<IPin> missing;
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(L"Missing", &missing));

    PIN_INFO info = {};
    ASSERT_HRESULT_SUCCEEDED(found->QueryPinInfo(&info));
    EXPECT_STREQ(L"Out", info.achName);
    EXPECT_EQ(PINDIR_OUTPUT, info.dir);
    EXPECT_EQ(filter.Get(), info.pFilter);
    // QueryPinInfo returns the filter with a reference added, which the caller has to give back.
    info.pFilter->Release();
}

} // namespace
