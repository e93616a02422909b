/*
 * Checks the file helpers on a real file system: removing files and trees, looking into
 * directories and creating paths. Every test gets its own temporary directory, fills it through
 * the fixture's small helpers and leaves the cleaning up to TearDown. Symbolic links get special
 * care, because some calls must follow them and deletion must not.
 */
#include "classlib/FileUtilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

// Paths given to the helpers are relative to root_, which SetUp creates anew for each test.
class FileUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vf_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // Restore permissions a test may have taken away, then clean up.
        std::string command = "chmod -R u+rwx '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'";
        // The commands are joined by ';', so the status is that of rm alone and a failing chmod
        // does not count.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    void MakeFile(const std::string& relative) const {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next line looks for it.
        std::ofstream(Path(relative)) << "data";
        ASSERT_TRUE(PathExists(Path(relative).c_str()));
    }
    void MakeDir(const std::string& relative) const {
        ASSERT_EQ(mkdir(Path(relative).c_str(), 0755), 0);
    }
    // The target is stored as given and need not exist, which is how the dangling links are made.
    void MakeLink(const std::string& target, const std::string& relative) const {
        ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0);
    }
    // Uses lstat, which looks at the link itself; stat would report on its target and fail for a
    // dangling link.
    static bool IsLink(const std::string& path) {
        struct stat info;
        return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }

    std::string root_;
};

TEST_F(FileUtilitiesTest, RemoveFileAndPathExists) {
    MakeFile("a.txt");
    EXPECT_TRUE(RemoveFile(Path("a.txt").c_str()));
    EXPECT_FALSE(PathExists(Path("a.txt").c_str()));
    // Removing a file that is already gone counts as a failure.
    EXPECT_FALSE(RemoveFile(Path("a.txt").c_str()));
    EXPECT_FALSE(RemoveFile(nullptr));
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_TRUE(PathExists(root_.c_str()));
    MakeLink(Path("gone"), "dangling");
    EXPECT_FALSE(PathExists(Path("dangling").c_str()));  // stat follows the link
}

TEST_F(FileUtilitiesTest, DeleteDirectoryTreeNeverFollowsLinks) {
    // tree/ holds files, nested directories and links that lead out of it.
    MakeDir("outside");
    MakeFile("outside/keep.txt");
    MakeDir("outside/inner");
    MakeFile("outside/inner/keep2.txt");
    MakeDir("tree");
    MakeFile("tree/a.txt");
    MakeDir("tree/sub");
    MakeFile("tree/sub/b.txt");
    MakeDir("tree/sub/deeper");
    MakeFile("tree/sub/deeper/c.txt");
    // Three kinds of link: to a directory, to a file and to nothing. If deletion followed the
    // first one, the files under outside/ would be lost.
    MakeLink(Path("outside"), "tree/dirlink");
    MakeLink(Path("outside/keep.txt"), "tree/sub/filelink");
    MakeLink(Path("nothing/here"), "tree/sub/deeper/dangling");

    EXPECT_TRUE(DeleteDirectoryTree(Path("tree").c_str()));
    EXPECT_FALSE(PathExists(Path("tree").c_str()));
    EXPECT_TRUE(PathExists(Path("outside/keep.txt").c_str()));
    EXPECT_TRUE(PathExists(Path("outside/inner/keep2.txt").c_str()));

    // A link given as the tree itself is removed as a link.
    MakeLink(Path("outside"), "toplink");
    EXPECT_TRUE(DeleteDirectoryTree(Path("toplink").c_str()));
    // Asks about the link itself, since PathExists would answer for its target.
    EXPECT_FALSE(IsLink(Path("toplink")));
    EXPECT_TRUE(PathExists(Path("outside/inner/keep2.txt").c_str()));
}

TEST_F(FileUtilitiesTest, DeleteDirectoryTreeRefusals) {
    MakeFile("plain.txt");
    // A plain file is refused and must still be there afterwards; RemoveFile is the call for
    // files.
    EXPECT_FALSE(DeleteDirectoryTree(Path("plain.txt").c_str()));
    EXPECT_TRUE(PathExists(Path("plain.txt").c_str()));
    EXPECT_FALSE(DeleteDirectoryTree(Path("missing").c_str()));
    EXPECT_FALSE(DeleteDirectoryTree(nullptr));
    EXPECT_FALSE(DeleteDirectoryTree(""));
    EXPECT_TRUE(PathExists(root_.c_str()));
}

TEST_F(FileUtilitiesTest, DirectoryHasEntries) {
    MakeDir("empty");
    MakeDir("files");
    MakeFile("files/one.txt");
    MakeDir("dirs");
    MakeDir("dirs/child");
    MakeDir("linked");
    MakeLink(Path("dirs"), "linked/to-dir");  // stat follows: a directory

    struct Case {
        const char* dir;
        // The two flags choose which kinds of entry count. A directory that holds only files has
        // no match when only directories are wanted.
        bool wantDirs, wantFiles, expected;
        const char* entry;  // the path left in the buffer on success
    } cases[] = {
        {"empty", true, true, false, nullptr},   {"files", false, true, true, "files/one.txt"},
        {"files", true, false, false, nullptr},  {"dirs", true, false, true, "dirs/child"},
        {"dirs", false, true, false, nullptr},   {"linked", true, false, true, "linked/to-dir"},
        {"linked", false, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        const std::string dir = Path(c.dir);
        // The caller opens the handle and closes it again; each case takes a new one, so reading
        // starts at the first entry.
        DIR* handle = OpenDirectory(dir.c_str());
        ASSERT_NE(handle, nullptr);
        char buffer[512];
        EXPECT_EQ(DirectoryHasEntries(dir.c_str(), handle, c.wantDirs, c.wantFiles, buffer,
                                      sizeof buffer),
                  c.expected);
        // The buffer is looked at only when a match is expected.
        if (c.entry) {
            EXPECT_EQ(std::string(buffer), Path(c.entry));
        }
        CloseDirectory(handle);
    }

    // A buffer too small for the path is left empty and never overrun.
    const std::string dir = Path("files");
    DIR* handle = OpenDirectory(dir.c_str());
    ASSERT_NE(handle, nullptr);
    // The last 8 bytes are guards beyond the size of 16 passed below. The root path alone has 20
    // characters, so the result can't fit.
    char small[16 + 8];
    std::memset(small, '#', sizeof small);
    // The answer is still true: a short buffer loses the path but not the result.
    EXPECT_TRUE(DirectoryHasEntries(dir.c_str(), handle, false, true, small, 16));
    EXPECT_EQ(small[0], 0);
    for (size_t i = 16; i < sizeof small; ++i) EXPECT_EQ(small[i], '#');
    CloseDirectory(handle);

    EXPECT_EQ(OpenDirectory(nullptr), nullptr);
    EXPECT_EQ(OpenDirectory(Path("missing").c_str()), nullptr);
    CloseDirectory(nullptr);
    EXPECT_FALSE(DirectoryHasEntries(dir.c_str(), nullptr, true, true, small, 16));
}

TEST_F(FileUtilitiesTest, MakeDirectoryPath) {
    // Fixes the mask so that the permission checks below don't depend on the environment of the
    // test run.
    const mode_t saved = umask(022);
    EXPECT_TRUE(MakeDirectoryPath(Path("a/b/c").c_str()));
    struct stat info;
    ASSERT_EQ(stat(Path("a/b/c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(MakeDirectoryPath(Path("a/b/c").c_str()));   // already there
    EXPECT_TRUE(MakeDirectoryPath(Path("a/b/d/").c_str()));  // trailing slash
    EXPECT_TRUE(PathExists(Path("a/b/d").c_str()));

    // A new directory takes its parent's permission bits.
    ASSERT_EQ(mkdir(Path("strict").c_str(), 0750), 0);
    // mkdir filters its mode through the umask, while chmod sets the bits exactly.
    ASSERT_EQ(chmod(Path("strict").c_str(), 0750), 0);
    EXPECT_TRUE(MakeDirectoryPath(Path("strict/x").c_str()));
    ASSERT_EQ(stat(Path("strict/x").c_str(), &info), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0750u);

    MakeFile("file");
    // An existing path is a success only if it is a directory, and a file can't serve as a parent
    // either.
    EXPECT_FALSE(MakeDirectoryPath(Path("file").c_str()));
    EXPECT_FALSE(MakeDirectoryPath(Path("file/sub").c_str()));
    EXPECT_FALSE(MakeDirectoryPath(nullptr));
    EXPECT_FALSE(MakeDirectoryPath(""));
    // The umask belongs to the whole process, so it is put back for the tests that follow.
    umask(saved);
}

}  // namespace
