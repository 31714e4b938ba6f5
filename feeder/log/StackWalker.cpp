// Call-stack walker over dbghelp.dll, loaded at run time.

#include "StackWalker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct StackWalker::Library {
  HMODULE module = nullptr;
};

StackWalker::StackWalker(std::uint32_t options, const char* path, DWORD processId, HANDLE process)
    : library(new Library), options(options), symbolPath(path ? _strdup(path) : nullptr),
      processId(processId), process(process) {}

StackWalker::~StackWalker() {
  if (library->module) FreeLibrary(library->module);
  delete library;
  std::free(symbolPath);
}

bool StackWalker::initialise() { return false; }
void StackWalker::loadModules() {}

bool StackWalker::showCallstack(HANDLE thread, const CONTEXT* context) {
  (void)thread;
  (void)context;
  return false;
}

void StackWalker::onSymbolsInitialised(const char*, DWORD, const char*) {}
void StackWalker::onModuleLoaded(const char*, const char*, std::uint64_t, DWORD, DWORD, const char*) {}
void StackWalker::onFrame(int, std::uint64_t, const char*, const char*, const char*, DWORD) {}
void StackWalker::onDebugHelpError(const char*, DWORD, std::uint64_t) {}
void StackWalker::onOutput(const char* text) { OutputDebugStringA(text); }
