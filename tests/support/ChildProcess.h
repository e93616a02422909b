// Running the volumeforge executable as a child process for the tests of
// signals and limits: its output streams are pipes, and its stderr can start
// full, so that the child blocks on its first status line at a known point
// (after it made its temporary files, before it finished) until the test
// reads. Waiting is on the child's state, never on the clock; the deadlines
// only keep a broken test from hanging.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vftest {

class ChildProcess {
public:
    struct Options {
        bool blockStderr = false;  // the child's first write to stderr blocks
        rlim_t fileSizeLimit = RLIM_INFINITY;
    };

    ChildProcess(const std::vector<std::string>& args, const Options& options) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        if (options.blockStderr) Fill(err[1]);
        pid_ = fork();
        if (pid_ == 0) {
            if (options.fileSizeLimit != RLIM_INFINITY) {
                struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // The test framework's own handlers are not the program's.
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(s, SIG_DFL);
            dup2(out[1], 1);
            dup2(err[1], 2);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }

    // Waits until the child sleeps (in the blocked write) and `ready` holds.
    bool WaitUntilBlocked(const std::function<bool()>& ready) {
        for (int i = 0; i < 60000; ++i) {
            if (State() == 'S' && ready()) return true;
            if (State() == 0) return false;  // gone
            usleep(1000);
        }
        return false;
    }

    // Sends the signal and waits until the child has taken it.
    bool Signal(int signal) {
        if (kill(pid_, signal) != 0) return false;
        for (int i = 0; i < 60000; ++i) {
            if (State() == 0 || State() == 'Z') return true;  // it ended on it
            if (!Pending(signal) && State() == 'S') return true;
            usleep(1000);
        }
        return false;
    }

    // Reads both streams to their end and reaps the child. The status as
    // waitpid gives it.
    int Finish() {
        std::string prefilled = Drain(err_);
        size_t start = prefilled.find_first_not_of('\a');
        err = start == std::string::npos ? "" : prefilled.substr(start);
        out = Drain(out_);
        return Wait();
    }

    std::string out;
    std::string err;

private:
    static void Fill(int fd) {
        fcntl(fd, F_SETPIPE_SZ, 4096);
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        char bells[512];
        std::memset(bells, '\a', sizeof bells);
        while (write(fd, bells, sizeof bells) > 0) {
        }
        while (write(fd, bells, 1) > 0) {
        }
        fcntl(fd, F_SETFL, flags);
    }

    static std::string Drain(int fd) {
        std::string s;
        char buf[4096];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            s.append(buf, static_cast<size_t>(n));
        }
        return s;
    }

    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status;
    }

    std::string ProcFile(const char* name) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The state letter of /proc/PID/stat (after the parenthesised name); 0
    // when the child is gone.
    char State() const {
        std::string stat = ProcFile("stat");
        size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
    }

    bool Pending(int signal) const {
        std::istringstream lines(ProcFile("status"));
        unsigned long long mask = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                mask |= std::stoull(line.substr(7), nullptr, 16);
        }
        return mask & (1ull << (signal - 1));
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
};

}  // namespace vftest
