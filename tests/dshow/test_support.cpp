/*
 * Creates test filters outside any graph, finds their pins, and measures the threads and handles
 * that the process holds, so that a test can compare counts before and after. The filter helpers
 * return an owning interface pointer plus, on request, a plain pointer to the same object. The
 * counters take system-wide lists and narrow them to the current process; threads are narrowed
 * further by the module in which they began.
 */
#include "tests/dshow/test_support.h"
#include <tlhelp32.h>
#include <vector>

// Returns null both when the pins cannot be enumerated and when none has the wanted direction.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    // Releases the pin of the previous round before Next overwrites the pointer; otherwise its
    // reference would be lost.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pinDir;
        if (SUCCEEDED(pin->QueryDirection(&pinDir)) && pinDir == dir)
            return pin;
    }
    return nullptr;
}

// The new object starts without references, and the query below adds the first, so the returned
// pointer is the sole owner. The pointer in raw is borrowed and good only while that owner is
// held. On failure raw is not written.
ComPtr<IBaseFilter> NewTestSource(TestSource** raw)
{
    HRESULT hr = S_OK;
    CUnknown* object = TestSource::CreateInstance(nullptr, &hr);
    if (!object || FAILED(hr))
        return nullptr;
    ComPtr<IBaseFilter> filter;
    object->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter));
    if (raw)
        *raw = static_cast<TestSource*>(object);
    return filter;
}

ComPtr<IBaseFilter> NewTestRenderer(TestRenderer** raw)
{
    HRESULT hr = S_OK;
    CUnknown* object = TestRenderer::CreateInstance(nullptr, &hr);
    if (!object || FAILED(hr))
        return nullptr;
    ComPtr<IBaseFilter> filter;
    object->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter));
    if (raw)
        *raw = static_cast<TestRenderer*>(object);
    return filter;
}

namespace {

typedef LONG(WINAPI* QueryThreadFunction)(HANDLE, ULONG, PVOID, ULONG, PULONG);
typedef LONG(WINAPI* QuerySystemFunction)(ULONG, PVOID, ULONG, PULONG);

template <typename Function>
Function NtdllExport(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), name)));
}

// Looks up the module that contains the thread's start address and compares it with the
// executable. A thread that has ended since it was listed cannot be opened and counts as foreign.
bool StartsInThisProgram(DWORD threadId)
{
    static const auto query = NtdllExport<QueryThreadFunction>("NtQueryInformationThread");
    constexpr ULONG kThreadQuerySetWin32StartAddress = 9;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (!thread)
        return false;
    void* start = nullptr;
    query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof(start), nullptr);
    CloseHandle(thread);
    HMODULE module = nullptr;
    // The flag for an unchanged reference count means that no FreeLibrary call is due.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(start), &module);
    return module == GetModuleHandleW(nullptr);
}

// SystemHandleInformation's records (GetProcessHandleCount answers 0 under Wine).
struct SystemHandleEntry
{
    // Order and widths must match what ntdll writes. In a 64-bit build the first four fields fill
    // 8 bytes, the pointer sits at offset 8, the access mask at 16, and padding brings a record to
    // 24.
    ULONG processId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct SystemHandles
{
    ULONG count;
    // Really count records long; the single element just marks where they begin in the larger
    // buffer.
    SystemHandleEntry entries[1];
};

} // namespace

DWORD KitThreadCount()
{
    // A thread snapshot covers the whole system whatever process id is passed, hence the owner
    // check in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    DWORD count = 0;
    THREADENTRY32 entry = {sizeof(entry)};
    for (BOOL ok = Thread32First(snapshot, &entry); ok; ok = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && StartsInThisProgram(entry.th32ThreadID))
            ++count;
    CloseHandle(snapshot);
    return count;
}

DWORD HandleCount()
{
    static const auto query = NtdllExport<QuerySystemFunction>("NtQuerySystemInformation");
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = LONG(0xC0000004);
    // Starts at 1 MiB and doubles while the call reports a length mismatch: 2 MiB, 4 MiB and so
    // on. The list covers all processes and can grow between two calls.
    std::vector<BYTE> buffer(1 << 20);
    LONG status;
    while ((status = query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), nullptr)) ==
           kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return 0;
    const auto* handles = reinterpret_cast<const SystemHandles*>(buffer.data());
    DWORD count = 0;
    for (ULONG i = 0; i < handles->count; ++i)
        if (handles->entries[i].processId == GetCurrentProcessId())
            ++count;
    return count;
}
