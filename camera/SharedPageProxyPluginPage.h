// The property page of the virtual camera: block name and default
// resolution, applied to the filter it is connected to.
#pragma once

#include "dshow/kit.h"
#include "shared/ISharedMemConfig.h"

#include <wrl/client.h>

namespace tamsel {

class CSharedPageProxyPluginPage : public CBasePropertyPage
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    CSharedPageProxyPluginPage(LPUNKNOWN outer, HRESULT* result);
    ~CSharedPageProxyPluginPage() override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowError(UINT messageId, DWORD_PTR first, DWORD_PTR second = 0);

    Microsoft::WRL::ComPtr<ISharedMemConfig> m_config;
    int m_width = 0;
    int m_height = 0;
    BSTR m_blockName = nullptr;
    bool m_ready = false;
};

} // namespace tamsel
