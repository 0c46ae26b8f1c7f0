#pragma once
// Starting an outside program directly: no shell, the caller's environment
// and current folder, the arguments passed as they are. No child is left as
// a zombie: one that outlives its wait is reaped by a thread of its own.

#include <string>
#include <vector>

struct ProcessOutcome {
    bool started = false;
    // False when the program was still running when the wait ended; it is
    // left running.
    bool exited = false;
    // The exit status when it exited normally; -1 when a signal ended it.
    int exitCode = -1;
};

// Starts path with args and waits at most timeoutMs for it to end.
ProcessOutcome runProcess(const std::string& path, const std::vector<std::string>& args, int timeoutMs);

// Starts path with args in a session of its own and returns at once; false
// when it cannot be started.
bool startDetached(const std::string& path, const std::vector<std::string>& args);
