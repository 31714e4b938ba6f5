// Call-stack walker over dbghelp.dll, loaded at run time so that a missing or
// old library only shortens the report.

#include "feeder/log/StackWalker.h"

#include <dbghelp.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymCleanupFn = BOOL(WINAPI*)(HANDLE);
using SymGetOptionsFn = DWORD(WINAPI*)();
using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
using SymGetSearchPathFn = BOOL(WINAPI*)(HANDLE, PSTR, DWORD);
using SymLoadModule64Fn = DWORD64(WINAPI*)(HANDLE, HANDLE, PCSTR, PCSTR, DWORD64, DWORD);
using StackWalk64Fn = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
                                    PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                                    PTRANSLATE_ADDRESS_ROUTINE64);
using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
using SymGetLineFromAddr64Fn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
using SymGetModuleInfo64Fn = BOOL(WINAPI*)(HANDLE, DWORD64, PIMAGEHLP_MODULE64);

// Bounds the walk, so a damaged stack whose frames lead back to each other still ends.
constexpr int MaxFrames = 256;
constexpr std::size_t TextSize = 1024;

// An export the library lacks leaves the pointer null. load() decides which of them are
// indispensable, and the callers test the others before use.
template <typename Fn>
void resolve(HMODULE module, Fn& function, const char* name)
{
    function = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Converts to the local code page, which the narrow debug-help and version functions expect. The
// size includes the terminator: "abc" gives 4 and is trimmed to 3. A size of 1 is an empty text
// and 0 a failure; both return an empty string.
std::string narrow(const wchar_t* text)
{
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

// Returns the four-part file version, or an empty string when the image has no version resource or
// a query fails.
std::string fileVersionOf(const char* image)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(image, &ignored);
    if (!size)
        return {};
    std::string block(size, '\0');
    if (!GetFileVersionInfoA(image, 0, size, block.data()))
        return {};
    // Points into `block` after the query, so the block must stay alive until the text is
    // formatted.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info)
        return {};
    char text[64];
    // Each 32-bit half holds two 16-bit parts: 0x00010003 in the upper half prints as "1.3".
    // Adding 0ul widens each part to the type that %lu reads.
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", HIWORD(info->dwFileVersionMS) + 0ul,
                  LOWORD(info->dwFileVersionMS) + 0ul, HIWORD(info->dwFileVersionLS) + 0ul,
                  LOWORD(info->dwFileVersionLS) + 0ul);
    return text;
}

// Where symbols may be found: working folder, the program's folder and the
// usual environment variables.
std::string buildSearchPath()
{
    std::string path = ".";
    char buffer[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A path that does not fit is reported with the full buffer size, so this test drops a
    // truncated name as well as a failure.
    if (length && length < sizeof buffer) {
        std::string folder(buffer, length);
        std::size_t slash = folder.find_last_of("\\/");
        if (slash != std::string::npos)
            path += ";" + folder.substr(0, slash);
    }
    for (const char* variable : {"_NT_SYMBOL_PATH", "_NT_ALTERNATE_SYMBOL_PATH", "SYSTEMROOT"}) {
        // Zero means unset or empty. For a value that is too long the call returns the size it
        // needs, which is not below the buffer size, so that variable is skipped.
        length = GetEnvironmentVariableA(variable, buffer, sizeof buffer);
        if (length && length < sizeof buffer)
            path += ";" + std::string(buffer, length);
    }
    return path;
}

} // namespace

// The library handle and the functions found in it. The pointers are valid only while the module
// stays loaded.
struct StackWalker::Library
{
    HMODULE module = nullptr;
    SymInitializeFn symInitialize = nullptr;
    SymCleanupFn symCleanup = nullptr;
    SymGetOptionsFn symGetOptions = nullptr;
    SymSetOptionsFn symSetOptions = nullptr;
    SymGetSearchPathFn symGetSearchPath = nullptr;
    SymLoadModule64Fn symLoadModule64 = nullptr;
    StackWalk64Fn stackWalk64 = nullptr;
    PFUNCTION_TABLE_ACCESS_ROUTINE64 symFunctionTableAccess64 = nullptr;
    PGET_MODULE_BASE_ROUTINE64 symGetModuleBase64 = nullptr;
    SymFromAddrFn symFromAddr = nullptr;
    SymGetLineFromAddr64Fn symGetLineFromAddr64 = nullptr;
    SymGetModuleInfo64Fn symGetModuleInfo64 = nullptr;

    bool load()
    {
        module = LoadLibraryW(L"dbghelp.dll");
        if (!module)
            return false;
        resolve(module, symInitialize, "SymInitialize");
        resolve(module, symCleanup, "SymCleanup");
        resolve(module, symGetOptions, "SymGetOptions");
        resolve(module, symSetOptions, "SymSetOptions");
        resolve(module, symGetSearchPath, "SymGetSearchPath");
        resolve(module, symLoadModule64, "SymLoadModule64");
        resolve(module, stackWalk64, "StackWalk64");
        resolve(module, symFunctionTableAccess64, "SymFunctionTableAccess64");
        resolve(module, symGetModuleBase64, "SymGetModuleBase64");
        resolve(module, symFromAddr, "SymFromAddr");
        resolve(module, symGetLineFromAddr64, "SymGetLineFromAddr64");
        resolve(module, symGetModuleInfo64, "SymGetModuleInfo64");
        // Without these five no walk is possible. The others only add names, lines or set-up
        // details, so their absence does not fail the load. The module handle is kept even on
        // failure, and the destructor releases it.
        return symInitialize && symCleanup && stackWalk64 && symFunctionTableAccess64 && symGetModuleBase64;
    }
};

// The path is copied, so the caller's text need not outlive the constructor. The process handle is
// borrowed: the destructor does not close it. Nothing is loaded until the first showCallstack.
StackWalker::StackWalker(std::uint32_t options, const char* path, DWORD processId, HANDLE process)
    : m_library(new Library), m_options(options), m_symbolPath(path ? _strdup(path) : nullptr), m_processId(processId),
      m_process(process)
{}

StackWalker::~StackWalker()
{
    // Cleanup has to come before FreeLibrary, since its code lives in that library, and it is due
    // only after SymInitialize has succeeded.
    if (m_initialised)
        m_library->symCleanup(m_process);
    if (m_library->module)
        FreeLibrary(m_library->module);
    delete m_library;
    std::free(m_symbolPath);
}

// Sets the symbol handler up once per walker. A failure leaves m_initialised false, so the next
// showCallstack tries again.
bool StackWalker::initialise()
{
    if (m_initialised)
        return true;
    if (!m_library->load()) {
        onDebugHelpError("LoadLibrary dbghelp.dll", GetLastError(), 0);
        return false;
    }
    // The caller's path comes first and is searched first: "pdb" with SymBuildPath becomes
    // "pdb;.;" followed by the program's folder and the variables. If both sources are empty, null
    // is passed and the library uses its default path.
    std::string searchPath = m_symbolPath ? m_symbolPath : "";
    if (m_options & SymBuildPath)
        searchPath += (searchPath.empty() ? "" : ";") + buildSearchPath();
    // The symbol-server bit adds no download location: a crashing process
    // must not wait for the network.
    if (!m_library->symInitialize(m_process, searchPath.empty() ? nullptr : searchPath.c_str(), FALSE)) {
        onDebugHelpError("SymInitialize", GetLastError(), 0);
        return false;
    }
    // Set as soon as the handler exists, because from here on the destructor owes a SymCleanup.
    m_initialised = true;

    DWORD symbolOptions = m_library->symGetOptions ? m_library->symGetOptions() : 0;
    // Added to the options already in force. Deferred loading postpones reading a module's symbols
    // until an address in it is looked up, which keeps loadModules quick.
    symbolOptions |= SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS;
    if (m_library->symSetOptions)
        symbolOptions = m_library->symSetOptions(symbolOptions);

    char usedPath[TextSize] = {};
    if (m_library->symGetSearchPath && !m_library->symGetSearchPath(m_process, usedPath, sizeof usedPath))
        usedPath[0] = '\0';
    char userName[256] = {};
    DWORD userNameSize = sizeof userName;
    if (!GetUserNameA(userName, &userNameSize))
        userName[0] = '\0';
    onSymbolsInitialised(usedPath, symbolOptions, userName);
    return true;
}

void StackWalker::loadModules()
{
    // Tells the symbol handler about each module of the process and reports it if asked. A failed
    // snapshot is reported, and the walk still goes ahead without these modules.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_processId);
    if (snapshot == INVALID_HANDLE_VALUE) {
        onDebugHelpError("CreateToolhelp32Snapshot", GetLastError(), 0);
        return;
    }
    MODULEENTRY32W entry{};
    // Module32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
        const std::string image = narrow(entry.szExePath);
        const std::string name = narrow(entry.szModule);
        const auto base = reinterpret_cast<std::uint64_t>(entry.modBaseAddr);
        DWORD result = ERROR_SUCCESS;
        if (m_library->symLoadModule64 &&
            !m_library->symLoadModule64(m_process, nullptr, image.c_str(), name.c_str(), base, entry.modBaseSize))
            result = GetLastError();
        const std::string version = (m_options & RetrieveFileVersion) ? fileVersionOf(image.c_str()) : std::string();
        if (m_options & RetrieveModuleInfo)
            onModuleLoaded(image.c_str(), name.c_str(), base, entry.modBaseSize, result, version.c_str());
    }
    CloseHandle(snapshot);
}

// True when at least one frame was walked. Even when none was, the starting address is reported
// through onFrame, so once initialise() succeeds the report contains an address.
bool StackWalker::showCallstack(HANDLE thread, const CONTEXT* context)
{
    if (!initialise())
        return false;
    // SymInitialize was told not to enumerate the modules itself, so they are registered here.
    // Repeating this on each call picks up libraries loaded since the last walk.
    loadModules();

    // StackWalk64 changes the context as it unwinds, so it works on a copy and the caller's record
    // stays intact. With a null context the walk starts inside this function.
    CONTEXT walked;
    if (context)
        walked = *context;
    else
        RtlCaptureContext(&walked);

    // The walk is seeded with the instruction, frame and stack pointers. Flat mode marks them as
    // plain linear addresses.
    STACKFRAME64 frame{};
#if defined(_M_X64) || defined(__x86_64__)
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = walked.Rip;
    frame.AddrFrame.Offset = walked.Rbp;
    frame.AddrStack.Offset = walked.Rsp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = walked.Eip;
    frame.AddrFrame.Offset = walked.Ebp;
    frame.AddrStack.Offset = walked.Esp;
#endif
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Mode = AddrModeFlat;
    // Kept apart because StackWalk64 overwrites the frame, and the fallback after the loop needs
    // the starting address.
    const std::uint64_t faultAddress = frame.AddrPC.Offset;

    // Serves both as the frame number and as the count that decides the result.
    int walkedFrames = 0;
    for (; walkedFrames < MaxFrames; ++walkedFrames) {
        if (!m_library->stackWalk64(machine, m_process, thread, &frame, &walked, nullptr,
                                    m_library->symFunctionTableAccess64, m_library->symGetModuleBase64, nullptr)) {
            // Later on, a false return is the normal end of the stack. Only on the first frame
            // does it mean that the walk failed.
            if (walkedFrames == 0)
                onDebugHelpError("StackWalk64", GetLastError(), frame.AddrPC.Offset);
            break;
        }
        // A zero instruction pointer also marks the end of the stack.
        if (frame.AddrPC.Offset == 0)
            break;

        const std::uint64_t address = frame.AddrPC.Offset;
        // Each lookup below is optional and has its own fallback, so a frame without symbols is
        // still reported with its address.
        IMAGEHLP_MODULE64 module{};
        module.SizeOfStruct = sizeof module;
        const char* moduleName = "(unknown module)";
        if (m_library->symGetModuleInfo64 && m_library->symGetModuleInfo64(m_process, address, &module))
            moduleName = module.ModuleName;

        // SYMBOL_INFO ends in the start of its name array, so the extra bytes behind it hold the
        // rest of the name. MaxNameLen tells the library how far it may write.
        char symbolBuffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME] = {};
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolBuffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        const char* symbolName = nullptr;
        if ((m_options & RetrieveSymbol) && m_library->symFromAddr &&
            m_library->symFromAddr(m_process, address, &displacement, symbol))
            symbolName = symbol->Name;

        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof line;
        DWORD lineDisplacement = 0;
        const char* fileName = nullptr;
        if ((m_options & RetrieveLine) && m_library->symGetLineFromAddr64 &&
            m_library->symGetLineFromAddr64(m_process, address, &lineDisplacement, &line))
            fileName = line.FileName;

        // The texts point into this pass's local buffers or the library's own storage, so an
        // override that wants to keep them must copy them.
        onFrame(walkedFrames, address, moduleName, symbolName, fileName, fileName ? line.LineNumber : 0);
    }

    // The library could not walk at all: the faulting address still counts.
    if (walkedFrames == 0)
        onFrame(0, faultAddress, "(unknown module)", nullptr, nullptr, 0);
    return walkedFrames > 0;
}

void StackWalker::onSymbolsInitialised(const char* searchPath, DWORD symbolOptions, const char* userName)
{
    char text[TextSize];
    std::snprintf(text, sizeof text, "Symbols initialised: search path \"%s\", options 0x%08lX, user \"%s\"\n",
                  searchPath, static_cast<unsigned long>(symbolOptions), userName);
    onOutput(text);
}

void StackWalker::onModuleLoaded(const char* image, const char* module, std::uint64_t base, DWORD size, DWORD result,
                                 const char* version)
{
    char text[TextSize];
    // An empty or null version drops the whole ", version" part instead of leaving a bare label.
    std::snprintf(text, sizeof text, "Module %s (%s) at 0x%016llX, size %lu, symbols %s%s%s\n", module, image,
                  static_cast<unsigned long long>(base), static_cast<unsigned long>(size),
                  result == ERROR_SUCCESS ? "loaded" : "not loaded", version && *version ? ", version " : "",
                  version ? version : "");
    onOutput(text);
}

void StackWalker::onFrame(int number, std::uint64_t address, const char* module, const char* symbol, const char* file,
                          DWORD line)
{
    char text[TextSize];
    int length = std::snprintf(text, sizeof text, "Frame %d: 0x%016llX in %s: %s", number,
                               static_cast<unsigned long long>(address), module, symbol ? symbol : "(no symbol)");
    // snprintf returns the length the full text would have had, so this test leaves the file and
    // line out when the first part was already cut. Otherwise the size passed on is what remains
    // of the buffer.
    if (file && length > 0 && static_cast<std::size_t>(length) < sizeof text)
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), " (%s:%lu)", file,
                      static_cast<unsigned long>(line));
    // The line feed is added last so that a cut line has one too: a full buffer has end at 1023,
    // which moves back to 1022 and leaves the last byte for the terminator.
    std::size_t end = std::strlen(text);
    if (end + 1 >= sizeof text)
        end = sizeof text - 2;
    text[end] = '\n';
    text[end + 1] = '\0';
    onOutput(text);
}

// Failures that belong to no code address pass 0. The walk passes the instruction pointer it
// failed at.
void StackWalker::onDebugHelpError(const char* function, DWORD error, std::uint64_t address)
{
    char text[TextSize];
    std::snprintf(text, sizeof text, "Debug help error in %s: 0x%08lX at 0x%016llX\n", function,
                  static_cast<unsigned long>(error), static_cast<unsigned long long>(address));
    onOutput(text);
}

void StackWalker::onOutput(const char* text)
{
    OutputDebugStringA(text);
}
