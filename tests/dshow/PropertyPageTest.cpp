// The test page driven through IPropertyPage inside a parent window, as a
// property frame would.
#include "tests/dshow/test_page_resource.h"
#include "tests/dshow/test_support.h"
#include "tests/support/WineLimits.h"

namespace {

// Records the status changes the page reports.
class PageSite : public IPropertyPageSite
{
public:
    // Hands out a counted reference, as the page releases the site when it is replaced or cleared.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    // The site is a member of the fixture, so reaching zero deletes nothing.
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        statusChanges.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* locale) override { return E_NOTIMPL; }
    STDMETHODIMP GetPageContainer(IUnknown** container) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG* msg) override { return S_FALSE; }

    LONG refs = 1;
    std::vector<DWORD> statusChanges;
};

// A global because the message box hook is a plain function with no object to record into. SetUp
// empties it for each test.
std::vector<std::wstring> g_messages;

// Answers OK at once, so a refused value doesn't stop the test in a modal box.
int WINAPI RecordMessageBox(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    g_messages.push_back(text);
    return IDOK;
}

// Connects a page to a live source filter but shows no dialog, so tests that need no edit control
// can run on this fixture alone.
class KitPropertyPageTest : public ComTest
{
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        g_messages.clear();
        CBasePropertyPage::SetMessageBoxFunction(RecordMessageBox);
        // Created without WS_VISIBLE, so the frame stays hidden while still serving as a parent.
        parent = CreateWindowExW(0, L"STATIC", L"Page frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(nullptr, parent);
        source = NewTestSource(&rawSource);
        HRESULT hr = S_OK;
        CUnknown* object = TestPage::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        rawPage = static_cast<TestPage*>(object);
        // This query gives page the reference that keeps the object alive. rawPage is an uncounted
        // view of the same object, valid while page holds it.
        ASSERT_HRESULT_SUCCEEDED(object->NonDelegatingQueryInterface(IID_PPV_ARGS(&page)));
        ASSERT_HRESULT_SUCCEEDED(page->SetPageSite(&site));
        IUnknown* objects[] = {source.Get()};
        // Connects the page: OnConnect asks the source for ITestSourceControl and keeps it.
        ASSERT_HRESULT_SUCCEEDED(page->SetObjects(1, objects));
    }
    void TearDown() override
    {
        // page is null if SetUp stopped early. Otherwise the page must drop the filter and the
        // site first, as the site is destroyed with the fixture.
        if (page) {
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
        }
        page.Reset();
        source.Reset();
        if (parent)
            DestroyWindow(parent);
        CBasePropertyPage::SetMessageBoxFunction(nullptr);
        ComTest::TearDown();
    }

    // The dialog is the parent's first child, and the edit control is a child of that dialog.
    HWND Edit() { return FindWindowExW(FindWindowExW(parent, nullptr, nullptr, nullptr), nullptr, L"Edit", nullptr); }

    HWND parent = nullptr;
    PageSite site;
    ComPtr<IBaseFilter> source;
    TestSource* rawSource = nullptr;
    TestPage* rawPage = nullptr;
    ComPtr<IPropertyPage> page;
};

// The page's dialog shown: its edit control is set and read.
class KitPropertyPageDialogTest : public KitPropertyPageTest
{
protected:
    void SetUp() override
    {
        // Skips before a window or page exists. TearDown still runs and finds page and parent
        // null.
        if (const char* why = EditControlsUnusableHere())
            GTEST_SKIP() << why;
        KitPropertyPageTest::SetUp();
    }
};

TEST_F(KitPropertyPageTest, PageInfoComesFromTheResources)
{
    PROPPAGEINFO info = {};
    ASSERT_HRESULT_SUCCEEDED(page->GetPageInfo(&info));
    EXPECT_STREQ(L"Test source settings", info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // The page allocates the title with the COM task allocator and the caller owns it.
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(E_NOTIMPL, page->Help(nullptr));
    EXPECT_EQ(E_NOTIMPL, page->TranslateAccelerator(nullptr));
}

TEST_F(KitPropertyPageDialogTest, EditMarksDirtyAndApplyWritesToTheFilter)
{
    RECT rect = {0, 0, 300, 100};
    // Activation creates the dialog and OnActivate fills the box, here with the default 400000.
    // That must not count as an edit, hence the S_FALSE below.
    ASSERT_HRESULT_SUCCEEDED(page->Activate(parent, &rect, FALSE));
    HWND edit = Edit();
    ASSERT_NE(nullptr, edit);
    WCHAR text[32] = {};
    GetWindowTextW(edit, text, 32);
    EXPECT_STREQ(L"400000", text);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());

    // Setting the text sends EN_CHANGE to the dialog just as typing would, so the page is dirty by
    // the time the call returns.
    SetWindowTextW(edit, L"200000");
    EXPECT_EQ(S_OK, page->IsPageDirty());
    ASSERT_FALSE(site.statusChanges.empty());
    EXPECT_EQ(DWORD(PROPPAGESTATUS_DIRTY), site.statusChanges.back());

    ASSERT_HRESULT_SUCCEEDED(page->Apply());
    EXPECT_EQ(200000, rawSource->frameInterval);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());

    // A clean page applies nothing.
    rawSource->SetFrameInterval(123);
    // The box still says 200000, so 123 surviving shows that Apply wrote nothing.
    ASSERT_HRESULT_SUCCEEDED(page->Apply());
    EXPECT_EQ(123, rawSource->frameInterval);

    EXPECT_HRESULT_SUCCEEDED(page->Move(&rect));
    EXPECT_HRESULT_SUCCEEDED(page->Show(SW_HIDE));
    ASSERT_HRESULT_SUCCEEDED(page->Deactivate());
    EXPECT_EQ(nullptr, Edit());
    // The dialog is already gone, so a second Deactivate has nothing to close.
    EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(KitPropertyPageDialogTest, RefusedValueIsShownAndThePageStaysDirty)
{
    RECT rect = {0, 0, 300, 100};
    ASSERT_HRESULT_SUCCEEDED(page->Activate(parent, &rect, FALSE));
    SetWindowTextW(Edit(), L"0");
    // The refusal comes from the filter: OnApplyChanges passes 0 on, shows the message and returns
    // the error, which leaves the page dirty.
    EXPECT_HRESULT_FAILED(page->Apply());
    EXPECT_EQ(S_OK, page->IsPageDirty());
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(L"The frame interval was refused.", g_messages[0]);
    EXPECT_EQ(kDefaultFrameInterval, rawSource->frameInterval);
    page->Deactivate();
}

// A page may stay dirty through a successful Apply (some of its values were
// not taken); the next Apply then applies again.
TEST_F(KitPropertyPageDialogTest, OnApplyChangesCanKeepThePageDirty)
{
    RECT rect = {0, 0, 300, 100};
    ASSERT_HRESULT_SUCCEEDED(page->Activate(parent, &rect, FALSE));
    rawPage->keepDirty = true;
    SetWindowTextW(Edit(), L"200000");
    ASSERT_HRESULT_SUCCEEDED(page->Apply());
    EXPECT_EQ(200000, rawSource->frameInterval);
    EXPECT_EQ(S_OK, page->IsPageDirty());

    rawPage->keepDirty = false;
    // Changes the filter behind the page's back. The box still holds 200000, so finding that value
    // again proves the second Apply ran.
    rawSource->SetFrameInterval(123);
    ASSERT_HRESULT_SUCCEEDED(page->Apply());
    EXPECT_EQ(200000, rawSource->frameInterval) << "the page still dirty applies again";
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    page->Deactivate();
}

TEST_F(KitPropertyPageTest, DisconnectReleasesTheFilter)
{
    IUnknown* unknown = source.Get();
    unknown->AddRef();
    // Release returns the count left, so an AddRef and Release pair reads it without changing it.
    ULONG withPage = unknown->Release();
    ASSERT_HRESULT_SUCCEEDED(page->SetObjects(0, nullptr));
    unknown->AddRef();
    // The page held exactly one reference on the filter.
    EXPECT_EQ(withPage - 1, unknown->Release());
    EXPECT_EQ(E_UNEXPECTED, page->Apply());
}

} // namespace
