/*
 * Writes small books to a scratch directory, opens them with the reader and compares its getters
 * and decoded section text with expectations written here or read from golden files. Decoding
 * tests go through Decode, which turns a Settings value into the configuration and options of the
 * call, while Marked and Show convert the marker bytes for expected texts and failure messages.
 * The fixture's Open writes a book and replaces the current reader, so a reference obtained
 * earlier from reader() must not be kept across it. The capitalising functions and GetBookInfo are
 * tested directly, without a reader.
 */
#include "bookformat/BkBookReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "html/HTMLRenderConfiguration.h"
#include "tests/bookformat/BkTestFiles.h"
#include "tests/bookformat/ReaderBooks.h"

// The golden books and texts are written by tests/data/bookformat/make_golden.py,
// whose decoder of its own follows the reading rules step by step.

namespace {

using vftest::ReaderBook;
using vftest::WriteReaderBook;

// Control bytes and bytes above 0x7E as \xNN, for readable failures.
std::string Show(const std::string& text) {
    std::string out;
    // Room for the backslash, the x, two hex digits and the closing zero.
    char hex[5];
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// A text with its marker bytes spelled {w} (0x01, a word's start), {a}
// (0x02), {e} (0x03), {f} (0x04), {g} (0x05) and {h} (0x06).
std::string Marked(const char* text) {
    static const char kMarkers[] = "waefgh";  // 0x01 to 0x06
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The test that p[1] is not zero is needed because strchr also finds the closing zero of
        // kMarkers, which would make a lone brace at the end look like a marker. A brace that
        // opens no known marker is copied as it stands.
        const char* marker = p[0] == '{' && p[1] && p[2] == '}' ? strchr(kMarkers, p[1]) : nullptr;
        if (!marker) {
            out += *p;
            continue;
        }
        // The position in kMarkers gives the byte: g is at index 4, so {g} becomes 0x05.
        out += static_cast<char>(1 + (marker - kMarkers));
        p += 2;
    }
    return out;
}

std::string Text(const cQString& s) {
    // Built from pointer and length, so a zero byte inside the text would be kept and show up in a
    // comparison.
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

// The decoding settings of one call: the configuration's options and the
// decode options, either of which may be left out.
struct Settings {
    // The defaults describe a plain call. Notes are shown, references get anchors and no language
    // tags appear, which is also what the reader does when no options are passed.
    bool rightToLeft = false;
    bool hideMarkers = false;
    bool hideAttributes = false;
    bool spoken = false;
    const char* linkPrefix = nullptr;
    const char* linkSuffix = nullptr;
    // Indexes of attribute rows to leave out; -1 stands for all of them.
    std::vector<int32_t> hidden;
    // Must be set for the fields below to have an effect: Decode otherwise passes a null pointer
    // for the options.
    bool options = false;  // the fields below are passed
    uint32_t endOffset = kBkNone;
    bool showNotes = true;
    bool languageTags = false;
    bool anchors = true;
};

// Decodes with the settings; the configuration is passed only when one of
// its options is set.
int Decode(cBkBookReader& reader, uint32_t offset, const Settings& s, std::string& text) {
    cHTMLRenderConfiguration config;
    // Copied to locals because the configuration stores pointers to these flags and strings, which
    // have to stay alive until the decoding call returns.
    const bool markers = s.hideMarkers, attributes = s.hideAttributes, spoken = s.spoken;
    cQString prefix(s.linkPrefix), suffix(s.linkSuffix);
    config.HideWordStartMarkers = &markers;
    config.HideWordAttributes = &attributes;
    config.SpokenReferences = &spoken;
    // An unset prefix or suffix is passed as null, not as an empty string, so that the cases can
    // cover one of them without the other.
    config.LinkPrefix = s.linkPrefix ? &prefix : nullptr;
    config.LinkSuffix = s.linkSuffix ? &suffix : nullptr;
    for (int32_t i : s.hidden) config.HiddenAttributeIndexes.Add(i);
    const bool useConfig =
        markers || attributes || spoken || s.linkPrefix || s.linkSuffix || !s.hidden.empty();
    DecodeTextOptions options;
    options.EndOffset = s.endOffset;
    options.ShowNotes = s.showNotes;
    options.LanguageTags = s.languageTags;
    options.ReferenceAnchors = s.anchors;
    // Starts with text in it, so a decoder that appended to the caller's string or left it alone
    // would fail the comparison.
    cQString out("left over");
    const int result =
        reader.DecodeSectionText(offset, 1033, s.rightToLeft, useConfig ? &config : nullptr, out,
                                 s.options ? &options : nullptr);
    text = Text(out);
    return result;
}

class BookReaderTest : public ::testing::Test {
protected:
    std::string Book() { return dir_ / "Book.cvm"; }
    // Writes the book and opens it: the open's code.
    int Open(const ReaderBook& spec) {
        EXPECT_EQ(WriteReaderBook(Book(), spec), 0);
        // A new reader for each open, so that nothing from the previous book can answer for a
        // stream the next one lacks.
        reader_ = std::make_unique<cBkBookReader>();
        return reader_->OpenBook(Book().c_str());
    }
    // Valid only after Open, which creates the reader.
    cBkBookReader& reader() { return *reader_; }

    ScratchDir dir_;
    // Declared after the directory and therefore destroyed first: the reader is gone before the
    // directory it read from.
    std::unique_ptr<cBkBookReader> reader_;
};

// ---- opening ---------------------------------------------------------------------------

TEST_F(BookReaderTest, VersionsTheReaderRefusesOrOpens) {
    // The reader is version 1.77. The required minor number counts only when the major numbers are
    // equal, so 0.99 opens while 1.78 and 2.0 do not. The format's minor number must be at least
    // 20, or 27 for a Bible, and format 2.10 is refused too. A book failing both checks (1.99 with
    // format 1.10) gets 111, the code of the check made first.
    struct Case {
        int minMajor, minMinor, major, minor;
        bool bible;
        int code;
    } cases[] = {
        {1, 77, 1, 35, false, 0},   {1, 78, 1, 35, false, kBkErrNeedsNewerReader},
        {2, 0, 1, 35, false, 111},  {0, 99, 1, 35, false, 0},
        {1, 50, 1, 19, false, 112}, {1, 50, 1, 20, false, 0},
        {1, 50, 1, 26, true, 112},  {1, 50, 1, 27, true, 0},
        {1, 50, 2, 10, false, 112}, {1, 99, 1, 10, false, 111},
    };
    for (const Case& c : cases) {
        ReaderBook spec;
        spec.minMajor = c.minMajor;
        spec.minMinor = c.minMinor;
        spec.major = c.major;
        spec.minor = c.minor;
        spec.bible = c.bible;
        EXPECT_EQ(Open(spec), c.code) << c.minMajor << "." << c.minMinor << " format " << c.major
                                      << "." << c.minor << (c.bible ? " Bible" : "");
    }
}

TEST_F(BookReaderTest, RequiredStreamsFailTheOpenAndTheOthersAreLeftOut) {
    // One stream is left out at a time, so each of the eight is shown to be needed by itself.
    for (const char* stream : {"INFO", "PUNC", "SECT", "PAGE", "TEXT", "TOFC", "SYNC", "WRDS"}) {
        ReaderBook spec;
        spec.omit = {stream};
        EXPECT_NE(Open(spec), 0) << stream;
    }
    ReaderBook spec;
    // The default book has no optional streams. It opens all the same, and the getters report each
    // absent part as null, not open or zero rows, which callers have to test for.
    ASSERT_EQ(Open(spec), 0);
    EXPECT_EQ(reader().GetDateSync(), nullptr);
    EXPECT_EQ(reader().GetNodes(), nullptr);
    EXPECT_FALSE(reader().GetImages().IsOpen());
    EXPECT_FALSE(reader().GetBibleRefFiles().IsOpen());
    EXPECT_EQ(reader().GetAffixes(), nullptr);
    EXPECT_EQ(reader().GetAttributeRowCount(), 0);
    EXPECT_EQ(reader().GetStems(), nullptr);
    EXPECT_EQ(reader().GetWordSyncs(), nullptr);

    // Images that are no container fail the open.
    spec.extraStreams = {{"IMAGES", {1, 2, 3}}};
    EXPECT_NE(Open(spec), 0);
}

TEST_F(BookReaderTest, OptionalPairsOpenByTheFormatVersionAndOnlyBothTogether) {
    const std::vector<ReaderBook::Pair> all = {{"STEM", "STMC", 2},
                                               {"PHON", "PHNC", 2},
                                               {"WSYN", "WSCN", 2},
                                               {"VIDX", "VCON", 2},
                                               {"VSYN", "VSCN", 2}};
    // The minor format number governs only stems and phonetic keys, which appear from 32 on. The
    // other three pairs are written in the same books and open at 30 as well.
    struct Case {
        int minor;
        bool stems;  // stems and phonetic keys
    } cases[] = {{30, false}, {31, false}, {32, true}, {35, true}};
    for (const Case& c : cases) {
        ReaderBook spec;
        spec.minor = c.minor;
        spec.pairs = all;
        ASSERT_EQ(Open(spec), 0);
        EXPECT_EQ(reader().GetStems() != nullptr, c.stems) << c.minor;
        EXPECT_EQ(reader().GetStemConcordance() != nullptr, c.stems) << c.minor;
        EXPECT_EQ(reader().GetPhoneticKeys() != nullptr, c.stems) << c.minor;
        EXPECT_EQ(reader().GetPhoneticConcordance() != nullptr, c.stems) << c.minor;
        EXPECT_NE(reader().GetWordSyncs(), nullptr);
        EXPECT_NE(reader().GetWordSyncConcordance(), nullptr);
        EXPECT_NE(reader().GetVerseIndex(), nullptr);
        EXPECT_NE(reader().GetVerseConcordance(), nullptr);
        EXPECT_NE(reader().GetCommentarySyncs(), nullptr);
        EXPECT_NE(reader().GetCommentarySyncConcordance(), nullptr);
    }
    // Half a pair is no pair.
    ReaderBook spec;
    // An empty name stands for the half that is left out. The third value is the number of rows,
    // which comes back below as the 3 rows of the word sync concordance.
    spec.pairs = {{"STEM", "", 2}, {"", "PHNC", 2}, {"WSYN", "WSCN", 3}};
    ASSERT_EQ(Open(spec), 0);
    EXPECT_EQ(reader().GetStems(), nullptr);
    EXPECT_EQ(reader().GetStemConcordance(), nullptr);
    EXPECT_EQ(reader().GetPhoneticKeys(), nullptr);
    EXPECT_EQ(reader().GetPhoneticConcordance(), nullptr);
    ASSERT_NE(reader().GetWordSyncConcordance(), nullptr);
    EXPECT_EQ(reader().GetWordSyncConcordance()->GetNumRows(), 3u);
}

TEST_F(BookReaderTest, AttributeListsOpenPerRowFromFormat134) {
    for (int minor : {33, 34}) {
        ReaderBook spec;
        spec.minor = minor;
        // Three rows are declared but lists are given for the first and last only. Row indexes
        // follow this declaration: lemma stays at index 2 although morph, at 1, has nothing to
        // open.
        spec.attributes = "gloss=1&morph=2&lemma=3";
        spec.attributeLists = {{"gloss", {"light"}}, {"lemma", {"phos", "skotos"}}};
        spec.writeAffixes = true;
        spec.affixes = {"pre-"};
        ASSERT_EQ(Open(spec), 0);
        // One minor number below the limit, the same streams are in the file but are not opened:
        // no rows and no affixes.
        if (minor == 33) {
            EXPECT_EQ(reader().GetAttributeRowCount(), 0);
            EXPECT_EQ(reader().GetAffixes(), nullptr);
            continue;
        }
        ASSERT_EQ(reader().GetAttributeRowCount(), 3);
        ASSERT_NE(reader().GetAttributeList(0), nullptr);
        EXPECT_NE(reader().GetAttributeConcordance(0), nullptr);
        EXPECT_EQ(reader().GetAttributeList(1), nullptr);
        EXPECT_EQ(reader().GetAttributeConcordance(1), nullptr);
        ASSERT_NE(reader().GetAttributeList(2), nullptr);
        EXPECT_EQ(reader().GetAttributeList(2)->GetNumWords(), 2u);
        // Indexes past either end give null, just like a row without its lists.
        EXPECT_EQ(reader().GetAttributeList(3), nullptr);
        EXPECT_EQ(reader().GetAttributeList(-1), nullptr);
        ASSERT_NE(reader().GetAffixes(), nullptr);
    }
}

// The golden books hold every stream the reader knows (the general one) or
// the streams a Bible of format 1.27 may not use.
TEST(BookReaderGolden, OpensEveryPartOfTheGoldenBooks) {
    cBkBookReader general;
    const std::string dir = std::string(VF_TEST_DATA_DIR) + "/bookformat/";
    ASSERT_EQ(general.OpenBook((dir + "reader-general.cvm").c_str()), 0);
    EXPECT_NE(general.GetStems(), nullptr);
    EXPECT_NE(general.GetPhoneticKeys(), nullptr);
    EXPECT_NE(general.GetWordSyncs(), nullptr);
    EXPECT_NE(general.GetVerseIndex(), nullptr);
    ASSERT_NE(general.GetCommentarySyncConcordance(), nullptr);
    // Three rows, where the books written by the tests above mostly have two, so a concordance
    // taken from the wrong stream would stand out.
    EXPECT_EQ(general.GetCommentarySyncConcordance()->GetNumRows(), 3u);
    ASSERT_NE(general.GetDateSync(), nullptr);
    EXPECT_EQ(general.GetDateSync()->GetNumDates(), 2u);
    ASSERT_NE(general.GetNodes(), nullptr);
    EXPECT_EQ(general.GetNodes()->GetNumTopLevelNodes(), 1u);
    EXPECT_TRUE(general.GetImages().IsOpen());
    EXPECT_TRUE(general.GetBibleRefFiles().IsOpen());
    ASSERT_EQ(general.GetAttributeRowCount(), 3);
    EXPECT_NE(general.GetAttributeList(0), nullptr);
    EXPECT_NE(general.GetAttributeList(1), nullptr);
    EXPECT_EQ(general.GetAttributeList(2), nullptr);  // lemma has no concordance
    EXPECT_NE(general.GetAffixes(), nullptr);
    EXPECT_TRUE(general.HasAbbreviation());
    EXPECT_EQ(cQString(general.GetBookPath()), cQString((dir + "reader-general.cvm").c_str()));

    cBkBookReader bible;
    ASSERT_EQ(bible.OpenBook((dir + "reader-bible.cvm").c_str()), 0);
    EXPECT_EQ(bible.GetStems(), nullptr);
    EXPECT_EQ(bible.GetPhoneticKeys(), nullptr);
    EXPECT_EQ(bible.GetDateSync(), nullptr);
    EXPECT_EQ(bible.GetNodes(), nullptr);
    EXPECT_EQ(bible.GetAttributeRowCount(), 0);
}

// One line of the expected file: which book and section to decode, with which named options, and
// the result code and bytes that must come out.
struct GoldenText {
    std::string book, options;
    uint32_t section;
    int result;
    Bytes text;
};

std::vector<GoldenText> LoadExpected() {
    std::vector<GoldenText> lines;
    Bytes file = Golden("reader-expected.txt");
    std::istringstream in(std::string(file.begin(), file.end()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        GoldenText g;
        std::string hex;
        // Fields are split at blanks, which is why the text is stored in hex: decoded text holds
        // blanks and control bytes itself. For an empty text the last field is absent and hex
        // stays empty.
        fields >> g.book >> g.section >> g.options >> g.result >> hex;
        g.text = FromHex(hex);
        lines.push_back(g);
    }
    return lines;
}

// The script's option sets, by name.
Settings GoldenSettings(const std::string& name, uint32_t following) {
    Settings s;
    if (name == "plain") {
        s.hideMarkers = s.hideAttributes = true;
    } else if (name == "rtl-lang") {
        s.rightToLeft = true;
        // The options flag has to be set together with the tag flag, or Decode would not pass the
        // tags on.
        s.options = s.languageTags = true;
    } else if (name == "notes-hidden-end") {
        s.options = true;
        s.showNotes = false;
        // The end offset is where the next section starts, so decoding stops at the section's
        // border even without an end token.
        s.endOffset = following;
    } else if (name == "end") {
        s.options = true;
        s.endOffset = following;
    } else if (name == "hidden-row1") {
        s.hidden = {1};
    } else if (name == "hidden-all") {
        s.hidden = {-1};
    } else {
        // A name unknown to this function fails the test here instead of being decoded with
        // default settings.
        EXPECT_EQ(name, "default");
    }
    return s;
}

TEST(BookReaderGolden, DecodesEverySectionAsTheIndependentDecoder) {
    std::map<std::string, std::unique_ptr<cBkBookReader>> readers;
    const std::vector<GoldenText> lines = LoadExpected();
    // An expected file that was cut off or could not be read would otherwise leave the loop with
    // nothing to check and the test would pass.
    ASSERT_GT(lines.size(), 40u);
    for (const GoldenText& g : lines) {
        // A reference into the map, so the reader created below is kept and later lines of the
        // same book reuse it without opening the file again.
        std::unique_ptr<cBkBookReader>& reader = readers[g.book];
        if (!reader) {
            reader = std::make_unique<cBkBookReader>();
            const std::string path =
                std::string(VF_TEST_DATA_DIR) + "/bookformat/reader-" + g.book + ".cvm";
            ASSERT_EQ(reader->OpenBook(path.c_str()), 0) << path;
        }
        cBkSectionStg& sections = reader->GetSections();
        uint32_t block = 0, offset = 0, following = 0;
        ASSERT_LT(g.section, sections.GetNumSections());
        sections.GetSection(g.section, &block, &offset);
        // The last section has no successor to take an end from. It gets an offset 100 past the
        // text, which also exercises an end offset beyond the stored length.
        if (g.section + 1 < sections.GetNumSections())
            sections.GetSection(g.section + 1, &block, &following);
        else
            following = reader->GetText().GetTextLength() + 100;
        std::string text;
        const int result = Decode(*reader, offset, GoldenSettings(g.options, following), text);
        const std::string expected(g.text.begin(), g.text.end());
        EXPECT_EQ(result, g.result) << g.book << " " << g.section << " " << g.options;
        EXPECT_EQ(Show(text), Show(expected)) << g.book << " " << g.section << " " << g.options;
    }
}

TEST(BookReaderGolden, BooksAndTextsAreTheScriptsOutput) {
    ExpectGoldenFilesAreTheScriptsOutput(
        {"reader-general.cvm", "reader-bible.cvm", "reader-expected.txt"});
}

// ---- decoding --------------------------------------------------------------------------

// The book of the decoding cases: words a, b, god, straße, the, word (ranks
// 0-5: the, a, b, god, straße, word), punctuation ",", ".", "&", "<b>",
// "x" U+200B "y" and a blank (ranks 0-5 in that order), two attribute rows
// of which only the first has its lists, and one prefix-and-suffix entry.
ReaderBook CaseBook(const Bytes& tokens) {
    ReaderBook spec;
    spec.attributes = "gloss=1&morph=2";
    spec.attributeLists = {{"gloss", {"light", "dark"}}};
    spec.writeAffixes = true;
    spec.affixes = {"pre-", "-suf"};
    spec.tokens = tokens;
    return spec;
}

// Each case is a short run of tokens decoded from offset 4. In E2 05 91 00 CE, E2 asks for a
// capital on the next word, 05 is the frequent word of rank 5 (word), 91 the full stop, 00 the
// word of rank 0 (the) and CE the end, which gives "Word. the" with markers off.
TEST_F(BookReaderTest, DecodingCases) {
    struct Case {
        const char* name;
        // Hex bytes of the section text; the first one lies at offset 4, so end offsets in the
        // settings count from there.
        const char* tokens;
        Settings settings;
        const char* text;
        // 0 when decoding ended at an end token or at the end offset, 1 when it ran off the text
        // or met a token cut short.
        int result;
    };
    Settings markersOff, rtl, notesHidden, attributesOff, allHidden, spoken, noAnchors, prefixed,
        prefixOnly, suffixOnly, tags, endAt6, endPast, endAtStart, endNone;
    markersOff.hideMarkers = true;
    rtl.rightToLeft = true;
    notesHidden.options = true;
    notesHidden.showNotes = false;
    attributesOff.hideAttributes = true;
    allHidden.hidden = {-1};
    spoken.spoken = true;
    noAnchors.options = true;
    noAnchors.anchors = false;
    // Prefix and suffix are tried together and singly, since each is optional and has its own
    // place in the link.
    prefixed.linkPrefix = "pre:";
    prefixed.linkSuffix = ":suf";
    prefixOnly.linkPrefix = "pre:";
    suffixOnly.linkSuffix = ":suf";
    tags.options = tags.languageTags = true;
    endAt6.options = endPast.options = endAtStart.options = endNone.options = true;
    // The first word token takes bytes 4 and 5, so 6 is where the second begins: a token starting
    // at the end offset is not decoded. With 4 as the end nothing is decoded at all.
    endAt6.endOffset = 6;
    endPast.endOffset = 1000;
    endAtStart.endOffset = 4;
    // These start as copies but their lists are replaced. Row 1 alone must leave row 0 visible,
    // whereas naming both rows must act like -1 and leave no empty run behind.
    Settings hidden1 = allHidden, hiddenBoth = allHidden;
    hidden1.hidden = {1};
    hiddenBoth.hidden = {0, 1};
    // Marker bytes: {w} 0x01, {a} 0x02, {e} 0x03, {f} 0x04, {g} 0x05, {h} 0x06.
    const Case cases[] = {
        // Words, blanks and directions.
        {"first capital, punctuation, no blank after it", "E2 05 91 00 CE", markersOff, "Word. the",
         0},
        {"two words", "40 00 40 01 CE", {}, "{w}a {w}b", 0},
        {"two words right to left", "40 00 40 01 CE", rtl, "{w}b {w}a", 0},
        {"no blank after a no-blank code", "40 00 F3 40 01 CE", {}, "{w}a{w}b", 0},
        {"0xE9 acts as 0xE1", "E9 40 02 CE", {}, "{w}GOD", 0},
        {"the first pending capital wins", "E7 40 00 00 00 E1 E4 E2 40 02 CE", {}, "{w}God", 0},
        {"capitals stay pending over punctuation", "E1 80 00 CE", {}, ",{w}THE", 0},
        {"a capital whose UTF-8 is shorter", "E1 40 03 CE", {}, "{w}STRASE", 0},
        {"codes without a class", "E3 E5 E6 E8 40 02 CE", {}, "{w}god", 0},
        // Words go as stored, an entity of a letter too; only punctuation is escaped.
        // Words are HTML: a '<', '>' or a lone '&' is escaped, a reference kept.
        {"a spelled-out word with markup escaped", "E2 FF 03 61 3C 62 CE", {}, "{w}A&lt;b", 0},
        {"a spelled-out word's lone '&' escaped, its reference kept",
         "FF 0A 26 65 61 63 75 74 65 3B 26 3E CE",
         {},
         "{w}&eacute;&amp;&gt;",
         0},
        {"an entity in a word",
         "E2 FF 0B 63 61 66 26 65 61 63 75 74 65 3B CE",
         {},
         "{w}Caf&eacute;",
         0},
        // Punctuation.
        {"punctuation escaped", "40 00 82 93 CE", {}, "{w}a&amp;&lt;b&gt; ", 0},
        {"a blank before only after text that ends without one",
         "A0 40 00 A5 A1 CE",
         {},
         ",{w}a  .",
         0},
        {"U+200B kept", "84 CE", {}, "x\xE2\x80\x8By", 0},
        {"U+200B removed with the attributes", "84 CE", attributesOff, "xy", 0},
        {"punctuation past the list", "8F 63 40 00 CE", {}, "{w}a", 0},
        // Notes.
        {"a note shown", "40 00 C7 40 01 FF 01 78 C4 40 02 CE", {}, "{w}a[ b {w}x] {w}god", 0},
        {"a note hidden", "40 00 C3 40 01 C4 40 02 CE", notesHidden, "{w}a {w}god", 0},
        // Strong's numbers; a damaged book's suffixes past d.
        {"Hebrew 430c", "CC 06 BB 03 CE", {}, "{h}h430c", 0},
        {"Greek 2316a", "CD 48 61 CE", {}, "{g}g2316a", 0},
        {"Greek suffixes 5 to 7", "CD 00 0D CD 00 0F CE", {}, "{g}g1e{g}g1g", 0},
        {"Hebrew suffixes 9 and 200", "CC 00 07 09 CC 00 0B C8 CE", {}, "{h}h1i{h}h2", 0},
        {"Strong's numbers hidden", "40 00 CC 06 B8 40 01 CE", attributesOff, "{w}a {w}b", 0},
        // Attribute runs.
        {"an attribute run",
         "40 00 CF 00 00 01 D0 01 00 00 00 00 FF FE 40 01 CE",
         {},
         "{w}a{a}0{f}dark{a}1{f}[ERROR]{f}pre-{f}{e} {w}b",
         0},
        {"affixes past the list",
         "D0 00 00 00 00 07 FF FF 00 01 00 00 CE",
         {},
         "{a}0{f}light{f}{f}{e}",
         0},
        {"an index past the rows is not shown", "CF 02 00 00 CF FF 00 00 CE", {}, "", 0},
        {"an all-hidden run makes no piece", "40 00 CF 00 00 00 CF 01 00 00 CE", allHidden, "{w}a",
         0},
        {"every index of the run listed", "CF 00 00 00 CF 01 00 00 CE", hiddenBoth, "", 0},
        {"one index listed", "CF 00 00 00 CF 01 00 00 CE", hidden1, "{a}0{f}light{e}", 0},
        {"attributes off", "40 00 CF 00 00 00 CE", attributesOff, "{w}a", 0},
        // Languages.
        {"language tags", "CB 00 0D 40 00 CB 04 09 40 01 CE", tags,
         "<ls_lang value=13>{w}a</ls_lang> {w}b", 0},
        {"no language tags", "CB 00 0D 40 00 CB 04 09 CE", {}, "{w}a", 0},
        // References (John 3:16, translation 3; verse 16 only).
        {"a reference anchor",
         "40 00 C8 04 03 2B 03 10 CE",
         {},
         "{w}a <a href=\"bible:#032B0310\">Jn 3:16</a>",
         0},
        {"a reference without anchors", "C8 04 03 2B 03 10 40 00 CE", noAnchors, "Jn 3:16 {w}a", 0},
        {"a spoken reference", "C8 04 03 2B 03 10 CE", spoken, "John 3 16", 0},
        {"the verse alone", "C8 04 C3 2B 03 10 CE", noAnchors, "16", 0},
        {"link prefix and suffix", "C8 04 03 2B 03 10 CE", prefixed,
         "<a href=\"pre:bible:#032B0310:suf\">Jn 3:16</a>", 0},
        {"link prefix alone", "C8 04 03 2B 03 10 CE", prefixOnly,
         "<a href=\"pre:bible:#032B0310\">Jn 3:16</a>", 0},
        {"link suffix alone", "C8 04 03 2B 03 10 CE", suffixOnly,
         "<a href=\"bible:#032B0310:suf\">Jn 3:16</a>", 0},
        {"a reference of no ranges", "40 00 C8 01 00 CE", {}, "{w}a ", 0},
        // Where decoding ends.
        {"unused leads mean nothing", "C0 C5 C6 C9 CA D1 DF C1 C2 40 00 CE", {}, "{w}a", 0},
        {"an end offset", "40 00 40 01 40 02", endAt6, "{w}a", 0},
        {"an end offset past the text", "40 00 40 01", endPast, "{w}a {w}b", 0},
        {"an end offset at the start", "40 00 CE", endAtStart, "", 0},
        {"0xCE skipped with an end offset", "40 00 CE 40 01", endPast, "{w}a {w}b", 0},
        {"the end of the text without 0xCE", "40 00 40 01", {}, "{w}a {w}b", 1},
        {"the end of the text with -1 as end offset", "40 00", endNone, "{w}a", 1},
        {"a token cut short", "40 00 CD 01", endPast, "{w}a", 1},
        {"a reference longer than the text", "40 00 C8 09 03 2B 03 10", endPast, "{w}a", 1},
    };
    // Reference tokens read as C8, a length, then the data: 04 03 2B 03 10 is four bytes for
    // translation 3, book 43 (0x2B), chapter 3 and verse 16, shown as Jn 3:16 and linked as
    // bible:#032B0310. A length of 09 with four bytes left stops decoding with what came before
    // it.
    for (const Case& c : cases) {
        ASSERT_EQ(Open(CaseBook(FromHex(c.tokens))), 0) << c.name;
        std::string text;
        EXPECT_EQ(Decode(reader(), 4, c.settings, text), c.result) << c.name;
        EXPECT_EQ(Show(text), Show(Marked(c.text))) << c.name;
    }
    // Each undefined code stops decoding with what was decoded.
    for (int lead = 0xF8; lead <= 0xFE; ++lead) {
        // A second word follows the undefined code. It must not appear in the text, which shows
        // that decoding stopped there and did not skip the byte and go on.
        ASSERT_EQ(Open(CaseBook({0x40, 0x00, static_cast<uint8_t>(lead), 0x40, 0x01, 0xCE})), 0);
        std::string text;
        EXPECT_EQ(Decode(reader(), 4, {}, text), kBkDecodeStopped) << lead;
        EXPECT_EQ(Show(text), Show(Marked("{w}a"))) << lead;
    }
}

TEST_F(BookReaderTest, ALinkPrefixGoesIntoEveryLinkOfAReference) {
    // John 3:16 and 4:1: two ranges, two anchors.
    ASSERT_EQ(Open(CaseBook(FromHex("C8 07 03 2B 03 10 2B 04 01 CE"))), 0);
    Settings plain, prefixOnly, both;
    prefixOnly.linkPrefix = both.linkPrefix = "pre:";
    both.linkSuffix = ":suf";
    std::string base, prefixed, suffixed;
    Decode(reader(), 4, plain, base);
    Decode(reader(), 4, prefixOnly, prefixed);
    Decode(reader(), 4, both, suffixed);
    // Both links must be present first, because the replacements below use the found positions
    // without checking them.
    ASSERT_NE(base.find("href=\"bible:#032B0310\""), std::string::npos) << base;
    ASSERT_NE(base.find("href=\"bible:#032B0401\""), std::string::npos) << base;
    std::string expected = base, expectedBoth = base;
    for (const char* link : {"bible:#032B0310", "bible:#032B0401"}) {
        expected.replace(expected.find(link), 0, "pre:");
        const size_t at = expectedBoth.find(link);
        // The suffix goes in before the prefix: inserting the prefix first would move the link and
        // leave this position too far to the left.
        expectedBoth.replace(at + strlen(link), 0, ":suf");
        expectedBoth.replace(at, 0, "pre:");
    }
    EXPECT_EQ(prefixed, expected);
    EXPECT_EQ(suffixed, expectedBoth);
}

TEST_F(BookReaderTest, TheOldWordEscapeOfFormat120) {
    ReaderBook spec = CaseBook(FromHex("7F FF 00 02 CE"));
    spec.words.clear();
    spec.wordNumbers.clear();
    // The list is long enough to hold number 16385 but ends far below 81920, so the two readings
    // of the same bytes give a real word in one case and an empty one in the other.
    for (int i = 0; i < 16390; ++i) {
        char word[16];
        snprintf(word, sizeof word, "w%05d", i);
        spec.words.push_back(word);
    }
    for (int minor : {20, 21}) {
        spec.minor = minor;
        ASSERT_EQ(Open(spec), 0);
        std::string text;
        // A word number past the list is no error: the result is 0 and the word's start marker
        // stands with no letters after it.
        EXPECT_EQ(Decode(reader(), 4, {}, text), 0);
        // 16383 + 2 in the old form; 81918 + 2, past the list, in the new.
        EXPECT_EQ(Show(text), Show(Marked(minor == 20 ? "{w}w16385" : "{w}"))) << minor;
    }
}

// A frequent-word entry may name a word past what a token can hold: the
// reader decodes such a word each time into its working string and puts
// its capital on it there, with the words around it unchanged.
TEST_F(BookReaderTest, AWordDecodedEachTimeTakesItsCapitalInPlace) {
    // Rank 0 is used three times: with all capitals (E1), with a first capital (E2) and plain,
    // with word 1 in between. The plain one at the end must be lower case again, which fails if a
    // capital stays in the string the word was decoded into.
    ReaderBook spec = CaseBook(FromHex("E1 00 40 01 E2 00 00 CE"));
    spec.words.clear();
    // The loop includes its upper bound, so the last word has number kMaxWordNumber + 2, the one
    // the frequent-word entry below refers to.
    for (uint32_t i = 0; i <= cBkTextLimits::kMaxWordNumber + 2; ++i) {
        char word[16];
        snprintf(word, sizeof word, "w%06u", i);
        spec.words.push_back(word);
    }
    spec.wordNumbers = {static_cast<int32_t>(cBkTextLimits::kMaxWordNumber + 2)};
    ASSERT_EQ(Open(spec), 0);
    std::string text;
    // The second pass must give the same text, so no capital or leftover of the first may survive
    // in the reader.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Decode(reader(), 4, {}, text), 0);
        EXPECT_EQ(Show(text), Show(Marked("{w}W147455 {w}w000001 {w}W147455 {w}w147455"))) << pass;
    }
}

TEST_F(BookReaderTest, DecodingReusesTheOutTextAndStartsAfresh) {
    // The first section opens a note, a language and a capital and ends without closing or using
    // them. Its eight bytes fill offsets 4 to 11, so the second section starts at 12.
    ASSERT_EQ(Open(CaseBook(FromHex("C7 40 00 CB 00 0D E1 CE 40 01 CE"))), 0);
    Settings tags;
    tags.options = tags.languageTags = true;
    tags.showNotes = false;
    std::string first, second;
    Decode(reader(), 4, tags, first);
    // The second call starts outside the note and the language, without
    // the pending capital.
    Decode(reader(), 12, tags, second);
    // Empty because the note opens before the word and notes are hidden.
    EXPECT_EQ(Show(first), "");
    EXPECT_EQ(Show(second), Show(Marked("{w}b")));
}

// ---- capitalisers ----------------------------------------------------------------------

TEST(BookReaderCapitals, CapitalizersMapCharactersByTheSystemsTable) {
    struct Case {
        const char* word;
        int which;  // 0 first, 1 all, 2 after hyphens, 3 mask
        // The highest bit stands for the first character, the next for the second and so on.
        // 0xA0000000 has bits 1 and 3 from the top, turning mcdonald into McDonald. A mask reaches
        // 32 characters, so in the 34-letter case the last two stay small, and a bit beyond the
        // end of the word does nothing.
        uint32_t mask;
        const char* expected;
    } cases[] = {
        {"straße", 1, 0, "STRASE"},  // ß's capital is S: one byte shorter
        {"ßa", 0, 0, "Sa"},
        {"aßb", 1, 0, "ASB"},
        {"ßß", 3, 0x40000000, "ßS"},
        {"ÿes", 1, 0, "ŸES"},
        {"élan", 0, 0, "Élan"},
        {"ωμέγα", 1, 0, "ΩΜΈΓΑ"},
        {"łódź", 1, 0, "ŁÓDŹ"},
        {"jean-luc-émile", 2, 0, "Jean-Luc-Émile"},
        {"-a--b", 2, 0, "-A--B"},
        {"mcdonald", 3, 0xA0000000, "McDonald"},
        {"abcdefghijklmnopqrstuvwxyzabcdefgh", 3, 0xFFFFFFFF, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFgh"},
        {"ab", 3, 1, "ab"},
        {"", 1, 0, ""},
        {"123-!", 1, 0, "123-!"},
        {"\xF0\x9D\x94\x9E"
         "a",
         1, 0,
         "\xF0\x9D\x94\x9E"
         "A"},  // beyond 16 bits: kept
        // Malformed sequences: the lead byte is one character, left alone.
        {"a\xC3", 1, 0, "A\xC3"},
        {"\xC3(a", 1, 0, "\xC3(A"},
        {"\xE2\x82", 1, 0, "\xE2\x82"},
        {"\xE2\x82"
         "a",
         3, 0x20000000,
         "\xE2\x82"
         "A"},
        {"\xFF"
         "a\xBF",
         1, 0,
         "\xFF"
         "A\xBF"},
        {"\xC3\xA9\xC3", 1, 0, "\xC3\x89\xC3"},
    };
    for (const Case& c : cases) {
        cQString word(c.word);
        switch (c.which) {
            case 0:
                CapitalizeFirst(word);
                break;
            case 1:
                CapitalizeAll(word);
                break;
            case 2:
                CapitalizeAfterHyphens(word);
                break;
            default:
                CapitalizeByMask(word, c.mask);
                break;
        }
        // Compared as bytes, because a capital may have another UTF-8 length than its small letter
        // and malformed bytes have to come through unchanged.
        EXPECT_EQ(Show(Text(word)), Show(c.expected)) << Show(c.word) << " " << c.which;
    }
}

// ---- sections, probing, the rest -------------------------------------------------------

TEST_F(BookReaderTest, FindSectionAtComparesWordNumbersWithinTheBlock) {
    ReaderBook spec;
    spec.bible = true;
    // Sections 1 to 4 lie in blocks 1, 1, 1 and 3, and the verses below give their first words as
    // 1, 4, 9 and 2.
    spec.sections = {{1, 4}, {1, 4}, {1, 4}, {3, 4}};
    spec.verses = {{0x010101, 1}, {0x010102, 4}, {0x010103, 9}, {0x010104, 2}};
    ASSERT_EQ(Open(spec), 0);
    struct Case {
        uint32_t block, word;
        int section;
    } cases[] = {{0, 0, 0},   {0, 7, 0}, {1, 1, 1}, {1, 3, 1}, {1, 4, 2}, {1, 8, 2},
                 {1, 100, 3}, {2, 0, 3}, {3, 1, 3}, {3, 2, 4}, {9, 1, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(reader().FindSectionAt(c.block, c.word), c.section) << c.block << " " << c.word;
}

TEST_F(BookReaderTest, GetBookInfoReportsTheKindOfBook) {
    // The kind is settled in steps. Being a Bible comes first, then the stored sync type, then the
    // presence of a date sync, then the concordance with more rows, and verses win a tie. Cases
    // set several of these at once to show which one decides.
    struct Case {
        const char* name;
        bool bible;
        int syncType;
        bool date;
        int verseRows, wordRows;  // 0: the pair is not written
        const char* kind;
    } cases[] = {
        {"a Bible", true, 0, true, 3, 3, "bible"},
        {"verse-synced", false, 1, true, 0, 3, "verse"},
        {"word-synced", false, 2, false, 0, 0, "word"},
        {"date-synced", false, 3, false, 0, 0, "date"},
        {"a date sync", false, 0, true, 3, 3, "date"},
        {"verse syncs alone", false, 0, false, 2, 0, "verse"},
        {"word syncs alone", false, 0, false, 0, 2, "word"},
        {"more verse rows", false, 0, false, 3, 2, "verse"},
        {"more word rows", false, 0, false, 2, 3, "word"},
        {"as many rows", false, 0, false, 2, 2, "verse"},
        {"nothing", false, 0, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        ReaderBook spec;
        spec.bible = c.bible;
        // 27 is the lowest minor number with which a Bible opens.
        spec.minor = c.bible ? 27 : 35;
        spec.syncType = c.syncType;
        spec.dateSync = c.date;
        if (c.verseRows) spec.pairs.push_back({"VSYN", "VSCN", c.verseRows});
        if (c.wordRows) spec.pairs.push_back({"WSYN", "WSCN", c.wordRows});
        spec.name = "Name &amp; more";
        spec.language = 10;
        ASSERT_EQ(WriteReaderBook(Book(), spec), 0);
        cBkBookInfoFields info;
        ASSERT_EQ(GetBookInfo(Book().c_str(), info, true), 0) << c.name;
        // Takes the first flag that is set, so a second one would go unnoticed here; the sum below
        // catches it by requiring exactly one flag, or none for the book without syncs.
        const std::string kind = info.isBible         ? "bible"
                                 : info.isVerseSynced ? "verse"
                                 : info.isWordSynced  ? "word"
                                 : info.isDateSynced  ? "date"
                                                      : "";
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(info.isBible + info.isVerseSynced + info.isWordSynced + info.isDateSynced,
                  kind.empty() ? 0 : 1)
            << c.name;
        // The third argument asks for entities to be decoded: &amp; in the stored name comes back
        // as a plain ampersand.
        EXPECT_EQ(Text(info.name), "Name & more");
        EXPECT_EQ(Text(info.abbreviation), "RT");
        EXPECT_EQ(info.publisherID, 7);
        EXPECT_EQ(info.bookID, 42);
        EXPECT_EQ(info.editionID, 1);
        EXPECT_EQ(info.revisionID, 2);
        EXPECT_EQ(info.language, 10);
        // The reader's own version, not a value from the book: 1.77 is the highest requirement it
        // accepts.
        EXPECT_EQ(info.readerMajor, 1);
        EXPECT_EQ(info.readerMinor, 77);
        EXPECT_EQ(info.bookMinMajor, 1);
        EXPECT_EQ(info.bookMinMinor, 50);
        EXPECT_EQ(info.formatMajor, 1);
        EXPECT_EQ(info.formatMinor, spec.minor);
    }
    // Without decoding, the name as stored.
    cBkBookInfoFields info;
    ASSERT_EQ(GetBookInfo(Book().c_str(), info, false), 0);
    EXPECT_EQ(Text(info.name), "Name &amp; more");
}

TEST_F(BookReaderTest, GetBookInfoStopsAfterTheVersionsOfABookItRefuses) {
    ReaderBook spec;
    spec.minMinor = 78;
    ASSERT_EQ(WriteReaderBook(Book(), spec), 0);
    cBkBookInfoFields info;
    EXPECT_EQ(GetBookInfo(Book().c_str(), info, false), kBkErrNeedsNewerReader);
    // The version numbers are filled in although the call is refused, so a caller can say which
    // reader the book needs. Name and publisher keep their initial values because reading ends
    // before them.
    EXPECT_EQ(info.bookMinMinor, 78);
    EXPECT_EQ(info.formatMinor, 35);
    EXPECT_TRUE(info.name.IsEmpty());
    EXPECT_EQ(info.publisherID, 0);
    // The required reader is lowered again so that this check passes and the format number, 19, is
    // what gets refused.
    spec.minMinor = 50;
    spec.minor = 19;
    ASSERT_EQ(WriteReaderBook(Book(), spec), 0);
    EXPECT_EQ(GetBookInfo(Book().c_str(), info, false), kBkErrFormatTooOld);
    EXPECT_EQ(GetBookInfo((dir_ / "missing.cvm").c_str(), info, false), kBkErrCannotOpen);
}

TEST_F(BookReaderTest, PathAbbreviationAndTotal) {
    ASSERT_EQ(Open(ReaderBook()), 0);
    EXPECT_EQ(cQString(reader().GetBookPath()), cQString(Book().c_str()));
    EXPECT_TRUE(reader().HasAbbreviation());
    EXPECT_EQ(reader().GetTotal(), 0);
    // The total is a plain signed sum that starts at 0 and may fall below it: 0 + 5 - 7 = -2.
    reader().AddToTotal(5);
    reader().AddToTotal(-7);
    EXPECT_EQ(reader().GetTotal(), -2);
}

TEST(BookReaderClosed, AReaderWithoutABookDecodesNothing) {
    cBkBookReader reader;
    // Filled beforehand to show that the output is emptied even when no book is open and decoding
    // fails.
    cQString out("x");
    EXPECT_EQ(reader.DecodeSectionText(4, 1033, false, nullptr, out), kBkDecodeStopped);
    EXPECT_TRUE(out.IsEmpty());
    // Without a book the answer is -1, which differs from 0, the answer for a place before the
    // first section's start.
    EXPECT_EQ(reader.FindSectionAt(0, 0), -1);
    EXPECT_EQ(reader.OpenBook("/nonexistent/book.cvm"), kBkErrCannotOpen);
}

}  // namespace
