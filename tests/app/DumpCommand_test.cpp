// volumeforge dump and dump-bibleref: options, prefixes, the paths on stdout,
// the exit codes and their messages.
#include "app/DumpCommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "compiler/VolumeForge.h"
#include "tests/bookformat/ReaderBooks.h"
#include "tests/support/CommandLine.h"
#include "tests/support/PrivateStore.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::ReadText;
using vftest::RunVolumeForge;
using vftest::ScratchDir;

const std::string kJude = std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm";

// Builds jude.htm into dir/name.cvm.
std::string BuildJude(const ScratchDir& dir, const std::string& name) {
    // The page is copied into the scratch folder first, because no output path is set and the book
    // is expected beside its source. A name may carry a folder, as v1.2/jude does, and that folder
    // must already exist.
    const std::string source = dir / (name + ".htm");
    EXPECT_TRUE(vftest::WriteText(source, ReadText(kJude)));
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    builder.banner = "banner";
    EXPECT_EQ(builder.Build(), 0u);
    // This takes no object, so it acts on state the whole process shares. Resetting here keeps
    // what the build did to the tables from reaching the code and tests that run next.
    ResetBibleRefTables();
    return dir / (name + ".cvm");
}

// Only a dot after the last slash counts. In /a.b/book the one dot belongs to the folder, so the
// path stays whole, while /a.b/.cvm loses its entire file name and leaves /a.b/.
TEST(DumpCommand, PrefixIsCutAtTheFileNamesLastDot) {
    struct Case {
        const char* path;
        const char* prefix;
    } cases[] = {
        {"/books/My.Book.cvm", "/books/My.Book"},
        {"/books/book", "/books/book"},
        {"/a.b/book", "/a.b/book"},
        {"/a.b/.cvm", "/a.b/"},
        {"book.cvm", "book"},
    };
    for (const Case& c : cases) EXPECT_EQ(vf::DumpPrefix(c.path), c.prefix) << c.path;
}

TEST(DumpCommand, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        // Looked for anywhere in stderr. An empty message is found in every string, so the last
        // case checks only the exit code and the silent stdout.
        const char* message;
    } cases[] = {
        {{"dump"}, "Choose a file first."},  // none given and none stored
        {{"dump", "--sections", "toc,bogus", "x.cvm"}, "unknown section 'bogus'"},
        {{"dump", ""}, "Choose a file first."},
        {{"dump-bibleref", ""},
         "Chose a file first. BibleRef data will be dumped to the folder containing that file."},
        {{"dump-bibleref", "a", "b"}, ""},
    };
    for (const Case& c : cases) {
        vftest::CliResult r = RunVolumeForge(c.args);
        EXPECT_EQ(r.code, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(DumpCommand, ABookThatCannotBeOpened) {
    ScratchDir dir;
    // Nothing is created at this path. The empty listing at the end shows that a failed run leaves
    // no output file behind either.
    const std::string path = dir / "none.cvm";
    vftest::CliResult r = RunVolumeForge({"dump", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Error while opening " + path + ". Code: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("volumeforge dump: Unable to open file.\n"), std::string::npos);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(dir.List().empty());
}

// A relative path is made absolute, so the prefix always has its folder; a
// dot in a folder's name stays.
TEST(DumpCommand, BothLayoutsWithARelativePathInADottedFolder) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "v1.2").c_str(), 0755), 0);
    const std::string book = BuildJude(dir, "v1.2/jude");
    ASSERT_FALSE(book.empty());
    // The working folder belongs to the whole process, so it is saved, changed for the two runs
    // and put back before any result is checked. An assertion that returned between the two chdir
    // calls would leave later tests in the wrong folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    vftest::CliResult one = RunVolumeForge({"dump", "v1.2/jude.cvm"});
    vftest::CliResult each =
        RunVolumeForge({"dump", "--no-one-file", "--sections", "toc,verse-sync", "v1.2/jude.cvm"});
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, dir.path() + "/v1.2/jude.csv\n");
    EXPECT_NE(one.err.find("Dumping Verse Sync Storage...\n"), std::string::npos);
    EXPECT_NE(one.err.find("Done!\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file begins with the GenInfo heading.
    EXPECT_EQ(ReadText(dir / "v1.2/jude.csv").rfind("*** GenInfo\n", 0), 0u);

    EXPECT_EQ(each.code, 0) << each.err;
    // Without one file, the prefix becomes a folder with one CSV for each section. GenInfo.csv is
    // there although --sections names only toc and verse-sync.
    const std::string folder = dir.path() + "/v1.2/jude/";
    EXPECT_EQ(each.out,
              folder + "GenInfo.csv\n" + folder + "TOC.csv\n" + folder + "VerseSync.csv\n");
    EXPECT_EQ(ScratchDir::ListOf(folder),
              (std::vector<std::string>{"GenInfo.csv", "TOC.csv", "VerseSync.csv"}));
}

// The status lines are shown and rows sampled from; with no section chosen
// only GenInfo is written.
TEST(DumpCommand, StatusLinesAndNoSections) {
    ScratchDir dir;
    const std::string book = BuildJude(dir, "jude");
    vftest::CliResult all = RunVolumeForge({"dump", book});
    EXPECT_EQ(all.code, 0);
    // Counts the sampled rows by restarting the search one character past each match. How many are
    // shown is left open, so only a lower bound is checked.
    size_t rows = 0;
    for (size_t at = all.err.find("VerseSync: \""); at != std::string::npos;
         at = all.err.find("VerseSync: \"", at + 1))
        ++rows;
    EXPECT_GE(rows, 1u);  // the section's first row at least

    vftest::CliResult none = RunVolumeForge({"dump", "--sections", "none", book});
    EXPECT_EQ(none.code, 0);
    const std::string text = ReadText(dir / "jude.csv");
    EXPECT_EQ(text.find("*** TOC"), std::string::npos);
    EXPECT_EQ(text.rfind("*** GenInfo\n", 0), 0u);
}

TEST(DumpCommand, ADamagedBookExitsWithThree) {
    ScratchDir dir;
    vftest::ReaderBook spec;
    spec.pairs = {{"WSYN", "WSCN", 3}};  // row 1 names a section the book lacks
    ASSERT_EQ(vftest::WriteReaderBook(dir / "bad.cvm", spec), 0);
    vftest::CliResult r = RunVolumeForge({"dump", dir / "bad.cvm"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("The book is damaged: WordSync row 1"), std::string::npos) << r.err;
    // The path is on stdout even though the run fails with 3, unlike the unwritable GenInfo.csv in
    // the next test, which is not listed.
    EXPECT_EQ(r.out, dir / "bad.csv\n");
}

TEST(DumpCommand, UnwritableOutputExitsWithThree) {
    ScratchDir dir;
    const std::string book = BuildJude(dir, "jude");
    // A plain file with the folder's name blocks the output whatever rights the user has. Taking
    // away write permission would not stop a run as root.
    ASSERT_TRUE(vftest::WriteText(dir / "jude", "a file where the folder would go"));
    vftest::CliResult r = RunVolumeForge({"dump", "--no-one-file", book});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Unable to open " + dir.path() + "/jude/GenInfo.csv."), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(DumpBibleRefCommand, IntoAFolderOrTheFilesFolder) {
    // Start from fresh tables, since the dump is compared with a stored TranslationList.csv below.
    ResetBibleRefTables();
    const char* const names[] = {"EnglishBookNameList",
                                 "SpanishBookNameList",
                                 "BookNumToNameNum",
                                 "TranslationList",
                                 "BibleBooks",
                                 "VerseMap",
                                 "NameNumberToBookCategories",
                                 "TotalOrderOnBookNumber"};
    for (bool asFolder : {true, false}) {
        ScratchDir dir;
        // some.cvm is never created: for a path that is no folder, only the folder part of it is
        // used.
        const std::string path = asFolder ? dir.path() : dir / "some.cvm";
        vftest::CliResult r = RunVolumeForge({"dump-bibleref", path});
        EXPECT_EQ(r.code, 0) << r.err;
        std::string out;
        std::vector<std::string> files;
        for (const char* name : names) {
            out += dir.path() + "/" + name + ".csv\n";
            files.push_back(std::string(name) + ".csv");
        }
        EXPECT_EQ(r.out, out);
        // stdout was compared in the order the paths are printed; the folder's listing is in name
        // order, so the expected names are sorted first.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(dir.List(), files);
        EXPECT_EQ(ReadText(dir / "TranslationList.csv"),
                  ReadText(std::string(VF_TEST_DATA_DIR) + "/bibleref/TranslationList.csv"));
    }
    ScratchDir dir;
    vftest::CliResult missing = RunVolumeForge({"dump-bibleref", dir / "no/such/file"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no such folder: " + dir.path() + "/no/such/"), std::string::npos);
}

}  // namespace

namespace {

// The book given is stored, a --sections list and --no-one-file hold for
// one run, and "none" and "all" store every box; --no-preferences leaves
// the store as it was.
TEST(DumpCommand, StoredBookAndBoxes) {
    ScratchDir dir;
    const std::string book = BuildJude(dir, "jude");
    vftest::CliResult listed = RunVolumeForge({"dump", "--sections", "toc", "--no-one-file", book});
    EXPECT_EQ(listed.code, 0) << listed.err;
    std::string store = ReadText(vftest::PrivateStorePath());
    EXPECT_NE(store.find("\"ofs1fpLPYaDEZrZC\": \"" + book + "\""), std::string::npos) << store;
    // The flags of this run left neither key in the store. The run with --sections none further
    // down writes both, one false and one true.
    EXPECT_EQ(store.find("T8iXV2AaZ5vNO6ET"), std::string::npos);
    EXPECT_EQ(store.find("GHmKvaXyslKVQCka"), std::string::npos);

    vftest::CliResult none = RunVolumeForge({"dump", "--sections", "none"});
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_NE(none.err.find("from the stored settings: BOOK " + book), std::string::npos);
    store = ReadText(vftest::PrivateStorePath());
    EXPECT_NE(store.find("\"T8iXV2AaZ5vNO6ET\": false"), std::string::npos) << store;
    EXPECT_NE(store.find("\"GHmKvaXyslKVQCka\": true"), std::string::npos) << store;

    vftest::CliResult stored = RunVolumeForge({"dump"});
    EXPECT_EQ(stored.code, 0);
    EXPECT_NE(stored.err.find("--sections none, --one-file"), std::string::npos) << stored.err;
    EXPECT_EQ(ReadText(dir / "jude.csv").find("*** TOC"), std::string::npos);

    vftest::CliResult unstored =
        RunVolumeForge({"dump", "--no-preferences", "--sections", "all", book});
    EXPECT_EQ(unstored.code, 0);
    // store was last read before the plain dump, so equal text shows that neither that run nor
    // this one changed the file.
    EXPECT_EQ(ReadText(vftest::PrivateStorePath()), store);
    // The book named like its one-file output is refused.
    ASSERT_EQ(rename(book.c_str(), (dir / "X.csv").c_str()), 0);
    vftest::CliResult refused = RunVolumeForge({"dump", "--no-preferences", dir / "X.csv"});
    EXPECT_EQ(refused.code, 3);
    EXPECT_NE(refused.err.find("Unable to write " + dir / "X.csv."), std::string::npos);
}

}  // namespace
