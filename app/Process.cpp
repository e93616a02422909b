/*
 * Starts a program, feeds it optional input through a pipe and waits for it to end. The pipe's
 * ends are closed in a fixed order, so that neither side waits for the other for ever.
 */
#include "app/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace vf {

int RunProgram(const std::vector<std::string>& argv, const std::string* input) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        // The copy made by dup2 survives the exec while both O_CLOEXEC originals close, so the
        // child never holds the writing end open itself.
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's reading end gone, a write fails once the child stops reading, instead of
    // blocking on a full pipe.
    if (input) close(fds[0]);
    if (spawned != 0) {
        if (input) close(fds[1]);
        return -1;
    }
    if (input) {
        // A pager that quits before the end closes the pipe: that ends the
        // writing, not the process.
        struct sigaction ignore = {}, old = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old);
        size_t done = 0;
        while (done < input->size()) {
            const ssize_t n = write(fds[1], input->data() + done, input->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // Gives the child its end of input; a child that reads to the end would otherwise never
        // exit, and the wait below would hang.
        close(fds[1]);
        sigaction(SIGPIPE, &old, nullptr);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace vf
