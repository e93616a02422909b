// The three corpus Bibles built end to end: the passes agree on every
// section, reference and word, and the book reads back.
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler/PassesBook.h"
#include "tests/support/Corpus.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Builds the source; `allowed` is the only kind of error line the source's
// own data may log (empty: none).
void CheckBuild(const std::string& path, bool spanish, const std::string& allowed = "") {
    if (path.empty()) GTEST_SKIP() << "corpus source not available (scripts/corpus/make-source)";
    const std::string source = vftest::ReadWholeFile(path);
    testing::internal::CaptureStdout();
    vftest::cBuiltBook b(source);
    testing::internal::GetCapturedStdout();
    if (allowed.empty()) {
        EXPECT_EQ(b.result, kBuildOK) << b.log.substr(0, 4000);
    } else {
        ASSERT_TRUE(b.result == kBuildOK || b.result == kBuildErrorsLogged);
        // Every line between the passes' lists and the summary is the allowed one.
        const size_t from = b.log.find("--- PASS 3 ---\n"), to = b.log.find("Summary Stats\n");
        ASSERT_NE(from, std::string::npos);
        const std::string pass3 = b.log.substr(from + 15, to - from - 15);
        for (size_t at = 0; at < pass3.size();) {
            const size_t end = pass3.find('\n', at);
            const std::string line = pass3.substr(at, end - at);
            if (!line.empty()) {
                EXPECT_NE(line.find(allowed), std::string::npos) << line;
            }
            at = end == std::string::npos ? pass3.size() : end + 1;
        }
    }
    ASSERT_TRUE(b.open);
    // Pass 3 started a section wherever Pass 2 counted one: one per verse sync.
    const size_t syncs = Count(source, "<ls_sync type=\"verse\"");
    EXPECT_NE(b.log.find("Total sections: " + std::to_string(syncs) + "\n"), std::string::npos);
    EXPECT_EQ(b.Sections().size(), syncs + 1);
    EXPECT_EQ(b.log.find("not found"), std::string::npos);
    // No word is spelled out in TEXT: every one Pass 3 met, Pass 2 counted.
    size_t spelled = 0;
    for (const cBkTextToken& t : b.Tokens())
        if (t.code == eBkTextCode::kSpelledWord) ++spelled;
    EXPECT_EQ(spelled, 0u);
    EXPECT_FALSE(b.Words("STEM").empty());
    EXPECT_EQ(b.Words("PHON").empty(), spanish);
    EXPECT_FALSE(b.Words("SHEA").empty());  // all three carry Strong's numbers
}

TEST(CorpusBuild, KJV) {
    CheckBuild(vftest::KjvSourcePath(), false);
}

TEST(CorpusBuild, WorldEnglishBibleWithItsDeuterocanon) {
    CheckBuild(vftest::WebSourcePath(), false);
}

TEST(CorpusBuild, ReinaValera1909) {
    // Its source data carries one Strong's Greek number beyond the range.
    CheckBuild(vftest::Rv1909SourcePath(), true, "Strongs Greek number (11537) out of range in ");
}

}  // namespace
