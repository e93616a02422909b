/*
 * Checks the command line of the whole program. Most tests go through RunVolumeForge, which
 * returns the exit code and both streams; the last starts the executable itself through the shell.
 */
#include "app/Commands.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/CommandLine.h"

namespace {

using vftest::CliResult;

CliResult RunArgs(const std::vector<const char*>& args) {
    return vftest::RunVolumeForge(std::vector<std::string>(args.begin(), args.end()));
}

TEST(CommandLine, HelpAndVersionSucceedOnStdout) {
    for (const char* flag : {"--help", "-h"}) {
        CliResult r = RunArgs({flag});
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_NE(r.out.find("usage: volumeforge"), std::string::npos) << flag;
        EXPECT_TRUE(r.err.empty()) << flag;
    }
    CliResult v = RunArgs({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, std::string("volumeforge ") + VF_VERSION + "\n");
}

TEST(CommandLine, UsageErrorsPrintOneLineAndExit2) {
    // The empty list stands for a call without arguments, which is a usage error as well.
    const std::vector<std::vector<const char*>> cases = {{}, {"frobnicate"}, {"--nonsense"}};
    for (const auto& args : cases) {
        CliResult r = RunArgs(args);
        EXPECT_EQ(r.code, vf::kUsageError);
        EXPECT_TRUE(r.out.empty());
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST(CommandLine, ExecutableExitCodes) {
    std::string exe = VF_EXECUTABLE;
    EXPECT_EQ(std::system((exe + " --help >/dev/null").c_str()), 0);
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512. WIFEXITED has to hold before WEXITSTATUS means anything.
    int status = std::system((exe + " bogus 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
