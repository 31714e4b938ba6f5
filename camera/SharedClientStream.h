// The virtual camera's only output pin: reads the shared video block and
// pushes its frame (or a fallback picture) downstream at a steady pace.
#pragma once

#include "dshow/kit.h"
#include "shared/BlockHandles.h"
#include "shared/FrameRecord.h"
#include "shared/SharedVideoHeader.h"
#include "camera/FallbackPicture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tamsel {

using sharedvideo::ScopedHandle;
using sharedvideo::ScopedView;

class CSharedMem;

class CSharedClientStream : public CSourceStream, public IAMStreamConfig, public IKsPropertySet
{
public:
    static constexpr int kDefaultWidth = 1560;
    static constexpr int kDefaultHeight = 700;
    static constexpr int kDefaultRepeatTime = 40; // ms: 25 frames per second
    static constexpr int kMinimumSize = 20;
    static constexpr long kBufferCount = 3;
    // How long the writer's sequence may stand on one odd value before the
    // writer counts as stopped mid-frame (500 ms): a writer process the
    // machine keeps from running for a while must not look like a dead one.
    static constexpr uint32_t kWholeCopyBudgetUs = 500000;

    CSharedClientStream(HRESULT* result, CSharedMem* filter, LPCWSTR pinName);
    ~CSharedClientStream() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Media type negotiation and streaming.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    using CSourceStream::GetMediaType;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    // The sample's content: the block's frame when it fits, else the fallback picture.
    void FillSampleData(BYTE* buffer, DWORD bufferSize);
    bool LiveFormatUnchanged() const; // under the stream lock, with a view mapped
    HRESULT OnThreadCreate() override;
    STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data,
                     DWORD dataLength) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // The block (see SharedClientStreamBlock.cpp).
    void ReadBlockFormat();
    void OpenBlock();
    void CloseBlock();
    CCritSec* StreamLock() { return &m_streamLock; }

    // Configuration, for the filter's ISharedMemConfig.
    HRESULT CopyBlockName(BSTR* name); // null when no name is set
    HRESULT SetBlockName(const wchar_t* name);
    int Width() const { return m_width.load(); }
    int Height() const { return m_height.load(); }
    void SetWidth(int value) { m_width.store(value); }
    void SetHeight(int value) { m_height.store(value); }

    // The time between samples the pin offers (100-ns units): the writer's
    // interval when the header copy carries a frame record, else the default.
    REFERENCE_TIME DeliveryInterval();
    REFERENCE_TIME DefaultInterval() const { return static_cast<REFERENCE_TIME>(m_defaultRepeatTime) * 10000; }
    // The connection follows the writer: one sample per published frame.
    bool FollowsWriter();
    // The header copy carries a frame record, so its interval is offered.
    bool HasRecordedInterval();

    // Observers for tests and diagnostics.
    int RepeatTime();
    int64_t SampleTime();
    bool IsBlockOpen();
    bool IsViewMapped();
    SharedVideoHeader HeaderCopy();
    const CFallbackPicture* FallbackPicture() const { return m_fallbackPicture.get(); }

private:
    // One snapshot of the header: whether the block publishes a format, and
    // which, as one consistent answer even while the name changes.
    bool BlockFormat(SharedVideoHeader* header);
    ScopedHandle OpenByName(DWORD access);
    void ApplyHeaderDimensions();
    void RefreshPalette(BYTE red, BYTE green, BYTE blue);
    HRESULT MediaTypeForIndex(int index, CMediaType* type);

    // Whole frames (see SharedClientStreamWholeFrames.cpp).
    enum class FrameCopy
    {
        Copied,   // the frame, whole where the writer keeps a frame record
        NotWhole, // the writer never finished a frame within the budget
        NoFrame,  // no view, or the frame does not fit the sample
    };
    FrameCopy CopyFrame(BYTE* buffer, DWORD bufferSize); // under the stream lock
    bool WriterRecordLive();                             // under the stream lock
    void WaitForNewFrame();
    bool FillFromWriter(IMediaSample* sample, BYTE* buffer, DWORD bufferSize);
    void DrawFallback(BYTE* buffer, DWORD bufferSize);

    std::atomic<int32_t> m_height{kDefaultHeight};
    std::atomic<int32_t> m_width{kDefaultWidth};
    std::wstring m_blockName;
    SharedVideoHeader m_header{};
    ScopedHandle m_mapping;
    ScopedView m_view;
    CCritSec m_streamLock;
    int32_t m_repeatTime = kDefaultRepeatTime;
    int32_t m_defaultRepeatTime = kDefaultRepeatTime;
    BYTE m_fallbackColour[4] = {};
    int32_t m_fallbackPixelSize = 0;
    PALETTEENTRY m_palette[256] = {};
    int64_t m_sampleTime = 0;
    std::unique_ptr<CFallbackPicture> m_fallbackPicture;
    uint32_t m_nextDue = 0;

    // Following the writer's frame record.
    bool m_followWriter = false;         // chosen with the connection's type
    REFERENCE_TIME m_followInterval = 0; // the connection's interval, for time stamps
    bool m_delivered = false;            // a frame was copied since the thread started
    uint32_t m_lastSequence = 0;         // of the last frame copied whole
    uint32_t m_expectedUs = 0;           // when the writer's next frame is due
    bool m_stuck = false;                // the writer stopped half way through...
    uint32_t m_stuckSequence = 0;        // ...this frame (odd) and has not moved since
};

} // namespace tamsel
