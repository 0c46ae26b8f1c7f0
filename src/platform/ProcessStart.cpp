/*
 * Starts a program through spawn and settles who collects its exit status. runProcess polls for it
 * until a deadline and fills in the outcome; a child still running then, like one from
 * startDetached, goes to reapLater, whose detached thread blocks in waitpid. runProcess stops
 * polling before it hands a pid over, so the two never wait for the same child at once.
 */
#include "platform/ProcessStart.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

bool spawn(const std::string& path, const std::vector<std::string>& args, bool newSession, pid_t* pid)
{
    std::vector<std::string> strings;
    strings.reserve(args.size() + 1);
    strings.push_back(path);
    strings.insert(strings.end(), args.begin(), args.end());
    // The pointers are taken only once strings is complete, as adding to it could move the text
    // they point to. The path itself serves as argv[0].
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    if (newSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // posix_spawn, not posix_spawnp: the path is used as it stands, never searched.
    const int error = posix_spawn(pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0;
}

// The child may run for long after its caller has stopped waiting.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

}  // namespace

ProcessOutcome runProcess(const std::string& path, const std::vector<std::string>& args, int timeoutMs)
{
    ProcessOutcome outcome;
    pid_t pid = 0;
    if (!spawn(path, args, false, &pid)) return outcome;
    outcome.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            outcome.exited = true;
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return outcome;
        }
        // No status can be had, for instance because the process ignores SIGCHLD; the outcome then
        // reads started but not exited.
        if (done < 0 && errno != EINTR) return outcome;
        // Checked after the poll, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reapLater(pid);
    return outcome;
}

bool startDetached(const std::string& path, const std::vector<std::string>& args)
{
    pid_t pid = 0;
    if (!spawn(path, args, true, &pid)) return false;
    reapLater(pid);
    return true;
}
