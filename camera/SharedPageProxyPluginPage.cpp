#include "camera/SharedPageProxyPluginPage.h"

#include "camera/resource.h"

#include <olectl.h>

#include <new>

namespace tamsel {

namespace {

constexpr int kTextLimit = 512;

} // namespace

CUnknown* WINAPI CSharedPageProxyPluginPage::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return KitCreateInstance<CSharedPageProxyPluginPage>(outer, result);
}

CSharedPageProxyPluginPage::CSharedPageProxyPluginPage(LPUNKNOWN outer, HRESULT* result)
    : CBasePropertyPage(L"Shared mem Property Page", outer, IDD_SHAREDMEM_PAGE, IDS_PAGE_TITLE)
{}

CSharedPageProxyPluginPage::~CSharedPageProxyPluginPage()
{
    SysFreeString(m_blockName);
}

HRESULT CSharedPageProxyPluginPage::OnConnect(IUnknown* object)
{
    if (!object)
        return CONNECT_E_CANNOTCONNECT;
    return object->QueryInterface(IID_ISharedMemConfig, reinterpret_cast<void**>(m_config.ReleaseAndGetAddressOf()));
}

HRESULT CSharedPageProxyPluginPage::OnDisconnect()
{
    m_config.Reset();
    return S_OK;
}

HRESULT CSharedPageProxyPluginPage::OnActivate()
{
    if (!m_config)
        return E_UNEXPECTED;
    HRESULT hr = m_config->GetWidth(&m_width);
    if (FAILED(hr))
        ShowError(IDS_GET_WIDTH_FAILED, static_cast<DWORD>(hr));
    else
        SetDlgItemInt(m_Dlg, IDC_WIDTH, static_cast<UINT>(m_width), FALSE);

    hr = m_config->GetHeight(&m_height);
    if (FAILED(hr))
        ShowError(IDS_GET_HEIGHT_FAILED, static_cast<DWORD>(hr));
    else
        SetDlgItemInt(m_Dlg, IDC_HEIGHT, static_cast<UINT>(m_height), FALSE);

    SysFreeString(m_blockName);
    m_blockName = nullptr;
    hr = m_config->GetBlockName(&m_blockName);
    if (FAILED(hr))
        ShowError(IDS_GET_NAME_FAILED, static_cast<DWORD>(hr));
    else
        SetDlgItemTextW(m_Dlg, IDC_BLOCK_NAME, m_blockName ? m_blockName : L"");

    // Every failure has had its message; the page still shows, with the
    // boxes it could not fill left empty.
    m_ready = true;
    return S_OK;
}

HRESULT CSharedPageProxyPluginPage::OnDeactivate()
{
    m_ready = false;
    return S_OK;
}

INT_PTR CSharedPageProxyPluginPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Notifications while the dialog is being filled are not the user's edits.
    if (m_ready && message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        const int id = LOWORD(wParam);
        if (id == IDC_WIDTH || id == IDC_HEIGHT) {
            const UINT value = GetDlgItemInt(window, id, nullptr, FALSE);
            (id == IDC_WIDTH ? m_width : m_height) = static_cast<int>(value);
            SetDirty(TRUE);
        } else if (id == IDC_BLOCK_NAME) {
            const int length = GetWindowTextLengthW(GetDlgItem(window, id));
            SysFreeString(m_blockName);
            m_blockName = nullptr;
            if (length > 0) {
                m_blockName = SysAllocStringLen(nullptr, static_cast<UINT>(length));
                if (m_blockName)
                    GetDlgItemTextW(window, id, m_blockName, length + 1);
            }
            SetDirty(TRUE);
        }
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}

HRESULT CSharedPageProxyPluginPage::OnApplyChanges()
{
    if (!m_config)
        return E_UNEXPECTED;
    int accepted = 0;
    HRESULT hr = m_config->SetHeight(m_height);
    if (FAILED(hr))
        ShowError(IDS_SET_HEIGHT_FAILED, static_cast<DWORD_PTR>(m_height), static_cast<DWORD>(hr));
    else
        ++accepted;

    hr = m_config->SetWidth(m_width);
    if (FAILED(hr))
        ShowError(IDS_SET_WIDTH_FAILED, static_cast<DWORD_PTR>(m_width), static_cast<DWORD>(hr));
    else
        ++accepted;

    // The name goes last: it reads the block's header, which may replace the
    // width and height just set.
    hr = m_config->SetBlockName(m_blockName);
    if (FAILED(hr))
        ShowError(IDS_SET_NAME_FAILED, 0, static_cast<DWORD>(hr));
    else
        ++accepted;

    // The page is clean once two of its three values were accepted, even
    // when the name (whose result Apply returns) was the one refused.
    if (accepted < 2)
        KeepDirtyAfterApply();
    else
        SetDirty(FALSE);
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
                        reinterpret_cast<va_list*>(arguments)))
        return;
    // Through the kit's replaceable message box, so that tests are never blocked.
    ShowMessageBoxA(m_Dlg, text, "Error", MB_OK);
}

} // namespace tamsel
