// Standard output of a GUI-subsystem program: the inherited handle, or the
// console of the parent process when it has one.
#pragma once

// printf to standard output, flushed at once.
void printToConsole(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
