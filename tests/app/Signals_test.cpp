#include "app/Signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "classlib/SafeOutputFile.h"
#include "classlib/TemporaryFiles.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::ReadText;
using vftest::ScratchDir;
using vftest::WriteText;

struct Case {
    const char* what;
    bool withFlag;  // the command gives a keep-going flag
    std::vector<int> raised;
    int exitCode;          // as the process ends
    bool temporariesGone;  // the registered temporaries were removed
};

// Run in a child: a command's temporaries, then the signals raised at it.
// When the process is still alive afterwards it reports what it saw: 0 when
// the flag was cleared and a stop requested as expected.
[[noreturn]] void RaiseAtCommand(const std::string& dir, const Case& c) {
    std::atomic<bool> keepGoing{true};
    vf::cCommandSignals signals(c.withFlag ? &keepGoing : nullptr);
    cSafeOutputFile report;
    cScratchFolder scratch;
    cScratchFile staging;
    if (!report.Create((dir + "/report.htm").c_str()) || !report.Write("half") ||
        !scratch.Create(dir.c_str()) ||
        !WriteText(std::string(scratch.Path()) + "/part.csv", "x") || !staging.Create(dir.c_str()))
        _exit(2);
    for (int s : c.raised) raise(s);
    bool stopAsked = vf::cCommandSignals::StopRequested();
    bool cleared = !keepGoing.load();
    if (stopAsked != cleared) _exit(3);
    // Alive: the temporaries are still there, and go as usual.
    report.Abandon();
    scratch.Remove();
    staging.Remove();
    _exit(cleared ? 10 : 0);
}

TEST(CommandSignals, EachSignalAsTheCommandsAnswerIt) {
    const Case cases[] = {
        {"SIGTERM", true, {SIGTERM}, 128 + SIGTERM, true},
        {"SIGHUP", true, {SIGHUP}, 128 + SIGHUP, true},
        {"one Ctrl-C asks the command to stop", true, {SIGINT}, 10, false},
        {"a second Ctrl-C ends the process", true, {SIGINT, SIGINT}, 130, true},
        {"Ctrl-C without a flag ends it at once", false, {SIGINT}, 130, true},
        {"a stop, then SIGTERM", true, {SIGINT, SIGTERM}, 128 + SIGTERM, true},
        {"a file size limit is only a failed write", true, {SIGXFSZ}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_TRUE(WriteText(dir / "report.htm", "earlier report"));
        EXPECT_EXIT(RaiseAtCommand(dir.path(), c), ::testing::ExitedWithCode(c.exitCode), "");
        // Either way nothing is left behind and the earlier report stands.
        EXPECT_EQ(dir.List(), std::vector<std::string>{"report.htm"});
        EXPECT_EQ(ReadText(dir / "report.htm"), "earlier report");
    }
    EXPECT_EQ(vf::kInterruptedExit, 130);
}

// The handlers are the command's only while it runs.
TEST(CommandSignals, WhatWasThereBeforeComesBack) {
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGXFSZ};
    struct sigaction before[4], during, after;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(sigaction(signals[i], nullptr, &before[i]), 0);
    {
        vf::cCommandSignals scope;
        for (int s : signals) {
            ASSERT_EQ(sigaction(s, nullptr, &during), 0);
            if (s == SIGXFSZ) {
                EXPECT_EQ(during.sa_handler, SIG_IGN);
            } else {
                EXPECT_NE(during.sa_handler, SIG_DFL) << s;
                EXPECT_NE(during.sa_handler, SIG_IGN) << s;
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(sigaction(signals[i], nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler) << signals[i];
    }
}

}  // namespace
