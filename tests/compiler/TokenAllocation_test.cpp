// Once its buffers have grown, the tokenizer allocates nothing per token, and
// neither do the keys and stems the build derives from each word. The whole
// program's operator new counts while a test asks it to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/IndexKeys.h"
#include "compiler/SourceReader.h"
#include "compiler/Stemmer.h"
#include "tests/support/AllocationCounter.h"

namespace {

using vftest::gAllocations;
using vftest::gCounting;

// Texts with every kind of token: words of several scripts and cases, marks
// to reorder, entities, numbers, hyphens and apostrophes, punctuation with
// blanks, merged Strong's numbers, a control byte.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = {
        "In the beginning God created the heaven and the earth.",
        "And God said, Let there be light: and there was light.",
        "Jean-Luc's McDonald IBM's 1,000,000 don't rock'n'roll caf&eacute; &amp; x",
        "And\x01strongshebrew\x02"
        "430\x01 God\x01strongsgreek\x02"
        "2316\x01, \xE2\x80\x9CLet",
        "\xE1\xBC\xB0\xCE\xB4\xCE\xBF\xE1\xBD\xBA "
        "\xCE\x99\xCC\x93\xCE\xB7\xCF\x83\xCE\xBF\xE1\xBF\xA6\xCF\x82.",
        "\xD7\x91\xD6\xBC\xD6\xB0\xD7\xA8\xD7\x90\xD7\xA9\xD7\x81\xD7\x99\xD7\xAA",
        "Se\xC3\xB1or \xC2\xBF"
        "Qu\xC3\xA9 \xC3\x81GUILA? \xC3\x86ther",
        "  spaced   out \t text ... \x07 end ",
    };
    return texts;
}

TEST(TokenAllocation, NoneOnceBuffersHaveGrown) {
    cSourceReader reader;
    SourceToken token;
    bool fontProblem = false;
    auto english = cStemmer::Create("earlyenglish", "UTF_8");
    auto spanish = cStemmer::Create("spanish", "UTF_8");
    cQString index, stem, key;
    testing::internal::CaptureStdout();  // the control byte's "[UNKNOWN2]"
    const auto pass = [&] {
        for (int language : {1033, 10, 535, 13}) {
            for (const std::string& text : Texts()) {
                reader.PushText(text.data(), static_cast<int>(text.size()));
                while (reader.NextToken(token, "KJV", false, language, fontProblem, nullptr,
                                        nullptr, nullptr) != kTokenEnd) {
                    if (token.kind != kTokenWord) continue;
                    NormalizeIndexWord(index, token.text, language);
                    (language == 10 ? spanish : english)->Stem(index, stem);
                    MakeMetaphoneKey(key, token.text);
                    key.MakeLower();
                }
            }
        }
    };
    pass();
    gAllocations = 0;
    gCounting = true;
    pass();
    pass();
    gCounting = false;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gAllocations.load(), 0);

    // The count does see allocations.
    gCounting = true;
    delete new std::string(100, 'x');
    gCounting = false;
    EXPECT_GE(gAllocations.load(), 1);
}

}  // namespace
