/*
 * Edits a filter's frame interval in a dialog with one text box. Connecting stores a counted
 * ITestSourceControl pointer, activation copies its interval into the box, and applying sends the
 * box's number back. An edit marks the page dirty in between, which is what makes an apply reach
 * the filter.
 */
#include <new>
#include <string>
#include "tests/dshow/test_filters.h"
#include "tests/dshow/test_page_resource.h"

CUnknown* WINAPI TestPage::CreateInstance(LPUNKNOWN outer, HRESULT* phr)
{
    auto* page = new (std::nothrow) TestPage(outer);
    if (!page && phr)
        *phr = E_OUTOFMEMORY;
    return page;
}

TestPage::TestPage(LPUNKNOWN outer) : CBasePropertyPage(L"Test page", outer, IDD_TESTPAGE, IDS_TESTPAGE_TITLE) {}

TestPage::~TestPage()
{
    if (control)
        control->Release();
}

HRESULT TestPage::OnConnect(IUnknown* pUnknown)
{
    if (control)
        control->Release();
    control = nullptr;
    return pUnknown->QueryInterface(IID_ITestSourceControl, reinterpret_cast<void**>(&control));
}

HRESULT TestPage::OnDisconnect()
{
    if (control)
        control->Release();
    control = nullptr;
    return S_OK;
}

HRESULT TestPage::OnActivate()
{
    REFERENCE_TIME interval = 0;
    if (control)
        control->GetFrameInterval(&interval);
    // Filling the box is not an edit by the user.
    filling = true;
    // EN_CHANGE arrives before this call returns, so filling is still set when OnReceiveMessage
    // sees it.
    SetDlgItemTextW(m_Dlg, IDC_INTERVAL, std::to_wstring(interval).c_str());
    filling = false;
    return S_OK;
}

HRESULT TestPage::OnApplyChanges()
{
    WCHAR text[32] = {};
    GetDlgItemTextW(m_Dlg, IDC_INTERVAL, text, 32);
    // Text that isn't a number parses as 0, so "abc" reaches the filter as an interval of 0.
    HRESULT hr = control ? control->SetFrameInterval(_wtoi64(text)) : E_UNEXPECTED;
    if (FAILED(hr))
        ShowMessageBox(m_Dlg, L"The frame interval was refused.", L"Test source", MB_OK | MB_ICONERROR);
    if (keepDirty)
        KeepDirtyAfterApply();
    return hr;
}

INT_PTR TestPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_COMMAND && LOWORD(wParam) == IDC_INTERVAL && HIWORD(wParam) == EN_CHANGE && !filling) {
        SetDirty();
        return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
