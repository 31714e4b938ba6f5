// Private bytes per sample of a long-lived Media Foundation client, each
// case leaving out one more piece, so that a steady growth can be placed:
//   ours-reader      our source (VeltMFCamera.dll, by path) behind Wine's
//                    source reader, read with synchronous ReadSample, as
//                    camgrab --mf-channel reads it
//   ours-direct      our source alone: Start, RequestSample, GetEvent
//   minimal-reader   a minimal source of this program behind the source reader
//   minimal-direct   the minimal source alone
//   queue-async      Media Foundation's event queue alone: a sample queued
//                    and taken with BeginGetEvent/EndGetEvent, as the source
//                    reader takes a stream's events
//   queue-sync       the same taken with GetEvent
//   work-item        Media Foundation's work queue alone: MFPutWorkItem and
//                    its callback's Invoke; then the same after MFShutdown
//                    and MFStartup
//   pool-closed      the Win32 thread pool alone: a work object per item,
//                    closed once submitted
//   pool-left-open   the same left open in the environment's cleanup group
// Our source reads a 640 x 480 RGB24 block written 250 times a second by a
// thread of this program; the client takes NV12 (converted) unless --own-type
// asks for the block's own RGB24.
//   mf_memory_bench [SAMPLES] [--case NAME] [--own-type]
// (default 6000 samples per case after 500 of warm-up, every case)
#include "tests/camera/TestWriter.h"
#include "tests/mf/EventObject.h"

#include "mfsource/MFChannels.h"
#include "mfsource/QueuedEventGenerator.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <psapi.h>
#include <uuids.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT32 kWidth = 640;
constexpr UINT32 kHeight = 480;
// NV12 holds a full-size luma plane and a half-size chroma plane, so a frame is 640 x 480 x 3 / 2
// = 460800 bytes. The RGB24 frame below is 921600.
constexpr DWORD kNv12Bytes = kWidth * kHeight * 3 / 2;
constexpr uint32_t kRgbBytes = kWidth * kHeight * 3;
constexpr uint32_t kWriterIntervalUs = 4000;
constexpr DWORD kVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

// Wine leaves PrivateUsage empty; the commit charge says the same there.
uint64_t PrivateBytes()
{
    // Zeroed first, so that a field the system leaves unset reads as 0 and the fallback below can
    // tell.
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    // The call takes the shorter structure's type, and the size passed tells it that the longer
    // one is there to fill. A failure gives 0, which Measure would use like any other reading.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
        return 0;
    return memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
}

// --- our source, from the build tree's module ---

HMODULE OurModule()
{
    // The lambda runs once, on the first call, and its result is kept, a null one included, so a
    // failed load is not tried again.
    static HMODULE module = [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring dir(path);
        dir.resize(dir.find_last_of(L"\\/") + 1);
        return LoadLibraryW((dir + L"..\\..\\mfsource\\VeltMFCamera.dll").c_str());
    }();
    return module;
}

// Asks the module's own DllGetClassObject for the class factory, so the source needs no
// registration. A failure at any step gives null.
ComPtr<IMFMediaSource> CreateOurSource(const std::wstring& block)
{
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const HMODULE module = OurModule();
    auto get =
        module ? reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")))
               : nullptr;
    ComPtr<IClassFactory> factory;
    ComPtr<IMFMediaSource> source;
    ComPtr<IMFMediaSourceEx> ex;
    ComPtr<IMFAttributes> attributes;
    // The order matters: each call fills the pointer that a later one uses, and the first failure
    // ends the chain. The block's name is set as a source attribute here, before the caller can
    // start the source.
    if (!get || FAILED(get(veltmf::kMFChannels[6].clsid, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_PPV_ARGS(&source))) || FAILED(source.As(&ex)) ||
        FAILED(ex->GetSourceAttributes(&attributes)) ||
        FAILED(attributes->SetString(veltmf::kBlockNameAttribute, block.c_str())))
        return nullptr;
    return source;
}

// A writer with a frame record, fast enough that the source's pace is the
// writer's and a case of thousands of samples takes seconds.
class FastWriter
{
public:
    // The block has room for the frame and 4096 bytes more, 925696 in all. The format is published
    // and the record started before the thread exists, so the thread's first write finds both in
    // place.
    explicit FastWriter(const std::wstring& name) : m_writer(name, 4096 + kRgbBytes)
    {
        m_writer.Publish(MEDIASUBTYPE_RGB24, kRgbBytes, kWidth, kHeight, 24);
        m_writer.StartRecord(kWriterIntervalUs);
        m_thread = std::thread([this] {
            uint8_t value = 0;
            while (!m_stop) {
                // What BeginFrameWrite returns has to be handed to EndFrameWrite, and the pixels
                // change only between the two calls.
                const uint32_t odd = sharedvideo::BeginFrameWrite(&m_writer.Record());
                // The fill value goes up by one per frame and wraps from 255 to 0, so neighbouring
                // frames always differ.
                std::memset(m_writer.Frame(), value++, kRgbBytes);
                sharedvideo::EndFrameWrite(&m_writer.Record(), odd, kWriterIntervalUs);
                // 4000 / 1000 = 4 ms, on top of the time the fill takes.
                Sleep(kWriterIntervalUs / 1000);
            }
        });
    }
    ~FastWriter()
    {
        // The flag has to be set before the join, or the loop would never end. The join has to
        // come before the members are destroyed, because the thread still writes through m_writer,
        // and destroying a joinable std::thread ends the process.
        m_stop = true;
        m_thread.join();
    }
    bool Ok() const { return m_writer.Ok(); }

private:
    tamseltest::TestWriter m_writer;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// --- a minimal source: one NV12 stream, a sample for each request at once ---

// IUnknown and the event queue of the minimal source and of its stream.
template <typename Interface, const IID& kInterfaceId>
class MinimalObject : public veltmf::QueuedEventGenerator<Interface>
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // Interface derives from IMFMediaEventGenerator, and that from IUnknown, so one pointer
        // answers for all three identifiers. Any other interface is refused with a null pointer.
        if (riid == IID_IUnknown || riid == IID_IMFMediaEventGenerator || riid == kInterfaceId) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

protected:
    // Virtual, so that the delete in Release runs the derived class's destructor, and protected,
    // so that outside code has to go through Release.
    virtual ~MinimalObject() = default;

private:
    // Starts at 1: the code that calls new already owns a reference and must attach it, not add
    // another.
    std::atomic<ULONG> m_refs{1};
};

class MinimalSource;

// Answers a request within the call: when RequestSample returns success, the sample's event is
// already in the queue, so a GetEvent that follows has no need to wait for another thread.
class MinimalStream final : public MinimalObject<IMFMediaStream, IID_IMFMediaStream>
{
public:
    MinimalStream(MinimalSource* source, IMFStreamDescriptor* descriptor);
    STDMETHODIMP GetMediaSource(IMFMediaSource** source) override;
    STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor** descriptor) override
    {
        *descriptor = m_descriptor.Get();
        (*descriptor)->AddRef();
        return S_OK;
    }
    STDMETHODIMP RequestSample(IUnknown* token) override
    {
        ComPtr<IMFMediaBuffer> buffer;
        ComPtr<IMFSample> sample;
        HRESULT hr = MFCreateMemoryBuffer(kNv12Bytes, &buffer);
        // A new buffer's current length is 0, and a sample's total length is the sum of these
        // lengths, so without this call Look would reject the sample.
        if (SUCCEEDED(hr))
            hr = buffer->SetCurrentLength(kNv12Bytes);
        if (SUCCEEDED(hr))
            hr = MFCreateSample(&sample);
        if (SUCCEEDED(hr))
            hr = sample->AddBuffer(buffer.Get());
        if (SUCCEEDED(hr))
            hr = sample->SetSampleTime(m_next);
        if (SUCCEEDED(hr))
            hr = sample->SetSampleDuration(333333);
        // A requester may pass a token to recognise the answer by; it travels on the sample as an
        // attribute. RunDirect passes null, and then none is set.
        if (SUCCEEDED(hr) && token)
            hr = sample->SetUnknown(MFSampleExtension_Token, token);
        // Times count in units of 100 ns, so 333333 is a thirtieth of a second: the samples start
        // at 0, 333333, 666666 and so on. The time moves on even when a step above has failed.
        m_next += 333333;
        if (SUCCEEDED(hr))
            hr = m_queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get());
        return hr;
    }
    // Lets the source put MEStreamStarted into the stream's queue from its own Start.
    IMFMediaEventQueue* Queue() { return m_queue.Get(); }
    void Shutdown();

private:
    ~MinimalStream() = default;
    ComPtr<IMFStreamDescriptor> m_descriptor;
    // Source and stream hold each other, a cycle that reference counts alone cannot end. Shutdown
    // breaks it by dropping this side.
    ComPtr<IMFMediaSource> m_source; // until Shutdown
    LONGLONG m_next = 0;
};

class MinimalSource final : public MinimalObject<IMFMediaSource, IID_IMFMediaSource>
{
public:
    static ComPtr<IMFMediaSource> Create()
    {
        ComPtr<MinimalSource> source;
        // Attach takes over the reference the object is born with. Assigning the pointer would add
        // a second one that nobody releases.
        source.Attach(new MinimalSource);
        // The constructor cannot return an error, so a null m_stream is its sign that some step
        // failed.
        if (!source->m_stream)
            return nullptr;
        return ComPtr<IMFMediaSource>(source.Get());
    }
    STDMETHODIMP GetCharacteristics(DWORD* characteristics) override
    {
        *characteristics = MFMEDIASOURCE_IS_LIVE;
        return S_OK;
    }
    STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) override
    {
        // The caller gets its own copy, so selecting streams in it leaves the source's descriptor
        // as it was.
        return m_presentation->Clone(descriptor);
    }
    // Takes no notice of the descriptor or the start position passed in. It queues the stream
    // event, then MESourceStarted, then the stream's MEStreamStarted; the client's Start function
    // takes them in that order.
    STDMETHODIMP Start(IMFPresentationDescriptor*, const GUID*, const PROPVARIANT*) override
    {
        PROPVARIANT now;
        PropVariantInit(&now);
        // PropVariantInit has zeroed the value, so this makes it a 64-bit start time of 0.
        now.vt = VT_I8;
        // The first start announces the stream as new, a later one as updated. Both carry the
        // stream itself, which is how the client gets hold of it.
        HRESULT hr = m_queue->QueueEventParamUnk(m_started ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK,
                                                 static_cast<IMFMediaStream*>(m_stream));
        m_started = true;
        if (SUCCEEDED(hr))
            hr = m_queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &now);
        if (SUCCEEDED(hr))
            hr = m_stream->Queue()->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, &now);
        return hr;
    }
    STDMETHODIMP Stop() override { return m_queue->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, nullptr); }
    // A live source cannot be paused, and GetCharacteristics does not offer it.
    STDMETHODIMP Pause() override { return MF_E_INVALID_STATE_TRANSITION; }
    STDMETHODIMP Shutdown() override
    {
        // A null m_stream also marks a source already shut down, so a second call changes nothing
        // and returns the error.
        if (!m_stream)
            return MF_E_SHUTDOWN;
        m_queue->Shutdown();
        // The stream gives up its reference to this source here. The caller must still hold one of
        // its own, or the lines after this would run in a deleted object.
        m_stream->Shutdown();
        m_stream->Release();
        m_stream = nullptr;
        return S_OK;
    }

private:
    // Each step runs only if the ones before it succeeded, so the first failure falls through to
    // the end and leaves m_stream null.
    MinimalSource()
    {
        ComPtr<IMFMediaType> type;
        ComPtr<IMFStreamDescriptor> stream;
        ComPtr<IMFMediaTypeHandler> handler;
        IMFMediaType* types[1] = {};
        HRESULT hr = MFCreateEventQueue(&m_queue);
        if (SUCCEEDED(hr))
            hr = MFCreateMediaType(&type);
        if (SUCCEEDED(hr))
            hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        if (SUCCEEDED(hr))
            hr = type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        if (SUCCEEDED(hr))
            hr = MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, kWidth, kHeight);
        if (SUCCEEDED(hr))
            hr = MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 30, 1);
        if (SUCCEEDED(hr))
            hr = type->SetUINT32(MF_MT_SAMPLE_SIZE, kNv12Bytes);
        types[0] = type.Get();
        if (SUCCEEDED(hr))
            hr = MFCreateStreamDescriptor(0, 1, types, &stream);
        if (SUCCEEDED(hr))
            hr = stream->GetMediaTypeHandler(&handler);
        // Sets the one type offered as the current one, so a client that chooses nothing still
        // finds a format.
        if (SUCCEEDED(hr))
            hr = handler->SetCurrentMediaType(type.Get());
        IMFStreamDescriptor* streams[1] = {stream.Get()};
        if (SUCCEEDED(hr))
            hr = MFCreatePresentationDescriptor(1, streams, &m_presentation);
        // Streams in a new presentation descriptor start out deselected.
        if (SUCCEEDED(hr))
            hr = m_presentation->SelectStream(0);
        // Comes last, so that a stream exists only when all the rest does. The stream takes a
        // reference to this object during construction, which works because the base class has
        // already set the count to 1.
        if (SUCCEEDED(hr))
            m_stream = new MinimalStream(this, stream.Get());
    }
    ~MinimalSource()
    {
        if (m_stream)
            Shutdown();
    }
    ComPtr<IMFPresentationDescriptor> m_presentation;
    // A raw pointer that owns the reference from new; Shutdown releases it.
    MinimalStream* m_stream = nullptr;
    bool m_started = false;
};

// Defined after MinimalSource because turning its pointer into an IMFMediaSource needs the
// complete class.
MinimalStream::MinimalStream(MinimalSource* source, IMFStreamDescriptor* descriptor)
    : m_descriptor(descriptor), m_source(source)
{
    MFCreateEventQueue(&m_queue);
}

STDMETHODIMP MinimalStream::GetMediaSource(IMFMediaSource** source)
{
    // After Shutdown there is no source left to hand out.
    if (!m_source)
        return MF_E_SHUTDOWN;
    return m_source.CopyTo(source);
}

void MinimalStream::Shutdown()
{
    m_queue->Shutdown();
    m_source.Reset();
}

// --- the clients ---

// One sample, as a receive-only client takes it: its time, duration and size.
using TakeSample = std::function<bool()>;

// Reads the sample's description and never locks its buffer. A null sample, one without a time or
// duration, or an empty one counts as a failure and ends the case.
bool Look(IMFSample* sample)
{
    LONGLONG time = 0, duration = 0;
    DWORD length = 0;
    return sample && SUCCEEDED(sample->GetSampleTime(&time)) && SUCCEEDED(sample->GetSampleDuration(&duration)) &&
           SUCCEEDED(sample->GetTotalLength(&length)) && length > 0;
}

// Makes the block's own type (RGB24) the current one in a presentation
// descriptor, for our source driven directly.
bool ChooseRgb24(IMFPresentationDescriptor* presentation)
{
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    ComPtr<IMFMediaTypeHandler> handler;
    DWORD count = 0;
    if (FAILED(presentation->GetStreamDescriptorByIndex(0, &selected, &stream)) ||
        FAILED(stream->GetMediaTypeHandler(&handler)) || FAILED(handler->GetMediaTypeCount(&count)))
        return false;
    // The handler belongs to the stream descriptor inside this presentation, so the choice reaches
    // the source when the same presentation is passed to its Start.
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IMFMediaType> type;
        GUID subtype{};
        if (SUCCEEDED(handler->GetMediaTypeByIndex(i, &type)) && SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) &&
            IsEqualGUID(subtype, MFVideoFormat_RGB24))
            return SUCCEEDED(handler->SetCurrentMediaType(type.Get()));
    }
    return false;
}

bool SelectReaderRgb24(IMFSourceReader* reader)
{
    // The loop needs no bound of its own: past the last native type the reader returns an error,
    // which ends the search without a match.
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> type;
        if (reader->GetNativeMediaType(kVideo, i, &type) != S_OK)
            return false;
        GUID subtype{};
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
        if (IsEqualGUID(subtype, MFVideoFormat_RGB24))
            return SUCCEEDED(reader->SetCurrentMediaType(kVideo, nullptr, type.Get()));
    }
}

// Runs `take` for the warm-up and the measured samples; prints the figures.
void Measure(const char* name, int samples, const TakeSample& take)
{
    // The warm-up lets first-time allocations happen before the first reading, so they do not
    // count as growth. A failure here prints no figures.
    constexpr int kWarmUp = 500;
    for (int i = 0; i < kWarmUp; ++i) {
        if (!take()) {
            std::printf("%-16s failed in the warm-up at sample %d\n", name, i);
            return;
        }
    }
    const uint64_t before = PrivateBytes();
    const ULONGLONG began = GetTickCount64();
    int taken = 0;
    // A failed take ends the loop early, but the line is still printed, with the number of samples
    // really taken.
    for (; taken < samples; ++taken) {
        if (!take())
            break;
    }
    const double seconds = (GetTickCount64() - began) / 1000.0;
    const uint64_t after = PrivateBytes();
    // Converted before subtracting, because the unsigned difference would wrap to a huge number if
    // memory had shrunk.
    const double grown = static_cast<double>(after) - static_cast<double>(before);
    // Growth of 6144000 bytes over 6000 samples prints as 1024.0 per sample. With no sample taken
    // the figure is 0.0, which avoids a division by zero.
    std::printf("%-16s samples=%d seconds=%.1f private_kb_before=%llu private_kb_after=%llu bytes_per_sample=%.1f\n",
                name, taken, seconds, static_cast<unsigned long long>(before / 1024),
                static_cast<unsigned long long>(after / 1024), taken ? grown / taken : 0.0);
    // Puts the finished case's line out at once, even into a pipe or file, should a later case
    // hang or crash.
    std::fflush(stdout);
}

MediaEventType Type(IMFMediaEvent* event)
{
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    return type;
}

// The stream from a started source's MENewStream, the other start events taken.
ComPtr<IMFMediaStream> Start(IMFMediaSource* source, bool ownType)
{
    ComPtr<IMFPresentationDescriptor> presentation;
    if (FAILED(source->CreatePresentationDescriptor(&presentation)) || (ownType && !ChooseRgb24(presentation.Get())))
        return nullptr;
    // An empty value asks the source to start from its current position.
    PROPVARIANT start;
    PropVariantInit(&start);
    if (FAILED(source->Start(presentation.Get(), nullptr, &start)))
        return nullptr;
    ComPtr<IMFMediaStream> stream;
    ComPtr<IMFMediaEvent> event;
    if (FAILED(source->GetEvent(0, &event)) || Type(event.Get()) != MENewStream)
        return nullptr;
    PROPVARIANT value;
    PropVariantInit(&value);
    event->GetValue(&value);
    // QueryInterface takes a reference of its own, so the stream outlives the clearing of the
    // event's value.
    if (value.vt == VT_UNKNOWN && value.punkVal)
        value.punkVal->QueryInterface(IID_PPV_ARGS(&stream));
    PropVariantClear(&value);
    // These two waits take the source's and the stream's started events. Left in the queue, the
    // stream's would be the first thing RunDirect receives in place of a sample.
    if (!stream || FAILED(source->GetEvent(0, &event)) || FAILED(stream->GetEvent(0, &event)))
        return nullptr;
    return stream;
}

void RunDirect(const char* name, IMFMediaSource* source, int samples, bool ownType)
{
    const auto stream = Start(source, ownType);
    if (!stream) {
        std::printf("%-16s could not start the source\n", name);
        return;
    }
    // One request and one event per sample, in step, so the client itself never lets requests or
    // samples pile up.
    Measure(name, samples, [&] {
        ComPtr<IMFMediaEvent> event;
        if (FAILED(stream->RequestSample(nullptr)) || FAILED(stream->GetEvent(0, &event)) ||
            Type(event.Get()) != MEMediaSample)
            return false;
        return Look(mftest::EventObject<IMFSample>(event.Get()).Get());
    });
    source->Stop();
    source->Shutdown();
}

void RunReader(const char* name, IMFMediaSource* source, int samples, bool ownType)
{
    ComPtr<IMFSourceReader> reader;
    if (FAILED(MFCreateSourceReaderFromMediaSource(source, nullptr, &reader)) ||
        (ownType && !SelectReaderRgb24(reader.Get()))) {
        std::printf("%-16s no source reader\n", name);
        return;
    }
    Measure(name, samples, [&] {
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        if (FAILED(reader->ReadSample(kVideo, 0, nullptr, &flags, &time, &sample)) ||
            (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)))
            return false;
        // The reader may succeed without a sample, for instance at a gap in the stream. That
        // counts as taken; only an error or the end of the stream stops the case.
        return !sample || Look(sample.Get());
    });
    // Released before the source is shut down. By default the reader shuts its source down when it
    // goes, so the call below may only get MF_E_SHUTDOWN back, which is ignored.
    reader.Reset();
    source->Shutdown();
}

// Signals each event the queue has for BeginGetEvent.
class EventArrived final : public IMFAsyncCallback
{
public:
    explicit EventArrived(IMFMediaEventQueue* queue)
        : m_queue(queue), m_done(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {}
    ~EventArrived() { CloseHandle(m_done); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback) {
            *ppv = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Owned by the stack frame of the case.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // The counts are fixed and nothing is ever deleted, so the object has to outlive any callback
    // still pending on it.
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // E_NOTIMPL tells Media Foundation to use its default callback behaviour.
    STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult* result) override
    {
        m_event.Reset();
        // The work-item case passes no queue, and then there is no event to collect.
        if (m_queue)
            m_queue->EndGetEvent(result, &m_event);
        // Signalled last: the waiting thread reads m_event as soon as it wakes.
        SetEvent(m_done);
        return S_OK;
    }
    bool Wait() { return WaitForSingleObject(m_done, 5000) == WAIT_OBJECT_0; }
    bool Wait(ComPtr<IMFMediaEvent>* event)
    {
        // Five seconds without a callback count as a failure, so a lost one ends the case and does
        // not hang the program.
        if (WaitForSingleObject(m_done, 5000) != WAIT_OBJECT_0)
            return false;
        *event = std::move(m_event);
        return *event != nullptr;
    }

private:
    // Borrowed: RunQueue's own pointer keeps the queue alive for longer than this object.
    IMFMediaEventQueue* m_queue;
    HANDLE m_done;
    ComPtr<IMFMediaEvent> m_event;
};

void RunQueue(const char* name, int samples, bool async)
{
    ComPtr<IMFMediaEventQueue> queue;
    if (FAILED(MFCreateEventQueue(&queue))) {
        std::printf("%-16s no event queue\n", name);
        return;
    }
    EventArrived arrived(queue.Get());
    Measure(name, samples, [&] {
        ComPtr<IMFMediaBuffer> buffer;
        ComPtr<IMFSample> sample;
        if (FAILED(MFCreateMemoryBuffer(kNv12Bytes, &buffer)) || FAILED(MFCreateSample(&sample)) ||
            FAILED(sample->AddBuffer(buffer.Get())))
            return false;
        ComPtr<IMFMediaEvent> event;
        if (async) {
            // The request is placed before the event, so each event finds a callback waiting.
            // Waiting for it before the next round keeps to the one outstanding request a queue
            // allows. The synchronous branch queues first, since GetEvent would block on an empty
            // queue.
            if (FAILED(queue->BeginGetEvent(&arrived, nullptr)) ||
                FAILED(queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get())) ||
                !arrived.Wait(&event))
                return false;
        } else if (FAILED(queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get())) ||
                   FAILED(queue->GetEvent(0, &event))) {
            return false;
        }
        // Look is no use here, because these samples carry no time or duration.
        return Type(event.Get()) == MEMediaSample;
    });
    queue->Shutdown();
}

// Media Foundation's work queue alone: a callback put on the standard queue
// and invoked, as the event queue has each BeginGetEvent's callback invoked.
void RunWorkItem(const char* name, int samples)
{
    EventArrived invoked(nullptr);
    Measure(name, samples, [&] {
        return SUCCEEDED(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, &invoked, nullptr)) && invoked.Wait();
    });
}

// The Win32 thread pool alone, one work object per item: closed once
// submitted, or left open in a cleanup group (whose members live until the
// group's members are closed).
void CALLBACK Signal(PTP_CALLBACK_INSTANCE, void* done, PTP_WORK)
{
    SetEvent(static_cast<HANDLE>(done));
}

void RunThreadPool(const char* name, int samples, bool closeEach)
{
    PTP_POOL pool = CreateThreadpool(nullptr);
    PTP_CLEANUP_GROUP group = CreateThreadpoolCleanupGroup();
    TP_CALLBACK_ENVIRON environment;
    InitializeThreadpoolEnvironment(&environment);
    SetThreadpoolCallbackPool(&environment, pool);
    SetThreadpoolCallbackCleanupGroup(&environment, group, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Measure(name, samples, [&] {
        PTP_WORK work = CreateThreadpoolWork(Signal, done, &environment);
        if (!work)
            return false;
        SubmitThreadpoolWork(work);
        // Closing with the callback still pending is allowed: the pool frees the object once the
        // callback is done.
        if (closeEach)
            CloseThreadpoolWork(work);
        return WaitForSingleObject(done, 5000) == WAIT_OBJECT_0;
    });
    // Waits for callbacks still running, without cancelling queued ones, and releases the work
    // objects left open: 500 + 6000 = 6500 by default in the pool-left-open case. The group and
    // pool can go only after this, and the event last, since callbacks signal it.
    CloseThreadpoolCleanupGroupMembers(group, FALSE, nullptr);
    CloseThreadpoolCleanupGroup(group);
    CloseThreadpool(pool);
    DestroyThreadpoolEnvironment(&environment);
    CloseHandle(done);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int samples = 6000;
    std::wstring only;
    bool ownType = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--case" && i + 1 < argc)
            only = argv[++i];
        else if (arg == L"--own-type")
            ownType = true;
        else
            samples = _wtoi(argv[i]);
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) || FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {
        std::printf("no Media Foundation\n");
        return 1;
    }
    // Checked whichever case is chosen, so the module is loaded during the cases that do not use
    // it too.
    if (!OurModule()) {
        std::printf("VeltMFCamera.dll not found beside the build tree\n");
        return 1;
    }
    std::printf("samples per case: %d after 500 of warm-up; our source's client type: %s\n", samples,
                ownType ? "RGB24 (the block's own)" : "NV12 (converted)");
    auto wanted = [&](const wchar_t* name) { return only.empty() || only == name; };
    {
        // The process id keeps two runs at the same time from sharing a block.
        const std::wstring block = L"VeltMFMemoryBench" + std::to_wstring(GetCurrentProcessId());
        // Lives only to the end of this scope, so its thread and block are gone before the cases
        // that do not need them are measured.
        FastWriter writer(block);
        if (wanted(L"ours-reader"))
            RunReader("ours-reader", CreateOurSource(block).Get(), samples, ownType);
        if (wanted(L"ours-direct"))
            RunDirect("ours-direct", CreateOurSource(block).Get(), samples, ownType);
    }
    // The minimal source offers NV12 alone, so --own-type is not passed on to it.
    if (wanted(L"minimal-reader"))
        RunReader("minimal-reader", MinimalSource::Create().Get(), samples, false);
    if (wanted(L"minimal-direct"))
        RunDirect("minimal-direct", MinimalSource::Create().Get(), samples, false);
    if (wanted(L"queue-async"))
        RunQueue("queue-async", samples, true);
    if (wanted(L"queue-sync"))
        RunQueue("queue-sync", samples, false);
    if (wanted(L"work-item")) {
        RunWorkItem("work-item", samples);
        // What Media Foundation's shutdown frees is taken again by the same
        // number of items after a new start, with no growth.
        MFShutdown();
        MFStartup(MF_VERSION, MFSTARTUP_FULL);
        RunWorkItem("work-item-again", samples);
    }
    if (wanted(L"pool-closed"))
        RunThreadPool("pool-closed", samples, true);
    if (wanted(L"pool-left-open"))
        RunThreadPool("pool-left-open", samples, false);
    MFShutdown();
    CoUninitialize();
    return 0;
}
