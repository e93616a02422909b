#include "app/BuildCommand.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/BookSources.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CommandLine.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::CliResult;

CliResult RunBuild(std::vector<std::string> args) {
    args.insert(args.begin(), "build");
    return vftest::RunVolumeForge(args);
}

const std::string kValid =
    "<html><head>" + vftest::kRequiredMetas + "</head><body>\n<p>Hello.</p>\n</body></html>\n";

// Paths on stdout, the statuses on stderr, the log's banner as the build
// window writes it.
TEST(BuildCommandTest, Success) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, kValid));
    CliResult r = RunBuild({source});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, dir / "book.cvm\n" + dir / "book.log\n");
    EXPECT_EQ(r.err.rfind("Reading Input File\nInitializing Parse Tree\n", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("volumeforge build:"), std::string::npos) << r.err;
    // The export of the reference tables names its sections; its rows, like
    // the passes' blocks, are shown only on a terminal.
    EXPECT_NE(r.err.find("\nDumping Verse Map Storage...\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("VerseMap: "), std::string::npos) << r.err;
    // What the engine prints on standard output while it writes the book goes
    // to stderr, so stdout holds the two paths alone.
    EXPECT_NE(r.err.find("\nKeyString="), std::string::npos) << r.err;
    const std::string log = vftest::ReadText(dir / "book.log");
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF"
                        "Built with VolumeForge for Mac OS X Internal Corvanth Edition of Nov 19 "
                        "2020\nBuilt with conditions: \n",
                        0),
              0u)
        << log;
    // An internal build: the directory section ends the log.
    EXPECT_NE(log.find("Book File Directory\n"), std::string::npos);
}

// The note about the readers on Windows reaches stderr: the command makes
// internal builds, and word attributes need reader 1.075.
TEST(BuildCommandTest, CompatibilityNote) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(
        source, "<html><head>" + vftest::kRequiredMetas +
                    "<meta name=\"ls_attr\" content=\"lemma=Lemma\"></head><body>\n<p>Hello.</p>\n"
                    "</body></html>\n"));
    CliResult r = RunBuild({source});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("\nNOTE: Won't work with current Windows versions of Lampstand. Word "
                         "attributes require 1.075. If this is unexpected, it should be fixed "
                         "before releasing this book. \n"),
              std::string::npos)
        << r.err;
}

// Condition words select <!if> sections: the bad block counts only when its
// condition is given.
TEST(BuildCommandTest, Conditions) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(
        source, vftest::BookSource("\n<p>a</p>\n<!if BAD>\n<ul><p>x</p></ul>\n<!endif>\n")));
    EXPECT_EQ(RunBuild({source}).code, 0);
    CliResult r = RunBuild({"--conditions", " OTHER  BAD ", source});
    EXPECT_EQ(r.code, 12) << r.err;
    EXPECT_EQ(r.out, dir / "book.log\n");
    EXPECT_NE(r.err.find("volumeforge build: There was an HTML syntax error while parsing the "
                         "book. See the log file.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(vftest::ReadText(dir / "book.log").find("Built with conditions:  OTHER  BAD \n"),
              std::string::npos);
}

TEST(BuildCommandTest, ReplacementsFile) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(
        vftest::WriteText(source, vftest::BookSource("\n<ul><p>x</p></ul>\n<p>yXX</b></p>\n")));
    EXPECT_EQ(RunBuild({source}).code, 12);
    const std::string pairs = dir / "pairs.txt";
    ASSERT_TRUE(vftest::WriteText(
        pairs, "<ul>\t<blockquote>\r\n</ul>\t</blockquote>\r\n\tno text\r\n\r\nXX</b>"));
    CliResult r = RunBuild({"--replacements", pairs, source});
    EXPECT_EQ(r.code, 0) << r.err << vftest::ReadText(dir / "book.log");

    CliResult missing = RunBuild({"--replacements", dir / "none.txt", source});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
}

TEST(BuildCommandTest, ReadReplacementPairs) {
    vftest::ScratchDir dir;
    const std::string path = dir / "pairs.txt";
    ASSERT_TRUE(vftest::WriteText(path, "a\tb\r\nno tab\n\tskipped\n\nx\ty\tz\n\r\nlast\t"));
    std::vector<std::string> replace, with;
    ASSERT_TRUE(vf::ReadReplacementPairs(path.c_str(), replace, with));
    EXPECT_EQ(replace, (std::vector<std::string>{"a", "no tab", "x", "last"}));
    EXPECT_EQ(with, (std::vector<std::string>{"b", "", "y\tz", ""}));
    EXPECT_FALSE(vf::ReadReplacementPairs((dir / "none").c_str(), replace, with));
}

// A failed build: its message with the reason, the exit code, no book path.
TEST(BuildCommandTest, Failures) {
    vftest::ScratchDir dir;
    CliResult missing = RunBuild({dir / "none.htm"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("volumeforge build: No file was selected, or there was an error "
                               "opening the file. ('" +
                               dir / "none.htm' cannot be opened: No such file or directory)\n"),
              std::string::npos)
        << missing.err;

    ASSERT_TRUE(vftest::WriteText(dir / "book.htm", kValid));
    ASSERT_EQ(mkdir((dir / "book.log").c_str(), 0700), 0);
    CliResult log = RunBuild({dir / "book.htm"});
    EXPECT_EQ(log.code, 2);
    EXPECT_EQ(log.out, "");
    EXPECT_NE(log.err.find("Could not open the log file for writing."), std::string::npos);

    EXPECT_EQ(RunBuild({}).code, 2);
    EXPECT_EQ(RunBuild({"a.htm", "b.htm"}).code, 2);
    EXPECT_EQ(RunBuild({"--no-such-option", "a.htm"}).code, 2);
}

// Ctrl-C while the source is read cancels the build (10) and leaves nothing
// behind; a second one ends the process (130); SIGTERM likewise (143).
TEST(BuildCommandTest, Signals) {
    const struct {
        const char* what;
        std::vector<int> signals;
        int exitCode;
    } cases[] = {
        {"Ctrl-C", {SIGINT}, 10},
        {"Ctrl-C twice", {SIGINT, SIGINT}, 130},
        {"SIGTERM", {SIGTERM}, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vftest::ScratchDir dir;
        const std::string source = dir / "book.htm";
        ASSERT_TRUE(vftest::WriteText(source, kValid));
        ASSERT_TRUE(vftest::WriteText(dir / "book.cvm", "an earlier book"));
        // The child blocks on its first status line, before it reads the source.
        vftest::ChildProcess child({VF_EXECUTABLE, "build", source}, {.blockStderr = true});
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitUntilBlocked([] { return true; }));
        for (int s : c.signals) ASSERT_TRUE(child.Signal(s));
        const int status = child.Finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"book.cvm", "book.htm"}));
        EXPECT_EQ(vftest::ReadText(dir / "book.cvm"), "an earlier book");
        if (c.exitCode == 10) {
            EXPECT_NE(child.err.find("The build was terminated early at your request."),
                      std::string::npos)
                << child.err;
        }
    }
}

// Under a file size limit that the stream files pass but the joined book does
// not, the commit fails: exit 5 with the reason, the earlier book kept, no
// temporary file left; the log says why.
TEST(BuildCommandTest, FileSizeLimitFailsTheBook) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, kValid));
    ASSERT_TRUE(vftest::WriteText(dir / "book.cvm", "an earlier book"));
    vftest::ChildProcess child({VF_EXECUTABLE, "build", source}, {.fileSizeLimit = 800});
    ASSERT_TRUE(child.Started());
    const int status = child.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(child.out, dir / "book.log\n");
    EXPECT_NE(child.err.find("volumeforge build: There was an error initializing the book "
                             "object. ('" +
                             dir / "book.cvm' could not be written (error 105))\n"),
              std::string::npos)
        << child.err;
    EXPECT_EQ(vftest::ReadText(dir / "book.cvm"), "an earlier book");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"book.cvm", "book.htm", "book.log"}));
    EXPECT_NE(vftest::ReadText(dir / "book.log").find("' could not be written (error 105)\n"),
              std::string::npos);
}

TEST(BuildCommandTest, ResultMessages) {
    EXPECT_EQ(vf::BuildResultMessage(10), "The build was terminated early at your request.");
    EXPECT_EQ(vf::BuildResultMessage(11),
              "Failed to copy the book to Lampstand. You can try doing so manually if this "
              "problem persists.");
    EXPECT_EQ(vf::BuildResultMessage(15),
              "There was an error creating a substorage for static Bible reference database "
              "files.");
    EXPECT_EQ(vf::BuildResultMessage(0), "Unknown error code: 0");
    EXPECT_EQ(vf::BuildResultMessage(16), "Unknown error code: 16");
}

// The bundled sample builds cleanly from a copy, with and without the
// condition its <!if> section names.
TEST(BuildCommandTest, BundledSample) {
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "reader" : "no conditions");
        vftest::ScratchDir dir;
        for (const char* name : {"sample.htm", "lamp.png"}) {
            const std::string content =
                vftest::ReadText(std::string(VF_SOURCE_DIR) + "/examples/" + name);
            ASSERT_FALSE(content.empty()) << name;
            ASSERT_TRUE(vftest::WriteText(dir / name, content));
        }
        std::vector<std::string> args{dir / "sample.htm"};
        if (reader) args.insert(args.begin(), {"--conditions", "reader"});
        CliResult r = RunBuild(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, dir / "sample.cvm\n" + dir / "sample.log\n");
        const std::string log = vftest::ReadText(dir / "sample.log");
        for (const char* logged :
             {"Introduction\n", "The Word as a Lamp\\For Readers\n", "\t5216\n", "\tpsalmist\n"})
            EXPECT_NE(log.find(logged), std::string::npos) << logged << "\n" << log;
        // Only the section of the <!if> that the conditions choose is built.
        EXPECT_EQ(log.find("\tbuilt\n") != std::string::npos, reader) << log;
        EXPECT_EQ(log.find("\tanother\n") != std::string::npos, !reader) << log;
        EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    }
}

}  // namespace
