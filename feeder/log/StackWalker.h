#pragma once
// A small call-stack walker over the system's debug-help library, loaded at
// run time. Every piece of information (symbol set-up, each module, each
// frame, each library error) reaches onOutput as one text ending in "\n".

#include <windows.h>

#include <cstdint>

class StackWalker
{
public:
    enum Options : std::uint32_t
    {
        RetrieveSymbol = 1,
        RetrieveLine = 2,
        RetrieveModuleInfo = 4,
        RetrieveFileVersion = 8,
        SymBuildPath = 16,
        SymUseSymSrv = 32,
        OptionsAll = 63,
    };

    StackWalker(std::uint32_t options, const char* symbolPath, DWORD processId, HANDLE process);
    virtual ~StackWalker();
    StackWalker(const StackWalker&) = delete;
    StackWalker& operator=(const StackWalker&) = delete;

    // Walks `thread` from `context` (the current context when null).
    bool showCallstack(HANDLE thread, const CONTEXT* context);

protected:
    virtual void onSymbolsInitialised(const char* searchPath, DWORD symbolOptions, const char* userName);
    virtual void onModuleLoaded(const char* image, const char* module, std::uint64_t base, DWORD size, DWORD result,
                                const char* version);
    virtual void onFrame(int number, std::uint64_t address, const char* module, const char* symbol, const char* file,
                         DWORD line);
    virtual void onDebugHelpError(const char* function, DWORD error, std::uint64_t address);
    // Base behaviour: the text goes to the debugger output.
    virtual void onOutput(const char* text);

private:
    struct Library;
    bool initialise();
    void loadModules();

    Library* m_library;
    std::uint32_t m_options;
    char* m_symbolPath;
    DWORD m_processId;
    HANDLE m_process;
    bool m_initialised = false;
};
