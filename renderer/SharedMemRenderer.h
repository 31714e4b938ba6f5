// "SharedMem server": a renderer that copies every frame it receives into a
// named shared video block, where virtual cameras in any process read it.
//
// Block lifetime: the block is created (or opened) and its header published
// when the filter leaves Stopped with a connected input; the name in force at
// that moment is used, so SetBlockName takes effect from the next start. The
// block is closed at Stop, at disconnection and when the filter is released;
// readers that still hold it keep its last frame.
#pragma once

#include "dshow/kit.h"
#include "shared/ISharedMemConfig.h"

#include <string>

#include "renderer/FrameLayout.h"
#include "renderer/SharedBlockWriter.h"

namespace sharedmem {

class CSharedMemRenderer : public CBaseRenderer, public ISharedMemConfig, public IQualProp
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CBaseRenderer hooks. The block opens in Active (leaving Stopped with a
    // connected input) and closes in Inactive (Stop) and BreakConnect.
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT BreakConnect() override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    // ISharedMemConfig: the block name, and the connected frame size.
    STDMETHODIMP GetBlockName(BSTR* name) override;
    STDMETHODIMP SetBlockName(const wchar_t* name) override;
    STDMETHODIMP GetWidth(int* value) override;
    STDMETHODIMP SetWidth(int value) override;
    STDMETHODIMP GetHeight(int* value) override;
    STDMETHODIMP SetHeight(int value) override;

    // IQualProp: frames written into the block, and samples skipped because
    // they did not match the published frame.
    STDMETHODIMP get_FramesDroppedInRenderer(int* frames) override;
    STDMETHODIMP get_FramesDrawn(int* frames) override;
    STDMETHODIMP get_AvgFrameRate(int* rate) override;
    STDMETHODIMP get_Jitter(int* jitter) override;
    STDMETHODIMP get_AvgSyncOffset(int* offset) override;
    STDMETHODIMP get_DevSyncOffset(int* deviation) override;

private:
    template <class T>
    friend CUnknown* WINAPI ::KitCreateInstance(LPUNKNOWN, HRESULT*);
    CSharedMemRenderer(LPUNKNOWN outer, HRESULT* phr);
    ~CSharedMemRenderer() override;

    HRESULT OpenBlock();
    void CloseBlock();

    // Guards the name, the layout, the block and the counters; taken by the
    // streaming thread for each frame, never while taking the filter lock.
    CCritSec m_blockLock;
    std::wstring m_blockName;
    bool m_haveLayout = false;   // connected
    bool m_layoutUsable = false; // the latest type (connection or sample) was accepted
    FrameLayout m_layout;
    uint32_t m_statedIntervalUs = 0; // the connected type's frame interval
    SharedVideoHeader m_published{};
    SharedBlockWriter m_block;
    int m_framesWritten = 0;
    int m_samplesSkipped = 0;
};

} // namespace sharedmem
