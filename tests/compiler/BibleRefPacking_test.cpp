// The Bible reference tables packed into one file: every stream against the
// independent exporter's golden files, the statuses on the way, what is left
// in the folder, and the failures of a section, of the folder and of the
// packed file.
#include "compiler/BibleRefPacking.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "bibleref/BibleRef.h"
#include "tests/compiler/BuildStageSupport.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::cRecordingHost;
using vftest::GoldenSection;
using vftest::NamedStreams;

class cStatuses final : public cDumpCVMProgressDelegate {
public:
    void UpdateStatusText(const char* text) override { statuses.push_back(text); }
    void ShowMessage(const char* text) override { messages.push_back(text); }
    std::vector<std::string> statuses, messages;
};

TEST(BibleRefPackingTest, PacksEveryTable) {
    ResetBibleRefTables();
    vftest::ScratchDir dir;
    cRecordingHost host;
    cStatuses status;
    EXPECT_TRUE(PackBibleRefTables(dir.path().c_str(), &status, host));
    EXPECT_EQ(host.log, "");
    EXPECT_EQ(dir.List(), std::vector<std::string>{kBibleRefFilesName});

    const auto streams = NamedStreams(dir / kBibleRefFilesName);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : streams) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "BibleBooks.csv", "BookNumToNameNum.csv", "EnglishBookNameList.csv",
                         "NameNumberToBookCategories.csv", "SpanishBookNameList.csv",
                         "TotalOrderOnBookNumber.csv", "TranslationList.csv", "VerseMap.csv"}));
    for (const std::string& name : vftest::kGoldenSections) {
        const std::string golden = GoldenSection(name);
        ASSERT_NE(golden, "<missing>") << name;
        EXPECT_TRUE(streams.at(name + ".csv") == golden) << name;
    }
    const std::string& verseMap = streams.at("VerseMap.csv");
    EXPECT_EQ(verseMap.rfind("*** VerseMap\n+++ Header\nVersion=2\nCount=", 0), 0u)
        << verseMap.substr(0, 60);
    EXPECT_EQ(verseMap.substr(verseMap.size() - 16), "--- End of Data\n");

    // Each section is announced, and each of its rows reported as written.
    ASSERT_FALSE(status.statuses.empty());
    EXPECT_EQ(status.statuses[0], "Dumping English Book Name List Storage...");
    const std::string english = GoldenSection("EnglishBookNameList");
    const size_t firstRow = english.find("+++ Data\n") + 9;
    const size_t rowStart = english.find('\n', firstRow) + 1;
    const std::string row = english.substr(rowStart, english.find('\n', rowStart) + 1 - rowStart);
    ASSERT_GE(status.statuses.size(), 2u);
    EXPECT_EQ(status.statuses[1], "EnglishBookNameList: " + row);
    EXPECT_TRUE(status.messages.empty());
}

// A section that cannot be written is counted and left out; the rest is
// packed.
TEST(BibleRefPackingTest, SectionFails) {
    ResetBibleRefTables();
    vftest::ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "TranslationList.csv").c_str(), 0700), 0);
    cRecordingHost host;
    cStatuses status;
    EXPECT_TRUE(PackBibleRefTables(dir.path().c_str(), &status, host));
    EXPECT_EQ(host.log, "1 of the Bible reference table files could not be written\n");
    const auto streams = NamedStreams(dir / kBibleRefFilesName);
    EXPECT_EQ(streams.size(), 7u);
    EXPECT_EQ(streams.count("TranslationList.csv"), 0u);
    EXPECT_TRUE(streams.at("BibleBooks.csv") == GoldenSection("BibleBooks"));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{kBibleRefFilesName, "TranslationList.csv"}));
    bool reported = false;
    for (const std::string& s : status.statuses)
        reported |= s == "Unable to open " + (dir / "TranslationList.csv") + ".";
    EXPECT_TRUE(reported);
}

// A file the export wrote that cannot be added is logged on a line of its
// own and left out; the rest is packed and the folder is emptied.
TEST(BibleRefPackingTest, FileCannotBePacked) {
    ResetBibleRefTables();
    vftest::ScratchDir dir;
    // VerseMap.csv is written, then taken away before the packer comes to it.
    class cTakesVerseMap final : public cDumpCVMProgressDelegate {
    public:
        explicit cTakesVerseMap(std::string path) : path_(std::move(path)) {}
        void UpdateStatusText(const char* text) override {
            if (std::string(text) == "Dumping Total Order on Book Number Storage...")
                unlink(path_.c_str());
        }
        void ShowMessage(const char*) override {}

    private:
        std::string path_;
    } takesVerseMap(dir / "VerseMap.csv");
    cRecordingHost host;
    EXPECT_TRUE(PackBibleRefTables(dir.path().c_str(), &takesVerseMap, host));
    EXPECT_EQ(host.log, "Failed to create substorage for VerseMap.csv\n");
    const auto streams = NamedStreams(dir / kBibleRefFilesName);
    EXPECT_EQ(streams.size(), 7u);
    EXPECT_EQ(streams.count("VerseMap.csv"), 0u);
    EXPECT_TRUE(streams.at("TranslationList.csv") == GoldenSection("TranslationList"));
    EXPECT_EQ(dir.List(), std::vector<std::string>{kBibleRefFilesName});
}

// A folder that is not there: nothing is written, every step is logged.
TEST(BibleRefPackingTest, FolderMissing) {
    vftest::ScratchDir dir;
    const std::string folder = dir / "none";
    cRecordingHost host;
    EXPECT_FALSE(PackBibleRefTables(folder.c_str(), nullptr, host));
    EXPECT_EQ(host.log,
              "8 of the Bible reference table files could not be written\nFailed to "
              "create " +
                  folder + "/" + kBibleRefFilesName + "\n");
    EXPECT_TRUE(dir.List().empty());
}

// The tables are exported as they stand: a translation a book registered
// is in the translation list until the tables are reset.
TEST(BibleRefPackingTest, ExportsTheTablesAsTheyStand) {
    ResetBibleRefTables();
    RegisterBookTranslation("ABC", "A Bible", "1,2");
    vftest::ScratchDir dir;
    cRecordingHost host;
    EXPECT_TRUE(PackBibleRefTables(dir.path().c_str(), nullptr, host));
    const std::string list = NamedStreams(dir / kBibleRefFilesName).at("TranslationList.csv");
    EXPECT_NE(list.find("\"ABC\",\"A Bible\""), std::string::npos);
    EXPECT_FALSE(list == GoldenSection("TranslationList"));
    ResetBibleRefTables();
}

}  // namespace
