// The virtual camera's only output pin: the block's reader (reader/) under
// DirectShow's negotiation and streaming. It offers the block's type first,
// then the types the reader converts it to (or the RGB types while there is
// no block), and pushes the reader's samples downstream at the reader's pace.
#pragma once

#include "dshow/kit.h"
#include "reader/BlockReader.h"
#include "shared/SharedVideoHeader.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamsel {

class CSharedMem;

class CSharedClientStream : public CSourceStream, public IAMStreamConfig, public IKsPropertySet
{
public:
    static constexpr int kDefaultWidth = 1560;
    static constexpr int kDefaultHeight = 700;
    static constexpr int kDefaultRepeatTime = 40; // ms: 25 frames per second
    static constexpr int kMinimumSize = 20;
    static constexpr long kBufferCount = 3;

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
    HRESULT OnThreadCreate() override;
    STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

    // The block is open from Run until the streaming thread has stopped.
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT Inactive() override;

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

    // The block (see SharedClientStreamBlock.cpp): a header snapshot while
    // not streaming, the reader's view from Run to Stop.
    void ReadBlockFormat();
    void OpenBlock();
    void CloseBlock();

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

    // Observers for tests and diagnostics.
    int RepeatTime();
    int64_t SampleTime();
    bool IsBlockOpen() { return m_reader.IsOpen(); }
    bool IsViewMapped() { return m_reader.IsOpen(); }
    SharedVideoHeader HeaderCopy();

private:
    // One snapshot of the header: whether the block publishes a format, and
    // which, as one consistent answer even while the name changes.
    bool BlockFormat(SharedVideoHeader* header);
    void AdoptHeader(const SharedVideoHeader& header); // under the stream lock
    void RefreshPalette(BYTE red, BYTE green, BYTE blue);
    HRESULT BuildMediaType(int position, CMediaType* type, bool chosenFirst);
    void PutChosenFirst(std::vector<blockreader::FrameFormat>& offered);
    HRESULT MediaTypeForIndex(int index, CMediaType* type);
    static std::optional<blockreader::FrameFormat> OfferedFormatOf(const SharedVideoHeader& header, const GUID& subtype,
                                                                   const BITMAPINFOHEADER& bmi);
    int OfferedCount();

    // What one sample needs of the negotiated state, read under one lock.
    struct SampleParameters
    {
        bool followWriter;
        REFERENCE_TIME followInterval;
        REFERENCE_TIME start, stop; // the fixed pace's stamps
        int32_t repeatTime;
    };
    SampleParameters TakeSampleParameters();
    void StampFollowingWriter(IMediaSample* sample, REFERENCE_TIME interval);

    // Negotiated state, under m_streamLock.
    CCritSec m_streamLock;
    std::atomic<int32_t> m_height{kDefaultHeight};
    std::atomic<int32_t> m_width{kDefaultWidth};
    std::wstring m_blockName;
    SharedVideoHeader m_header{};
    bool m_streaming = false; // between Run and the thread's stop: the header copy stays
    int32_t m_repeatTime = kDefaultRepeatTime;
    int32_t m_defaultRepeatTime = kDefaultRepeatTime;
    PALETTEENTRY m_palette[256] = {};
    int64_t m_sampleTime = 0;
    std::optional<blockreader::FrameFormat> m_chosen; // a converted type SetFormat was given
    bool m_followWriter = false;                      // chosen with the connection's type
    REFERENCE_TIME m_followInterval = 0;              // the connection's interval, for time stamps

    // The reader: its own lock; used by the streaming thread and Run/Stop.
    blockreader::BlockReader m_reader;

    // Streaming thread only: stamps of a connection that follows the writer
    // come from the clock, so a writer at another rate cannot make them drift.
    bool m_stampBaseSet = false;
    uint64_t m_stampBaseUs = 0;
    REFERENCE_TIME m_lastStart = -1;
};

} // namespace tamsel
