// The property page in a real dialog, with its error boxes recorded instead
// of shown.
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"
#include "tests/support/WineLimits.h"

#include "camera/SharedPageProxyPluginPage.h"
#include "camera/resource.h"
#include "shared/ComScope.h"

#include <optional>
#include <string>
#include <vector>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

namespace {

// Drives the property page through IPropertyPage as a property frame would, and checks its boxes,
// dirty state and error messages. The fixture creates the page, a site that records status changes
// and a frame window. A test then passes an object with SetObjects, calls Activate, edits the
// dialog's controls and calls Apply. The object is either a real camera or RefusingConfig, which
// fails on request. Message boxes end up in g_shownErrors, which is emptied before each test that
// runs.
std::vector<std::wstring> g_shownErrors;

// Takes the place of the message box function and stores "caption: text". Returning IDOK lets the
// page carry on as if the user had closed the box.
int WINAPI RecordMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT)
{
    g_shownErrors.push_back(std::wstring(caption ? caption : L"") + L": " + text);
    return IDOK;
}

// Lives in the fixture, not on the heap: the count starts at 1 and Release never deletes.
class RecordingSite : public IPropertyPageSite
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        // Keeps the whole sequence, so a test can tell that nothing was reported, or see what came
        // last.
        statuses.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    ULONG refs = 1;
    std::vector<DWORD> statuses;
};

// ISharedMemConfig that refuses what the test tells it to.
class RefusingConfig : public ISharedMemConfig
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISharedMemConfig) {
            *ppv = static_cast<ISharedMemConfig*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // On success the caller owns the string; a refused call leaves the pointer untouched.
    STDMETHODIMP GetBlockName(BSTR* name) override
    {
        return refuseGets ? E_ACCESSDENIED : (*name = SysAllocString(L"Blk"), S_OK);
    }
    STDMETHODIMP SetBlockName(const wchar_t*) override { return S_OK; }
    STDMETHODIMP GetWidth(int* value) override { return refuseGets ? E_FAIL : (*value = 320, S_OK); }
    // The two setters always fail, with different codes, so that each message can be traced to its
    // call.
    STDMETHODIMP SetWidth(int) override { return E_FAIL; }
    STDMETHODIMP GetHeight(int* value) override { return refuseGets ? E_FAIL : (*value = 200, S_OK); }
    STDMETHODIMP SetHeight(int) override { return E_ACCESSDENIED; }
    ULONG refs = 1;
    // Affects the three getters only.
    bool refuseGets = false;
};

class CameraPropertyPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // After a skip the test body does not run but TearDown still does, with no page and no
        // frame.
        if (const char* why = EditControlsUnusableHere())
            GTEST_SKIP() << why;
        // The page's dialog needs a single-threaded apartment.
        m_com.emplace(COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(SUCCEEDED(m_com->Result()));
        g_hInst = GetModuleHandleW(nullptr); // the module's resources are linked into this program
        CBasePropertyPage::SetMessageBoxFunction(RecordMessageBox);
        g_shownErrors.clear();
        // Never shown; it only serves as the parent of the page's dialog.
        frame = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(frame, nullptr);
        HRESULT hr = S_OK;
        CUnknown* unknown = tamsel::CSharedPageProxyPluginPage::CreateInstance(nullptr, &hr);
        ASSERT_NE(unknown, nullptr);
        // A new CUnknown has a reference count of 0; this query takes the first reference, which
        // the ComPtr then holds.
        unknown->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(page.GetAddressOf()));
        ASSERT_EQ(page->SetPageSite(&site), S_OK);
    }
    // Undoes SetUp in reverse: the page lets go of its dialog, object and site, then the window
    // goes, and COM is closed last because the page must be released while the apartment exists.
    // Results are ignored, as a test may end without having activated the page.
    void TearDown() override
    {
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page.Reset();
        }
        DestroyWindow(frame);
        CBasePropertyPage::SetMessageBoxFunction(nullptr);
        m_com.reset();
    }

    HRESULT Activate()
    {
        const RECT rect{0, 0, 400, 200};
        const HRESULT hr = page->Activate(frame, &rect, FALSE);
        // The dialog is the frame's only child. It is looked up on failure too, so a test can
        // check what was created.
        dialog = GetWindow(frame, GW_CHILD);
        return hr;
    }
    // Returns at most 255 characters, and an empty string for an empty box or a missing control.
    std::wstring Text(int id)
    {
        wchar_t text[256] = {};
        GetDlgItemTextW(dialog, id, text, 256);
        return text;
    }

    std::optional<sharedvideo::ComScope> m_com;
    HWND frame = nullptr;
    HWND dialog = nullptr;
    RecordingSite site;
    RefusingConfig config; // outlives the page's connection
    ComPtr<IPropertyPage> page;
};

TEST_F(CameraPropertyPage, ActivationFillsTheBoxesWithoutMakingThePageDirty)
{
    const std::wstring name = UniqueBlockName(L"page");
    TestCamera camera(name);
    camera.config->SetWidth(640);
    camera.config->SetHeight(480);
    IUnknown* object = camera.filter.Get();
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    ASSERT_EQ(Activate(), S_OK);
    EXPECT_EQ(Text(IDC_WIDTH), L"640");
    EXPECT_EQ(Text(IDC_HEIGHT), L"480");
    EXPECT_EQ(Text(IDC_BLOCK_NAME), name);
    // The page filled the boxes itself, and that must count neither as an edit nor reach the site.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(site.statuses.empty());

    // Setting the text notifies the dialog like typing does, so this stands for a user's edit.
    SetDlgItemTextW(dialog, IDC_WIDTH, L"800");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_FALSE(site.statuses.empty());
    EXPECT_EQ(site.statuses.back(), static_cast<DWORD>(PROPPAGESTATUS_DIRTY));

    EXPECT_EQ(page->Apply(), S_OK);
    int width = 0;
    camera.config->GetWidth(&width);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site.statuses.back(), static_cast<DWORD>(PROPPAGESTATUS_CLEAN));
    EXPECT_TRUE(g_shownErrors.empty());

    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Shared memory camera mux Property Page");
    // The title was allocated for the caller.
    CoTaskMemFree(info.pszTitle);
}

TEST_F(CameraPropertyPage, EmptiedNameShowsMessage7AndThePageTurnsClean)
{
    TestCamera camera(UniqueBlockName(L"page_empty"));
    IUnknown* object = camera.filter.Get();
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    ASSERT_EQ(Activate(), S_OK);
    SetDlgItemTextW(dialog, IDC_BLOCK_NAME, L"");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // The refusal's code 0x80070057 is E_INVALIDARG, returned by Apply and repeated in the
    // message. The page counts as clean afterwards, unlike after a refused width or height.
    EXPECT_EQ(page->Apply(), E_INVALIDARG);
    ASSERT_EQ(g_shownErrors.size(), 1u);
    EXPECT_EQ(g_shownErrors[0], L"Error: Failed to set memory shared block name. 0. Error 0x80070057.");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site.statuses.back(), static_cast<DWORD>(PROPPAGESTATUS_CLEAN));
}

TEST_F(CameraPropertyPage, RefusedWidthAndHeightKeepThePageDirty)
{
    IUnknown* object = &config;
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    ASSERT_EQ(Activate(), S_OK);
    SetDlgItemTextW(dialog, IDC_HEIGHT, L"77");
    SetDlgItemTextW(dialog, IDC_WIDTH, L"66");
    page->Apply();
    // A refused height does not keep the page from trying the width: both are reported, height
    // first.
    ASSERT_EQ(g_shownErrors.size(), 2u);
    EXPECT_EQ(g_shownErrors[0], L"Error: Failed to set height to 77. Error 0x80070005.");
    EXPECT_EQ(g_shownErrors[1], L"Error: Failed to set width to 66. Error 0x80004005.");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST_F(CameraPropertyPage, FailedReadsShowTheirMessagesAndLeaveTheBoxesEmpty)
{
    config.refuseGets = true;
    IUnknown* object = &config;
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // The page shows all the same: each failure had its message.
    EXPECT_EQ(Activate(), S_OK);
    // Reading goes on after each failure, in the order width, height, name.
    const std::vector<std::wstring> expected = {
        L"Error: Failed to get width. Error 0x80004005.",
        L"Error: Failed to get height. Error 0x80004005.",
        L"Error: Failed to get memory shared block name. Error 0x80070005.",
    };
    EXPECT_EQ(g_shownErrors, expected);
    ASSERT_TRUE(IsWindow(dialog));
    for (int id : {IDC_WIDTH, IDC_HEIGHT, IDC_BLOCK_NAME}) {
        SCOPED_TRACE(id);
        ASSERT_NE(GetDlgItem(dialog, id), nullptr);
        EXPECT_EQ(Text(id), L"");
    }
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(CameraPropertyPage, ObjectWithoutTheConfigurationInterfaceIsRefused)
{
    ComPtr<IUnknown> plain;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&plain)), S_OK);
    IUnknown* object = plain.Get();
    // A filter graph has no ISharedMemConfig, so the page refuses it before any dialog exists.
    EXPECT_EQ(page->SetObjects(1, &object), E_NOINTERFACE);
}

} // namespace
