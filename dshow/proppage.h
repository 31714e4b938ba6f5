// CBasePropertyPage: IPropertyPage over a dialog resource of the module, with
// the dirty flag and page-site notification.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include "dshow/unknown.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown
{
public:
    CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);
    virtual ~CBasePropertyPage();

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Hooks of a page.
    virtual HRESULT OnConnect(IUnknown* pUnknown) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // IPropertyPage
    STDMETHODIMP SetPageSite(LPPROPERTYPAGESITE pPageSite) override;
    STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
    STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT prect) override;
    STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCWSTR lpszHelpDir) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG lpMsg) override { return E_NOTIMPL; }

    // Marks the page dirty (or clean) and tells the page site.
    void SetDirty(BOOL dirty = TRUE);
    // Called from OnApplyChanges: this Apply leaves the page dirty, whatever
    // OnApplyChanges returns (say, some of its values were refused and stay
    // for the user to correct). Otherwise a successful Apply cleans the page.
    void KeepDirtyAfterApply() { m_bKeepDirty = TRUE; }

    // Message boxes of pages go through one replaceable function, so that a
    // test can answer them without a modal loop.
    typedef int(WINAPI* MessageBoxFunction)(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type);
    static void SetMessageBoxFunction(MessageBoxFunction function);
    static int ShowMessageBox(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type);
    static int ShowMessageBoxA(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type);

protected:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;                    // the page dialog while active
    HWND m_Dlg = nullptr;                     // same window, the name pages use
    LPPROPERTYPAGESITE m_pPageSite = nullptr; // counted
    BOOL m_bDirty = FALSE;
    BOOL m_bKeepDirty = FALSE; // set by OnApplyChanges for the Apply in progress
    int m_TitleId;
    int m_DialogId;
    BOOL m_bObjectSet = FALSE;
};
