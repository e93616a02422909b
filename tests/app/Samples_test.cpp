// The sample sources the application ships: each is a whole, valid source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "tests/support/CommandLine.h"
#include "tests/support/ScratchDir.h"

namespace {

// Lists the .htm files in the source tree's sample folder at run time and puts them through three
// checks: the set holds both kinds of book, the parser reads each with no message, and the build
// command turns each into a book. The tests share just this path and the listing, so a sample
// added to the folder is covered with no change here. The loops would pass on an empty list, which
// is why the first test asserts a count.
const std::string kSamples = VF_SOURCE_DIR "/resources/Samples";

std::vector<std::string> SampleSources() {
    std::vector<std::string> sources;
    for (const std::string& name : vftest::ScratchDir::ListOf(kSamples)) {
        // The length is tested first: for a shorter name size() - 4 would wrap round to a huge
        // position and compare would throw.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0)
            sources.push_back(kSamples + "/" + name);
    }
    return sources;
}

TEST(Samples, ThereAreABibleAndACommentary) {
    std::vector<std::string> sources = SampleSources();
    ASSERT_GE(sources.size(), 2u);
    bool bible = false, commentary = false;
    for (const std::string& path : sources) {
        std::string text = vftest::ReadText(path);
        bool isBible =
            text.find("<meta name=\"ls_isabible\" content=\"yes\">") != std::string::npos;
        bible |= isBible;
        // Verse syncs count only in a source without the Bible mark, so one file cannot satisfy
        // both flags.
        commentary |= !isBible && text.find("<ls_sync type=\"verse\"") != std::string::npos;
    }
    EXPECT_TRUE(bible);
    EXPECT_TRUE(commentary);
}

// Every block of every sample parses without a message.
TEST(Samples, EachParsesWithoutErrors) {
    for (const std::string& path : SampleSources()) {
        cHTMLTokenSource source;
        source.GetSourceText() = vftest::ReadText(path).c_str();
        source.SetReportLevel(10);
        cHTMLParseTree tree;
        tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
        bool ok = tree.ParseFirstBlock();
        int blocks = 1;
        // The loop ends when the parser returns false or when a message appears; the checks after
        // it tell the two apart.
        while (ok && tree.GetErrorMessage().IsEmpty()) {
            cHTMLTagElement* node = nullptr;
            ok = tree.ParseNextBlock(&node);
            // The last call is counted even when it returns false, so passing the final check
            // takes at least five calls after the first block.
            ++blocks;
        }
        EXPECT_TRUE(tree.GetErrorMessage().IsEmpty())
            << path << ": " << tree.GetErrorMessage().GetData() << "\n"
            << tree.GetErrorContext().GetData();
        EXPECT_TRUE(source.GetErrorText().IsEmpty())
            << path << ": " << source.GetErrorText().GetData();
        EXPECT_GT(blocks, 5) << path;
    }
}

// Every sample builds into a book with result 0, its log without an error.
TEST(Samples, EachBuilds) {
    for (const std::string& path : SampleSources()) {
        vftest::ScratchDir dir;
        std::string name = path.substr(path.rfind('/') + 1);
        // Beside its fellow files, as the export leaves it: its images too.
        for (const std::string& file : vftest::ScratchDir::ListOf(kSamples))
            ASSERT_TRUE(vftest::WriteText(dir / file, vftest::ReadText(kSamples + ("/" + file))));
        vftest::CliResult r = vftest::RunVolumeForge(
            {"build", "--no-preferences", "--show-log", "never", dir / name});
        EXPECT_EQ(r.code, 0) << name << "\n"
                             << r.err
                             << vftest::ReadText(dir / (name.substr(0, name.size() - 4) + ".log"));
        std::string book = dir / (name.substr(0, name.size() - 4) + ".cvm");
        // One character more than the path is compared, so the path must be followed directly by a
        // line break.
        EXPECT_EQ(r.out.compare(0, book.size() + 1, book + "\n"), 0) << r.out;
    }
}

}  // namespace
