#include "app/BuildCommand.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <string>
#include <vector>

#include "app/ReplacementsFile.h"
#include "app/VolumeForgeWindowController.h"
#include "classlib/SafeOutputFile.h"
#include "tests/support/BookSources.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CommandLine.h"
#include "tests/support/PrivateStore.h"
#include "tests/support/Python.h"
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
    // to stderr, so stdout holds the two paths alone: in its place among the
    // status lines, after the one reported before it was printed, however far
    // the main thread lags behind the build's.
    EXPECT_NE(r.err.find("\nLogging Summary Statistics\nKeyString="), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 6), "Done!\n") << r.err;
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

// The note about the readers on Windows reaches stderr as the window's alert:
// the command makes internal builds, and word attributes need reader 1.075.
TEST(BuildCommandTest, CompatibilityNote) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(
        source, "<html><head>" + vftest::kRequiredMetas +
                    "<meta name=\"ls_attr\" content=\"lemma=Lemma\"></head><body>\n<p>Hello.</p>\n"
                    "</body></html>\n"));
    CliResult r = RunBuild({source});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("\nvolumeforge build: NOTE: Won't work with current Windows versions of "
                         "Lampstand. Word "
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
    vf::ReplacementPairs pairs;
    std::string error;
    ASSERT_TRUE(vf::ReadReplacementsFile(path, &pairs, &error));
    EXPECT_EQ(pairs.replace, (std::vector<std::string>{"a", "no tab", "x", "last"}));
    EXPECT_EQ(pairs.with, (std::vector<std::string>{"b", "", "y\tz", ""}));
    EXPECT_FALSE(vf::ReadReplacementsFile(dir / "none", &pairs, &error));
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

// A builder that makes the book's temporary file, says it has started, and
// then runs until it is stopped, as a long build would; a stubborn one does
// not stop at all.
class EndlessEngine : public vf::BuildEngine {
public:
    EndlessEngine(int startedFd, bool stubborn) : startedFd_(startedFd), stubborn_(stubborn) {}
    std::atomic<bool>& keepGoing() override { return keepGoing_; }
    void SetUp(const vf::BuildRequest& request) override { inputPath_ = request.inputPath; }
    int Build(vf::MyProgressDelegate* delegate) override {
        keepGoing_.store(true);
        delegate->UpdateStatusText("Reading Input File");
        cSafeOutputFile book;
        if (!book.Create(GetBookFileName(inputPath_).c_str())) return 5;
        char started = 1;
        if (write(startedFd_, &started, 1) != 1) return 5;
        while (keepGoing_.load() || stubborn_) usleep(1000);
        return 10;  // the book is abandoned with its temporary file
    }
    const std::string& inputPath() const override { return inputPath_; }
    std::string GetBookFileName(const std::string& path) const override {
        return path.substr(0, path.rfind('.')) + ".cvm";
    }

private:
    int startedFd_;
    bool stubborn_;
    std::atomic<bool> keepGoing_{false};
    std::string inputPath_;
};

// Ctrl-C during a build presses Quit, and without a terminal to ask that
// stops the build (10); a second one ends the process (130); SIGTERM likewise
// (143). Nothing is left behind and an earlier book stays. The command runs
// in a child process with a builder that runs until it is stopped.
TEST(BuildCommandTest, Signals) {
    const struct {
        const char* what;
        std::vector<int> signals;
        bool stubborn;
        int exitCode;
    } cases[] = {
        {"Ctrl-C", {SIGINT}, false, 10},
        {"Ctrl-C twice", {SIGINT, SIGINT}, true, 130},
        {"SIGTERM", {SIGTERM}, false, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vftest::ScratchDir dir;
        const std::string source = dir / "book.htm";
        ASSERT_TRUE(vftest::WriteText(source, kValid));
        ASSERT_TRUE(vftest::WriteText(dir / "book.cvm", "an earlier book"));
        int started[2], errPipe[2];
        ASSERT_EQ(pipe(started), 0);
        ASSERT_EQ(pipe(errPipe), 0);
        pid_t child = fork();
        if (child == 0) {
            close(started[0]);
            close(errPipe[0]);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(errPipe[1], 2);
            const char* argv[] = {"build", "--no-preferences", source.c_str()};
            int code = vf::RunBuildCommand(3, argv, stdout, stderr, [&] {
                return std::make_unique<EndlessEngine>(started[1], c.stubborn);
            });
            std::fflush(nullptr);
            _exit(code);
        }
        close(started[1]);
        close(errPipe[1]);
        char byte;
        ASSERT_EQ(read(started[0], &byte, 1), 1);  // the build runs
        close(started[0]);
        std::string err;
        // Reads stderr until it holds the text (or ends).
        auto readUntil = [&](const std::string& text) {
            char buffer[4096];
            ssize_t n;
            while (err.find(text) == std::string::npos &&
                   (n = read(errPipe[0], buffer, sizeof buffer)) > 0)
                err.append(buffer, static_cast<size_t>(n));
        };
        for (size_t i = 0; i < c.signals.size(); ++i) {
            ASSERT_EQ(kill(child, c.signals[i]), 0);
            // The next signal only once this one has pressed Quit (two
            // signals pending at once are one).
            if (i + 1 < c.signals.size()) readUntil("as no terminal can answer)\n");
        }
        readUntil("\x01never");  // to the end
        close(errPipe[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << err;
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"book.cvm", "book.htm"}));
        EXPECT_EQ(vftest::ReadText(dir / "book.cvm"), "an earlier book");
        if (c.exitCode == 10) {
            EXPECT_NE(err.find("volumeforge build: Are you sure you want to quit building this "
                               "book?\n"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("volumeforge build: The build was terminated early at your "
                               "request.\n"),
                      std::string::npos)
                << err;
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
                vftest::ReadText(std::string(VF_SOURCE_DIR) + "/resources/Samples/" + name);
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

namespace {

// The settings a build stores, as Python's json reads them.
std::string StoredSettings() {
    std::string path = vftest::PrivateStorePath();
    if (!vftest::HavePython()) return vftest::ReadText(path);
    vftest::ScratchDir dir;
    const char* script = R"(
import json, sys
d = json.load(open(sys.argv[1]))
for k in sorted(d): print(k, json.dumps(d[k]))
)";
    return vftest::RunPython(dir, script, {path}).output;
}

// Go! stores the controls; a build without FILE builds the stored one again
// with the stored options, and says which it took from the store.
TEST(BuildCommandSettings, StoredAtGoAndUsedAgain) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, kValid));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    CliResult first =
        RunBuild({"--link-bible-verses", "--conditions", "A B", "--no-open-in-reader", "book.htm"});
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.err.find("from the stored settings"), std::string::npos) << first.err;
    if (vftest::HavePython()) {
        EXPECT_EQ(StoredSettings(),
                  "0EyBFmubnYAoQMIk true\n"
                  "E7E19Q8OjLrwpDEi \"A B\"\n"
                  "pOO7XtWYvFrf5649 false\n"
                  "xudFarGYtmV3FQlE \"" +
                      source +
                      "\"\n"
                      "y6gyIEkSHCuUwPFe false\n");
    }
    EXPECT_EQ(vftest::ModeOf(vftest::PrivateStorePath()) & 0777, 0600u);

    CliResult again = RunBuild({});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, dir / "book.cvm\n" + dir / "book.log\n");
    EXPECT_NE(again.err.find("volumeforge build: from the stored settings: FILE " + source +
                             ", --link-bible-verses, --no-ignore-missing-images, "
                             "--no-open-in-reader, --conditions \"A B\"\n"),
              std::string::npos)
        << again.err;
    EXPECT_NE(vftest::ReadText(dir / "book.log").find("Built with conditions: A B\n"),
              std::string::npos);

    // A given option wins and is stored; the others still come from the store.
    CliResult third = RunBuild({"--conditions", "", "--no-link-bible-verses"});
    EXPECT_EQ(third.code, 0);
    EXPECT_NE(third.err.find("from the stored settings: FILE " + source +
                             ", --no-ignore-missing-images, --no-open-in-reader\n"),
              std::string::npos)
        << third.err;
    if (vftest::HavePython()) {
        EXPECT_NE(StoredSettings().find("E7E19Q8OjLrwpDEi \"\"\n"), std::string::npos);
    }
}

TEST(BuildCommandSettings, NoFileAndNoneStored) {
    CliResult r = RunBuild({});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              "volumeforge build: missing FILE (none is stored from an earlier build) (try "
              "'volumeforge build --help')\n");
    EXPECT_EQ(vftest::ReadText(vftest::PrivateStorePath()), "<missing>");
}

// --no-preferences reads nothing and stores nothing: a damaged store is not
// even looked at.
TEST(BuildCommandSettings, NoPreferences) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, kValid));
    ASSERT_TRUE(vftest::WriteText(vftest::PrivateStorePath(), "damaged {"));
    CliResult r = RunBuild({"--no-preferences", "--link-bible-verses", source});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_EQ(vftest::ReadText(vftest::PrivateStorePath()), "damaged {");
    EXPECT_EQ(RunBuild({"--no-preferences"}).code, 2);
}

// A store that cannot be written warns; the build goes on.
TEST(BuildCommandSettings, AStoreThatCannotBeWritten) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, kValid));
    ASSERT_TRUE(vftest::WriteText(dir / "file", "a file"));
    setenv("VOLUMEFORGE_PREFERENCES", (dir / "file/preferences.json").c_str(), 1);
    CliResult r = RunBuild({source});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("volumeforge: the preferences could not be saved to " +
                         (dir / "file/preferences.json")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, dir / "book.cvm\n" + dir / "book.log\n");
}

// --replacements serves one build; the stored pairs stay as they were.
TEST(BuildCommandSettings, AReplacementsFileServesOneBuild) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, vftest::BookSource("\n<ul><p>x</p></ul>\n")));
    ASSERT_TRUE(vftest::WriteText(dir / "pairs.txt", "<ul>\t<blockquote>\n</ul>\t</blockquote>\n"));
    EXPECT_EQ(RunBuild({"--replacements", dir / "pairs.txt", source}).code, 0);
    EXPECT_EQ(vftest::RunVolumeForge({"replacements", "list"}).out, "");
    EXPECT_EQ(RunBuild({source}).code, 12);
    // Stored pairs serve every build.
    ASSERT_EQ(vftest::RunVolumeForge({"replacements", "import", dir / "pairs.txt"}).code, 0);
    CliResult r = RunBuild({source});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("2 replacement pairs"), std::string::npos) << r.err;
}

// The reader gets the book as one argument, however its name is spelled.
TEST(BuildCommandSettings, TheBookGoesToTheReader) {
    vftest::ScratchDir dir;
    const std::string source = dir / "my book's \"best\"; $(touch pwned) `x`.htm";
    ASSERT_TRUE(vftest::WriteText(source, kValid));
    const std::string reader = dir / "reader";
    ASSERT_TRUE(
        vftest::WriteText(reader, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args\"\n"));
    ASSERT_EQ(chmod(reader.c_str(), 0755), 0);
    ASSERT_EQ(vftest::RunVolumeForge({"preferences", "set", "reader.command", reader}).code, 0);
    CliResult r = RunBuild({source});
    ASSERT_EQ(r.code, 0) << r.err;
    int status;
    while (waitpid(-1, &status, 0) > 0) {
    }
    const std::string book = source.substr(0, source.size() - 4) + ".cvm";
    EXPECT_EQ(vftest::ReadText(reader + ".args"), "1\n" + book + "\n");
    EXPECT_EQ(vftest::ReadText(dir / "pwned"), "<missing>");
    // Off: nothing is handed over.
    unlink((reader + ".args").c_str());
    EXPECT_EQ(RunBuild({"--no-open-in-reader", source}).code, 0);
    while (waitpid(-1, &status, 0) > 0) {
    }
    EXPECT_EQ(vftest::ReadText(reader + ".args"), "<missing>");
}

// After a failed build the log is shown as asked: its text, its page or
// nothing; a cancelled or good build shows none.
TEST(BuildCommandSettings, ShowLog) {
    vftest::ScratchDir dir;
    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, vftest::BookSource("\n<ul><p>x</p></ul>\n")));
    CliResult text = RunBuild({"--show-log", "stdout", source});
    EXPECT_EQ(text.code, 12);
    const std::string log = vftest::ReadText(dir / "book.log");
    ASSERT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(text.out.find(log.substr(3, 60)), 0u) << text.out;
    EXPECT_EQ(text.out.substr(text.out.size() - (dir / "book.log\n").size()), dir / "book.log\n");

    CliResult page = RunBuild({"--show-log=html", source});
    EXPECT_EQ(page.out.find("<html><body><pre>Built with VolumeForge"), 0u)  // no mark
        << page.out;
    EXPECT_NE(page.out.find("</pre></body></html>" + dir / "book.log\n"), std::string::npos);

    for (const char* quiet : {"never", "auto"}) {
        CliResult none = RunBuild({"--show-log", quiet, source});
        EXPECT_EQ(none.out, dir / "book.log\n") << quiet;
    }
    EXPECT_EQ(RunBuild({"--show-log", "sometimes", source}).code, 2);
    ASSERT_TRUE(vftest::WriteText(source, kValid));
    EXPECT_EQ(RunBuild({"--show-log", "stdout", source}).out,
              dir / "book.cvm\n" + dir / "book.log\n");
}

}  // namespace
