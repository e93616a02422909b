/*
 * Feeds fixed strings to the path helpers and compares the results, with the current directory
 * read first because relative inputs are expected to be joined to it. Cleaning drops "." and
 * doubled or trailing slashes but keeps "..", while an empty path stays empty.
 */
#include "app/platform/Paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

TEST(Paths, AbsolutePaths) {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    std::string cwd = buffer;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"/a/b.htm", "/a/b.htm"},
        {"/a//b/./c/", "/a/b/c"},
        {"/", "/"},
        {"book.htm", cwd + "/book.htm"},
        {"./x/./y.htm", cwd + "/x/y.htm"},
        {"../up.htm", cwd + "/../up.htm"},
        {".", cwd},
    };
    for (const Case& c : cases) EXPECT_EQ(vf::AbsolutePath(c.in), c.out) << c.in;
}

TEST(Paths, LastPathComponent) {
    EXPECT_EQ(vf::LastPathComponent("/a/b.htm"), "b.htm");
    EXPECT_EQ(vf::LastPathComponent("/a/b/"), "b");
    EXPECT_EQ(vf::LastPathComponent("b"), "b");
    EXPECT_EQ(vf::LastPathComponent("/"), "/");
}

TEST(Paths, HomeFolder) {
    setenv("HOME", "/some/home", 1);
    EXPECT_EQ(vf::HomeFolder(), "/some/home");
    // A HOME that does not begin with a slash is not passed on; the answer must be absolute all
    // the same.
    setenv("HOME", "relative", 1);
    EXPECT_EQ(vf::HomeFolder().front(), '/');
}

}  // namespace
