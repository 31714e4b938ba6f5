// What the capture tests share: COM for the test, a recorder of log lines,
// in-process registration of COM servers and of single category entries,
// and reference counts of COM objects.
#pragma once

#include "feeder/log/Log.h"
#include "shared/VeltIds.h"
#include "shared/ComScope.h"

#include <dshow.h>
#include <wrl/client.h>

#include <mutex>
#include <string>
#include <vector>

// The pattern camera and the SharedMem server, built beside the tests.
inline constexpr CLSID kPatternCamera = CLSID_PatternCamera;
inline constexpr CLSID kSharedMemServer = CLSID_SharedMemRenderer;

// COM in the multithreaded apartment, as the feeder's main thread has it.
using sharedvideo::ComScope;

// Every log line of the process, from Fatal to Debug, bodies only.
class LogRecorder : public MessageTarget
{
public:
    static LogRecorder& instance();
    void write(int level, const char* text) override;
    std::vector<std::string> take(); // the bodies so far; clears them

private:
    LogRecorder();
    std::mutex lock;
    std::vector<std::string> bodies;
};

// A COM server DLL registered (DllRegisterServer) for the life of the object;
// one that is registered already (by a test fixture) is left as it is.
class ScopedServer
{
public:
    ScopedServer(const char* dllPath, REFCLSID served);
    ~ScopedServer();
    ScopedServer(const ScopedServer&) = delete;
    ScopedServer& operator=(const ScopedServer&) = delete;
    HRESULT hr = E_FAIL;

private:
    HMODULE module = nullptr;
    bool registeredHere = false;
};

// One entry of a filter category, under the given friendly and instance name.
class ScopedCategoryEntry
{
public:
    ScopedCategoryEntry(REFCLSID filter, REFCLSID category, const wchar_t* friendlyName, const wchar_t* instance);
    ~ScopedCategoryEntry();
    ScopedCategoryEntry(const ScopedCategoryEntry&) = delete;
    ScopedCategoryEntry& operator=(const ScopedCategoryEntry&) = delete;
    HRESULT hr = E_FAIL;

private:
    CLSID filter;
    CLSID category;
    std::wstring instance;
};

// The object's current reference count (AddRef then Release).
ULONG referenceCount(IUnknown* object);

// CLSID of a filter (IPersist).
CLSID classOf(IBaseFilter* filter);
