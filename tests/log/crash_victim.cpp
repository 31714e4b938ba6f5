// Installs the crash filter, brings logging up in the folder given as the
// first argument and then crashes in the way the second argument names.

#include "CrashReporter.h"
#include "LogMessage.h"
#include "SetupLogging.h"

#include <windows.h>

#include <cstring>

namespace {

// Kept out of line so that the crash has a frame of its own.
__attribute__((noinline)) void crashWith(const char* how) {
  if (std::strcmp(how, "raise") == 0) RaiseException(0xE0564C54, 0, 0, nullptr);
  volatile int* nowhere = nullptr;
  *nowhere = 42;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  installCrashFilter();
  setupLogging(argv[1], Debug);
  LogMessage(Info, "About to crash by %s.", argv[2]).send();
  crashWith(argv[2]);
  return 0;
}
