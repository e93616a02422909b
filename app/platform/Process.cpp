/*
 * Starts programs with posix_spawnp and, in RunProgram, feeds and waits for them. StartProgram
 * sets up the child's streams and signals, then returns at once with the process id and, when
 * there is input, the write end of a pipe. RunProgram writes the input, closes the pipe and only
 * then waits, since a child that reads to the end of its input would otherwise never finish.
 */
#include "app/platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace vf {

pid_t StartProgram(const std::vector<std::string>& argv, const ProgramOptions& options, int* error,
                   int* inputFd) {
    *error = 0;
    if (argv.empty() || argv[0].empty()) {
        *error = ENOENT;
        return -1;
    }
    // These pointers refer to argv's own strings, so argv must stay unchanged until the spawn
    // returns.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int fds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the new program; the dup2 below gives it a copy of
    // the read end as stdin without that flag. An inherited write end would keep its stdin from
    // ever reaching end of file.
    if (options.input && pipe2(fds, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) {
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    } else if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (options.quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals and the blocked mask survive an exec, so both are reset here for the child.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its read end so that writing fails with EPIPE once the child's copy is
    // closed.
    if (options.input) close(fds[0]);
    if (spawned != 0) {
        if (options.input) close(fds[1]);
        *error = spawned;
        return -1;
    }
    if (options.input) {
        if (inputFd) {
            *inputFd = fds[1];
        } else {
            close(fds[1]);
        }
    }
    return pid;
}

int RunProgram(const std::vector<std::string>& argv, const std::string* input) {
    ProgramOptions options;
    options.input = input;
    int error = 0, inputFd = -1;
    const pid_t pid = StartProgram(argv, options, &error, &inputFd);
    if (pid < 0) return -1;
    if (input) {
        // A pager that quits before the end closes the pipe: that ends the
        // writing, not the process.
        struct sigaction ignore = {}, old = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old);
        size_t done = 0;
        // A write may take only part of the input, so done moves on by what was taken; EINTR
        // repeats the same write.
        while (done < input->size()) {
            const ssize_t n = write(inputFd, input->data() + done, input->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(inputFd);
        sigaction(SIGPIPE, &old, nullptr);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program ended by SIGTERM (15) gives 143, as a shell reports it.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace vf
