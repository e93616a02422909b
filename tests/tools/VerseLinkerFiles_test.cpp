// The Verse Linker's files: the numbered backups, the source replaced only by
// a complete result, and what a missing file, a folder that takes no file, a
// full disk, a failed commit or a kill at any moment leave behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/VerseLinkerHarness.h"
#include "tools/VerseLinker.h"

namespace {

using vftest::cLinkerRecorder;
using vftest::ReadText;
using vftest::ScratchDir;
using vftest::WriteText;

// These runs are about the files: nothing in them is recognised.
vftest::cNoRecognisers noRecognisers;

// lstat looks at the name itself, so a symbolic link counts as present even when its target is
// gone.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string Backup(const std::string& source, int n) {
    return cVerseLinker::BackupPath(source.c_str(), n).GetData();
}

// Temporary files the safe output makes beside its target.
int TemporaryFilesIn(const ScratchDir& dir) {
    int n = 0;
    for (const auto& name : dir.List()) n += name.rfind(".vf-", 0) == 0;
    return n;
}

// The Verse Linker window's Go: back the source up, link "(1)" into it,
// accepting every proposal as built.
int Go(const std::string& source, cLinkerRecorder* recorder = nullptr) {
    // A nonzero code from BackUpSource is returned without starting a run. The paths need no
    // setting here, since a successful backup fills in inputPath and outputPath. With
    // noRecognisers, proposals come from ls_prelink markers alone, so a text without them goes
    // from Start to its final result at once.
    cVerseLinker linker;
    linker.recognisers = &noRecognisers;
    linker.progressDelegate = recorder;
    int result = linker.BackUpSource(source.c_str());
    if (result != 0) return result;
    result = linker.Start();
    while (result == cVerseLinker::kProposal) {
        vftest::cLinkRun::AcceptAsBuilt(linker);
        result = linker.Step();
    }
    return result;
}

TEST(VerseLinkerBackups, Names) {
    const struct {
        const char* source;
        int n;
        const char* backup;
    } cases[] = {
        {"/d/Book.htm", 1, "/d/Book (1).htm"},
        {"/d/Book.htm", 9, "/d/Book (9).htm"},
        {"Book", 2, "Book (2)"},
        {"a.b.htm", 3, "a.b (3).htm"},
        {"dir.x/name", 1, "dir.x/name (1)"},
        {"x.", 1, "x (1)."},
        {"/d/.htm", 1, "/d/ (1).htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(cVerseLinker::BackupPath(c.source, c.n).GetData()), c.backup)
            << c.source;
}

// Backup k-1 becomes backup k, the old ninth drops out, and the source is copied into slot 1. Gaps
// move along unfilled: from 2, 5 and 9, the old 2 ends up as 3 and the old 5 as 6, while slot 9 is
// left empty because there was no 8.
TEST(VerseLinkerBackups, RotationKeepsNineAndOverwritesNothing) {
    const struct {
        const char* name;
        std::vector<int> present;  // backups there before, backup k holding "gk"
    } cases[] = {
        {"none", {}},
        {"three", {1, 2, 3}},
        {"nine", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"with gaps", {2, 5, 9}},
    };
    for (const char* file : {"Book.htm", "Book", "my.book.v2.html"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(file) + ", " + c.name);
            ScratchDir dir;
            const std::string source = dir / file;
            ASSERT_TRUE(WriteText(source, "source\r\n"));
            for (int k : c.present)
                ASSERT_TRUE(WriteText(Backup(source, k), "g" + std::to_string(k)));
            cVerseLinker linker;
            ASSERT_EQ(linker.BackUpSource(source.c_str()), 0);
            EXPECT_EQ(std::string(linker.inputPath.GetData()), Backup(source, 1));
            EXPECT_EQ(std::string(linker.outputPath.GetData()), source);
            EXPECT_EQ(ReadText(source), "source\r\n");
            EXPECT_EQ(ReadText(Backup(source, 1)), "source\r\n");
            for (int k = 2; k <= 9; ++k) {
                bool was = std::find(c.present.begin(), c.present.end(), k - 1) != c.present.end();
                EXPECT_EQ(Exists(Backup(source, k)), was) << k;
                if (was) {
                    EXPECT_EQ(ReadText(Backup(source, k)), "g" + std::to_string(k - 1));
                }
            }
            EXPECT_FALSE(Exists(Backup(source, 10)));
            EXPECT_EQ(TemporaryFilesIn(dir), 0);
        }
    }
}

TEST(VerseLinkerBackups, TenRunsKeepTheNineNewest) {
    ScratchDir dir;
    const std::string source = dir / "Book.htm";
    for (int run = 1; run <= 10; ++run) {
        ASSERT_TRUE(WriteText(source, "run " + std::to_string(run) + "\r\n"));
        ASSERT_EQ(Go(source), cVerseLinker::kDone);
        EXPECT_EQ(ReadText(source), "run " + std::to_string(run) + "\n");
    }
    // Backup 1 is from run 10 and backup 9 from run 2, as 11 - k gives; the copy from run 1 was
    // pushed out by the tenth rotation.
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(ReadText(Backup(source, k)), "run " + std::to_string(11 - k) + "\r\n");
    EXPECT_FALSE(Exists(Backup(source, 10)));
    EXPECT_EQ(dir.List().size(), 10u);
}

TEST(VerseLinkerBackups, AFailedMoveStopsBeforeAnythingIsLost) {
    ScratchDir dir;
    const std::string source = dir / "Book.htm";
    ASSERT_TRUE(WriteText(source, "source\n"));
    for (int k = 1; k <= 8; ++k) ASSERT_TRUE(WriteText(Backup(source, k), "g" + std::to_string(k)));
    // The oldest backup is a folder with something in it: it cannot go.
    ASSERT_EQ(mkdir(Backup(source, 9).c_str(), 0700), 0);
    ASSERT_TRUE(WriteText(Backup(source, 9) + "/keep", "k"));
    cLinkerRecorder recorder;
    cVerseLinker linker;
    linker.progressDelegate = &recorder;
    EXPECT_EQ(linker.BackUpSource(source.c_str()), cVerseLinker::kFailed);
    EXPECT_EQ(recorder.Messages(),
              "Unable to remove the oldest backup " + Backup(source, 9) + ": Is a directory.");
    EXPECT_EQ(linker.Start(), cVerseLinker::kCannotOpen);  // no paths were set
    // Removing the ninth backup comes before the shifting, so when that is refused each of the
    // others still has its old number.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(ReadText(Backup(source, k)), "g" + std::to_string(k));
    EXPECT_EQ(ReadText(Backup(source, 9) + "/keep"), "k");
    EXPECT_EQ(ReadText(source), "source\n");
}

TEST(VerseLinkerBackups, AMissingSourceMovesNothing) {
    ScratchDir dir;
    const std::string source = dir / "Book.htm";
    ASSERT_TRUE(WriteText(Backup(source, 1), "g1"));
    cLinkerRecorder recorder;
    cVerseLinker linker;
    linker.progressDelegate = &recorder;
    // The source is looked at before the backups are rotated. Otherwise g1 would have moved to
    // slot 2 with nothing to put in slot 1, and repeated calls would push good backups out.
    EXPECT_EQ(linker.BackUpSource(source.c_str()), cVerseLinker::kCannotOpen);
    EXPECT_EQ(recorder.Messages(), "Unable to open " + source + ".");
    EXPECT_EQ(ReadText(Backup(source, 1)), "g1");
    EXPECT_FALSE(Exists(Backup(source, 2)));
    // A folder is no source either.
    ASSERT_EQ(mkdir((dir / "folder.htm").c_str(), 0700), 0);
    EXPECT_EQ(linker.BackUpSource((dir / "folder.htm").c_str()), cVerseLinker::kCannotOpen);
}

TEST(VerseLinkerBackups, PermissionsAndLinksOfTheSource) {
    ScratchDir dir;
    const std::string real = dir / "real.htm";
    const std::string link = dir / "Book.htm";
    ASSERT_TRUE(WriteText(real, "text\r\n"));
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(symlink("real.htm", link.c_str()), 0);
    ASSERT_EQ(Go(link), cVerseLinker::kDone);
    // The new text goes through the link into its target: the link keeps its text and the target
    // keeps mode 0600. The backup is named after the link, yet it is a file with the target's old
    // text and mode.
    EXPECT_EQ(vftest::LinkText(link), "real.htm");
    EXPECT_EQ(ReadText(real), "text\n");
    EXPECT_EQ(vftest::ModeOf(real) & 0777, 0600u);
    EXPECT_EQ(ReadText(Backup(link, 1)), "text\r\n");
    EXPECT_TRUE(S_ISREG(vftest::ModeOf(Backup(link, 1))));
    EXPECT_EQ(vftest::ModeOf(Backup(link, 1)) & 0777, 0600u);
}

// ---- the output ----------------------------------------------------------------------

TEST(VerseLinkerOutput, FilesThatCannotBeOpenedWriteNothing) {
    ScratchDir dir;
    ASSERT_TRUE(WriteText(dir / "in.htm", "text\n"));
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string input, output;
        std::string message;
    } cases[] = {
        {"missing input", dir / "none.htm", dir / "out.htm",
         "Unable to open " + (dir / "none.htm") + "."},
        {"input is a folder", dir / "folder", dir / "out.htm",
         "Unable to open " + (dir / "folder") + "."},
        {"output folder missing", dir / "in.htm", dir / "no/out.htm",
         "Unable to open " + (dir / "no/out.htm") + "."},
        {"output is a folder", dir / "in.htm", dir / "folder",
         "Unable to open " + (dir / "folder") + "."},
    };
    // The first two cases fail on the input, the others on the output. The whole folder is listed
    // after each, so an empty out.htm or a leftover temporary file would show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkerRecorder recorder;
        cVerseLinker linker;
        linker.progressDelegate = &recorder;
        linker.inputPath = c.input.c_str();
        linker.outputPath = c.output.c_str();
        EXPECT_EQ(linker.Start(), cVerseLinker::kCannotOpen);
        EXPECT_EQ(recorder.Messages(), c.message);
        EXPECT_EQ(cLinkerRecorder::Join(recorder.statuses), c.message);
        EXPECT_FALSE(linker.IsRunning());
        EXPECT_EQ(linker.Step(), cVerseLinker::kCannotOpen);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder", "in.htm"}));
        EXPECT_EQ(ReadText(dir / "in.htm"), "text\n");
    }
}

TEST(VerseLinkerOutput, AFolderWithoutWriteRightsTakesNoFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    ScratchDir dir;
    ASSERT_TRUE(WriteText(dir / "in.htm", "text\r\n"));
    // Mode 0500 still lets the folder be listed and the input be read, but no entry can be created
    // in it, so the temporary file beside the target cannot be made.
    ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
    cVerseLinker linker;
    linker.inputPath = (dir / "in.htm").c_str();
    linker.outputPath = (dir / "in.htm").c_str();
    EXPECT_EQ(linker.Start(), cVerseLinker::kCannotOpen);
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(ReadText(dir / "in.htm"), "text\r\n");
    EXPECT_EQ(dir.List().size(), 1u);
}

// The marker makes Start pause at a proposal while the temporary file exists. The three blocks
// then leave the run in different ways: by Abandon, by the destructor and by Finish. Just the last
// one changes the source.
TEST(VerseLinkerOutput, NothingReplacesTheSourceUntilTheRunEnds) {
    ScratchDir dir;
    const std::string source = dir / "Book.htm";
    const std::string input = "a\r\n" + vftest::Marker("A", "x") + "\r\nb\r\n";
    ASSERT_TRUE(WriteText(source, input));
    {
        cVerseLinker abandoned;
        ASSERT_EQ(abandoned.BackUpSource(source.c_str()), 0);
        ASSERT_EQ(abandoned.Start(), cVerseLinker::kProposal);
        EXPECT_EQ(TemporaryFilesIn(dir), 1);
        abandoned.Abandon();
        EXPECT_FALSE(abandoned.CanUndo());
        EXPECT_EQ(TemporaryFilesIn(dir), 0);
    }
    {
        cVerseLinker destroyed;
        ASSERT_EQ(destroyed.BackUpSource(source.c_str()), 0);
        ASSERT_EQ(destroyed.Start(), cVerseLinker::kProposal);
        // An accepted decision with no Step after it does not get into the source: the destructor
        // discards the run and its temporary file.
        destroyed.Accept("A", "", "");
    }
    EXPECT_EQ(TemporaryFilesIn(dir), 0);
    EXPECT_EQ(ReadText(source), input);
    {
        cVerseLinker finished;
        ASSERT_EQ(finished.BackUpSource(source.c_str()), 0);
        ASSERT_EQ(finished.Start(), cVerseLinker::kProposal);
        // Finish with the proposal undecided writes the found text, so the marker's tags disappear
        // and "x" is left.
        EXPECT_EQ(finished.Finish(), cVerseLinker::kDone);  // the reference stays as found
        EXPECT_EQ(finished.Step(), cVerseLinker::kDone);
    }
    EXPECT_EQ(ReadText(source), "a\nx\nb\n");
    EXPECT_EQ(TemporaryFilesIn(dir), 0);
}

TEST(VerseLinkerOutput, AFailedCommitLeavesTheTargetAndNoTemporaryFile) {
    ScratchDir dir;
    const std::string source = dir / "Book.htm";
    ASSERT_TRUE(WriteText(source, vftest::Marker("A", "x") + "\n"));
    cLinkerRecorder recorder;
    cVerseLinker linker;
    linker.recognisers = &noRecognisers;
    linker.progressDelegate = &recorder;
    // The backup and the start come before the name is taken over. The input is read from backup
    // 1, so removing the source does not disturb the run until the commit meets the folder.
    ASSERT_EQ(linker.BackUpSource(source.c_str()), 0);
    ASSERT_EQ(linker.Start(), cVerseLinker::kProposal);
    // Something else takes the source's name: a folder, which no file replaces.
    ASSERT_EQ(unlink(source.c_str()), 0);
    ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
    recorder.Clear();
    EXPECT_EQ(linker.Finish(), cVerseLinker::kFailed);
    EXPECT_EQ(recorder.Messages(), "Failed writing to output file " + source +
                                       ": Is a directory. " + source + " is unchanged.");
    EXPECT_TRUE(S_ISDIR(vftest::ModeOf(source)));
    EXPECT_EQ(TemporaryFilesIn(dir), 0);
}

// Runs fn in a child whose files may grow to at most limit bytes; the
// child's exit status is fn's result.
int InChildWithFileLimit(rlim_t limit, const std::function<int()>& fn) {
    // The limit applies to a whole process, and a lowered hard limit cannot in general be raised
    // again, so it is set in a child and the test process keeps its own.
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        struct rlimit r = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        // _exit ends the child without running exit handlers or flushing stream buffers inherited
        // from the test process. The status carries 8 bits, so fn's result has to lie between 0
        // and 255.
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VerseLinkerOutput, AFullDiskLeavesTheSourceAsItWas) {
    ScratchDir dir;
    const std::string source = dir / "Book.htm";
    std::string input;
    // The input is 228890 bytes long and the output, one byte shorter per line without the \r,
    // 208890. Half the input is 114445 bytes, so the limit falls well inside the output.
    for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(WriteText(source, input));
    // The first run reads this copy and skips BackUpSource, which would otherwise meet the limit
    // first.
    ASSERT_TRUE(WriteText(dir / "copy.htm", input));
    ASSERT_TRUE(WriteText(Backup(source, 1), "g1"));
    // The limit stops the output half way.
    int result = InChildWithFileLimit(input.size() / 2, [&] {
        cLinkerRecorder recorder;
        cVerseLinker linker;
        linker.recognisers = &noRecognisers;
        linker.progressDelegate = &recorder;
        linker.inputPath = (dir / "copy.htm").c_str();
        linker.outputPath = source.c_str();
        int r = linker.Start();
        bool told = recorder.Messages() == "Failed writing to output file " + source +
                                               ": File too large. " + source + " is unchanged.";
        // Test assertions made in the child would not reach the parent, so a wrong message is
        // reported through the exit status as 100 more than the result.
        return told ? r : 100 + r;
    });
    EXPECT_EQ(result, cVerseLinker::kFailed);
    EXPECT_TRUE(ReadText(source) == input);
    EXPECT_EQ(TemporaryFilesIn(dir), 0);

    // The limit stops the backup copy: the run does not start, nothing is lost.
    result = InChildWithFileLimit(input.size() / 2, [&] { return Go(source); });
    EXPECT_EQ(result, cVerseLinker::kFailed);
    EXPECT_TRUE(ReadText(source) == input);
    // The rotation had already moved g1 to slot 2 when the copy failed. Slot 1 is left empty and
    // holds no cut-off copy.
    EXPECT_FALSE(Exists(Backup(source, 1)));
    EXPECT_EQ(ReadText(Backup(source, 2)), "g1");
    EXPECT_EQ(TemporaryFilesIn(dir), 0);
}

// A run killed at any moment of the rotation, the steps or the commit leaves
// the source as it was or the complete result, and every backup whole.
TEST(VerseLinkerOutput, KilledAtAnyMoment) {
    std::string source_text, generations[10];
    for (int i = 0; i < 60000; ++i) {
        source_text += "verse " + std::to_string(i) + " of the text\r\n";
        if (i % 1000 == 500)
            source_text += vftest::Marker("<b>" + std::to_string(i) + "</b>", "v") + "\r\n";
    }
    for (int k = 1; k <= 9; ++k) generations[k] = "generation " + std::to_string(k) + "\n";

    ScratchDir dir;
    const std::string source = dir / "Book.htm";
    auto prepare = [&] {
        // Everything goes first, including a temporary file that a killed run could not remove, so
        // each attempt starts from the same ten files.
        for (const auto& name : dir.List()) unlink((dir / name).c_str());
        WriteText(source, source_text);
        for (int k = 1; k <= 9; ++k) WriteText(Backup(source, k), generations[k]);
    };

    prepare();
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Go(source), cVerseLinker::kDone);
    const auto whole = std::chrono::steady_clock::now() - started;
    const std::string result_text = ReadText(source);
    // If the two texts were equal, the check of the source after a kill could not tell old from
    // new.
    ASSERT_NE(result_text, source_text);

    std::mt19937 random(20240611);
    const long long wholeMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(whole).count() + 1;
    int killedRunning = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        prepare();
        // Delays reach to 5/4 of the measured time: for a run of 80 ms, from 0 to 100 ms. The
        // extra quarter lets kills reach the commit at the end even when the child runs a little
        // slower.
        const long long delay =
            std::uniform_int_distribution<long long>(0, wholeMicros * 5 / 4)(random);
        pid_t pid = fork();
        if (pid == 0) _exit(Go(source));
        usleep(static_cast<useconds_t>(delay));
        // SIGKILL gives the child no chance to clean up, so temporary files may remain and are not
        // checked. A child that has already ended stays a zombie until waitpid, so the signal
        // cannot hit another process.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        killedRunning += WIFSIGNALED(status);
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us");

        const std::string now = ReadText(source);
        EXPECT_TRUE(now == source_text || now == result_text);
        for (int k = 1; k <= 10; ++k) {
            // A missing number is accepted, since a kill between two moves leaves a gap. Backup 10
            // must not appear at all.
            if (!Exists(Backup(source, k))) continue;
            ASSERT_LE(k, 9);
            const std::string backup = ReadText(Backup(source, k));
            // Which slot a text sits in is not compared, because the kill may come before, during
            // or after the shift. It has to equal the source or one of the nine generations in
            // full.
            bool whole = backup == source_text;
            for (int g = 1; g <= 9 && !whole; ++g) whole = backup == generations[g];
            EXPECT_TRUE(whole) << "backup " << k << " is not a whole file";
        }
    }
    // If each child had finished before its signal, the loop would have passed without testing an
    // interruption.
    EXPECT_GT(killedRunning, 0);
}

}  // namespace
