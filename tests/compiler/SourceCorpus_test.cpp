// The tokenizer over three whole Bibles made from Debian's SWORD modules (the
// KJV, the World English Bible and the Spanish Reina-Valera 1909), against a
// second model of its rules written in Python (tokenizer_model.py): every
// token of every running text must agree, and only control characters may be
// left unrecognised.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/SourceReader.h"
#include "tests/compiler/PythonOracle.h"
#include "tests/support/Corpus.h"
#include "tests/support/SourceTexts.h"

namespace {

// Writes a token's text so that it fits on one line of the tab-separated comparison: a tab becomes
// \x09 and a line feed \x0A. The backslash is escaped too, which keeps an escape distinct from the
// same characters in the text. Bytes from 0x80 on pass unchanged.
std::string Escape(const cQString& text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Without the unsigned type a high byte could be negative and would fall under the test
        // for less than 0x20.
        const auto c = static_cast<unsigned char>(text.GetData()[i]);
        if (c < 0x20 || c == '\\' || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Whether bytes decode, leniently, to control characters only.
bool AllControls(const std::string& bytes) {
    // The whole run is decoded at once, because the reader reports an unrecognised character of
    // several bytes as one token per byte.
    cQString16 units(bytes.c_str());
    for (int i = 0; i < units.GetLength(); ++i)
        if (!cQString16::IsControl(units.GetData()[i])) return false;
    return !bytes.empty();
}

// Runs one corpus through the reader and through the Python model and compares the two outputs as
// text. A skip only returns from this function, so a test should do nothing after calling it.
void CheckCorpus(const std::string& path, const char* abbrev, int language) {
    if (path.empty()) GTEST_SKIP() << "needs libsword-utils and the module's sword-text package";
    const std::string python = vftest::PythonWith("unicodedata");
    if (python.empty()) GTEST_SKIP() << "needs python3";
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(vftest::CollectSourceTexts(vftest::ReadWholeFile(path), texts, &error)) << error;
    // Keeps the comparison from passing on a corpus that came out empty or cut short.
    ASSERT_GT(texts.size(), 30000u);

    // Ours, in the model's format.
    std::string ours;
    cSourceReader reader;
    SourceToken token;
    bool fontProblem = false;
    long words = 0;
    std::string unknownRun;
    std::vector<std::string> strays;
    testing::internal::CaptureStdout();  // the "[UNKNOWN2]" lines
    for (const std::string& text : texts) {
        // One reader serves all texts. The one before has been read to its end token here, so
        // nothing is left over to be put aside.
        ASSERT_EQ(reader.PushText(text.data(), static_cast<int>(text.size())), 0);
        while (reader.NextToken(token, abbrev, false, language, fontProblem, nullptr, nullptr,
                                nullptr) != kTokenEnd) {
            char head[64];
            // The columns are kind, class, mask, blank flags and text. The class counts for words
            // only and is written as -1 otherwise. The model has to print the same format, byte
            // for byte.
            std::snprintf(head, sizeof head, "%d\t%d\t%d\t%d\t", token.kind,
                          token.kind == kTokenWord ? token.capitalizationClass : -1,
                          token.capitalizationMask, token.blankFlags);
            ours += head;
            ours += Escape(token.text);
            ours += '\n';
            if (token.kind == kTokenWord) ++words;
            // Single unrecognised bytes are gathered until another token comes, so that
            // neighbouring bytes are judged together.
            if (token.kind == kTokenUnknown && token.text.GetLength() == 1) {
                unknownRun += token.text.GetData();
                continue;
            }
            if (!unknownRun.empty() && !AllControls(unknownRun)) strays.push_back(unknownRun);
            unknownRun.clear();
        }
        // The end token leaves the loop before the check inside it, so a run at the very end of a
        // text is judged here and does not reach into the next text.
        if (!unknownRun.empty() && !AllControls(unknownRun)) strays.push_back(unknownRun);
        unknownRun.clear();
        // Marks the end of a text, which lets the search for the first difference count the texts.
        ours += "END\n";
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fontProblem);
    EXPECT_GT(words, 500000);
    // The message is put together only when the expectation fails, so strays[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(strays.empty()) << strays.size() << " unrecognised bytes that are no control "
                                << "characters, the first: " << strays[0];

    // The model's.
    std::string input;
    for (const std::string& text : texts) {
        input += text;
        // A zero byte ends each text, the last one included, so the model can split its input.
        input += '\0';
    }
    std::string theirs;
    const int status =
        vftest::RunPython(python, std::string(VF_SOURCE_DIR) + "/tests/compiler/tokenizer_model.py",
                          {std::to_string(language)}, input, theirs);
    // The output also holds the script's standard error, so its start shows why Python failed.
    ASSERT_EQ(status, 0) << theirs.substr(0, 2000);

    // The first difference, with the text it lies in.
    if (ours != theirs) {
        size_t line = 0, text = 0, at = 0;
        while (at < ours.size() && at < theirs.size()) {
            const size_t a = ours.find('\n', at), b = theirs.find('\n', at);
            // Both outputs agree up to at, so one offset serves for both, and line ends at
            // different places already mean a difference.
            if (a != b || ours.compare(at, a - at, theirs, at, b - at) != 0) break;
            // Counts the finished texts, which makes text the index of the one being compared.
            if (ours.compare(at, a - at, "END") == 0) ++text;
            ++line;
            at = a + 1;
        }
        ADD_FAILURE() << "token line " << line << " of text " << text
                      << " differs:\n  ours:  " << ours.substr(at, ours.find('\n', at) - at)
                      << "\n  model: " << theirs.substr(at, theirs.find('\n', at) - at)
                      << "\n  text:  "
                      << (text < texts.size() ? texts[text] : std::string("(none)"));
    }
}

TEST(SourceCorpus, KJV) {
    CheckCorpus(vftest::KjvSourcePath(), "KJV", 1033);
}

TEST(SourceCorpus, WorldEnglishBible) {
    CheckCorpus(vftest::WebSourcePath(), "WEBDC", 1033);
}

// In the token cases of language 10, an apostrophe or a hyphen splits a word, so this corpus takes
// other paths than the two English ones.
TEST(SourceCorpus, ReinaValera1909) {
    CheckCorpus(vftest::Rv1909SourcePath(), "RV1909", 10);
}

}  // namespace
