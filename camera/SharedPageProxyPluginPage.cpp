#include "camera/SharedPageProxyPluginPage.h"

#include "camera/resource.h"

#include <olectl.h>

#include <new>

namespace tamsel {

namespace {

constexpr int kTextLimit = 512;

} // namespace

CUnknown *WINAPI CSharedPageProxyPluginPage::CreateInstance(LPUNKNOWN outer, HRESULT *result)
{
    auto *page = new (std::nothrow) CSharedPageProxyPluginPage(outer, result);
    if (!page && result)
        *result = E_OUTOFMEMORY;
    return page;
}

CSharedPageProxyPluginPage::CSharedPageProxyPluginPage(LPUNKNOWN outer, HRESULT *result)
    : CBasePropertyPage(L"Shared mem Property Page", outer, IDD_SHAREDMEM_PAGE, IDS_PAGE_TITLE)
{
}

CSharedPageProxyPluginPage::~CSharedPageProxyPluginPage()
{
    SysFreeString(blockName_);
}

HRESULT CSharedPageProxyPluginPage::OnConnect(IUnknown *object)
{
    if (!object)
        return CONNECT_E_CANNOTCONNECT;
    return object->QueryInterface(IID_ISharedMemConfig, reinterpret_cast<void **>(config_.ReleaseAndGetAddressOf()));
}

HRESULT CSharedPageProxyPluginPage::OnDisconnect()
{
    config_.Reset();
    return S_OK;
}

HRESULT CSharedPageProxyPluginPage::OnActivate()
{
    if (!config_)
        return E_UNEXPECTED;
    HRESULT hr = config_->GetWidth(&width_);
    if (FAILED(hr))
        ShowError(IDS_GET_WIDTH_FAILED, static_cast<DWORD>(hr));
    else
        SetDlgItemInt(m_Dlg, IDC_WIDTH, static_cast<UINT>(width_), FALSE);

    hr = config_->GetHeight(&height_);
    if (FAILED(hr))
        ShowError(IDS_GET_HEIGHT_FAILED, static_cast<DWORD>(hr));
    else
        SetDlgItemInt(m_Dlg, IDC_HEIGHT, static_cast<UINT>(height_), FALSE);

    SysFreeString(blockName_);
    blockName_ = nullptr;
    hr = config_->GetBlockName(&blockName_);
    if (FAILED(hr))
        ShowError(IDS_GET_NAME_FAILED, static_cast<DWORD>(hr));
    else
        SetDlgItemTextW(m_Dlg, IDC_BLOCK_NAME, blockName_ ? blockName_ : L"");

    // Every failure has had its message; the page still shows, with the
    // boxes it could not fill left empty.
    ready_ = true;
    return S_OK;
}

HRESULT CSharedPageProxyPluginPage::OnDeactivate()
{
    ready_ = false;
    return S_OK;
}

void CSharedPageProxyPluginPage::MarkDirty()
{
    m_bDirty = TRUE;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CSharedPageProxyPluginPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Notifications while the dialog is being filled are not the user's edits.
    if (ready_ && message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        const int id = LOWORD(wParam);
        if (id == IDC_WIDTH || id == IDC_HEIGHT) {
            const UINT value = GetDlgItemInt(window, id, nullptr, FALSE);
            (id == IDC_WIDTH ? width_ : height_) = static_cast<int>(value);
            MarkDirty();
        } else if (id == IDC_BLOCK_NAME) {
            const int length = GetWindowTextLengthW(GetDlgItem(window, id));
            SysFreeString(blockName_);
            blockName_ = nullptr;
            if (length > 0) {
                blockName_ = SysAllocStringLen(nullptr, static_cast<UINT>(length));
                if (blockName_)
                    GetDlgItemTextW(window, id, blockName_, length + 1);
            }
            MarkDirty();
        }
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}

HRESULT CSharedPageProxyPluginPage::OnApplyChanges()
{
    if (!config_)
        return E_UNEXPECTED;
    int accepted = 0;
    HRESULT hr = config_->SetHeight(height_);
    if (FAILED(hr))
        ShowError(IDS_SET_HEIGHT_FAILED, static_cast<DWORD_PTR>(height_), static_cast<DWORD>(hr));
    else
        ++accepted;

    hr = config_->SetWidth(width_);
    if (FAILED(hr))
        ShowError(IDS_SET_WIDTH_FAILED, static_cast<DWORD_PTR>(width_), static_cast<DWORD>(hr));
    else
        ++accepted;

    // The name goes last: it reads the block's header, which may replace the
    // width and height just set.
    hr = config_->SetBlockName(blockName_);
    if (FAILED(hr))
        ShowError(IDS_SET_NAME_FAILED, 0, static_cast<DWORD>(hr));
    else
        ++accepted;

    staysDirty_ = accepted < 2;
    if (!staysDirty_) {
        m_bDirty = FALSE;
        if (m_pPageSite)
            m_pPageSite->OnStatusChange(PROPPAGESTATUS_CLEAN);
    }
    return hr;
}

STDMETHODIMP CSharedPageProxyPluginPage::Apply()
{
    staysDirty_ = false;
    const HRESULT hr = CBasePropertyPage::Apply();
    if (staysDirty_)
        m_bDirty = TRUE;
    return hr;
}

void CSharedPageProxyPluginPage::ShowError(UINT messageId, DWORD_PTR first, DWORD_PTR second)
{
    char format[kTextLimit];
    if (LoadStringA(g_hInst, messageId, format, kTextLimit) <= 0)
        return;
    DWORD_PTR arguments[2] = {first, second};
    char text[kTextLimit];
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format, 0, 0, text, kTextLimit,
                        reinterpret_cast<va_list *>(arguments)))
        return;
    // Through the kit's replaceable message box, so that tests are never blocked.
    ShowMessageBoxA(m_Dlg, text, "Error", MB_OK);
}

} // namespace tamsel
