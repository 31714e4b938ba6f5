/*
 * Writes and removes the registry entries through which COM finds this module's classes, and the
 * filter mapper's entries through which DirectShow lists its filters. AMovieDllRegisterServer2
 * walks g_Templates, writing the CLSID keys first and the mapper entries after; removal runs the
 * other way round. The category functions handle one filter and need COM running, since they
 * create the mapper. AMovieServerPath also tells removal whose file a class names. The path
 * getters report failure as an empty string, the other public functions as an HRESULT.
 */
#include "dshow/registration.h"
#include <string>
#include <uuids.h>
#include <wrl/client.h>
#include "dshow/factory.h"

using Microsoft::WRL::ComPtr;

namespace {

// Either code means that the entry to remove is not there, which removal counts as done, so it can
// be repeated.
bool IsMissingEntry(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

std::wstring ClsidKey(const CLSID& clsid)
{
    WCHAR text[40] = {};
    // A GUID in braces takes 38 characters and a null, so 40 leaves enough room.
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT SetStringValue(HKEY key, LPCWSTR name, LPCWSTR value)
{
    // REG_SZ data is sized in bytes with its terminator: "Both" takes (4 + 1) * 2 = 10.
    // HRESULT_FROM_WIN32 turns ERROR_SUCCESS into S_OK.
    DWORD bytes = DWORD((lstrlenW(value) + 1) * sizeof(WCHAR));
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    return HRESULT_FROM_WIN32(rc);
}

HRESULT RegisterServerKeys(const CFactoryTemplate& tmpl, LPCWSTR modulePath)
{
    std::wstring path = ClsidKey(*tmpl.m_ClsID);
    HKEY classKey = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &classKey, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    HRESULT hr = SetStringValue(classKey, nullptr, tmpl.m_Name ? tmpl.m_Name : L"");
    HKEY serverKey = nullptr;
    if (SUCCEEDED(hr)) {
        rc = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &serverKey, nullptr);
        hr = HRESULT_FROM_WIN32(rc);
    }
    if (SUCCEEDED(hr))
        hr = SetStringValue(serverKey, nullptr, modulePath);
    if (SUCCEEDED(hr))
        hr = SetStringValue(serverKey, L"ThreadingModel", L"Both");
    if (serverKey)
        RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return hr;
}

HRESULT UnregisterServerKeys(const CFactoryTemplate& tmpl, LPCWSTR modulePath)
{
    const std::wstring registered = AMovieServerPath(*tmpl.m_ClsID);
    // Paths compare without regard to case. An empty path, as when the InprocServer32 key is
    // missing, does not stop the removal.
    if (!registered.empty() && lstrcmpiW(registered.c_str(), modulePath) != 0)
        return S_OK;
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKey(*tmpl.m_ClsID).c_str());
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return HRESULT_FROM_WIN32(rc);
}

HRESULT CreateMapper(ComPtr<IFilterMapper2>& mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
}

// Mapper work for every template with a setup record.
HRESULT RegisterFilters(BOOL bRegister)
{
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& tmpl = g_Templates[i];
        // A template without a setup record gets its CLSID keys but no mapper entry.
        if (!tmpl.m_pAMovieSetup_Filter)
            continue;
        if (bRegister) {
            REGFILTER2 rf2 = RegFilter2FromSetup(*tmpl.m_pAMovieSetup_Filter);
            hr = mapper->RegisterFilter(*tmpl.m_ClsID, tmpl.m_Name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                        &rf2);
        } else {
            hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *tmpl.m_ClsID);
            if (IsMissingEntry(hr))
                hr = S_OK;
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

STDAPI AMovieDllRegisterServer2(BOOL bRegister)
{
    WCHAR modulePath[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(g_hInst, modulePath, MAX_PATH);
    // A length of MAX_PATH means that the path was cut short, and a truncated path must not reach
    // the registry.
    if (length == 0 || length >= MAX_PATH)
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_BUFFER_OVERFLOW);

    // This fails when the thread already uses another apartment model. COM is usable then, but the
    // CoUninitialize below must be left out, since only successful calls, S_FALSE included, are
    // balanced.
    HRESULT hrCom = CoInitialize(nullptr);
    HRESULT hr = S_OK;
    if (bRegister) {
        for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i)
            hr = RegisterServerKeys(g_Templates[i], modulePath);
        if (SUCCEEDED(hr))
            hr = RegisterFilters(TRUE);
    } else {
        // Keys go even when the mapper fails, so nothing points at a removed module.
        hr = RegisterFilters(FALSE);
        for (int i = 0; i < g_cTemplates; ++i) {
            // Each template is tried even after a failure, and hr keeps the first error.
            HRESULT keys = UnregisterServerKeys(g_Templates[i], modulePath);
            if (SUCCEEDED(hr))
                hr = keys;
        }
    }
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return hr;
}

HRESULT AMovieRegisterFilterInCategory(const AMOVIESETUP_FILTER& filter, REFCLSID category, LPCWSTR friendlyName,
                                       LPCWSTR instanceName)
{
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;
    REGFILTER2 rf2 = RegFilter2FromSetup(filter);
    return mapper->RegisterFilter(*filter.clsID, friendlyName ? friendlyName : filter.strName, nullptr, &category,
                                  instanceName, &rf2);
}

HRESULT AMovieUnregisterFilterInCategory(REFCLSID filterClsid, REFCLSID category, LPCWSTR instanceName)
{
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;
    hr = mapper->UnregisterFilter(&category, instanceName, filterClsid);
    return IsMissingEntry(hr) ? S_OK : hr;
}

std::wstring AMovieServerPath(REFCLSID clsid)
{
    const std::wstring key = ClsidKey(clsid) + L"\\InprocServer32";
    WCHAR path[MAX_PATH + 1] = {};
    // One WCHAR is held back: 261 * 2 - 2 = 520 bytes are offered, so the zeroed last element
    // still ends the text.
    DWORD bytes = sizeof path - sizeof(WCHAR);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &bytes) != ERROR_SUCCESS)
        return std::wstring();
    return path;
}

HRESULT AMovieSetServerPath(REFCLSID clsid, LPCWSTR modulePath)
{
    const std::wstring key = ClsidKey(clsid) + L"\\InprocServer32";
    HKEY serverKey = nullptr;
    // Opens the key without creating it, so a class that is not registered gives an error;
    // ThreadingModel and the class name stay as they are.
    LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_SET_VALUE, &serverKey);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    const HRESULT hr = SetStringValue(serverKey, nullptr, modulePath);
    RegCloseKey(serverKey);
    return hr;
}

std::wstring AMovieModulePath()
{
    WCHAR path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(g_hInst, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return path;
}
