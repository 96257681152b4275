/*
 * Starts the separate render program from the folder of the running executable, found through
 * /proc/self/exe, and passes it the arguments that follow "render". The child's standard error is
 * redirected into a pipe, which this process reads to end of file and copies to err. It then waits
 * for the child and returns the child's exit status. A failure to start the child, or a child
 * ended by a signal, gives kBadInput.
 */
#include "cli/RenderProgram.h"

#include "cli/Commands.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace pigmenta::cli {

int runRenderProgram(const std::vector<std::string>& args, std::ostream& err) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path program = self.parent_path() / kRenderProgram;
    if (error || ::access(program.c_str(), X_OK) != 0) {
        err << "pigmenta-cli: render needs " << kRenderProgram << " beside pigmenta-cli\n";
        return kBadInput;
    }

    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers refer into argv's strings, so argv must stay unchanged until the spawn.
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    // The drawing program's messages come back through a pipe, so that they
    // reach `err` as the other commands' messages do.
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the copy that dup2 places on its
    // stderr.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        err << "pigmenta-cli: cannot start " << kRenderProgram << ": " << std::strerror(errno) << '\n';
        return kBadInput;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        err << "pigmenta-cli: cannot start " << kRenderProgram << ": " << std::strerror(spawned) << '\n';
        return kBadInput;
    }
    // The parent's write end is already closed, so read returns 0 once every holder of the child's
    // stderr has closed it.
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t got = ::read(fds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        err.write(buffer.data(), got);
    }
    ::close(fds[0]);
    int status = 0;
    // Retried on EINTR so that the child is always reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    err << "pigmenta-cli: " << kRenderProgram << " ended by signal " << WTERMSIG(status) << '\n';
    return kBadInput;
}

}  // namespace pigmenta::cli
