// The committed VerseMap rows are what scripts/gen_versemap.py makes from
// libsword-dev's versification data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

TEST(GeneratedTables, VerseMapIsUpToDate) {
    if (access("/usr/include/sword/canon_leningrad.h", R_OK) != 0) {
        GTEST_SKIP() << "libsword-dev is not installed";
    }
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string command =
        std::string("python3 ") + VF_SOURCE_DIR + "/scripts/gen_versemap.py --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
