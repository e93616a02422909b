/*
 * Checks scratch files and folders that are made under private names in a given folder and removed
 * on request, at the end of their scope or by one call that clears all those registered. The tests
 * mostly work by listing a ScratchDir afterwards to see what is left. Two rules recur: creation
 * passes over a name that is taken, and removal spares whatever has since been put under the
 * temporary's name.
 */
#include "classlib/TemporaryFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

// Cuts by length alone, the folder plus one slash, so the path must lie directly in dir for the
// result to be a plain name.
std::string NameIn(const ScratchDir& dir, const std::string& path) {
    return path.substr(dir.path().size() + 1);
}

TEST(TemporaryFiles, FolderOfPath) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"book.htm", ""},       {"/book.htm", "/"}, {"a/b.htm", "a"},
        {"/x/y/z.cvm", "/x/y"}, {"a.b/c", "a.b"},   {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    // A null path is accepted and gives the same result as a path without a slash.
    EXPECT_EQ(FolderOfPath(nullptr), "");
}

TEST(TemporaryFiles, ScratchFileIsPrivateAndRemovedWhenDone) {
    ScratchDir dir;
    std::string path;
    {
        cScratchFile scratch;
        ASSERT_TRUE(scratch.Create(dir.path().c_str())) << std::strerror(errno);
        path = scratch.Path();
        std::string name = NameIn(dir, path);
        EXPECT_EQ(name.size(), 20u) << name;
        EXPECT_EQ(name.rfind(".vf-", 0), 0u) << name;
        // The 20 characters are 4 for ".vf-", 12 in the middle and 4 for the ending, which
        // therefore starts at 16.
        EXPECT_EQ(name.substr(16), ".tmp");
        EXPECT_EQ(ModeOf(path), S_IFREG | 0600u);
        // Read and write, as the container's stream files are used.
        ASSERT_GE(std::fputs("stream bytes", scratch.File()), 0);
        // "stream " is 7 characters, so the read starts at "bytes". The seek is needed in any
        // case: a stdio stream may not go from writing to reading without a flush or a reposition
        // between them.
        ASSERT_EQ(std::fseek(scratch.File(), 7, SEEK_SET), 0);
        char back[6] = {};
        ASSERT_EQ(std::fread(back, 1, 5, scratch.File()), 5u);
        EXPECT_STREQ(back, "bytes");
        // An object holds one file at a time; a second Create is refused while the first is open.
        EXPECT_FALSE(scratch.Create(dir.path().c_str()));
        EXPECT_EQ(errno, EBUSY);
    }
    EXPECT_TRUE(dir.List().empty());

    cScratchFile second;
    ASSERT_TRUE(second.Create((dir.path() + "/").c_str()));  // a trailing '/' is fine
    EXPECT_EQ(std::string(second.Path()).find("//"), std::string::npos);
    second.Remove();
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(dir.List().empty());
    EXPECT_FALSE(second.Create((dir / "missing").c_str()));
    EXPECT_EQ(errno, ENOENT);
}

TEST(TemporaryFiles, ScratchFolderIsRemovedWhole) {
    ScratchDir dir;
    std::string outside = dir / "outside.txt";
    ASSERT_TRUE(WriteText(outside, "keep me"));
    {
        cScratchFolder folder;
        ASSERT_TRUE(folder.Create(dir.path().c_str())) << std::strerror(errno);
        std::string root = folder.Path();
        EXPECT_EQ(ModeOf(root), S_IFDIR | 0700u);
        EXPECT_EQ(NameIn(dir, root).rfind(".vf-", 0), 0u);
        ASSERT_TRUE(WriteText(root + "/a.csv", "a"));
        ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/sub/deeper").c_str(), 0755), 0);
        ASSERT_TRUE(WriteText(root + "/sub/deeper/b.bin", "b"));
        // Links inside are removed as links, never followed.
        ASSERT_EQ(symlink(outside.c_str(), (root + "/sub/link").c_str()), 0);
        // This link leads to the parent of the folder being removed, so following it would reach
        // outside.txt and everything else in the test's directory.
        ASSERT_EQ(symlink(dir.path().c_str(), (root + "/dirlink").c_str()), 0);
        // Enough entries that the folder is read in several pieces.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(WriteText(root + "/file-with-a-longish-name-" + std::to_string(i), "x"));
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"outside.txt"});
    EXPECT_EQ(ReadText(outside), "keep me");
}

// Removal checks that the name still leads to what was made: a file or
// folder put in its place is the user's and stays.
TEST(TemporaryFiles, RemovalLeavesWhatItDidNotCreate) {
    ScratchDir dir;
    std::string scratchPath, folderPath;
    {
        cScratchFile scratch;
        cScratchFolder folder;
        ASSERT_TRUE(scratch.Create(dir.path().c_str()));
        ASSERT_TRUE(folder.Create(dir.path().c_str()));
        scratchPath = scratch.Path();
        folderPath = folder.Path();
        ASSERT_TRUE(WriteText(dir / "user.txt", "user's file"));
        // The rename swaps the user's file in under the scratch name. The path is unchanged, so
        // comparing names could not tell the two apart.
        ASSERT_EQ(rename((dir / "user.txt").c_str(), scratchPath.c_str()), 0);
        // Made while the scratch folder still exists, so it is another inode.
        ASSERT_EQ(mkdir((dir / "user").c_str(), 0755), 0);
        ASSERT_TRUE(WriteText(dir / "user/inside.txt", "user's too"));
        // rmdir takes only an empty folder, which this one still is because nothing was written
        // into it.
        ASSERT_EQ(rmdir(folderPath.c_str()), 0);
        ASSERT_EQ(rename((dir / "user").c_str(), folderPath.c_str()), 0);
    }
    EXPECT_EQ(ReadText(scratchPath), "user's file");
    EXPECT_EQ(ReadText(folderPath + "/inside.txt"), "user's too");
}

TEST(TemporaryFiles, TakenNamesArePassedOver) {
    ScratchDir dir;
    ASSERT_TRUE(WriteText(dir / "target.txt", "user's file"));
    ASSERT_EQ(symlink("target.txt", (dir / ".vf-000000000000.tmp").c_str()), 0);
    // A dangling link counts as taken too, although looking through it finds no file.
    ASSERT_EQ(symlink("nowhere", (dir / ".vf-111111111111.tmp").c_str()), 0);
    ASSERT_EQ(mkdir((dir / ".vf-222222222222.tmp").c_str(), 0755), 0);
    cScratchFile scratch;
    cScratchFolder folder;
    {
        vftest::PredictablePrivateNames names;
        ASSERT_TRUE(scratch.Create(dir.path().c_str()));
        // From the start again, the folder meets the three taken names and then the scratch file's
        // own 333333333333, and so ends at 444444444444.
        names.Restart();
        ASSERT_TRUE(folder.Create(dir.path().c_str()));
    }
    EXPECT_EQ(std::string(scratch.Path()), dir / ".vf-333333333333.tmp");
    EXPECT_EQ(std::string(folder.Path()), dir / ".vf-444444444444.tmp");
    scratch.Remove();
    folder.Remove();
    EXPECT_EQ(ReadText(dir / "target.txt"), "user's file");
    EXPECT_EQ(LinkText(dir / ".vf-000000000000.tmp"), "target.txt");
    EXPECT_EQ(LinkText(dir / ".vf-111111111111.tmp"), "nowhere");
    EXPECT_TRUE(S_ISDIR(ModeOf(dir / ".vf-222222222222.tmp")));
    // What remains is target.txt and the three entries that held the taken names; both temporaries
    // are gone.
    EXPECT_EQ(dir.List().size(), 4u);
}

// Run in a child, as a signal handler would: everything registered goes;
// what replaced a temporary stays.
[[noreturn]] void RemoveFromHandler(const std::string& root) {
    // Each failing step below leaves with its own exit code, which shows where the child stopped;
    // the parent accepts only 0.
    std::vector<std::unique_ptr<cScratchFile>> files;
    for (int i = 0; i < 200; ++i) {  // several blocks of the table
        files.push_back(std::make_unique<cScratchFile>());
        if (!files.back()->Create(root.c_str())) _exit(2);
    }
    cScratchFolder folder;
    if (!folder.Create(root.c_str())) _exit(3);
    // With a file inside, the folder can't be removed by a bare rmdir, so its contents have to go
    // first.
    if (!WriteText(std::string(folder.Path()) + "/part.csv", "x")) _exit(4);
    {
        cScratchFile removed;  // removed before, so released: nothing to do
        if (!removed.Create(root.c_str())) _exit(5);
    }
    // One temporary is replaced by the user's file.
    if (!WriteText(root + "/user.txt", "user's file") ||
        rename((root + "/user.txt").c_str(), files[0]->Path()) != 0)
        _exit(7);
    RemoveRegisteredTemporaries();
    // _exit runs no destructors, so the scratch objects still alive here can't tidy up and hide
    // something the call above left behind.
    _exit(0);
}

TEST(TemporaryFiles, HandlerRemovesEveryRegisteredTemporary) {
    ScratchDir dir;
    ASSERT_TRUE(WriteText(dir / "notes.txt", "the user's notes"));
    EXPECT_EXIT(RemoveFromHandler(dir.path()), ::testing::ExitedWithCode(0), "");
    std::vector<std::string> left = dir.List();
    // Of the 200 files only the replaced one keeps its name, and the folder is gone with its
    // contents, which leaves that file and notes.txt. The leading '.' sorts before 'n', so the
    // replaced one comes first.
    ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
    EXPECT_EQ(left[0].rfind(".vf-", 0), 0u);  // the user's file under a temporary name
    EXPECT_EQ(ReadText(dir / left[0]), "user's file");
    EXPECT_EQ(ReadText(dir / "notes.txt"), "the user's notes");
}

}  // namespace
