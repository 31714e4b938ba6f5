#include "renderer/SharedMemRenderer.h"

#include <dvdmedia.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "renderer/RendererIds.h"

namespace sharedmem {

namespace {

// The source's frame interval as its type states it, in microseconds; 0 when
// the type states none (the block writer then measures it). VIDEOINFOHEADER2
// keeps AvgTimePerFrame where VIDEOINFOHEADER has it.
uint32_t StatedIntervalUs(const AM_MEDIA_TYPE* type)
{
    const bool videoInfo = type->formattype == FORMAT_VideoInfo || type->formattype == FORMAT_VideoInfo2;
    if (!videoInfo || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
        return 0;
    const REFERENCE_TIME interval = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame;
    if (interval <= 0 || interval / 10 > UINT32_MAX)
        return 0;
    return static_cast<uint32_t>(interval / 10);
}

} // namespace

CUnknown* WINAPI CSharedMemRenderer::CreateInstance(LPUNKNOWN outer, HRESULT* phr)
{
    return KitCreateInstance<CSharedMemRenderer>(outer, phr);
}

CSharedMemRenderer::CSharedMemRenderer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(CLSID_SharedMemRenderer, L"SharedMem server", outer, phr), m_blockName(kSharedMemDefaultBlockName)
{}

CSharedMemRenderer::~CSharedMemRenderer()
{
    CloseBlock();
}

STDMETHODIMP CSharedMemRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ISharedMemConfig))
        return GetInterface(static_cast<ISharedMemConfig*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualProp))
        return GetInterface(static_cast<IQualProp*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSharedMemRenderer::OpenBlock()
{
    CAutoLock lock(&m_blockLock);
    m_block.Close();
    if (!m_haveLayout)
        return S_OK; // nothing connected: nothing to publish
    m_published = HeaderFor(m_layout);
    try {
        return m_block.Open(m_blockName, m_published, m_statedIntervalUs);
    } catch (const std::bad_alloc&) {
        m_block.Close();
        return E_OUTOFMEMORY;
    }
}

void CSharedMemRenderer::CloseBlock()
{
    CAutoLock lock(&m_blockLock);
    m_block.Close();
}

// Run from Stopped passes through Pause too, so the block exists before the
// first sample arrives. A failure here keeps the filter stopped.
HRESULT CSharedMemRenderer::Active()
{
    return OpenBlock();
}

HRESULT CSharedMemRenderer::Inactive()
{
    CloseBlock();
    return S_OK;
}

HRESULT CSharedMemRenderer::CheckMediaType(const CMediaType* type)
{
    FrameLayout layout;
    return DescribeVideoInput(type, &layout);
}

HRESULT CSharedMemRenderer::SetMediaType(const CMediaType* type)
{
    FrameLayout layout;
    const HRESULT hr = DescribeVideoInput(type, &layout);
    CAutoLock lock(&m_blockLock);
    // A refused type change on a sample must stop the copies of the old layout.
    m_layoutUsable = SUCCEEDED(hr);
    if (FAILED(hr))
        return hr;
    m_layout = layout;
    m_haveLayout = true;
    m_statedIntervalUs = StatedIntervalUs(type);
    return S_OK;
}

HRESULT CSharedMemRenderer::BreakConnect()
{
    CAutoLock lock(&m_blockLock);
    m_block.Close();
    m_haveLayout = false;
    m_layoutUsable = false;
    m_layout = {};
    return CBaseRenderer::BreakConnect();
}

HRESULT CSharedMemRenderer::DoRenderSample(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return S_OK;
    const long length = sample->GetActualDataLength();

    CAutoLock lock(&m_blockLock);
    if (!m_block.IsOpen() || !m_haveLayout)
        return S_OK;
    // Only a sample of exactly the negotiated size, in a layout that still
    // matches the published header, may be copied: anything else could read
    // past the sample or write past the frame.
    const SharedVideoHeader current = HeaderFor(m_layout);
    if (!m_layoutUsable || length < 0 || static_cast<unsigned long>(length) != m_layout.sampleBytes ||
        m_layout.frameSize != m_block.FrameSize() || std::memcmp(&current, &m_published, sizeof current) != 0) {
        ++m_samplesSkipped;
        return S_OK;
    }
    CopyFrame(m_layout, data, m_block.BeginFrame());
    m_block.EndFrame();
    ++m_framesWritten;
    return S_OK;
}

STDMETHODIMP CSharedMemRenderer::GetBlockName(BSTR* name)
{
    if (!name)
        return E_INVALIDARG;
    CAutoLock lock(&m_blockLock);
    *name = SysAllocString(m_blockName.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CSharedMemRenderer::SetBlockName(const wchar_t* name)
{
    if (!name || !*name)
        return E_INVALIDARG;
    CAutoLock lock(&m_blockLock);
    try {
        m_blockName = name;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CSharedMemRenderer::GetWidth(int* value)
{
    if (!value)
        return E_POINTER;
    CAutoLock lock(&m_blockLock);
    *value = m_haveLayout ? m_layout.width : 0;
    return S_OK;
}

STDMETHODIMP CSharedMemRenderer::GetHeight(int* value)
{
    if (!value)
        return E_POINTER;
    CAutoLock lock(&m_blockLock);
    *value = m_haveLayout ? m_layout.height : 0;
    return S_OK;
}

// The frame size comes from the connection; it cannot be set.
STDMETHODIMP CSharedMemRenderer::SetWidth(int)
{
    return E_NOTIMPL;
}
STDMETHODIMP CSharedMemRenderer::SetHeight(int)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSharedMemRenderer::get_FramesDroppedInRenderer(int* frames)
{
    if (!frames)
        return E_POINTER;
    CAutoLock lock(&m_blockLock);
    *frames = m_samplesSkipped;
    return S_OK;
}

STDMETHODIMP CSharedMemRenderer::get_FramesDrawn(int* frames)
{
    if (!frames)
        return E_POINTER;
    CAutoLock lock(&m_blockLock);
    *frames = m_framesWritten;
    return S_OK;
}

// Timing statistics are not kept: frames are written as they arrive.
STDMETHODIMP CSharedMemRenderer::get_AvgFrameRate(int*)
{
    return E_NOTIMPL;
}
STDMETHODIMP CSharedMemRenderer::get_Jitter(int*)
{
    return E_NOTIMPL;
}
STDMETHODIMP CSharedMemRenderer::get_AvgSyncOffset(int*)
{
    return E_NOTIMPL;
}
STDMETHODIMP CSharedMemRenderer::get_DevSyncOffset(int*)
{
    return E_NOTIMPL;
}

} // namespace sharedmem
