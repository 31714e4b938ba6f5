// The property page of the virtual camera: block name and default
// resolution, applied to the filter it is connected to.
#pragma once

#include "dshow/kit.h"
#include "ISharedMemConfig.h"

#include <wrl/client.h>

namespace tamsel {

class CSharedPageProxyPluginPage : public CBasePropertyPage
{
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN outer, HRESULT *result);

    CSharedPageProxyPluginPage(LPUNKNOWN outer, HRESULT *result);
    ~CSharedPageProxyPluginPage() override;

    HRESULT OnConnect(IUnknown *object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The kit cleans a page whenever applying succeeds; this page is clean
    // only when two of its three values were accepted.
    STDMETHODIMP Apply() override;

private:
    void ShowError(UINT messageId, DWORD_PTR first, DWORD_PTR second = 0);
    void MarkDirty();

    Microsoft::WRL::ComPtr<ISharedMemConfig> config_;
    int width_ = 0;
    int height_ = 0;
    BSTR blockName_ = nullptr;
    bool ready_ = false;
    bool staysDirty_ = false;
};

} // namespace tamsel
