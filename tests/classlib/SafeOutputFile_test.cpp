#include "classlib/SafeOutputFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/PrivateNames.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::LinkText;
using vftest::ModeOf;
using vftest::ReadText;
using vftest::ScratchDir;
using vftest::WriteText;

// Sets the umask for one test and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskScope() { umask(saved_); }

private:
    mode_t saved_;
};

TEST(SafeOutputFile, NewTargetAppearsOnlyAtCommit) {
    ScratchDir dir;
    UmaskScope mask(027);
    std::string target = dir / "report.htm";
    cSafeOutputFile out;
    ASSERT_TRUE(out.Create(target.c_str())) << std::strerror(errno);
    EXPECT_STREQ(out.TargetPath(), target.c_str());
    // The temporary file sits beside the target, private and short-named.
    std::string temp = out.TemporaryPath();
    EXPECT_EQ(temp.rfind(dir.path() + "/.vf-", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), dir.path().size() + 1 + 20) << temp;
    EXPECT_EQ(ModeOf(temp) & 07777, 0600u);
    EXPECT_TRUE(out.Write("<p>", 3));
    EXPECT_TRUE(out.Printf("%d-%s", 42, "x"));
    EXPECT_TRUE(out.Write("</p>"));
    EXPECT_EQ(dir.List(), std::vector<std::string>{temp.substr(dir.path().size() + 1)});
    ASSERT_TRUE(out.Commit()) << std::strerror(errno);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(ReadText(target), "<p>42-x</p>");
    EXPECT_EQ(ModeOf(target), S_IFREG | 0640u);  // 0666 less the umask
    EXPECT_EQ(dir.List(), std::vector<std::string>{"report.htm"});
    EXPECT_STREQ(out.TargetPath(), target.c_str());  // still there for the caller's message
}

// The target keeps its old bytes until the commit; the mode is a new file's
// unless the caller asks to keep the old one or gives one.
TEST(SafeOutputFile, ExistingTargetIsReplacedWhole) {
    struct Case {
        unsigned options;
        mode_t oldMode;
        mode_t newMode;
        int finalMode = -1;
    } cases[] = {
        {0, 0600, 0644},
        {0, 0755, 0644},
        {cSafeOutputFile::kKeepMode, 0600, 0600},
        {cSafeOutputFile::kKeepMode, 0751, 0751},
        {0, 0644, 0600, 0600},
        {cSafeOutputFile::kKeepMode, 0644, 0640, 0640},
        {0, 0600, 0700, 0700},
    };
    UmaskScope mask(022);
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string target = dir / "book.cvm";
        ASSERT_TRUE(WriteText(target, "old contents"));
        ASSERT_EQ(chmod(target.c_str(), c.oldMode), 0);
        cSafeOutputFile out;
        ASSERT_TRUE(out.Create(target.c_str(), c.options));
        if (c.finalMode >= 0) out.SetFinalMode(static_cast<mode_t>(c.finalMode));
        ASSERT_TRUE(out.Write("new"));
        EXPECT_EQ(ReadText(target), "old contents");
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(ReadText(target), "new");
        EXPECT_EQ(ModeOf(target) & 07777, c.newMode) << std::oct << c.oldMode;
        EXPECT_EQ(dir.List(), std::vector<std::string>{"book.cvm"});
    }
}

// Whichever way a file ends without a commit, the target is as it was and
// nothing is left behind.
TEST(SafeOutputFile, UncommittedFilesLeaveNoTrace) {
    enum End { kAbandon, kDestroy, kCallerFailure, kCommitAfterAbandon };
    for (End end : {kAbandon, kDestroy, kCallerFailure, kCommitAfterAbandon}) {
        ScratchDir dir;
        std::string target = dir / "report.htm";
        ASSERT_TRUE(WriteText(target, "earlier report"));
        {
            cSafeOutputFile out;
            ASSERT_TRUE(out.Create(target.c_str()));
            ASSERT_TRUE(out.Write("partial"));
            switch (end) {
                case kAbandon:
                    out.Abandon();
                    EXPECT_FALSE(out.IsOpen());
                    break;
                case kDestroy:
                    break;
                case kCallerFailure:
                    out.Fail(ENOSPC);
                    EXPECT_FALSE(out.Write("more"));
                    EXPECT_FALSE(out.Commit());
                    EXPECT_EQ(errno, ENOSPC);
                    EXPECT_EQ(out.Error(), ENOSPC);
                    break;
                case kCommitAfterAbandon:
                    out.Abandon();
                    EXPECT_FALSE(out.Commit());
                    EXPECT_FALSE(out.Write("x"));
                    break;
            }
        }
        EXPECT_EQ(ReadText(target), "earlier report") << end;
        EXPECT_EQ(dir.List(), std::vector<std::string>{"report.htm"}) << end;
    }
}

TEST(SafeOutputFile, BufferedRawAndDirectWritesKeepTheirOrder) {
    ScratchDir dir;
    std::string target = dir / "out.txt";
    cSafeOutputFile out;
    ASSERT_TRUE(out.Create(target.c_str()));
    EXPECT_TRUE(out.Write("a"));
    EXPECT_TRUE(out.WriteRaw("bc", 2));
    EXPECT_TRUE(out.Printf("%d", 4));
    // A caller may also seek and read through the stream, as the container does.
    std::FILE* f = out.File();
    ASSERT_EQ(std::fseek(f, 1, SEEK_SET), 0);
    ASSERT_EQ(std::fputc('B', f), 'B');
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    char back[5] = {};
    ASSERT_EQ(std::fread(back, 1, 4, f), 4u);
    EXPECT_STREQ(back, "aBc4");
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    EXPECT_TRUE(out.WriteRaw("!", 1));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadText(target), "aBc4!");
}

// By default a symbolic link at the target is replaced by the file and what
// it led to stays as it was; kFollowSymlink replaces the file it leads to,
// in that file's folder, and keeps the link.
TEST(SafeOutputFile, SymbolicLinkAtTheTarget) {
    for (unsigned options : {0u, unsigned{cSafeOutputFile::kFollowSymlink}}) {
        ScratchDir dir;
        ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "links").c_str(), 0755), 0);
        std::string real = dir / "real/source.htm";
        std::string link = dir / "links/source.htm";
        ASSERT_TRUE(WriteText(real, "user's text"));
        ASSERT_EQ(symlink("../real/source.htm", link.c_str()), 0);
        cSafeOutputFile out;
        ASSERT_TRUE(out.Create(link.c_str(), options));
        ASSERT_TRUE(out.Write("linked text"));
        ASSERT_TRUE(out.Commit());
        if (options == 0) {
            EXPECT_TRUE(S_ISREG(ModeOf(link)));
            EXPECT_EQ(ReadText(link), "linked text");
            EXPECT_EQ(ReadText(real), "user's text");
        } else {
            EXPECT_EQ(LinkText(link), "../real/source.htm");
            EXPECT_EQ(ReadText(real), "linked text");
            char* resolved = realpath(real.c_str(), nullptr);
            EXPECT_STREQ(out.TargetPath(), resolved);
            free(resolved);
        }
        EXPECT_EQ(dir.List("real"), std::vector<std::string>{"source.htm"});
        EXPECT_EQ(dir.List("links"), std::vector<std::string>{"source.htm"});
    }
}

TEST(SafeOutputFile, CreateRefusals) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    struct Case {
        std::string target;
        unsigned options;
        int error;
    } cases[] = {
        {dir / "missing/x.htm", 0, ENOENT},
        {dir / "folder", 0, EISDIR},
        {dir / "dangling", cSafeOutputFile::kFollowSymlink, ENOENT},
        {"", 0, ENOENT},
    };
    for (const Case& c : cases) {
        cSafeOutputFile out;
        errno = 0;
        EXPECT_FALSE(out.Create(c.target.c_str(), c.options)) << c.target;
        EXPECT_EQ(errno, c.error) << c.target;
        EXPECT_FALSE(out.IsOpen());
        EXPECT_FALSE(out.Write("x"));
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"dangling", "folder"}));

    // Without following, a dangling link is simply replaced.
    cSafeOutputFile out;
    ASSERT_TRUE(out.Create((dir / "dangling").c_str()));
    EXPECT_FALSE(out.Create((dir / "other").c_str()));
    EXPECT_EQ(errno, EBUSY);
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(S_ISREG(ModeOf(dir / "dangling")));

    if (geteuid() != 0) {  // root writes anywhere
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        errno = 0;
        EXPECT_FALSE(out.Create((dir / "x.htm").c_str()));
        EXPECT_EQ(errno, EACCES);
        chmod(dir.path().c_str(), 0755);
    }
}

// The temporary name does not grow with the target's: a target with the
// longest name a folder allows is written like any other.
TEST(SafeOutputFile, LongestTargetName) {
    ScratchDir dir;
    std::string target = dir / std::string(255, 'n');
    cSafeOutputFile out;
    ASSERT_TRUE(out.Create(target.c_str())) << std::strerror(errno);
    ASSERT_TRUE(out.Write("x"));
    ASSERT_TRUE(out.Commit()) << std::strerror(errno);
    EXPECT_EQ(ReadText(target), "x");
}

// A name that is taken, by the user's file or a link, is passed over: neither
// is opened, changed or removed.
TEST(SafeOutputFile, TakenTemporaryNamesArePassedOver) {
    ScratchDir dir;
    std::string user = dir / ".vf-000000000000.tmp";
    std::string link = dir / ".vf-111111111111.tmp";
    std::string victim = dir / "victim.txt";
    ASSERT_TRUE(WriteText(user, "user's file"));
    ASSERT_TRUE(WriteText(victim, "victim"));
    ASSERT_EQ(symlink("victim.txt", link.c_str()), 0);
    cSafeOutputFile out;
    {
        vftest::PredictablePrivateNames names;
        ASSERT_TRUE(out.Create((dir / "report.htm").c_str()));
    }
    EXPECT_EQ(std::string(out.TemporaryPath()), dir / ".vf-222222222222.tmp");
    ASSERT_TRUE(out.Write("report"));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadText(user), "user's file");
    EXPECT_EQ(LinkText(link), "victim.txt");
    EXPECT_EQ(ReadText(victim), "victim");
    EXPECT_EQ(ReadText(dir / "report.htm"), "report");
}

// Run in a child: under a file size limit, with SIGXFSZ ignored as the
// commands do, a write past the limit fails with EFBIG. The failure sticks,
// the commit reports it, and the earlier file survives.
[[noreturn]] void WriteUnderSizeLimit(const std::string& target, bool direct) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    cSafeOutputFile out;
    if (!out.Create(target.c_str())) _exit(2);
    std::string block(1000, 'x');
    bool failed = false;
    for (int i = 0; i < 100; ++i) {
        if (direct) {
            std::fwrite(block.data(), 1, block.size(), out.File());
        } else if (!out.Write(block.data(), block.size())) {
            failed = true;
        }
    }
    if (!direct) {
        if (!failed || out.Error() != EFBIG) _exit(3);
        if (out.Write("y") || out.Printf("%d", 1) || out.WriteRaw("z", 1)) _exit(4);
    }
    errno = 0;
    if (out.Commit()) _exit(5);
    // A direct writer's failure is found again when the rest is flushed, or
    // only in the stream's error flag, whose errno is lost.
    bool expected = direct ? errno == EFBIG || errno == EIO : errno == EFBIG;
    if (!expected) _exit(6);
    _exit(0);
}

TEST(SafeOutputFile, WriteFailuresStickAndFailTheCommit) {
    for (bool direct : {false, true}) {
        ScratchDir dir;
        std::string target = dir / "report.htm";
        ASSERT_TRUE(WriteText(target, "earlier report"));
        EXPECT_EXIT(WriteUnderSizeLimit(target, direct), ::testing::ExitedWithCode(0), "")
            << direct;
        EXPECT_EQ(ReadText(target), "earlier report");
        EXPECT_EQ(dir.List(), std::vector<std::string>{"report.htm"});
    }
}

// Run in a child under a file size limit: a part that fails is taken back
// to its checkpoint, and what follows and fits is written and committed.
[[noreturn]] void DropAPartThatFailed(const std::string& target) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    cSafeOutputFile out;
    if (!out.Create(target.c_str()) || !out.Write("first\n")) _exit(2);
    const off_t mark = out.Checkpoint();
    if (mark != 6) _exit(3);
    std::string big(10000, 'x');
    if (out.Write(big.data(), big.size()) && out.Checkpoint() >= 0) _exit(4);
    if (out.Error() != EFBIG) _exit(5);
    if (!out.TruncateTo(mark) || out.Failed()) _exit(6);
    if (!out.Write("second\n") || out.Checkpoint() != 13) _exit(7);
    _exit(out.Commit() ? 0 : 8);
}

TEST(SafeOutputFile, APartTakenBackToItsCheckpointLeavesTheRest) {
    ScratchDir dir;
    std::string target = dir / "all.csv";
    EXPECT_EXIT(DropAPartThatFailed(target), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadText(target), "first\nsecond\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"all.csv"});
}

// Run in a child: what a signal handler does to a file in progress.
[[noreturn]] void RemoveInProgress(const std::string& dir) {
    cSafeOutputFile report;
    if (!report.Create((dir + "/report.htm").c_str()) || !report.Write("half")) _exit(2);
    cSafeOutputFile kept;
    if (!kept.Create((dir + "/kept.htm").c_str()) || !kept.Write("kept") || !kept.Commit())
        _exit(3);
    RemoveRegisteredTemporaries();
    _exit(0);
}

TEST(SafeOutputFile, SignalHandlerRemovesOnlyTheTemporaryFile) {
    ScratchDir dir;
    ASSERT_TRUE(WriteText(dir / "report.htm", "earlier report"));
    EXPECT_EXIT(RemoveInProgress(dir.path()), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"kept.htm", "report.htm"}));
    EXPECT_EQ(ReadText(dir / "report.htm"), "earlier report");
    EXPECT_EQ(ReadText(dir / "kept.htm"), "kept");
}

}  // namespace
