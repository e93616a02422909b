#include "app/platform/ReaderHandOff.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace vf {

HandOffResult HandOffBook(const std::vector<std::string>& command, const std::string& book,
                          std::FILE* err, int* pid) {
    if (command.empty() || command[0].empty()) return HandOffResult::kNoCommand;
    struct stat st;
    if (stat(book.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(err, "volumeforge: the book is not handed to the reader: %s is not a file\n",
                     book.c_str());
        return HandOffResult::kNotABook;
    }
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(book.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The reader runs with the signals a fresh program has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(err, "volumeforge: cannot start the reader '%s': %s\n", command[0].c_str(),
                     std::strerror(error));
        return HandOffResult::kStartFailed;
    }
    if (pid) *pid = child;
    return HandOffResult::kStarted;
}

}  // namespace vf
