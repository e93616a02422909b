/*
 * Runs small shell commands through RunProgram and StartProgram and checks what comes back and
 * what the child saw. RunProgram waits and returns an exit status, while StartProgram returns a
 * process id that the caller has to wait for. Where the child's own view matters, it writes to a
 * file in a scratch folder, which is read after the child has ended.
 */
#include "app/platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/ScratchDir.h"

namespace {

using vf::ProgramOptions;
using vf::RunProgram;
using vf::StartProgram;
using vftest::ReadText;
using vftest::ScratchDir;

TEST(Process, ExitStatusesAndPrograms) {
    EXPECT_EQ(RunProgram({"sh", "-c", "exit 0"}), 0);
    EXPECT_EQ(RunProgram({"sh", "-c", "exit 7"}), 7);
    // Death by a signal is reported as a shell does it, 128 plus the signal number: SIGTERM is 15,
    // so 143. The value -1 is left for programs that could not be started, an empty argument list
    // among them.
    EXPECT_EQ(RunProgram({"sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
    EXPECT_EQ(RunProgram({"volumeforge-no-such-program"}), -1);
    EXPECT_EQ(RunProgram({}), -1);

    int error = 0;
    EXPECT_EQ(StartProgram({"volumeforge-no-such-program"}, {}, &error), -1);
    EXPECT_EQ(error, ENOENT);
}

// The input reaches stdin whole; a program that reads none of it is no error.
TEST(Process, InputGoesToStdin) {
    ScratchDir dir;
    // One MiB, 1048576 bytes, is more than a pipe holds by default on Linux, so the writer has to
    // keep going while the child reads.
    const std::string input(1 << 20, 'x');
    EXPECT_EQ(RunProgram({"sh", "-c", "wc -c > \"$0\"", dir / "count"}, &input), 0);
    EXPECT_EQ(ReadText(dir / "count"), std::to_string(input.size()) + "\n");
    // The child exits without reading, so writing can hit a closed pipe. Neither that error nor
    // SIGPIPE may change the result.
    EXPECT_EQ(RunProgram({"true"}, &input), 0);
}

// A program starts with no signal blocked or ignored, whatever this process
// has, and with quiet its stdin and stdout lead to /dev/null.
TEST(Process, AFreshSignalStateAndQuietStreams) {
    ScratchDir dir;
    struct sigaction ignore = {}, oldInt = {}, oldPipe = {};
    // An ignored signal stays ignored across exec and a blocked one stays blocked, so the child
    // would inherit this state if the start did not reset it.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &oldMask);

    ProgramOptions quiet;
    quiet.quiet = true;
    int error = 0;
    // The links are read before the braces redirect stdout to the file, or the second would name
    // that file. $$ remains the shell's own id inside $(...), and grep inherits the signal state
    // it prints.
    const pid_t pid = StartProgram(
        {"sh", "-c",
         "in0=$(readlink /proc/$$/fd/0); out1=$(readlink /proc/$$/fd/1); "
         "{ grep -E '^Sig(Blk|Ign):' /proc/self/status; echo \"$in0\"; echo \"$out1\"; } "
         "> \"$0\"",
         dir / "state"},
        quiet, &error);

    // Put back before the first ASSERT, which may leave the test early; later tests would
    // otherwise run with these signals ignored or blocked.
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    ASSERT_GT(pid, 0) << error;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string state = ReadText(dir / "state");
    const size_t blocked = state.find("SigBlk:\t");
    const size_t ignored = state.find("SigIgn:\t");
    ASSERT_NE(blocked, std::string::npos) << state;
    ASSERT_NE(ignored, std::string::npos) << state;
    // The 8 skips the label and its tab. The rest is a hexadecimal mask in which signal n is bit n
    // - 1: SIGTERM, 15, is 0x4000.
    const unsigned long long blockedBits = std::strtoull(state.c_str() + blocked + 8, nullptr, 16);
    const unsigned long long ignoredBits = std::strtoull(state.c_str() + ignored + 8, nullptr, 16);
    auto bit = [](int signal) { return 1ull << (signal - 1); };
    EXPECT_EQ(blockedBits & bit(SIGTERM), 0u) << state;
    EXPECT_EQ(ignoredBits & (bit(SIGINT) | bit(SIGPIPE)), 0u) << state;
    EXPECT_NE(state.find("\n/dev/null\n/dev/null\n"), std::string::npos) << state;
}

}  // namespace
