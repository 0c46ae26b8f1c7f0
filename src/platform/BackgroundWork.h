#pragma once
// One thread for work nobody waits on: giving freed memory back to the
// system costs system calls and a TLB flush on every core the process ran
// on, which the call that freed the memory should not spend. The thread is
// joined when the program ends or the module holding it is unloaded.

#include <functional>

// Runs `job` on the background thread, after the jobs handed over before it;
// on this thread when no background thread can be had. Never throws; a job
// must not either.
void inBackground(std::function<void()> job) noexcept;

// Has the heaps trimmed on the background thread. Requests made before a
// pending trim starts are served by that one trim.
void trimHeapsInBackground() noexcept;

// Returns once every job handed over before the call has run (for tests).
void waitForBackgroundWork();
