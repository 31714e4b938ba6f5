/*
 * Feeds a hand-written live video source to a Media Foundation source reader and checks that its
 * samples come back byte for byte. main wraps the Source in a reader and reads three times; the
 * reader calls Start and then asks the Stream for data through RequestSample, and the answers
 * travel back as events on two queues, one for the source and one for its stream. Call results go
 * to stdout, the trace of what the reader calls to stderr. The Source must outlive its Stream,
 * which keeps a plain pointer to it.
 */
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mferror.h>
#include <wrl/client.h>
#include <cstdio>
#include <cstring>
using Microsoft::WRL::ComPtr;

// One RGB32 frame is 64 * 48 * 4 = 12288 bytes; the media type, the sample buffer and the check in
// main rely on this size.
static const UINT32 W = 64, H = 48;

class Source;
class Stream : public IMFMediaStream
{
public:
    LONG ref = 1;
    // Not counted: Source already holds a reference on the stream, and a counted pointer back
    // would make a cycle.
    Source* src;
    ComPtr<IMFMediaEventQueue> q;
    ComPtr<IMFStreamDescriptor> sd;
    LONGLONG t = 0;
    Stream(Source* s, IMFStreamDescriptor* d);
    STDMETHODIMP QueryInterface(REFIID iid, void** p) override
    {
        if (!p)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMFMediaEventGenerator || iid == IID_IMFMediaStream) {
            *p = this;
            AddRef();
            return S_OK;
        }
        *p = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG r = InterlockedDecrement(&ref);
        if (!r)
            delete this;
        return r;
    }
    STDMETHODIMP GetEvent(DWORD f, IMFMediaEvent** e) override { return q->GetEvent(f, e); }
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* c, IUnknown* s) override { return q->BeginGetEvent(c, s); }
    STDMETHODIMP EndGetEvent(IMFAsyncResult* r, IMFMediaEvent** e) override { return q->EndGetEvent(r, e); }
    STDMETHODIMP QueueEvent(MediaEventType m, REFGUID g, HRESULT h, const PROPVARIANT* v) override
    {
        return q->QueueEventParamVar(m, g, h, v);
    }
    STDMETHODIMP GetMediaSource(IMFMediaSource** s) override;
    STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor** d) override
    {
        *d = sd.Get();
        sd->AddRef();
        return S_OK;
    }
    // Builds one sample per request and queues it as MEMediaSample; the requester gets it from the
    // event queue, not from this call.
    STDMETHODIMP RequestSample(IUnknown* token) override
    {
        fprintf(stderr, "probe: RequestSample token=%p\n", (void*)token);
        ComPtr<IMFSample> s;
        ComPtr<IMFMediaBuffer> b;
        HRESULT hr = MFCreateSample(&s);
        if (FAILED(hr))
            return hr;
        hr = MFCreateMemoryBuffer(W * H * 4, &b);
        if (FAILED(hr))
            return hr;
        BYTE* p;
        DWORD max;
        b->Lock(&p, &max, nullptr);
        // Byte i holds (i * 7 + 3) mod 256, so byte 0 is 3, byte 36 is 255 and byte 37 wraps to 6.
        // main recomputes the same formula to verify the data.
        for (DWORD i = 0; i < W * H * 4; ++i)
            p[i] = (BYTE)(i * 7 + 3);
        b->Unlock();
        // A new memory buffer has a current length of 0, so without this the sample would appear
        // empty.
        b->SetCurrentLength(W * H * 4);
        s->AddBuffer(b.Get());
        s->SetSampleTime(t);
        // 400000 units of 100 ns are 40 ms, one frame at the 25 fps of the media type; samples
        // start at 0, 400000, 800000.
        s->SetSampleDuration(400000);
        t += 400000;
        // The token goes back on the sample so that the requester can match it to its request; it
        // may be null.
        if (token)
            s->SetUnknown(MFSampleExtension_Token, token);
        hr = q->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, s.Get());
        fprintf(stderr, "probe: queued sample %08lx\n", hr);
        return hr;
    }
};

class Source : public IMFMediaSource
{
public:
    LONG ref = 1;
    ComPtr<IMFMediaEventQueue> q;
    ComPtr<IMFPresentationDescriptor> pd;
    Stream* stream = nullptr;
    Source()
    {
        MFCreateEventQueue(&q);
        ComPtr<IMFMediaType> mt;
        MFCreateMediaType(&mt);
        mt->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        mt->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
        MFSetAttributeSize(mt.Get(), MF_MT_FRAME_SIZE, W, H);
        MFSetAttributeRatio(mt.Get(), MF_MT_FRAME_RATE, 25, 1);
        // A positive stride means rows run top down, here 64 * 4 = 256 bytes apart.
        mt->SetUINT32(MF_MT_DEFAULT_STRIDE, W * 4);
        mt->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, 1);
        mt->SetUINT32(MF_MT_SAMPLE_SIZE, W * H * 4);
        mt->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
        MFSetAttributeRatio(mt.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
        mt->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
        IMFMediaType* types[] = {mt.Get()};
        ComPtr<IMFStreamDescriptor> sd;
        HRESULT hr = MFCreateStreamDescriptor(0, 1, types, &sd);
        fprintf(stderr, "probe: MFCreateStreamDescriptor %08lx\n", hr);
        ComPtr<IMFMediaTypeHandler> th;
        sd->GetMediaTypeHandler(&th);
        th->SetCurrentMediaType(mt.Get());
        IMFStreamDescriptor* sds[] = {sd.Get()};
        hr = MFCreatePresentationDescriptor(1, sds, &pd);
        fprintf(stderr, "probe: MFCreatePresentationDescriptor %08lx\n", hr);
        pd->SelectStream(0);
        stream = new Stream(this, sd.Get());
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** p) override
    {
        if (!p)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMFMediaEventGenerator || iid == IID_IMFMediaSource) {
            *p = this;
            AddRef();
            return S_OK;
        }
        // An interface the source lacks is traced by its IID, which shows what callers ask for.
        // The text form needs 39 characters with its terminator, so 64 suffice.
        wchar_t b[64];
        StringFromGUID2(iid, b, 64);
        fprintf(stderr, "probe: QI source %ls\n", b);
        *p = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG r = InterlockedDecrement(&ref);
        if (!r)
            delete this;
        return r;
    }
    STDMETHODIMP GetEvent(DWORD f, IMFMediaEvent** e) override { return q->GetEvent(f, e); }
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* c, IUnknown* s) override { return q->BeginGetEvent(c, s); }
    STDMETHODIMP EndGetEvent(IMFAsyncResult* r, IMFMediaEvent** e) override { return q->EndGetEvent(r, e); }
    STDMETHODIMP QueueEvent(MediaEventType m, REFGUID g, HRESULT h, const PROPVARIANT* v) override
    {
        return q->QueueEventParamVar(m, g, h, v);
    }
    STDMETHODIMP GetCharacteristics(DWORD* c) override
    {
        *c = MFMEDIASOURCE_IS_LIVE;
        return S_OK;
    }
    // Hands out a clone, so that a caller's stream selection does not alter pd.
    STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor** p) override
    {
        fprintf(stderr, "probe: CreatePD\n");
        return pd->Clone(p);
    }
    // Ignores the descriptor, time format and position passed in and reports a start at 0.
    // MENewStream goes first because it carries the stream on which samples are then requested.
    STDMETHODIMP Start(IMFPresentationDescriptor* p, const GUID* fmt, const PROPVARIANT* pos) override
    {
        fprintf(stderr, "probe: Start\n");
        HRESULT hr = q->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, static_cast<IMFMediaStream*>(stream));
        fprintf(stderr, "probe: MENewStream %08lx\n", hr);
        PROPVARIANT v;
        PropVariantInit(&v);
        v.vt = VT_I8;
        v.hVal.QuadPart = 0;
        hr = q->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &v);
        hr = stream->q->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, &v);
        fprintf(stderr, "probe: started %08lx\n", hr);
        return S_OK;
    }
    STDMETHODIMP Stop() override
    {
        fprintf(stderr, "probe: Stop\n");
        return S_OK;
    }
    // Matches GetCharacteristics, which does not report the source as pausable.
    STDMETHODIMP Pause() override { return MF_E_INVALID_STATE_TRANSITION; }
    // Shuts down both queues and drops the reference from the stream's creation. A second call
    // finds stream null and skips it, which matters because the reader may have shut the source
    // down before main does.
    STDMETHODIMP Shutdown() override
    {
        fprintf(stderr, "probe: Shutdown\n");
        q->Shutdown();
        if (stream) {
            stream->q->Shutdown();
            stream->Release();
            stream = nullptr;
        }
        return S_OK;
    }
};

Stream::Stream(Source* s, IMFStreamDescriptor* d) : src(s), sd(d)
{
    MFCreateEventQueue(&q);
}
// Defined after Source because converting src to IMFMediaSource needs the complete class.
STDMETHODIMP Stream::GetMediaSource(IMFMediaSource** s)
{
    *s = src;
    src->AddRef();
    return S_OK;
}

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    printf("MFStartup %08lx\n", hr);
    Source* src = new Source;
    ComPtr<IMFSourceReader> reader;
    hr = MFCreateSourceReaderFromMediaSource(src, nullptr, &reader);
    printf("MFCreateSourceReaderFromMediaSource %08lx\n", hr);
    if (FAILED(hr))
        return 1;
    ComPtr<IMFMediaType> cur;
    hr = reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &cur);
    printf("GetCurrentMediaType %08lx\n", hr);
    ComPtr<IMFMediaType> nt;
    hr = reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &nt);
    printf("GetNativeMediaType %08lx\n", hr);
    DWORD idx = 0, flags = 0;
    LONGLONG ts = 0;
    ComPtr<IMFSample> sample;
    for (int i = 0; i < 3; ++i) {
        sample.Reset();
        hr = reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &idx, &flags, &ts, &sample);
        printf("ReadSample %08lx idx=%lu flags=%lx ts=%lld sample=%p\n", hr, idx, flags, ts, (void*)sample.Get());
        // ReadSample can succeed without a sample, for example on a stream tick, so the pointer is
        // tested rather than hr.
        if (sample) {
            ComPtr<IMFMediaBuffer> b;
            sample->ConvertToContiguousBuffer(&b);
            BYTE* p;
            DWORD max, len;
            b->Lock(&p, &max, &len);
            bool ok = len == W * H * 4;
            for (DWORD k = 0; ok && k < len; ++k)
                ok = p[k] == (BYTE)(k * 7 + 3);
            printf("  length %lu bytes-exact %d\n", len, ok);
            b->Unlock();
        }
    }
    // The reader goes first, as it uses the source; the platform is shut down last.
    reader.Reset();
    src->Shutdown();
    src->Release();
    MFShutdown();
    printf("done\n");
    return 0;
}
