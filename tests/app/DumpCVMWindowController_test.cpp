// The dump window on the scriptable platform over the dump engine: its
// defaults, Clear All and Set All, Go's outputs and prefixes, and an output
// that would be the book itself.
#include "app/DumpCVMWindowController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PreferenceKeys.h"
#include "app/platform/ScriptedPlatform.h"
#include "bibleref/BibleRef.h"
#include "compiler/VolumeForge.h"
#include "tests/support/ScratchDir.h"
#include "tests/tools/BookDumpHarness.h"

namespace {

using vf::DumpCVMWindowController;
using vftest::ReadText;
using vftest::ScratchDir;

// Builds jude.htm into dir/NAME.cvm.
std::string BuildJude(const ScratchDir& dir, const std::string& name) {
    // The book is written beside its source, with only the last extension replaced: "My.Book.htm"
    // becomes "My.Book.cvm".
    const std::string source = dir / (name + ".htm");
    EXPECT_TRUE(
        vftest::WriteText(source, ReadText(std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm")));
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    builder.banner = "banner";
    // A failed build is reported but does not stop the function, since the fatal ASSERT macros
    // cannot be used in a function that returns a value. Callers then get a path that may not
    // exist.
    EXPECT_EQ(builder.Build(), 0u);
    ResetBibleRefTables();
    return dir / (name + ".cvm");
}

// Picks the writes out of the recorded calls and keeps their order, so a test can compare exactly
// what a click stored.
std::vector<std::string> SetCalls(const vf::MemoryUserDefaults& defaults) {
    std::vector<std::string> calls;
    for (const std::string& c : defaults.Calls())
        if (c.rfind("set ", 0) == 0) calls.push_back(c);
    return calls;
}

TEST(DumpWindow, DefaultsClearAllSetAllAndGo) {
    vf::ScriptedPlatform p;
    p.defaults.SetString(vf::kDumpFileNameKey, "/books/A.cvm");
    p.defaults.SetBool(vf::kDumpOneFileKey, false);
    p.defaults.SetBool(vf::kDumpSectionKeys[1], false);  // TOC
    auto c = DumpCVMWindowController::factoryWithTitle(p.platform(), "DumpCVM");
    // Every key is read at load; the unstored ones are on.
    EXPECT_EQ(c->fileNameTextField.stringValue(), "/books/A.cvm");
    EXPECT_EQ(c->outputOneFileCheckBox.state(), 0);
    // The number of a section is also its index in kDumpSectionKeys, so the key switched off at
    // index 1 must turn off box 1 and no other.
    for (int i = 0; i < DumpCVMWindowController::kSectionCount; ++i)
        EXPECT_EQ(c->sectionCheckBox(static_cast<DumpCVMWindowController::Section>(i)).state(),
                  i == 1 ? 0 : 1)
            << i;

    // Clear All and Set All store the path and the ten boxes.
    std::vector<std::string> want = {std::string("set ") + vf::kDumpFileNameKey,
                                     std::string("set ") + vf::kDumpOneFileKey};
    // The vectors are compared whole, so the order counts: path, one-file box, then the sections
    // in key order.
    for (const char* key : vf::kDumpSectionKeys) want.push_back(std::string("set ") + key);
    // The writes made so far, including the three that set up this test, are counted so that the
    // slice below holds only those of the click.
    const size_t before = SetCalls(p.defaults).size();
    c->clearAllButton.performClick();
    std::vector<std::string> calls = SetCalls(p.defaults);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()), want);
    for (const char* key : vf::kDumpSectionKeys) EXPECT_FALSE(p.defaults.BoolForKey(key));
    EXPECT_FALSE(p.defaults.BoolForKey(vf::kDumpOneFileKey));  // as the box was
    c->setAllButton.performClick();
    for (const char* key : vf::kDumpSectionKeys) EXPECT_TRUE(p.defaults.BoolForKey(key));

    // Go stores nothing; an empty field only says so.
    const size_t stored = p.defaults.Calls().size();
    c->fileNameTextField.setStringValue("");
    c->goButton.performClick();
    EXPECT_EQ(c->statusTextField.stringValue(), "Choose a file first.");
    c->fileNameTextField.setStringValue("/no/such/book.cvm");
    // The field is no longer empty, so this click gets as far as opening the file and fails there
    // with a different message.
    c->goButton.performClick();
    EXPECT_EQ(c->statusTextField.stringValue(), "Unable to open file.");
    // All recorded calls are counted here, not just the writes, so the two Go clicks must leave no
    // entry of any kind in the defaults' record.
    EXPECT_EQ(p.defaults.Calls().size(), stored);
    // With no file chosen, the BibleRef dump answers with an alert, whereas Go only wrote to the
    // status field.
    c->fileNameTextField.setStringValue("");
    c->dumpBibleRefButton.performClick();
    ASSERT_FALSE(p.alerts.Shown().empty());
    EXPECT_EQ(p.alerts.Shown().back().messageText,
              "Chose a file first. BibleRef data will be dumped to the folder containing that "
              "file.");
}

TEST(DumpWindow, GoWritesThePrefixedOutputs) {
    ScratchDir dir;
    // The dot inside the name shows that only the last extension is dropped when the outputs are
    // named: "My.Book.cvm" gives "My.Book", not "My".
    const std::string book = BuildJude(dir, "My.Book");
    vf::ScriptedPlatform p;
    auto c = DumpCVMWindowController::factoryWithTitle(p.platform(), "DumpCVM");
    c->fileNameTextField.setStringValue(book);
    {
        SCOPED_TRACE("every box off: GenInfo only, in My.Book.csv");
        // Clear All leaves the one-file box alone. Nothing is stored for it here, so it is still
        // on and the dump goes to a single file.
        c->clearAllButton.performClick();
        c->fileNameTextField.performAction();  // Return in the field is Go
        EXPECT_EQ(c->statusTextField.stringValue(), "Done!");
        EXPECT_EQ(vftest::SectionNames(ReadText(dir / "My.Book.csv")),
                  std::vector<std::string>{"GenInfo"});
    }
    {
        SCOPED_TRACE("a second one-file run leaves only its own output");
        // The first run already left My.Book.csv behind. Finding GenInfo once in the list below
        // shows that the file was replaced and not appended to.
        c->tocCheckBox.setState(1);
        c->goButton.performClick();
        EXPECT_EQ(vftest::SectionNames(ReadText(dir / "My.Book.csv")),
                  (std::vector<std::string>{"GenInfo", "TOC"}));
    }
    {
        SCOPED_TRACE("a section a file, in the folder My.Book");
        // From here the same prefix names a folder instead of a file, and GenInfo gets its own
        // file although no box stands for it.
        c->outputOneFileCheckBox.setState(0);
        c->goButton.performClick();
        EXPECT_EQ(ScratchDir::ListOf(dir / "My.Book"),
                  (std::vector<std::string>{"GenInfo.csv", "TOC.csv"}));
        // Each path ends with a newline, and the paths follow the order of the sections.
        EXPECT_EQ(c->lastRun().committedFiles,
                  dir / "My.Book/GenInfo.csv\n" + dir / "My.Book/TOC.csv\n");
    }
}

// A book named like its own one-file output, or a book without extension
// whose folder the sections would need, is never written over.
TEST(DumpWindow, TheOutputIsNeverTheBook) {
    for (bool oneFile : {true, false}) {
        SCOPED_TRACE(oneFile);
        ScratchDir dir;
        const std::string built = BuildJude(dir, "jude");
        // With one file, "Book.csv" loses its extension and gets ".csv" again, which is the book.
        // With a file for each section, "Book" has no extension to lose, so the folder would need
        // the very path the book occupies.
        const std::string book = dir / (oneFile ? "Book.csv" : "Book");
        ASSERT_EQ(rename(built.c_str(), book.c_str()), 0);
        // Read before Go, so that the comparison at the end can show the book is unchanged byte
        // for byte.
        const std::string bytes = ReadText(book);
        vf::ScriptedPlatform p;
        auto c = DumpCVMWindowController::factoryWithTitle(p.platform(), "DumpCVM");
        c->fileNameTextField.setStringValue(book);
        c->outputOneFileCheckBox.setState(oneFile ? 1 : 0);
        c->goButton.performClick();
        EXPECT_TRUE(c->lastRun().refused);
        ASSERT_FALSE(p.alerts.Shown().empty());
        // The alert and the status field must carry the same text, naming the full path that was
        // refused.
        EXPECT_EQ(p.alerts.Shown().back().messageText, "Unable to write " + book + ".");
        EXPECT_EQ(c->statusTextField.stringValue(), "Unable to write " + book + ".");
        EXPECT_EQ(ReadText(book), bytes);
        // Besides the book, only the source and the log from the build may remain, so a refused
        // run leaves no partial output or new folder. jude.cvm is absent because it was renamed.
        EXPECT_EQ(dir.List(), (std::vector<std::string>{oneFile ? "Book.csv" : "Book", "jude.htm",
                                                        "jude.log"}));
    }
}

}  // namespace
