// One feeder per machine: a named mutex in the global namespace, or in the
// session's namespace where the global one cannot be used.
#pragma once

// True when another feeder holds one of the two mutexes.
bool anotherInstanceRuns();

// Creates the guard; its handle stays open until the process ends.
void holdInstanceGuard();
