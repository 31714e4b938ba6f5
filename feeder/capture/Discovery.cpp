/*
 * Walks the DirectShow capture category and then the legacy filter category through one system
 * device enumerator. Each moniker that yields a friendly name and a filter becomes a camera: its
 * name is numbered against those already listed, its formats are read, and the results go to the
 * three parallel lists. The renderer search then binds one matching moniker once per chain and
 * stores the objects in videoChains. COM must be initialised on the calling thread beforehand. The
 * lists are only appended to here, so discovery belongs at start-up, once.
 */
#include "feeder/capture/Discovery.h"

#include "feeder/capture/CameraName.h"
#include "feeder/capture/FormatEntry.h"
#include "shared/ISharedMemConfig.h"
#include "feeder/capture/VideoChains.h"
#include "feeder/capture/CaptureLog.h"
#include "feeder/capture/TaskMemory.h"

#include <ks.h>
#include <ksmedia.h>

#include <memory>

using Microsoft::WRL::ComPtr;

QStringList cameraNames;
QList<QStringList> cameraFormats;
std::vector<ComPtr<IBaseFilter>> cameraFilters;

namespace {
const wchar_t kRendererName[] = L"SharedMem server";

// A VARIANT that is cleared on every path.
class Variant
{
public:
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT value;
};

// The device's "FriendlyName"; false when the bag or the name is missing.
bool readFriendlyName(IMoniker* moniker, QString& name)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
        return false;
    Variant friendly;
    // The type is checked because bstrVal shares its storage with the other VARIANT members; with
    // another type its bits would not be a string pointer.
    if (FAILED(bag->Read(L"FriendlyName", &friendly.value, nullptr)) || friendly.value.vt != VT_BSTR)
        return false;
    name = QString::fromWCharArray(friendly.value.bstrVal, SysStringLen(friendly.value.bstrVal));
    return true;
}

QString monikerDisplayName(IMoniker* moniker)
{
    LPOLESTR raw = nullptr;
    // Success is judged by raw alone. If it stays null the result is empty, and cameraDisplayName
    // then falls back to the friendly name.
    moniker->GetDisplayName(nullptr, nullptr, &raw);
    // The caller of GetDisplayName must free the string with CoTaskMemFree, which this owner does
    // after the copy is made.
    std::unique_ptr<wchar_t, TaskMemFree> owned(raw);
    return raw ? QString::fromWCharArray(raw) : QString();
}

// An enumerator of one category; null when the category is empty or failed.
ComPtr<IEnumMoniker> categoryEnumerator(ICreateDevEnum* devices, REFCLSID category, const char* categoryName)
{
    ComPtr<IEnumMoniker> monikers;
    HRESULT hr = devices->CreateClassEnumerator(category, &monikers, 0);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot enumerate %s, error %Xh.", categoryName, hresultBits(hr));
        return nullptr;
    }
    // An empty category is reported as S_FALSE with a null enumerator. That is a success code, so
    // it passes the check above and is not logged.
    if (!monikers)
        return nullptr;
    hr = monikers->Reset();
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Reset on Enumerator %s failed, error %Xh.", categoryName, hresultBits(hr));
        return nullptr;
    }
    return monikers;
}

void addCamera(IMoniker* moniker)
{
    const QString displayName = monikerDisplayName(moniker);
    QString friendlyName;
    if (!readFriendlyName(moniker, friendlyName))
        return;
    ComPtr<IBaseFilter> filter;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter))) || !filter)
        return;

    // The name is made before the append, so it is compared with earlier cameras only and the
    // first of several equal devices stays unnumbered.
    const QString name = numberedCameraName(cameraNames, cameraDisplayName(friendlyName, displayName));
    const QStringList formats = formatEntries(filter.Get());
    // The three appends come after every early return, so the lists keep equal lengths. A camera
    // without readable capabilities still gets an entry, with an empty format list.
    cameraNames.append(name);
    cameraFormats.append(formats);
    cameraFilters.push_back(std::move(filter));
}

void listCameras(ICreateDevEnum* devices)
{
    ComPtr<IEnumMoniker> monikers = categoryEnumerator(devices, AM_KSCATEGORY_CAPTURE, "AM_KSCATEGORY_CAPTURE");
    if (!monikers)
        return;
    ComPtr<IMoniker> moniker;
    // ReleaseAndGetAddressOf lets go of the previous moniker before Next overwrites the pointer;
    // without it each round would leak one.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK && moniker)
        addCamera(moniker.Get());
}

// The first legacy filter that can be created, answers ISharedMemConfig and
// is named exactly "SharedMem server"; its object and interface come along.
ComPtr<IMoniker> findRenderer(IEnumMoniker* monikers, ComPtr<IBaseFilter>& filter, ComPtr<ISharedMemConfig>& config)
{
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK && moniker) {
        // The caller's filter and config serve as working variables here, so after a rejected
        // candidate they can still hold its objects.
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(filter.ReleaseAndGetAddressOf()))) || !filter)
            continue;
        if (FAILED(filter.As(&config)) || !config)
            continue;
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
            continue;
        Variant friendly;
        if (FAILED(bag->Read(L"FriendlyName", &friendly.value, nullptr)) || friendly.value.vt != VT_BSTR)
            continue;
        if (wcscmp(friendly.value.bstrVal, kRendererName) == 0)
            return moniker;
    }
    // Without a match the last rejected candidate is dropped, so a null moniker comes with two
    // null outputs.
    filter.Reset();
    config.Reset();
    return nullptr;
}

void assignRenderers(ComPtr<ICreateDevEnum> devices)
{
    ComPtr<IEnumMoniker> monikers =
        categoryEnumerator(devices.Get(), CLSID_LegacyAmFilterCategory, "LegacyAmFilterCategory");
    devices.Reset();
    if (!monikers)
        return;

    ComPtr<IBaseFilter> first;
    ComPtr<ISharedMemConfig> firstConfig;
    ComPtr<IMoniker> moniker = findRenderer(monikers.Get(), first, firstConfig);
    if (!moniker)
        return;

    // Chain 0 takes the instance already bound during the search, which leaves chains 1 to 7 to
    // bind their own. Separate instances are needed because a filter can belong to only one filter
    // graph at a time.
    videoChains[0].renderer = first;
    videoChains[0].rendererConfig = firstConfig;
    // Every other chain gets an instance of its own from the same moniker.
    for (int i = 1; i < ChainCount; ++i) {
        ComPtr<IBaseFilter> filter;
        // A failed bind leaves just this chain without a renderer; its buildGraph then ends with
        // E_POINTER, while the other chains are still served.
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter))) || !filter)
            continue;
        ComPtr<ISharedMemConfig> config;
        filter.As(&config);
        videoChains[i].renderer = filter;
        videoChains[i].rendererConfig = config;
    }
}

} // namespace

void discoverDevices()
{
    ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices));
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot create system device enumerator, error %Xh.", hresultBits(hr));
        return;
    }
    listCameras(devices.Get());
    assignRenderers(std::move(devices));
}
