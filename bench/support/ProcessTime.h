// Timing a whole program as a user runs it: spawned with its output
// discarded, waited for, its wall time and peak resident memory taken.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

// The times of one program over many runs. On a shared machine a run can be
// slowed by others, now and then by several times: the median says what a
// user most likely meets, the best what the program can do.
struct Spread {
    std::vector<double> seconds;
    long peakKb = 0;  // of the run that used most

    double best() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double median() const {
        if (seconds.empty()) return 0;
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// Runs `one` and `other` in turns, `rounds` times each, calling `prepare`
// before every run (to remove an output, say), so that both meet the same
// moments of the machine. False when a run failed; the spreads then hold the
// runs before it.
inline bool timeInTurns(const std::vector<std::string>& one, const std::vector<std::string>& other, int rounds,
                        Spread& oneSpread, Spread& otherSpread, const std::function<void()>& prepare = {}) {
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            if (prepare) prepare();
            const ProcessFigures f = timeProcess(k == 0 ? one : other);
            if (f.seconds < 0) return false;
            Spread& s = k == 0 ? oneSpread : otherSpread;
            s.seconds.push_back(f.seconds);
            s.peakKb = std::max(s.peakKb, f.peakKb);
        }
    return true;
}

// "best 0.068 s, median 0.098 s": a spread as the benchmarks print it.
inline std::string bestAndMedian(const Spread& s) {
    char text[64];
    std::snprintf(text, sizeof text, "best %.3f s, median %.3f s", s.best(), s.median());
    return text;
}

}  // namespace pigmenta::bench
