/*
 * Accepts RGB32 video and records the start time of each sample rendered, so a test can compare
 * them with what a source sent. While holding is set it also keeps a reference on each sample.
 * recordLock guards both lists, as samples may arrive on a streaming thread while a test reads.
 */
#include <new>
#include "tests/dshow/test_filters.h"

namespace {
const AMOVIESETUP_MEDIATYPE rendererPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
const AMOVIESETUP_PIN rendererPins[] = {
    {L"In", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, rendererPinTypes},
};
} // namespace

const AMOVIESETUP_FILTER sudTestRenderer = {&CLSID_TestRenderer, L"Velt kit test renderer", MERIT_DO_NOT_USE, 1,
                                            rendererPins};

CUnknown* WINAPI TestRenderer::CreateInstance(LPUNKNOWN outer, HRESULT* phr)
{
    auto* renderer = new (std::nothrow) TestRenderer(outer, phr);
    if (!renderer && phr)
        *phr = E_OUTOFMEMORY;
    return renderer;
}

TestRenderer::TestRenderer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(CLSID_TestRenderer, L"Test renderer", outer, phr)
{}

HRESULT TestRenderer::CheckMediaType(const CMediaType* pmt)
{
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB32) ||
        !IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) || pmt->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT TestRenderer::DoRenderSample(IMediaSample* pSample)
{
    REFERENCE_TIME start = 0, stop = 0;
    // A sample without a time is recorded as -1, which keeps one entry per sample.
    if (FAILED(pSample->GetTime(&start, &stop)))
        start = -1;
    CAutoLock lock(&recordLock);
    startTimes.push_back(start);
    if (holding) {
        // The reference keeps the buffer from returning to its allocator until ReleaseHeldSamples
        // runs.
        pSample->AddRef();
        held.push_back(pSample);
    }
    return S_OK;
}

void TestRenderer::ReleaseHeldSamples()
{
    CAutoLock lock(&recordLock);
    for (IMediaSample* sample : held)
        sample->Release();
    held.clear();
}

TestRenderer::~TestRenderer()
{
    // Samples still held go back to their allocator here.
    ReleaseHeldSamples();
}

HRESULT TestRenderer::OnStartStreaming()
{
    InterlockedIncrement(&streamingStarts);
    return S_OK;
}

HRESULT TestRenderer::OnStopStreaming()
{
    InterlockedIncrement(&streamingStops);
    return S_OK;
}

std::vector<REFERENCE_TIME> TestRenderer::StartTimes()
{
    CAutoLock lock(&recordLock);
    // The copy is made before the lock is released, so the caller can read it while more samples
    // arrive.
    return startTimes;
}
