// Timing a whole program as a user runs it: spawned with its output
// discarded, waited for, its wall time and peak resident memory taken.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pigmenta::bench {

struct ProcessFigures {
    double seconds = -1;  // -1: it could not start or did not end with status 0
    long peakKb = 0;      // the child's peak resident memory
};

// Runs argv (argv[0] a path) with stdout going to /dev/null.
inline ProcessFigures timeProcess(std::vector<std::string> argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ProcessFigures f;
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            f.peakKb = usage.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

}  // namespace pigmenta::bench
