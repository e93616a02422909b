/*
 * Tests the analyze command from its arguments to its exit code, its two output streams and the
 * files it leaves. Most cases go through RunAnalyze on a small source written by the fixture, then
 * read the report, which lies beside the source under the same name plus ".docanalyzer.htm". Cases
 * that need a real process, for signals, a file size limit or shell redirection, start the built
 * executable instead. The last test covers the stored settings, where one run's options become the
 * next run's defaults.
 */
#include "app/Commands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/CommandLine.h"
#include "tests/support/PrivateStore.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::ReadText;

using vftest::CliResult;

CliResult RunAnalyze(std::vector<std::string> args) {
    args.insert(args.begin(), "analyze");
    return vftest::RunVolumeForge(args);
}

// Gives a test its own directory, so reports and temporary files of one test are not found by
// another. TearDown removes the whole tree, including the directories some tests make inside it.
class AnalyzeCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "analyze-XXXXXX";
        // mkdtemp writes the chosen name over the X's in the string it is given, so the path can
        // be copied only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // The file name is fixed, so a second call in one test replaces the source and its report
    // keeps the same path. Binary mode keeps carriage returns as they are, which the line feed
    // test needs.
    std::string Source(const std::string& bytes) {
        std::string path = dir_ + "/book.htm";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    std::string dir_;
};

TEST_F(AnalyzeCommandTest, WindowDefaults) {
    // "toolongentity" is longer than the default maximum of 10 that the help states, so it must
    // not be counted, while "&amp;" must.
    std::string path = Source("<p class=\"x\">&amp; &toolongentity;</p>");
    CliResult r = RunAnalyze({path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, path + ".docanalyzer.htm\n");
    // Progress on stderr, one status a line, ending with the engine's last.
    EXPECT_EQ(r.err.rfind("Counting characters\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nDone!\n"), std::string::npos) << r.err;
    std::string report = ReadText(path + ".docanalyzer.htm");
    // The report is HTML itself, so the entity's own ampersand is escaped there: "&amp;" in the
    // source is looked for as "&amp;amp;".
    EXPECT_NE(report.find("<tr><td>&amp;amp;</td><td>1</td></tr>"), std::string::npos);
    EXPECT_EQ(report.find("toolong"), std::string::npos);
    // The window always asks for the open and close table.
    EXPECT_NE(report.find("<tr><td>p</td><td>1</td><td>1</td><td>0</td></tr>"), std::string::npos);
    EXPECT_NE(report.find("<tr><td>p</td><td>class</td><td>x</td><td>1</td></tr>"),
              std::string::npos);
}

TEST_F(AnalyzeCommandTest, OptionsReachTheEngine) {
    // The text mixes the default delimiters with the ones given below, so a row for "&amp;" would
    // show that the default start was still in use. The options are given both as one argument
    // with "=" and as two, to cover both spellings.
    std::string path = Source("[[ab]] &amp; {b}{/b}<p>");
    CliResult r = RunAnalyze({"--entity-start=[[", "--entity-end", "]]", "--entity-max-length", "4",
                              "--tag-start={", "--tag-end=}", path});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string report = ReadText(path + ".docanalyzer.htm");
    // The expected entry ends after the first closing bracket, although the end text given has
    // two.
    EXPECT_NE(report.find("<tr><td>[[ab]</td><td>1</td></tr>"), std::string::npos);
    EXPECT_EQ(report.find("<td>&amp;amp;</td>"), std::string::npos);
    EXPECT_NE(report.find("<tr><td>b</td><td>1</td><td>1</td><td>0</td></tr>"), std::string::npos);

    // This run writes to the same report path, so the text is read again; the headings of both
    // tables must be gone while the character count, which has no switch here, stays.
    r = RunAnalyze({"--no-entities", "--no-tags", path});
    ASSERT_EQ(r.code, 0) << r.err;
    report = ReadText(path + ".docanalyzer.htm");
    EXPECT_EQ(report.find("Count of character entities"), std::string::npos);
    EXPECT_EQ(report.find("Count of tags"), std::string::npos);
    EXPECT_NE(report.find("Count of each character"), std::string::npos);
}

TEST_F(AnalyzeCommandTest, LineFeedCopyPathGoesToStdoutToo) {
    // The source has bare carriage returns as line ends. The command then also writes a copy with
    // line feeds, and stdout names it on a second line after the report.
    std::string path = Source("a\rb\r");
    CliResult r = RunAnalyze({path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, path + ".docanalyzer.htm\n" + path + ".linefeeds.txt\n");
    EXPECT_EQ(ReadText(path + ".linefeeds.txt"), "a\nb\n");
}

TEST_F(AnalyzeCommandTest, EngineResultIsTheExitCode) {
    CliResult missing = RunAnalyze({dir_ + "/missing.htm"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("You must select a file to build."), std::string::npos);

    std::string path = Source("x");
    // A directory under the report's name stops the report from being put there whatever rights
    // the user has, which a permission change would not do for root. The engine answers 2 here,
    // against 1 for a source that cannot be found.
    ASSERT_EQ(mkdir((path + ".docanalyzer.htm").c_str(), 0755), 0);
    CliResult blocked = RunAnalyze({path});
    EXPECT_EQ(blocked.code, 2);
    EXPECT_TRUE(blocked.out.empty());
    EXPECT_NE(blocked.err.find("Failed to create the output file."), std::string::npos);
}

TEST_F(AnalyzeCommandTest, UsageErrorsAndHelp) {
    // In order: no argument, an unknown option, two files, a negative length, and a value given to
    // an option that is a switch.
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"--bogus", "f"},
                                          {"a", "b"},
                                          {"--entity-max-length=-1", "f"},
                                          {"--entities=no", "f"}}) {
        CliResult r = RunAnalyze(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        // The first line feed must be the last character, so the message is one line. Empty output
        // would pass this too, as size() - 1 wraps round to npos; the prefix check after it rules
        // that out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("volumeforge analyze: ", 0), 0u) << r.err;
    }
    CliResult help = RunAnalyze({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: volumeforge analyze [OPTIONS] [FILE]\n", 0), 0u);
    for (const char* option :
         {"--[no-]entities", "--entity-start TEXT", "(default: \"&\")", "--entity-end TEXT",
          "(default: \";\")", "--entity-max-length N", "(default: 10)", "--[no-]tags",
          "--tag-start TEXT", "(default: \"<\")", "--tag-end TEXT", "(default: \">\")"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST_F(AnalyzeCommandTest, ExecutableWritesThePathOnStdout) {
    std::string path = Source("<p>x</p>");
    // Progress on stderr is dropped, so the file holds what the executable wrote to stdout and
    // nothing else. The quotes keep the shell from splitting the paths.
    std::string command =
        std::string(VF_EXECUTABLE) + " analyze '" + path + "' 2>/dev/null > '" + dir_ + "/out'";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so it has to be taken apart before the
    // code can be compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(dir_ + "/out"), path + ".docanalyzer.htm\n");
}

// Whether a report is in the making: its temporary file has a name that begins with ".vf-". The
// signal tests use this both to know when to send and to check that nothing is left behind.
bool HasTemporaryFile(const std::string& dir) {
    for (const std::string& name : vftest::ScratchDir::ListOf(dir))
        if (name.rfind(".vf-", 0) == 0) return true;
    return false;
}

// Signals that reach the executable while its report is being written: the
// child is held on its first status line, with the temporary report made.
TEST_F(AnalyzeCommandTest, SignalsWhileTheReportIsWritten) {
    // A death by signal is reported as 128 plus its number: 128 + 15 = 143 for SIGTERM, 128 + 1 =
    // 129 for SIGHUP. One and two Ctrl-C both give 130, so the report's contents are what tells
    // them apart: one keeps a partial report, two give it up.
    struct Case {
        const char* what;
        std::vector<int> signals;
        int exitCode;
        bool partialReport;  // else the earlier report stands
    } cases[] = {
        {"SIGTERM", {SIGTERM}, 128 + SIGTERM, false},
        {"SIGHUP", {SIGHUP}, 128 + SIGHUP, false},
        {"two Ctrl-C", {SIGINT, SIGINT}, 130, false},
        {"one Ctrl-C", {SIGINT}, 130, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Source("<p>x</p>&amp;");
        std::string report = path + ".docanalyzer.htm";
        // Known text in the report's place shows afterwards whether it was replaced or left alone.
        ASSERT_TRUE(vftest::WriteText(report, "earlier report"));
        // Without the store, whose settings the child would name on stderr
        // before the report is made.
        vftest::ChildProcess child({VF_EXECUTABLE, "analyze", "--no-preferences", path},
                                   {.blockStderr = true});
        ASSERT_TRUE(child.Started());
        // A signal sent sooner could arrive before the temporary file exists, and the test would
        // then say nothing about its removal.
        ASSERT_TRUE(child.WaitUntilBlocked([&] { return HasTemporaryFile(dir_); }));
        // Both Ctrl-C are sent while the child is still held, so the second arrives before the
        // first has led to a finished report.
        for (int s : c.signals) ASSERT_TRUE(child.Signal(s));
        int status = child.Finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_FALSE(HasTemporaryFile(dir_));
        std::string kept = ReadText(report);
        if (c.partialReport) {
            EXPECT_NE(kept.find("<p>Quit at your request</p>"), std::string::npos) << kept;
            // A partial report is still a result, so its path goes to stdout as usual and the
            // warning goes to stderr; a report given up prints no path.
            EXPECT_EQ(child.out, report + "\n");
            EXPECT_NE(child.err.find("volumeforge analyze: Quit at your request: the report is "
                                     "partial. (" +
                                     report + ")\n"),
                      std::string::npos)
                << child.err;
        } else {
            EXPECT_EQ(kept, "earlier report");
            EXPECT_EQ(child.out, "");
        }
    }
}

// Under a file size limit the report's writes fail: an ordinary failure
// (exit 2), not a death by SIGXFSZ, and the earlier report stands.
TEST_F(AnalyzeCommandTest, FileSizeLimitFailsTheReport) {
    // The source is 1,048,577 bytes, about sixteen times the limit of 65,536 given to the child
    // below. It is written here, by the test's own process, before that limit matters.
    std::string path = Source(std::string(1 << 20, '<') + ">");
    std::string report = path + ".docanalyzer.htm";
    ASSERT_TRUE(vftest::WriteText(report, "earlier report"));
    vftest::ChildProcess child({VF_EXECUTABLE, "analyze", path}, {.fileSizeLimit = 65536});
    ASSERT_TRUE(child.Started());
    int status = child.Finish();
    // By default SIGXFSZ kills a process that writes past its limit, so a normal exit has to be
    // established before the exit code means anything.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(child.err.find("Failed to create the output file."), std::string::npos) << child.err;
    EXPECT_EQ(ReadText(report), "earlier report");
    EXPECT_FALSE(HasTemporaryFile(dir_));
}

TEST_F(AnalyzeCommandTest, LongSourceName) {
    // The report's suffix adds 16 bytes, and 235 + 16 = 251 still fits the usual limit of 255 for
    // a file name. A temporary name made by adding more than 4 bytes to the report's name would
    // not fit, so the command must not depend on one.
    std::string path = dir_ + "/" + std::string(231, 'n') + ".htm";  // 235 bytes
    ASSERT_TRUE(vftest::WriteText(path, "<p>x</p>"));
    CliResult r = RunAnalyze({path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, path + ".docanalyzer.htm\n");
    EXPECT_NE(ReadText(path + ".docanalyzer.htm").find("<td>p</td>"), std::string::npos);
}

}  // namespace

namespace {

// Go stores the file and every option; a later run takes them from the store
// and names them; --no-preferences leaves the store's bytes as they were.
TEST(AnalyzeCommandStore, OptionsAreStoredAtGoAndNamedWhenTaken) {
    vftest::ScratchDir dir;
    const std::string path = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(path, "<p>x</p>&amp;"));
    CliResult first = vftest::RunVolumeForge({"analyze", "--no-tags", "--entity-start", "%", path});
    EXPECT_EQ(first.code, 0) << first.err;
    const std::string store = ReadText(vftest::PrivateStorePath());
    for (const char* pair : {"\"WZmAZue6QjiIu6up\": \"", "\"BIxOs8JO4rIoxDg0\": false",
                             "\"Df5IbrvXiFqGm5WQ\": \"%\"", "\"JLn04h7hihztDKzw\": 10"})
        EXPECT_NE(store.find(pair), std::string::npos) << pair << store;
    // No file and no option is given, so the source and the settings can come only from the store.
    // The message names --entities too, though the first run did not type it.
    CliResult again = vftest::RunVolumeForge({"analyze"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.err.find("volumeforge analyze: from the stored settings: FILE " + path +
                             ", --entities, --no-tags, --entity-start \"%\""),
              std::string::npos)
        << again.err;
    // The changed --entity-end would alter the store if this run saved its options; comparing the
    // full text with the copy read earlier shows that it did not.
    CliResult unstored =
        vftest::RunVolumeForge({"analyze", "--no-preferences", "--entity-end", "!", path});
    EXPECT_EQ(unstored.code, 0);
    EXPECT_EQ(ReadText(vftest::PrivateStorePath()), store);
}

}  // namespace
