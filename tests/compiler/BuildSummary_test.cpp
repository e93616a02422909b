// The reader version a book needs, rule by rule and in combination, the
// note for internal builds, and the summary with the limits of the text
// format.
#include "compiler/BuildSummary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The bytes are copied by their stored length and not up to the first zero byte, so comparisons
// cover the whole string.
std::string Str(const cQString& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

// The record as the driver leaves it before the summary: version 1.050.
cBookInfo Book(const std::function<void(cBookInfo&)>& setup) {
    // The version is set before `setup` runs, so a case may replace it: one that assigns 60 to
    // minProgramMinor starts from 1.060, one that leaves it alone from 1.050.
    cBookInfo b;
    b.minProgramMajor = 1;
    b.minProgramMinor = 50;
    setup(b);
    return b;
}

// Each rule alone: its line and its version (every other rule is silent).
TEST(BuildSummaryTest, EachRuleAlone) {
    // The starting 1.050 lies below every version in the table, the lowest being 1.057, so each
    // feature has something to raise. Two rows with the same line, as for hasHebrew and hasGreek,
    // show that either flag is enough by itself.
    const struct {
        std::function<void(cBookInfo&)> feature;
        int minor;
        const char* line;
    } cases[] = {
        {[](cBookInfo& b) { b.languageSet = 1, b.bookLanguage = 10; }, 58,
         "Spanish books require reader version 1.058\n"},
        {[](cBookInfo& b) { b.pubId = 101, b.bookId = 40; }, 57,
         "NAB requires reader version 1.057\n"},
        {[](cBookInfo& b) { b.hasHebrew = 1; }, 59,
         "Books containing Hebrew or Greek require reader version 1.059\n"},
        {[](cBookInfo& b) { b.hasGreek = 1; }, 59,
         "Books containing Hebrew or Greek require reader version 1.059\n"},
        {[](cBookInfo& b) { b.pubId = 101, b.bookId = 54; }, 60,
         "NCV requires reader version 1.060\n"},
        {[](cBookInfo& b) { b.options = "noversenums,ignoreintrabooksync,"; }, 61,
         "ignoreintrabooksync flag requires reader version 1.061\n"},
        {[](cBookInfo& b) { b.pubId = 101, b.bookId = 58; }, 62,
         "NIrV, BBE, GEN, WBS and WEY Bibles require reader version 1.062\n"},
        {[](cBookInfo& b) { b.pubId = 1, b.bookId = 125; }, 62,
         "NIrV, BBE, GEN, WBS and WEY Bibles require reader version 1.062\n"},
        {[](cBookInfo& b) { b.pubId = 701, b.bookId = 27; }, 66,
         "ICB requires reader version 1.066\n"},
        {[](cBookInfo& b) { b.pubId = 701, b.bookId = 26; }, 67,
         "Expanded Bible requires reader version 1.067\n"},
        {[](cBookInfo& b) { b.pubId = 101, b.bookId = 169; }, 69,
         "NABRE requires reader version 1.069\n"},
        {[](cBookInfo& b) { b.pubId = 101, b.bookId = 172, b.abbrev = "NKJV"; }, 70,
         "NKJV requires reader version 1.070\n"},
        {[](cBookInfo& b) { b.languageSet = 1, b.bookLanguage = 535; }, 71,
         "Greek books require reader version 1.071\n"},
        {[](cBookInfo& b) { b.hasLatin = 1; }, 72,
         "Books with Latin or Transliterated text require reader version 1.072\n"},
        {[](cBookInfo& b) { b.hasTransliteration = 1; }, 72,
         "Books with Latin or Transliterated text require reader version 1.072\n"},
        {[](cBookInfo& b) { b.pubId = 1, b.bookId = 224; }, 77,
         "RP2005, BYZGNT, TRGNT, WHGNT, CSB, CSBEC, NIVEC, TPT, and WEBEC all require reader "
         "version 1.077\n"},
        {[](cBookInfo& b) { b.isBible = 1, b.bibleBooks = "1,2"; }, 77,
         "Bibles with ls_biblebooks meta tag require reader version 1.077\n"},
        {[](cBookInfo& b) { b.hasAppHttpLinks = 1; }, 74,
         "Books with non-bmp image files or apphttp: links require reader version 1.074\n"},
        {[](cBookInfo& b) { b.pubId = 1776, b.bookId = 1; }, 74,
         "Founders' Bible NASB and articles require reader version 1.074\n"},
        {[](cBookInfo& b) { b.attributeDefs = "lemma=x"; }, 75,
         "Books with word attributes require reader version 1.075\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The record is built afresh for each row, so no feature carries over into the next;
        // `false` means the build is not an internal one.
        const cReaderVersion v = DecideReaderVersion(Book(c.feature), false);
        EXPECT_EQ(v.major, 1);
        EXPECT_EQ(v.minor, c.minor);
        // The text is compared for equality, so a second rule that also wrote a line would fail
        // the row even with the right version.
        EXPECT_EQ(Str(v.lines), c.line);
    }
    // Nothing at all: 1.056.
    const cReaderVersion plain = DecideReaderVersion(Book([](cBookInfo&) {}), false);
    // The record says 1.050 but the result is 1.056: there is a floor that lifts the version
    // without writing a line or a reason.
    EXPECT_EQ(plain.major, 1);
    EXPECT_EQ(plain.minor, 56);
    EXPECT_EQ(Str(plain.lines), "");
    EXPECT_EQ(Str(plain.reasons), "");
}

// Rules in combination, the book's own minimum, the major version and the
// reasons; the note is sent from 1.073 on.
TEST(BuildSummaryTest, Combinations) {
    // A rule writes its line where it raises the version: Spanish at an explicit 1.060 gives none,
    // while GW gives two, for 1.063 and then 1.068. Lines follow the order of the rules, not of
    // the assignments: the row that sets hasLatin before the language still expects the Spanish
    // line first.
    const struct {
        const char* label;
        std::function<void(cBookInfo&)> setup;
        // Decides what becomes of a major version of 0: it stays 0 when this is true and turns
        // into 1 when it is false.
        bool internalBuild;
        int major, minor;
        std::string lines;
        // Reasons are gathered apart from lines: the Founders' Bible at an explicit 1.077 has a
        // reason but no line, a Spanish book at 1.058 a line but no reason. Each reason ends in a
        // space, so that several join into running text.
        std::string reasons;
        bool note;
    } cases[] = {
        {"Spanish, explicit 1.060",
         [](cBookInfo& b) { b.languageSet = 1, b.bookLanguage = 10, b.minProgramMinor = 60; },
         false, 1, 60, "", "", false},
        {"GWT, then GW", [](cBookInfo& b) { b.pubId = 101, b.bookId = 71, b.abbrev = "gw"; }, false,
         1, 68, "GWT requires reader version 1.063\nGW requires reader version 1.068\n", "", false},
        {"GWT under another abbreviation",
         [](cBookInfo& b) { b.pubId = 101, b.bookId = 71, b.abbrev = "GWT"; }, false, 1, 63,
         "GWT requires reader version 1.063\n", "", false},
        {"rules in order: a later, lower rule is silent",
         [](cBookInfo& b) { b.hasLatin = 1, b.languageSet = 1, b.bookLanguage = 10; }, false, 1, 72,
         "Spanish books require reader version 1.058\nBooks with Latin or Transliterated text "
         "require reader version 1.072\n",
         "", false},
        {"major 2 silences every rule; reasons of 16 to 20 still count",
         [](cBookInfo& b) {
             // Version 2.050 is already above each 1.0xx rule, so no line appears, yet the minor
             // part is still lifted from 50 to 56. The 166 in the book list brings the last
             // reason. The note is expected although 56 is below 73, because the major version
             // counts first.
             b.minProgramMajor = 2, b.pubId = 1, b.bookId = 219, b.isBible = 1,
             b.bibleBooks = "1,166", b.hasNonBmpImages = 1, b.hasAppHttpLinks = 1,
             b.attributeDefs = "a=b", b.hasHebrew = 1;
         },
         true, 2, 56, "",
         "ls_biblebooks tag requires 1.077. Non-BMP images require 1.074. apphttp: links require "
         "1.074. Word attributes require 1.075. Gospel of John versification from RP2005 "
         "requires 1.076. ",
         true},
        {"major 0 stays 0 in an internal build, the rules still apply",
         [](cBookInfo& b) { b.minProgramMajor = 0, b.hasGreek = 1; }, true, 0, 59,
         "Books containing Hebrew or Greek require reader version 1.059\n", "", false},
        {"major 0 is 1 otherwise", [](cBookInfo& b) { b.minProgramMajor = 0; }, false, 1, 56, "",
         "", false},
        {"Bible with word attributes and non-BMP images",
         [](cBookInfo& b) { b.isBible = 1, b.attributeDefs = "a=b", b.hasNonBmpImages = 1; }, true,
         1, 75,
         "Books with non-bmp image files or apphttp: links require reader version "
         "1.074\nBooks with word attributes require reader version 1.075\n",
         "Non-BMP images require 1.074. Word attributes require 1.075. ", true},
        {"books 1 and 2 only: no John of the RP2005",
         [](cBookInfo& b) { b.isBible = 1, b.bibleBooks = "1,2"; }, false, 1, 77,
         "Bibles with ls_biblebooks meta tag require reader version 1.077\n",
         "ls_biblebooks tag requires 1.077. ", true},
        {"a list ending with 166",
         [](cBookInfo& b) { b.isBible = 1, b.bibleBooks = "43,1166,166"; }, false, 1, 77,
         "Bibles with ls_biblebooks meta tag require reader version 1.077\n",
         "ls_biblebooks tag requires 1.077. Gospel of John versification from RP2005 requires "
         "1.076. ",
         true},
        {"1661 is not 166", [](cBookInfo& b) { b.isBible = 1, b.bibleBooks = "1661"; }, false, 1,
         77, "Bibles with ls_biblebooks meta tag require reader version 1.077\n",
         "ls_biblebooks tag requires 1.077. ", true},
        {"a book list in a book that is not a Bible counts for nothing",
         [](cBookInfo& b) { b.bibleBooks = "166"; }, false, 1, 56, "", "", false},
        {"newer Bibles: the reason only when the rule fires",
         [](cBookInfo& b) { b.pubId = 101, b.bookId = 304; }, false, 1, 77,
         "RP2005, BYZGNT, TRGNT, WHGNT, CSB, CSBEC, NIVEC, TPT, and WEBEC all require reader "
         "version 1.077\n",
         "Newer Bibles require 1.077. ", true},
        {"newer Bibles at 1.080: no line, no reason",
         [](cBookInfo& b) { b.pubId = 101, b.bookId = 304, b.minProgramMinor = 80; }, false, 1, 80,
         "", "", true},
        {"Founders' Bible at 1.077: reason without line",
         [](cBookInfo& b) { b.pubId = 1776, b.bookId = 101, b.minProgramMinor = 77; }, false, 1, 77,
         "", "Founders' Bible books require 1.074. ", true},
        {"explicit 1.072: below the note", [](cBookInfo& b) { b.minProgramMinor = 72; }, false, 1,
         72, "", "", false},
        {"explicit 1.073: the note, no reasons", [](cBookInfo& b) { b.minProgramMinor = 73; },
         false, 1, 73, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const cReaderVersion v = DecideReaderVersion(Book(c.setup), c.internalBuild);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(Str(v.lines), c.lines);
        EXPECT_EQ(Str(v.reasons), c.reasons);
        // The note hangs on the decided version and not on there being reasons: 1.073 and 1.080
        // want it with an empty list, 1.072 does not.
        EXPECT_EQ(NeedsCompatibilityNote(v), c.note);
    }
}

TEST(BuildSummaryTest, CompatibilityNote) {
    cReaderVersion v;
    // The trailing space belongs to the reason, as DecideReaderVersion delivers it, and parts it
    // from the sentence that follows in the note.
    v.reasons = "Word attributes require 1.075. ";
    EXPECT_EQ(Str(CompatibilityNote(v)),
              "NOTE: Won't work with current Windows versions of Lampstand. Word attributes "
              "require 1.075. If this is unexpected, it should be fixed before releasing this "
              "book. ");
}

TEST(BuildSummaryTest, SummaryText) {
    // A Spanish book gives the version a line of its own, which shows where the summary places
    // such lines: right under the heading.
    cBookInfo info = Book([](cBookInfo& b) { b.languageSet = 1, b.bookLanguage = 10; });
    // Blocks are numbered from 0, so a current block of 41 means 42 blocks, whereas sectionCount
    // is already a count and is printed as it stands.
    info.currentBlock = 41;
    info.sectionCount = 7;
    const cReaderVersion v = DecideReaderVersion(info, false);
    // The word count comes before the punctuation count; the two differ here, so swapping them
    // would show in the text.
    const cBuildSummary s = SummarizeBuild(info, v, 1234, 12);
    EXPECT_FALSE(s.limitExceeded);
    // The whole text is compared, blank lines included. The required version is the decided 1.058
    // and not the record's 1.050, and its minor part is padded to three digits.
    EXPECT_EQ(Str(s.text),
              "\n\n\nSummary Stats\n-------------\n\n"
              "Spanish books require reader version 1.058\n"
              "Unique words: 1234\n\nUnique punctuation strings: 12\n\n"
              "Total blocks: 42\nTotal sections: 7\n\n"
              "File Version: 1.035\nRequires Program Version: 1.058\n\n");

    // No blocks at all: the block before the first is -1.
    cBookInfo empty;
    // The version is filled in by hand because DecideReaderVersion would lift the minor part to at
    // least 56, leaving no one-digit number to print.
    cReaderVersion zero;
    zero.major = 0;
    // A minor part of 7 must be printed as 0.007; without the two zeros it would read as 0.7.
    zero.minor = 7;
    const std::string text = Str(SummarizeBuild(empty, zero, 0, 0).text);
    EXPECT_NE(text.find("Total blocks: 0\nTotal sections: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Requires Program Version: 0.007\n"), std::string::npos) << text;
}

// The limits: the words the text format can number, and the punctuation
// strings past the reader's list or past the format's numbers.
TEST(BuildSummaryTest, Limits) {
    // Each limit is tried on both sides: 147453 words pass and 147454 do not, 65535 punctuation
    // strings pass and 65536 do not. The second punctuation limit changes the message alone: 66044
    // still gets the first one, 66045 the other in its place.
    const struct {
        int words, punctuation;
        // One flag serves both limits and is set when either is passed; the last row passes both
        // and expects both warnings.
        bool exceeded;
        // An empty string stands for no warning, and still takes part in the expected text, where
        // it demands that nothing be printed in that place.
        const char* wordLine;
        const char* punctuationLine;
    } cases[] = {
        {147453, 65535, false, "", ""},
        {147454, 0, true, "*** Too many words! ***\n", ""},
        {0, 65536, true, "", "*** More than 64K punc strings, MFO list won't work! ***\n"},
        {0, 66044, true, "", "*** More than 64K punc strings, MFO list won't work! ***\n"},
        {0, 66045, true, "", "*** Too many punctuation strings! ***\n"},
        {200000, 70000, true, "*** Too many words! ***\n",
         "*** Too many punctuation strings! ***\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.words) + " " + std::to_string(c.punctuation));
        const cBuildSummary s =
            SummarizeBuild(cBookInfo(), cReaderVersion(), c.words, c.punctuation);
        EXPECT_EQ(s.limitExceeded, c.exceeded);
        // The piece runs unbroken from the word count to the block total, so a missing, extra or
        // misplaced warning breaks the match. With 0 and 65536, the warning must follow the
        // punctuation count directly, and nothing but a blank line may stand between the two
        // counts.
        const std::string expected =
            "Unique words: " + std::to_string(c.words) + "\n" + c.wordLine +
            "\nUnique punctuation strings: " + std::to_string(c.punctuation) + "\n" +
            c.punctuationLine + "\nTotal blocks: ";
        EXPECT_NE(Str(s.text).find(expected), std::string::npos) << Str(s.text);
    }
}

}  // namespace
