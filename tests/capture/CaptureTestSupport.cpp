/*
 * Registers COM servers and category entries for the length of a scope, collects log lines for
 * later comparison, and reads counts and class ids from COM objects. Both scope types report
 * through hr, which a test checks after construction, and their destructors undo only a
 * registration that they made themselves. A ScopedCategoryEntry uses COM in its constructor and
 * again in its destructor, so COM must be initialised before it and outlive it.
 */
#include "tests/capture/CaptureTestSupport.h"

LogRecorder::LogRecorder() : MessageTarget(Debug)
{
    registerTarget(this);
}

LogRecorder& LogRecorder::instance()
{
    // Built on the first call, which is also when it registers itself as a log target.
    static LogRecorder recorder;
    return recorder;
}

void LogRecorder::write(int, const char* text)
{
    // A 32-character line ending in a line feed leaves 5 characters, then a body of 4. A line of
    // 27 characters or fewer is still stored, as an empty body.
    std::string line(text);
    // Drop the time-stamp prefix and the line feed: tests compare bodies.
    line = line.size() > 27 ? line.substr(27) : std::string();
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    std::lock_guard<std::mutex> guard(lock);
    bodies.push_back(line);
}

std::vector<std::string> LogRecorder::take()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    // Swapping under the lock reads and clears in one step, so a line written by another thread
    // lands either in this result or in the next.
    taken.swap(bodies);
    return taken;
}

namespace {

bool isRegistered(REFCLSID clsid)
{
    // A GUID in braces takes 38 characters and a terminator, which fits in 40.
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

using ServerEntry = HRESULT(STDAPICALLTYPE*)();

ServerEntry entryPoint(HMODULE module, const char* name)
{
    // A missing export gives null, which both callers test before they call.
    return reinterpret_cast<ServerEntry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

ScopedServer::ScopedServer(const char* dllPath, REFCLSID served)
{
    if (isRegistered(served)) {
        // S_FALSE passes a SUCCEEDED check, while registeredHere stays false and keeps the
        // destructor from removing a registration made elsewhere.
        hr = S_FALSE;
        return;
    }
    module = LoadLibraryA(dllPath);
    // On a failed load hr keeps its initial E_FAIL.
    if (!module)
        return;
    const ServerEntry reg = entryPoint(module, "DllRegisterServer");
    hr = reg ? reg() : E_NOTIMPL;
    registeredHere = SUCCEEDED(hr);
}

ScopedServer::~ScopedServer()
{
    if (!registeredHere)
        return;
    if (const ServerEntry unreg = entryPoint(module, "DllUnregisterServer"))
        unreg();
    // The module stays loaded: objects of it may still be alive in COM's cache.
}

ScopedCategoryEntry::ScopedCategoryEntry(REFCLSID filterClsid, REFCLSID categoryClsid, const wchar_t* friendlyName,
                                         const wchar_t* instanceName)
    : filter(filterClsid), category(categoryClsid), instance(instanceName)
{
    Microsoft::WRL::ComPtr<IFilterMapper2> mapper;
    hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
    if (FAILED(hr))
        return;
    REGFILTER2 data{};
    data.dwVersion = 1;
    // This merit keeps the entry out of automatic graph building; it can still be found by listing
    // its category.
    data.dwMerit = MERIT_DO_NOT_USE;
    data.cPins = 0;
    data.rgPins = nullptr;
    hr = mapper->RegisterFilter(filter, friendlyName, nullptr, &category, instance.c_str(), &data);
}

ScopedCategoryEntry::~ScopedCategoryEntry()
{
    if (FAILED(hr))
        return;
    Microsoft::WRL::ComPtr<IFilterMapper2> mapper;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper))))
        mapper->UnregisterFilter(&category, instance.c_str(), filter);
}

ULONG referenceCount(IUnknown* object)
{
    object->AddRef();
    // Release returns the count left after its own decrement, which is the count from before the
    // AddRef.
    return object->Release();
}

CLSID classOf(IBaseFilter* filter)
{
    CLSID clsid{};
    filter->GetClassID(&clsid);
    return clsid;
}
