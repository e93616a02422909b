// volumeforge link: every command at a proposal, batch decisions, pre-link
// runs, the end-of-run texts and exit codes, against small expected files.
#include "app/LinkCommand.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/CommandLine.h"
#include "tests/support/PrivateStore.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::ReadText;
using vftest::ScratchDir;
using vftest::WriteText;

// Exodus 12 as the contexts, without a context level: proposals are asked.
const std::string kHead = "<ls_sync type=verse value=\"Exodus 12:1\">";
// Two proposals: a verse list after "vv." and a chapter list.
const std::string kTwo = kHead + "See vv. 3, and 5 here.\nThen chapters 3 to 5 end.\n";

// What one run leaves behind: the exit code, both output streams with the scratch folder's path
// removed, and the text of Book.htm after the run.
struct sRun {
    int code;
    std::string out, err, file;
};

// Runs "volumeforge link ARGS... Book.htm" on source with commands on stdin.
sRun Link(const std::string& source, const std::string& commands,
          std::vector<std::string> args = {}) {
    // Each call works in its own folder, so a "Book (1).htm" from an earlier run can't change the
    // name of the copy.
    ScratchDir dir;
    const std::string book = dir / "Book.htm";
    EXPECT_TRUE(WriteText(book, source));
    const std::string input = dir / "commands.txt";
    EXPECT_TRUE(WriteText(input, commands));
    // Commands come from a regular file, so a run that asks for more than it was given reads the
    // end of the input instead of waiting forever.
    int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    // The pointers borrow from args and book, which both outlive the call. The subcommand's name
    // counts as argv[0], so {"--context-lines", "2"} gives an argc of 4.
    std::vector<const char*> argv = {"link"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(book.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int code = vf::RunLinkCommand(static_cast<int>(argv.size()), argv.data(), in, out, err);
    close(in);
    sRun run{code, vftest::ReadAllAndClose(out), vftest::ReadAllAndClose(err), ReadText(book)};
    // The paths, relative to the folder.
    for (std::string* s : {&run.out, &run.err}) {
        // Each pass removes one path together with its slash, so "<folder>/Book (1).htm" becomes
        // "Book (1).htm" and the expected texts need not know the folder. The loop ends because
        // the string gets shorter every time.
        for (size_t at; (at = s->find(dir.path() + "/")) != std::string::npos;)
            s->erase(at, dir.path().size() + 1);
    }
    // Code 2 means the command line was refused, and then no copy is looked for. After any other
    // code, even that of an abandoned run, the copy must hold the source exactly as it was.
    if (code != 2) {
        EXPECT_EQ(ReadText(dir / "Book (1).htm"), source);
    }
    return run;
}

TEST(LinkCommand, CommandsAtAProposal) {
    // The source has two proposals, so a case needs two decisions unless it ends early with q or
    // the end of its commands. "vv. 3, and 5" takes its chapter from the context and becomes
    // 12:3,5, while "3 to 5" after "chapters" becomes 3-5.
    const struct {
        const char* name;
        // One command per line, where an empty line accepts. In "m\nb Job\nu\n\nb Ruth\nm\n\n" the
        // first m is refused, Job is set, rebuilt and accepted; at the second proposal Ruth is
        // typed, but m brings Job back, so the link reads Job 3-5.
        std::string commands;
        std::string file;      // after kHead
        // Needed where the file can't show the step: in the t case Ruth appears only in a proposal
        // on stderr, since t has returned to Exodus before anything is accepted.
        std::string err = "";  // a text stderr holds
    } cases[] = {
        {"Enter and a accept as built", "\na\n",
         "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen chapters <ls_link "
         "format=c>Exodus 3-5</ls_link> end.\n"},
        {"a TEXT accepts the text", "a vv. three\n\n",
         "See vv. three here.\nThen chapters <ls_link format=c>Exodus 3-5</ls_link> end.\n"},
        {"s skips as found, s TEXT skips the text", "s\ns 3 or so\n",
         "See <ls_vlskip>vv. 3, and 5</ls_vlskip> here.\nThen chapters <ls_vlskip>3 or "
         "so</ls_vlskip> end.\n"},
        {"c turns the verse link into a chapter link", "c\n\n\n",
         "See vv. <ls_link format=c>Exodus 3,5</ls_link> here.\nThen chapters <ls_link "
         "format=c>Exodus 3-5</ls_link> end.\n",
         "accept:   vv. <ls_link format=c>Exodus 3,5</ls_link>\n"},
        {"b and h edit the fields, u rebuilds", "b Leviticus\nh 9\nu\n\n\n",
         "See vv. <ls_link format=v>Leviticus 9:3,5</ls_link> here.\nThen chapters <ls_link "
         "format=c>Leviticus 3-5</ls_link> end.\n",
         "my last:  Leviticus 9\n"},
        {"m restores my last from the next proposal on", "m\nb Job\nu\n\nb Ruth\nm\n\n",
         "See vv. <ls_link format=v>Job 12:3,5</ls_link> here.\nThen chapters <ls_link "
         "format=c>Job 3-5</ls_link> end.\n",
         "Restore My Last is disabled here.\n"},
        {"t rebuilds for the last context tags", "b Ruth\nu\nt\n\n\n",
         "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen chapters <ls_link "
         "format=c>Exodus 3-5</ls_link> end.\n",
         "accept:   vv. <ls_link format=v>Ruth 12:3,5</ls_link>\n"},
        {"z goes back one proposal", "\nz\ns\n\n",
         "See <ls_vlskip>vv. 3, and 5</ls_vlskip> here.\nThen chapters <ls_link "
         "format=c>Exodus 3-5</ls_link> end.\n"},
        {"z at the oldest changes nothing, then is refused", "z\nz\n\n\n",
         "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen chapters <ls_link "
         "format=c>Exodus 3-5</ls_link> end.\n",
         "Undo is disabled here.\n"},
        {"q copies the rest unchanged", "q\n",
         "See vv. 3, and 5 here.\nThen chapters 3 to 5 end.\n",
         "Copying remaining text to output file...\nDone!\n"},
        {"the end of the input is q", "\n",
         "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen chapters 3 to 5 end.\n"},
        {"? and unknown commands", "?\nk\nqq\n\n\n",
         "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen chapters <ls_link "
         "format=c>Exodus 3-5</ls_link> end.\n",
         "unknown command 'k' (? lists the commands)\nlink> unknown command 'qq'"},
        {"o toggles a check box", "o vellex\no nothing\n\n",
         // In Vellex mode nothing outside a note is recognised any more.
         "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen chapters 3 to 5 end.\n",
         "vellex: on\nlink> unknown option 'nothing'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sRun run = Link(kTwo, c.commands);
        EXPECT_EQ(run.code, 0) << run.err;
        // The opening tag must come through untouched whatever is decided after it.
        EXPECT_EQ(run.file, kHead + c.file);
        // The linked book is named first, then the copy of the original; quitting early with q
        // still prints both.
        EXPECT_EQ(run.out, "Book.htm\nBook (1).htm\n");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(LinkCommand, AProposalIsShownWithItsLinesAndFields) {
    // The count includes the proposal's own line, so 2 shows "two" and "three [[4]] x". A bare 4
    // is read as a verse of Exodus 12, and "my last" is still blank at this first proposal.
    sRun run = Link(kHead + "one\ntwo\nthree 4 x\n", "q\n", {"--context-lines", "2"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("\n  two\n  three [[4]] x\naccept:   <ls_link format=v>Exodus "
                           "12:4</ls_link>\nskip:     4\nbook:     Exodus\nchapter:  12\nmy "
                           "last:  \nlast tag: Exodus 12\nlink> "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("  one"), std::string::npos);
}

TEST(LinkCommand, AbandonLeavesTheFileAsItWas) {
    // The first proposal is accepted before x, so the test shows that a decision already made is
    // dropped as well.
    sRun run = Link(kTwo, "\nx\n");
    EXPECT_EQ(run.code, 130);
    EXPECT_EQ(run.file, kTwo);
    // Only the copy is named, as there is no linked book to report.
    EXPECT_EQ(run.out, "Book (1).htm\n");
    EXPECT_NE(run.err.find("Abandoned: Book.htm is as it was.\n"), std::string::npos);
}

TEST(LinkCommand, BatchDecisions) {
    // The added line holds a full reference and a verse inside ls_context. Both are linked without
    // a question, so they must come out the same under accept and under skip; only the two
    // proposals of kTwo differ.
    const std::string source =
        kTwo + "John 3:16 <ls_context book=\"Ruth\" chapter=\"1\">v. 2</ls_context>\n";
    sRun accept = Link(source, "", {"--decide", "accept"});
    EXPECT_EQ(accept.code, 0);
    EXPECT_EQ(accept.file,
              kHead +
                  "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen chapters "
                  "<ls_link format=c>Exodus 3-5</ls_link> end.\n<ls_link format=bcv>John "
                  "3:16</ls_link> <ls_context book=\"Ruth\" chapter=\"1\">v. <ls_link "
                  "format=v>Ruth 1:2</ls_link></ls_context>\n");
    // Also covers the spelling with an equals sign, where the run above gave the value as a
    // separate argument.
    sRun skip = Link(source, "", {"--decide=skip"});
    EXPECT_EQ(skip.code, 0);
    EXPECT_EQ(skip.file,
              kHead +
                  "See <ls_vlskip>vv. 3, and 5</ls_vlskip> here.\nThen chapters <ls_vlskip>3 "
                  "to 5</ls_vlskip> end.\n<ls_link format=bcv>John 3:16</ls_link> <ls_context "
                  "book=\"Ruth\" chapter=\"1\">v. <ls_link format=v>Ruth "
                  "1:2</ls_link></ls_context>\n");
    // A batch run must not show the prompt, since nobody is there to answer.
    EXPECT_EQ(skip.err.find("link>"), std::string::npos);
    EXPECT_NE(skip.err.find("Before processing book with VolumeForge, it's best to remove "
                            "<ls_vlskip> and </ls_vlskip> tags.\n"),
              std::string::npos);
}

TEST(LinkCommand, APreLinkRunWritesMarkersThatALaterRunAsks) {
    // No commands are given: a pre-link run asks nothing and stores each proposal in the text
    // instead.
    sRun marked = Link(kTwo, "", {"--prelink"});
    EXPECT_EQ(marked.code, 0);
    // The marker keeps the proposed link with its angle brackets escaped, so it can sit inside an
    // attribute, along with the contexts in force at that point. The text as found stays between
    // the tags, which lets a later run still skip it.
    EXPECT_NE(marked.file.find("See <ls_prelink accept=\"vv. &lt;ls_link format=v&gt;Exodus "
                               "12:3,5&lt;/ls_link&gt;\" bookcontext=\"Exodus\" "
                               "chaptercontext=\"12\" lastbooktag=\"Exodus\" "
                               "lastchaptertag=\"12\" >vv. 3, and 5</ls_prelink> here."),
              std::string::npos)
        << marked.file;
    EXPECT_NE(marked.err.find("Pre-link Done!\nPre-Linking complete. Select \"Go\" to finish "
                              "linking verses.\n"),
              std::string::npos)
        << marked.err;
    // Enter takes the stored link and s keeps the found text. Both markers must be gone
    // afterwards, leaving what a direct run would have written.
    sRun later = Link(marked.file, "\ns\n");
    EXPECT_EQ(later.code, 0);
    EXPECT_EQ(later.file, kHead +
                              "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen "
                              "chapters <ls_vlskip>3 to 5</ls_vlskip> end.\n");
}

TEST(LinkCommand, EndsAndExitCodes) {
    // Each source but the first leaves something open at its end. Only an open ls_context (3) and
    // an unfinished tag (4) change the exit code; an open anchor, note, language or heading is
    // reported on stderr while the code stays 0.
    const struct {
        const char* name;
        std::string source;
        std::vector<std::string> args;
        int code;
        std::string last;  // stderr's last line
    } cases[] = {
        {"linked to the end",
         "plain\n",
         {},
         0,
         "Before processing book with VolumeForge, it's best to remove <ls_vlskip> and "
         "</ls_vlskip> tags."},
        {"inside ls_context",
         "<ls_context book=\"Gen\">\nx\n",
         {},
         3,
         "Before processing book with VolumeForge, it's best to remove <ls_vlskip> and "
         "</ls_vlskip> tags."},
        {"inside a tag",
         "a <b\n",
         {},
         4,
         "Before processing book with VolumeForge, it's best to remove <ls_vlskip> and "
         "</ls_vlskip> tags."},
        {"the last problem only",
         "<a href=x><ls_nolinks>x\n",
         {},
         0,
         "Mismatched <ls_nolinks> and </ls_nolinks> in this book."},
        {"an anchor", "<a href=x>x\n", {}, 0, "Unterminated <a...> tag in this file!"},
        {"a note", "<ls_note>x\n", {}, 0, "Unterminated <ls_note> in this file!"},
        {"a language",
         "<ls_lang lang=13>x\n",
         {},
         0,
         "This English book ends in a non-English language (missing closing </ls_lang> tag)"},
        {"a heading", "<h2 ls_toc>x\n", {}, 0, "Unterminated <h2...> tag."},
        {"a heading without ls_toc", "<h3>x\n", {}, 0, "Unterminated <h3...> tag."},
        {"an ls_relhdg", "<ls_relhdg ls_toc>x\n", {}, 0, "Unterminated <ls_relhdg...> tag."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sRun run = Link(c.source, "", c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, "Book.htm\nBook (1).htm\n");
        // Guards the next line, where size() - 1 would wrap around on an empty text.
        ASSERT_FALSE(run.err.empty());
        // Drops the final newline so that rfind finds the one before the last line: "a\nb\n"
        // becomes "a\nb", and the text after the newline is "b". With a single line rfind gives
        // npos, and adding 1 wraps to 0, which takes the whole text.
        std::string err = run.err.substr(0, run.err.size() - 1);
        EXPECT_EQ(err.substr(err.rfind('\n') + 1), c.last);
    }
    // The unclosed tag's own message is not the last line of stderr, so the table can't check it
    // and it is searched for here.
    sRun context = Link("<ls_context book=\"Gen\">\nx\n", "");
    EXPECT_NE(context.err.find("Unclosed <ls_context> tag starting on line 1\n"),
              std::string::npos);
}

TEST(LinkCommand, UsageAndFilesThatCannotBeRead) {
    // Only the first entry spells out its type, because a braced range needs one typed element to
    // settle what the others are.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--decide", "maybe"},
                                                 {"--context-lines", "0"},
                                                 {"--context-lines", "21"},
                                                 {"--nonsense"}}) {
        sRun run = Link("x\n", "", args);
        EXPECT_EQ(run.code, 2) << args[0];
        // A refused command line must leave the book alone, even though the file named in it
        // exists.
        EXPECT_EQ(run.file, "x\n");
    }
    // Calls the command directly, as Link() would create the book first.
    ScratchDir dir;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const std::string missing = dir / "missing.htm";
    const char* argv[] = {"link", missing.c_str()};
    // Code 1 tells a file that can't be opened from the refused command lines above, which give 2.
    EXPECT_EQ(vf::RunLinkCommand(2, argv, STDIN_FILENO, out, err), 1);
    EXPECT_EQ(vftest::ReadAllAndClose(out), "");
    EXPECT_EQ(vftest::ReadAllAndClose(err), "Unable to open " + missing + ".\n");
    // The failed run must not leave a copy or an empty file behind.
    EXPECT_TRUE(dir.List().empty());
}

// The child's first write to stderr (the first proposal shown) blocks until
// the test reads, so the signals arrive while it waits at the proposal.
TEST(LinkCommand, TheFirstCtrlCFinishesTheSecondAbandons) {
    for (int interrupts : {1, 2}) {
        SCOPED_TRACE(interrupts);
        ScratchDir dir;
        const std::string book = dir / "Book.htm";
        ASSERT_TRUE(WriteText(book, kTwo));
        // Runs the built program as a process of its own, so SIGINT reaches the child and not the
        // test.
        vftest::ChildProcess child({VF_EXECUTABLE, "link", book}, {.blockStderr = true});
        ASSERT_TRUE(child.Started());
        // Waiting for the copy as well as for the block makes sure the signal comes after the copy
        // was made, which the folder listing below relies on.
        ASSERT_TRUE(child.WaitUntilBlocked(
            [&] { return access((dir / "Book (1).htm").c_str(), F_OK) == 0; }));
        for (int i = 0; i < interrupts; ++i) ASSERT_TRUE(child.Signal(SIGINT));
        int status = child.Finish();
        // The child has to exit by itself: death by SIGINT would fail here, even though a shell
        // reports that as 130 too.
        ASSERT_TRUE(WIFEXITED(status));
        // One interrupt acts like q: the rest is copied unchanged and the run counts as a success.
        // Two act like x and give its exit code.
        if (interrupts == 1) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << child.err;
            EXPECT_NE(child.err.find("Copying remaining text to output file..."),
                      std::string::npos);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 130);
        }
        EXPECT_EQ(ReadText(book), kTwo);  // either way nothing was decided
        // The exact list also shows that no temporary file is left over, whether the run finished
        // or was abandoned.
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"Book (1).htm", "Book.htm"}));
    }
}

TEST(LinkCommand, IsASubcommand) {
    // Goes through the whole program instead of RunLinkCommand, so it covers the dispatch to the
    // subcommand and its entry in the general help.
    vftest::CliResult help = vftest::RunVolumeForge({"--help"});
    EXPECT_NE(help.out.find("link [OPTIONS] FILE"), std::string::npos);
    vftest::CliResult linkHelp = vftest::RunVolumeForge({"link", "--help"});
    EXPECT_EQ(linkHelp.code, 0);
    EXPECT_NE(linkHelp.out.find("--context-lines N"), std::string::npos) << linkHelp.out;
}

}  // namespace

namespace {

// The file and a box given are stored; a later run without them takes them
// from the store and says so; --no-preferences neither reads nor writes it.
TEST(LinkCommand, StoredFileAndBoxes) {
    // The runs below share one settings store, so their order matters: the first fills it and the
    // later ones are judged by what it holds.
    ScratchDir dir;
    const std::string book = dir / "Book.htm";
    ASSERT_TRUE(WriteText(book, "plain\n"));
    vftest::CliResult first = vftest::RunVolumeForge({"link", "--vellex", book});
    EXPECT_EQ(first.code, 0) << first.err;
    // Kept for the comparison further down, so it must be read before the next run starts.
    const std::string store = ReadText(vftest::PrivateStorePath());
    EXPECT_NE(store.find("\"yyuq68db6w6ej19e\": \"" + book + "\""), std::string::npos) << store;
    EXPECT_NE(store.find("\"w6tx00akdvptnpk5\": true"), std::string::npos) << store;
    EXPECT_EQ(store.find("qb60qjbkscqdx377"), std::string::npos);  // not changed, not stored

    // With no FILE given, this run can succeed only by taking the path from the store.
    vftest::CliResult again = vftest::RunVolumeForge({"link"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(
        again.err.find("volumeforge link: from the stored settings: FILE " + book + ", --vellex\n"),
        std::string::npos)
        << again.err;

    // --no-vellex contradicts the stored value, so a run that wrote its settings would change the
    // store. Comparing with the text read after the first run also shows that the second run left
    // it unchanged.
    vftest::CliResult none =
        vftest::RunVolumeForge({"link", "--no-preferences", "--no-vellex", book});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(ReadText(vftest::PrivateStorePath()), store);
    // The store still holds a path, so asking for a file here proves that it was not read.
    vftest::CliResult missing = vftest::RunVolumeForge({"link", "--no-preferences"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("Choose a file first."), std::string::npos);
}

}  // namespace
