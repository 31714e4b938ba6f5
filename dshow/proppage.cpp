/*
 * Hosts a dialog resource as a COM property page. The frame gives the page a site and one object,
 * then Activate creates the dialog, and DialogProc ties the window to the page object and passes
 * messages to OnReceiveMessage. SetDirty tells the site of a change, and Apply calls
 * OnApplyChanges only while the page is dirty. Show and Move need the window, so they refuse
 * before Activate and after Deactivate. Message boxes go through one function pointer shared by
 * the whole file.
 */
#include "dshow/proppage.h"
#include <string>
#include "dshow/factory.h"

namespace {

CBasePropertyPage::MessageBoxFunction g_messageBox = nullptr;

// The module that holds the page's resources: the DLL, or the program
// itself when the kit is linked into one.
HINSTANCE ResourceModule()
{
    return g_hInst ? g_hInst : GetModuleHandleW(nullptr);
}

// Measuring needs no page object, so this procedure handles nothing and leaves the messages to the
// dialog manager's defaults.
INT_PTR CALLBACK MeasureProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

} // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk), m_TitleId(TitleId), m_DialogId(DialogId)
{}

CBasePropertyPage::~CBasePropertyPage()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    if (m_pPageSite)
        m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IPropertyPage))
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CBasePropertyPage* page = nullptr;
    // CreateDialogParamW hands over the page pointer in the lParam of WM_INITDIALOG, and DWLP_USER
    // keeps it for later messages. Messages that arrive earlier, such as WM_SETFONT, find no page
    // and return FALSE.
    if (uMsg == WM_INITDIALOG) {
        page = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        if (page) {
            // Set here already, since OnReceiveMessage runs for WM_INITDIALOG before
            // CreateDialogParamW has returned to Activate.
            page->m_hwnd = hwnd;
            page->m_Dlg = hwnd;
        }
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (!page)
        return FALSE;
    return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(LPPROPERTYPAGESITE pPageSite)
{
    if (pPageSite) {
        // A site must be cleared with null before another is set, so that the counted reference is
        // not overwritten.
        if (m_pPageSite)
            return E_UNEXPECTED;
        pPageSite->AddRef();
        m_pPageSite = pPageSite;
    } else {
        if (!m_pPageSite)
            return E_UNEXPECTED;
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk)
{
    if (cObjects == 1) {
        if (!ppUnk || !*ppUnk)
            return E_POINTER;
        // A page connected to another object lets go of it first.
        if (m_bObjectSet)
            OnDisconnect();
        // Set before OnConnect, so the hook already sees the page as connected. A failure takes it
        // back, and the page then has no object even if it had one before.
        m_bObjectSet = TRUE;
        HRESULT hr = OnConnect(*ppUnk);
        if (FAILED(hr))
            m_bObjectSet = FALSE;
        return hr;
    }
    if (cObjects == 0) {
        if (!m_bObjectSet)
            return S_OK;
        m_bObjectSet = FALSE;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL fModal)
{
    if (!prect)
        return E_POINTER;
    if (m_hwnd)
        return E_UNEXPECTED;
    HWND dialog = CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(m_DialogId), hwndParent, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    if (!dialog)
        return E_OUTOFMEMORY;
    m_hwnd = m_Dlg = dialog;
    // Tab moves between the page's controls and the frame's.
    SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    HRESULT hr = OnActivate();
    if (FAILED(hr)) {
        // Puts the page back in its inactive state, so that a later Activate passes the m_hwnd
        // check.
        DestroyWindow(m_hwnd);
        m_hwnd = m_Dlg = nullptr;
        return hr;
    }
    Move(prect);
    return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate()
{
    if (!m_hwnd)
        return E_UNEXPECTED;
    // The hook runs while the dialog still exists, so it can read the controls. Its failure does
    // not keep the window open; the code is only returned at the end.
    HRESULT hr = OnDeactivate();
    SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) & ~WS_EX_CONTROLPARENT);
    DestroyWindow(m_hwnd);
    m_hwnd = m_Dlg = nullptr;
    return hr;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo)
{
    if (!pPageInfo)
        return E_POINTER;
    const WCHAR* title = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself and returns the
    // length. That text need not end in a null, so the length bounds the copy; a missing string
    // gives an empty title.
    int length = LoadStringW(ResourceModule(), UINT(m_TitleId), reinterpret_cast<LPWSTR>(&title), 0);
    std::wstring text = length > 0 ? std::wstring(title, size_t(length)) : std::wstring();
    size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    // The caller frees the title with CoTaskMemFree. A five-letter title takes (5 + 1) * 2 = 12
    // bytes.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy)
        return E_OUTOFMEMORY;
    memcpy(copy, text.c_str(), bytes);

    // The page's size in pixels comes from creating its dialog unseen.
    SIZE size = {};
    HWND measure =
        CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(), MeasureProc, 0);
    if (measure) {
        RECT rect = {};
        GetWindowRect(measure, &rect);
        size.cx = rect.right - rect.left;
        size.cy = rect.bottom - rect.top;
        DestroyWindow(measure);
    }
    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = copy;
    pPageInfo->size = size;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow)
{
    if (!m_hwnd)
        return E_UNEXPECTED;
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE)
        return E_INVALIDARG;
    ShowWindow(m_hwnd, int(nCmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect)
{
    if (!prect)
        return E_POINTER;
    if (!m_hwnd)
        return E_UNEXPECTED;
    // MoveWindow wants a width and height, not the far corner: left 10 and right 210 give a width
    // of 200.
    MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply()
{
    if (!m_bObjectSet || !m_pPageSite)
        return E_UNEXPECTED;
    if (!m_bDirty)
        return S_OK;
    // Cleared first, so that a request made outside this Apply does not count. KeepDirtyAfterApply
    // wins over a success code; without it, a failed hook leaves m_bDirty as it stands.
    m_bKeepDirty = FALSE;
    HRESULT hr = OnApplyChanges();
    if (m_bKeepDirty)
        m_bDirty = TRUE;
    else if (SUCCEEDED(hr))
        m_bDirty = FALSE;
    m_bKeepDirty = FALSE;
    return hr;
}

void CBasePropertyPage::SetDirty(BOOL dirty)
{
    m_bDirty = dirty;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
}

void CBasePropertyPage::SetMessageBoxFunction(MessageBoxFunction function)
{
    g_messageBox = function;
}

int CBasePropertyPage::ShowMessageBox(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type)
{
    MessageBoxFunction function = g_messageBox;
    return function ? function(hwnd, text, caption, type) : MessageBoxW(hwnd, text, caption, type);
}

int CBasePropertyPage::ShowMessageBoxA(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type)
{
    auto widen = [](LPCSTR narrow) {
        if (!narrow)
            return std::wstring();
        // The length of -1 makes the count include the terminator: "abc" gives 4, and the resize
        // below trims the string to 3. A failed conversion leaves a single null character, which
        // trims to an empty string.
        int length = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
        std::wstring wide(size_t(length > 0 ? length : 1), L'\0');
        if (length > 0)
            MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide.data(), length);
        wide.resize(wcslen(wide.c_str()));
        return wide;
    };
    std::wstring wideText = widen(text);
    std::wstring wideCaption = widen(caption);
    // A null caption stays null instead of becoming an empty string, so MessageBoxW shows its
    // default title.
    return ShowMessageBox(hwnd, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}
