// Once its buffers have grown and each word has been decoded once, decoding
// section text allocates nothing: words, capitals, punctuation, notes,
// languages, Strong's numbers and attribute values, in both directions. (A
// Bible reference builds its ranges and a capital of another UTF-8 length
// rebuilds its word: those allocate.) The whole program's operator new counts
// while a test asks it to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookformat/BkBookReader.h"
#include "html/HTMLRenderConfiguration.h"
#include "tests/bookformat/BkTestFiles.h"
#include "tests/bookformat/ReaderBooks.h"
#include "tests/support/AllocationCounter.h"

namespace {

using vftest::gAllocations;
using vftest::gCounting;

TEST(BookReaderAllocation, DecodingAllocatesNothingOnceWarm) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    vftest::ReaderBook spec;
    spec.words.clear();
    for (int i = 0; i < 400; ++i) spec.words.push_back("word" + std::to_string(i) + "-x");
    spec.attributes = "gloss=1&morph=2";
    spec.attributeLists = {{"gloss", {"light", "dark"}}, {"morph", {"N-NSM"}}};
    spec.writeAffixes = true;
    spec.affixes = {"pre-", "-suf"};
    // Mixes the token kinds by remainders of i, so that they fall at different places among the 30
    // words of a section. The note opens at word 20 and closes at 24, before the section's end
    // token.
    spec.write = [](cBkTextStg& text, cBkTextWriter& writer,
                    std::vector<std::pair<uint32_t, uint32_t>>& sections) {
        for (uint32_t s = 0; s < 200; ++s) {
            sections.push_back({s + 1, text.GetSize()});
            for (uint32_t i = 0; i < 30; ++i) {
                const uint32_t w = (s * 7 + i * 13) % 400;
                writer.AppendWord(i % 9 == 0 ? static_cast<int>(i % 6) : -1, w, i % 8 == 1 ? 2 : 0);
                if (i % 5 == 2) writer.AppendPunctuation(static_cast<int>(i % 3), 0, 1);
                if (i % 7 == 3) writer.AppendStrongsHebrew(1 + w, static_cast<int>(i % 5));
                if (i % 6 == 4) writer.AppendAttribute(i % 2, 1, i % 4 == 0 ? 1 : -1, -1);
                if (i % 11 == 5) writer.AppendCapitalization(7, 0xA0000000u);
                if (i == 20) writer.AppendNoteStart(false);
                if (i == 24) writer.AppendNoteEnd();
                if (i == 10) writer.AppendLanguage(13);
                if (i == 12) writer.AppendLanguage(1033);
                if (i == 15) writer.AppendSpelledWord("spelled&", 8, 1);
            }
            writer.AppendEnd();
        }
    };
    ASSERT_EQ(vftest::WriteReaderBook(path, spec), 0);
    cBkBookReader reader;
    ASSERT_EQ(reader.OpenBook(path.c_str()), 0);
    std::vector<uint32_t> offsets;
    // Section 0 is skipped, which leaves the 200 sections written above.
    for (uint32_t i = 1; i < reader.GetSections().GetNumSections(); ++i) {
        uint32_t block = 0, offset = 0;
        reader.GetSections().GetSection(i, &block, &offset);
        offsets.push_back(offset);
    }
    ASSERT_EQ(offsets.size(), 200u);
    cHTMLRenderConfiguration config;
    const bool on = true;
    // The configuration holds a pointer to the flag, so the flag must outlive the decoding calls.
    config.HideWordStartMarkers = &on;
    DecodeTextOptions tags;
    tags.LanguageTags = 1;
    tags.ShowNotes = 0;
    // One output string serves all the calls, so the room it gains in the first pass is there for
    // the second.
    cQString out;
    // Decodes each section twice: left to right with no configuration, then right to left with
    // markers hidden, language tags on and notes off. The returned byte total lets two passes be
    // compared.
    const auto pass = [&] {
        size_t bytes = 0;
        for (uint32_t offset : offsets) {
            EXPECT_EQ(reader.DecodeSectionText(offset, 1033, false, nullptr, out), 0);
            bytes += static_cast<size_t>(out.GetLength());
            EXPECT_EQ(reader.DecodeSectionText(offset, 1033, true, &config, out, &tags), 0);
            bytes += static_cast<size_t>(out.GetLength());
        }
        return bytes;
    };
    // The warm pass must come before counting starts, because it is the one that grows the buffers
    // and decodes each word for the first time.
    const size_t warm = pass();
    gAllocations = 0;
    gCounting = true;
    const size_t counted = pass();
    // Counting stops before the results are checked, so that allocations made by a failure message
    // are not counted.
    gCounting = false;
    // Equal totals show that the counted pass did the same work and did not reach zero allocations
    // by decoding less.
    EXPECT_EQ(counted, warm);
    EXPECT_EQ(gAllocations.load(), 0);
}

}  // namespace
