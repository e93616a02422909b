/*
 * Hands a book to an external reader and checks the exact arguments that reach it, first by direct
 * calls to HandOffBook and then through a notification that takes the command from the stored
 * defaults. A small shell script acts as the reader and writes what it received to a file. Readers
 * are started without waiting, so a test must wait for the child before it reads that file. The
 * last test covers the plain notification center: delivery by name, order and removal.
 */
#include "app/platform/ReaderHandOff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/platform/Notifications.h"
#include "app/platform/UserDefaults.h"
#include "tests/support/CommandLine.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::HandOffBook;
using vf::HandOffResult;
using vftest::ReadText;
using vftest::ScratchDir;

// A stand-in reader: writes how many arguments it got, each on its own line,
// then where its stdin and stdout lead.
std::string MakeReader(const ScratchDir& dir) {
    std::string path = dir / "reader";
    // The first argument is the output path, and shift removes it before counting, so the count
    // covers only what the hand-off added. The two links are read before stdout is redirected to
    // the file; after that the second would show the file instead.
    vftest::WriteText(path,
                      "#!/bin/sh\n"
                      "out=\"$1\"; shift\n"
                      "in0=$(readlink /proc/$$/fd/0); out1=$(readlink /proc/$$/fd/1)\n"
                      "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done;\n"
                      "  echo \"$in0\"; echo \"$out1\"; } > \"$out\"\n");
    // The script is started as a program by its path, which needs the execute bit.
    chmod(path.c_str(), 0755);
    return path;
}

// Waits for one reader and requires a normal exit with status 0. After it returns, the reader's
// output file is complete.
void Reap(int pid) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The book's path is one argument however it is spelled: no shell sees it.
TEST(ReaderHandOff, TheBookIsOneArgument) {
    ScratchDir dir;
    std::string reader = MakeReader(dir);
    // Names a shell would split, unquote or run: blanks, both kinds of quotes, a semicolon,
    // command substitution, a pipe and redirections. Each must arrive unchanged.
    const char* names[] = {"plain.cvm",      "with blanks.cvm",    "it's \"quoted\".cvm",
                           "semi;colon.cvm", "$(touch pwned).cvm", "`x`&|<>.cvm"};
    for (const char* name : names) {
        std::string book = dir / name;
        vftest::WriteText(book, "book");
        std::string out = dir / "args.txt";
        std::FILE* err = std::tmpfile();
        int pid = 0;
        // The command is a list of words and the book is added as the last one, so {reader, out}
        // gives the script two arguments and leaves a count of 1 after its shift.
        ASSERT_EQ(HandOffBook({reader, out}, book, err, &pid), HandOffResult::kStarted) << name;
        Reap(pid);
        EXPECT_EQ(vftest::ReadAllAndClose(err), "") << name;
        EXPECT_EQ(ReadText(out), "1\n" + book + "\n/dev/null\n/dev/null\n") << name;
    }
    EXPECT_EQ(ReadText(dir / "pwned"), "<missing>");
}

TEST(ReaderHandOff, NothingToStartAndFailures) {
    ScratchDir dir;
    std::string book = dir / "book.cvm";
    vftest::WriteText(book, "book");
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(HandOffBook({}, book, err), HandOffResult::kNoCommand);
    // A list whose only word is empty counts as no command, just like an empty list, and is not
    // tried as a program.
    EXPECT_EQ(HandOffBook({""}, book, err), HandOffResult::kNoCommand);
    EXPECT_EQ(vftest::ReadAllAndClose(err), "");  // nothing set: nothing said

    err = std::tmpfile();
    EXPECT_EQ(HandOffBook({dir / "no-such-reader"}, book, err), HandOffResult::kStartFailed);
    EXPECT_EQ(vftest::ReadAllAndClose(err), "volumeforge: cannot start the reader '" +
                                                (dir / "no-such-reader") +
                                                "': No such file or directory\n");

    // Only a regular file is handed over.
    for (std::string notABook : {dir.path(), dir / "missing.cvm"}) {
        err = std::tmpfile();
        EXPECT_EQ(HandOffBook({"true"}, notABook, err), HandOffResult::kNotABook);
        EXPECT_EQ(
            vftest::ReadAllAndClose(err),
            "volumeforge: the book is not handed to the reader: " + notABook + " is not a file\n");
    }
}

// The reader's notification runs the stored command; other notifications and
// a missing command do nothing.
TEST(ReaderHandOff, TheNotificationRunsTheStoredCommand) {
    ScratchDir dir;
    std::string reader = MakeReader(dir);
    std::string book = dir / "my book.cvm";
    vftest::WriteText(book, "book");
    vf::MemoryUserDefaults defaults;
    std::FILE* err = std::tmpfile();
    // Made before a command is stored, so the command has to be looked up at each post and not
    // once at construction.
    vf::ReaderHandOffCenter center(defaults, err);
    center.Post(vf::kLoadAndOpenBookNotification, {{"fileName", book}});  // none stored
    defaults.SetStringArray(vf::kReaderCommandKey, {reader, dir / "args.txt"});
    center.Post("some.other.notification", {{"fileName", book}});
    // ReadText gives "<missing>" for a file that is not there. Neither post so far may have
    // started the reader: the first had no command, the second had another name.
    EXPECT_EQ(ReadText(dir / "args.txt"), "<missing>");
    center.Post(vf::kLoadAndOpenBookNotification, {{"fileName", book}});
    // Not waited for: wait here for what it writes.
    int status;
    // The center gives out no process id, so this collects children of the test process until none
    // is left and waitpid returns -1.
    while (waitpid(-1, &status, 0) > 0) {
    }
    EXPECT_EQ(ReadText(dir / "args.txt"), "1\n" + book + "\n/dev/null\n/dev/null\n");
    EXPECT_EQ(vftest::ReadAllAndClose(err), "");
}

TEST(Notifications, ObserversHearTheirNameInOrder) {
    vf::NotificationCenter center;
    std::vector<std::string> heard;
    // AddObserver returns a number that RemoveObserver takes later. The two observers that stay
    // registered do not need theirs.
    int first = center.AddObserver("ShowHelpTopic", [&](const vf::Notification& n) {
        heard.push_back("first " + n.userInfo.at("topic"));
    });
    center.AddObserver("ShowHelpTopic", [&](const vf::Notification& n) {
        heard.push_back("second " + n.userInfo.at("topic"));
    });
    center.AddObserver("Other", [&](const vf::Notification&) { heard.push_back("other"); });
    center.Post("ShowHelpTopic", {{"topic", "logfile"}});
    center.RemoveObserver(first);
    // With the first observer gone only the second hears this post, so heard ends with three
    // entries: two from the first post and one from this one. The observer of "Other" adds
    // nothing.
    center.Post("ShowHelpTopic", {{"topic", "volumeforge"}});
    EXPECT_EQ(heard,
              (std::vector<std::string>{"first logfile", "second logfile", "second volumeforge"}));
    // The center also keeps the posts themselves, oldest first, whoever was listening.
    ASSERT_EQ(center.Posted().size(), 2u);
    EXPECT_EQ(center.Posted()[1].userInfo.at("topic"), "volumeforge");
}

}  // namespace
