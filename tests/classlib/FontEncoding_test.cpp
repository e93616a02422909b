/*
 * Checks how text becomes the one-byte codes of fonts and which stretches of it cannot be
 * converted. EncodeForFont and FindUnencodableRuns work from the encoding registered for a
 * language id, while ToLegacyFontEncoding and FindUnmappableRuns also reach the built-in Hebrew
 * (13) and Greek (535) rules. The registry is shared by the tests, so the fixture runs SetupFonts
 * before each of them, and a test that wants transliteration switches it on itself. Most checks
 * are tables of input, result, bytes and runs, where a run is a start and a length counted in
 * UTF-16 units.
 */
#include "classlib/FontEncoding.h"

#include "classlib/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Copies unit by unit without interpreting anything, so combining marks reach the converter in
// exactly the order the test wrote them.
cQString16 U16(const std::u16string& text) {
    cQString16 s;
    s.Reserve(static_cast<int>(text.size()) + 1);
    for (char16_t c : text) s += static_cast<unsigned short>(c);
    return s;
}

// The converted bytes as unsigned values, for readable failures.
std::vector<int> Bytes(const cQString& s) {
    // Plain char may be signed, in which case 0xE9 would come out as -23 and never equal the
    // expected 233. Going by GetLength instead of a terminator keeps zero bytes, which the
    // surrogate cases of the plain encoding do produce.
    std::vector<int> v;
    for (int i = 0; i < s.GetLength(); ++i) v.push_back(static_cast<unsigned char>(s.GetData()[i]));
    return v;
}

using Runs = std::vector<std::pair<int, int>>;

// The two arrays are parallel: entry i of starts and entry i of lengths together describe one run,
// so differing sizes are a failure in themselves.
Runs RunsOf(const cQInt32Array& starts, const cQInt32Array& lengths) {
    EXPECT_EQ(starts.GetSize(), lengths.GetSize());
    Runs runs;
    for (int i = 0; i < starts.GetSize(); ++i) runs.emplace_back(starts[i], lengths[i]);
    return runs;
}

// Combining marks are hard to tell apart in a failure message, so each unit is written as hex: e
// with an acute becomes "0065 0301 ". A unit takes four digits, a space and the terminator, six
// bytes of the eight in the buffer.
std::string Show(const std::u16string& text) {
    std::string s;
    for (char16_t c : text) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        s += unit;
    }
    return s;
}

class FontEncodingTest : public ::testing::Test {
protected:
    // Also undoes a preceding test's SetupFontsWithTransliteration, because SetupFonts puts the
    // plain encodings back.
    void SetUp() override { SetupFonts(); }
};

// An id can have no font name of its own and still have an alternate, as 1033 and 10 do with
// Verdana. Unknown ids give empty names and count as left to right, and -13 is not taken for 13.
// Transliterated Hebrew, 32781 (32768 + 13), runs left to right although 13 does not.
TEST_F(FontEncodingTest, FontNamesAndDirectionPerLanguage) {
    struct Case {
        int id;
        const char* font;
        const char* alternate;
        bool rightToLeft;
    } cases[] = {
        {13, "Corvanth Hebrew", "Corvanth Hebrew", true},
        {535, "Corvanth Greek", "Corvanth Greek", false},
        {551, "Tahoma", "Tahoma", false},
        {32781, "Tahoma", "Tahoma", false},
        {33281, "Tahoma", "Tahoma", false},
        {33303, "Tahoma", "Tahoma", false},
        {33356, "Tahoma", "Tahoma", false},
        {1033, "", "Verdana", false},
        {10, "", "Verdana", false},
        {0, "", "", false},
        {999, "", "", false},
        {-13, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starting from "stale" proves that the functions overwrite their output even when the
        // answer is the empty string.
        cQString font("stale"), alternate("stale");
        GetFontNameForLanguage(font, c.id);
        GetAltFontNameForLanguage(alternate, c.id);
        EXPECT_STREQ(font.GetData(), c.font);
        EXPECT_STREQ(alternate.GetData(), c.alternate);
        EXPECT_EQ(IsRightToLeftLanguage(c.id), c.rightToLeft);
    }
}

// Compares pointers, not contents: a repeated SetupFonts must hand out the same encoding objects,
// so a pointer obtained earlier still matches the registry. Switching to transliteration replaces
// what 551 finds and leaves 13 alone, and switching back returns the very same object for 551.
TEST_F(FontEncodingTest, SetupIsIdempotentAndSwitchesTransliteration) {
    const cFontEncoding* hebrew = GetFontEncoding(13);
    const cFontEncoding* latin = GetFontEncoding(551);
    ASSERT_NE(hebrew, nullptr);
    ASSERT_NE(latin, nullptr);
    // The missing sequence table is what tells the plain Latin encoding from the transliterating
    // one in the checks below.
    EXPECT_EQ(latin->GetSequenceTable(), nullptr);
    SetupFonts();
    EXPECT_EQ(GetFontEncoding(13), hebrew);
    EXPECT_EQ(GetFontEncoding(551), latin);

    SetupFontsWithTransliteration();
    // The five ids share one sequence table, and the font name stays Tahoma whichever mode is on.
    for (int id : {551, 32781, 33281, 33303, 33356}) {
        SCOPED_TRACE(id);
        ASSERT_NE(GetFontEncoding(id), nullptr);
        EXPECT_EQ(GetFontEncoding(id)->GetSequenceTable(), TransliterationSequenceTable());
        cQString font;
        GetFontNameForLanguage(font, id);
        EXPECT_STREQ(font.GetData(), "Tahoma");
    }
    EXPECT_EQ(GetFontEncoding(13), hebrew);
    SetupFonts();
    EXPECT_EQ(GetFontEncoding(551), latin);
    EXPECT_EQ(GetFontEncoding(33303)->GetSequenceTable(), nullptr);
}

// The table ends at a row whose sequence is empty, so the count covers the rows before it. The
// fixed number catches a row lost or added by accident, and must be changed together with the
// table.
TEST_F(FontEncodingTest, TransliterationTableShape) {
    const sFontSequence* table = TransliterationSequenceTable();
    int rows = 0;
    while (table[rows].sequence[0]) ++rows;
    EXPECT_EQ(rows, 207);
    // A longer row always comes before a shorter one that is its prefix.
    for (int i = 0; i < rows; ++i) {
        // Compares each row with those after it, looking only at the first a.GetLength() units.
        // With a bare E placed above E, macron, acute, a search from the top would stop at the E
        // and never reach the longer row. Rows of equal length are not compared for duplicates.
        for (int j = i + 1; j < rows; ++j) {
            const cQString16 a(table[i].sequence), b(table[j].sequence);
            if (a.GetLength() < b.GetLength() &&
                cQString16::CompareChars(a.GetData(), b.GetData(), false, a.GetLength()) == 0)
                ADD_FAILURE() << "row " << i << " shadows row " << j;
        }
    }
}

TEST_F(FontEncodingTest, Transliteration) {
    SetupFontsWithTransliteration();
    struct Case {
        std::u16string text;
        bool ok;
        std::vector<int> bytes;
        Runs runs;
    } cases[] = {
        {u"e\u0301", true, {0xE9}, {}},
        {u"s\u0323", true, {'s'}, {}},
        {u"\t", false, {}, {{0, 1}}},
        {u"A\u0304", true, {'A'}, {}},
        {u"E\u0304\u0301", true, {0xC9}, {}},  // the two-mark row wins
        {u"E\u0301\u0304", true, {0xC9}, {}},
        {u"u\u0308\u0301", true, {0xFA}, {}},
        {u"S\u030C", true, {0x8A}, {}},
        {u"y\u0308", true, {0xFF}, {}},
        {u"B\u0301", true, {'B', 0xB4}, {}},  // a passed letter, then the lone acute
        {u"x\u0327", false, {'x'}, {{1, 1}}},
        {u"a\u0327", false, {'a'}, {{1, 1}}},  // the bare row takes the letter alone
        {u"\u0131", false, {}, {{0, 1}}},      // dotless i has no bare row
        {u"\u0131\u0301", true, {0xED}, {}},
        {u"\u02BC\u02BD\u02BE\u02BF", true, {0x92, 0x91, ')', '('}, {}},
        {u"\t\t a\t\u0100", false, {' ', 'a'}, {{0, 2}, {4, 2}}},
        {u"Ba\u0301r\u016B", false, {'B', 0xE1, 'r'}, {{4, 1}}},
        {u"", true, {}, {}},
    };
    // One plain Latin id and one transliterated id must give identical answers, since both use the
    // transliteration table once it is switched on.
    for (int id : {551, 33303}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + Show(c.text));
            const cQString16 text = U16(c.text);
            cQString out("stale");
            EXPECT_EQ(EncodeForFont(id, text, out), c.ok);
            EXPECT_EQ(Bytes(out), c.bytes);
            // Neither id has built-in rules of its own here, so the legacy call must agree with
            // the registered encoding in result and bytes.
            EXPECT_EQ(ToLegacyFontEncoding(id, text, out), c.ok);
            EXPECT_EQ(Bytes(out), c.bytes);
            cQInt32Array starts, lengths;
            // Leaves a leftover entry in starts alone, so the call has to clear the arrays and not
            // append to them.
            starts.Add(99);
            FindUnencodableRuns(id, text, starts, lengths);
            EXPECT_EQ(RunsOf(starts, lengths), c.runs);
            FindUnmappableRuns(id, text, starts, lengths);
            EXPECT_EQ(RunsOf(starts, lengths), c.runs);
            // The UTF-8 forms give the same answers, runs in UTF-16 units.
            const cQString utf8(text);
            EXPECT_EQ(EncodeForFont(id, utf8, out), c.ok);
            EXPECT_EQ(Bytes(out), c.bytes);
            FindUnmappableRuns(id, utf8, starts, lengths);
            EXPECT_EQ(RunsOf(starts, lengths), c.runs);
        }
    }
}

// Covers the plain encodings, which keep the low byte of each unit, and the ids for which nothing
// is registered. Low bytes lose information: alpha, U+03B1, becomes 0xB1 and the call still
// reports success, so a true result does not mean that the text can be read back.
TEST_F(FontEncodingTest, PlainAndMissingEncodings) {
    cQString out("stale");
    EXPECT_TRUE(EncodeForFont(1033, cQString("Caf\xC3\xA9 \xCE\xB1"), out));
    EXPECT_EQ(Bytes(out), (std::vector<int>{'C', 'a', 'f', 0xE9, ' ', 0xB1}));  // low bytes
    EXPECT_TRUE(ToLegacyFontEncoding(10, cQString("ni\xC3\xB1o"), out));
    EXPECT_TRUE(EncodeForFont(1033, cQString(""), out));
    EXPECT_EQ(out.GetLength(), 0);
    // The UTF-8 form decodes as cQString16 does: U+10000 is a surrogate pair,
    // and an over-long 0 is the unit 0, which no range passes.
    struct Utf8Case {
        // Expected bytes are the low halves of the decoded units. U+10FFFF is the pair DBFF DFFF
        // and gives 0xFF twice; U+10000 is D800 DC00 and gives two zero bytes. A lead byte 0xC3
        // without its trail byte stays a unit of its own.
        const char* text;
        bool ok;
        // The b after the over-long sequence is spelled \x62 because a hex escape swallows every
        // hex digit that follows, so \x80b would be read as one number.
        std::vector<int> bytes;
    } utf8Cases[] = {
        {"a\xF0\x90\x80\x80", true, {'a', 0x00, 0x00}},
        {"\xF4\x8F\xBF\xBF", true, {0xFF, 0xFF}},
        {"\xF7\xBF\xBF\xBF", true, {0xFD}},
        {"a\xF0\x80\x80\x80\x62", false, {'a', 'b'}},
        {"\xC3(", true, {0xC3, '('}},
    };
    for (const Utf8Case& c : utf8Cases) {
        SCOPED_TRACE(c.text);
        const cQString utf8(c.text);
        EXPECT_EQ(EncodeForFont(1033, utf8, out), c.ok);
        EXPECT_EQ(Bytes(out), c.bytes);
        EXPECT_EQ(ToLegacyFontEncoding(1033, utf8, out), c.ok);
        EXPECT_EQ(Bytes(out), c.bytes);
        // Decoding first and then encoding must match the direct UTF-8 call, which ties the two
        // decoders together even for malformed input.
        const cQString16 wide(utf8);
        EXPECT_EQ(EncodeForFont(1033, wide, out), c.ok);
        EXPECT_EQ(Bytes(out), c.bytes);
        // Greek has its own rules, so no bytes are fixed here; the check is only that both input
        // forms succeed or fail alike.
        EXPECT_EQ(ToLegacyFontEncoding(535, utf8, out), ToLegacyFontEncoding(535, wide, out));
    }

    cQInt32Array starts, lengths;
    // The em dash, U+2014, lies far outside one byte, yet it makes no run: the plain encoding
    // accepts it as it does the alpha above.
    FindUnmappableRuns(1033, U16(u"any\u2014text"), starts, lengths);
    EXPECT_EQ(starts.GetSize(), 0);

    out = "stale";
    // An unregistered id fails and empties the output, but it also yields no runs. An empty run
    // list therefore does not prove that text can be encoded; the result of the conversion has to
    // be looked at too.
    EXPECT_FALSE(EncodeForFont(4242, U16(u"abc"), out));
    EXPECT_EQ(out.GetLength(), 0);
    EXPECT_FALSE(ToLegacyFontEncoding(4242, U16(u"abc"), out));
    // Puts an entry in both arrays so that the empty result shows they were cleared.
    starts.Add(1);
    lengths.Add(1);
    FindUnencodableRuns(4242, U16(u"abc"), starts, lengths);
    EXPECT_EQ(starts.GetSize(), 0);
    EXPECT_EQ(lengths.GetSize(), 0);

    // Hebrew's registered encoding has no table: only the built-in conversion
    // can show Hebrew.
    EXPECT_FALSE(EncodeForFont(13, U16(u"\u05D0"), out));
    // The registered encoding reports both letters as one run of two, whereas the built-in rules
    // would report no run for them.
    FindUnencodableRuns(13, U16(u"\u05D0\u05D1"), starts, lengths);
    EXPECT_EQ(RunsOf(starts, lengths), (Runs{{0, 2}}));
}

// Registers a small encoding under a free id to see table rows, pass ranges and direction work
// together. The row for "ab" stands before the one for "a", so that "ab" becomes XY and not Q
// followed by an unknown b.
TEST_F(FontEncodingTest, RightToLeftTableEncodingBuildsBackToFront) {
    static const unsigned short kAb[] = {'a', 'b', 0}, kXY[] = {'X', 'Y', 0}, kA[] = {'a', 0},
                                kQ[] = {'Q', 0}, kEmpty[] = {0};
    static const sFontSequence kTable[] = {{kAb, kXY}, {kA, kQ}, {kEmpty, kEmpty}};
    // Pairs of first and last unit that pass through unchanged, closed by a pair of zeros. Here c
    // to z pass, while a and b need a table row.
    static const unsigned short kRanges[] = {'c', 'z', 0, 0};
    // Static, like the tables it refers to, because its address goes into the registry and stays
    // registered after this test has ended.
    static cFontEncoding encoding;
    encoding.SetSequenceTable(kTable);
    encoding.SetPassRanges(kRanges);
    encoding.SetFontName("Test Font");
    encoding.SetRightToLeft(true);
    RegisterFontEncoding(&encoding, 4243);
    EXPECT_TRUE(IsRightToLeftLanguage(4243));
    cQString out;
    // Builds up as XY, cXY, dcXY, QdcXY: "ab" matches the two-letter row, c and d pass, and the
    // last a takes the Q row. The XY of one step is not reversed.
    EXPECT_TRUE(EncodeForFont(4243, U16(u"abcda"), out));
    EXPECT_STREQ(out.GetData(), "QdcXY");  // each step in front, codes in their order
    // The capital A has no row and lies outside c to z, so it is left out and the result is false,
    // with d still placed in front of c.
    EXPECT_FALSE(EncodeForFont(4243, U16(u"cAd"), out));
    EXPECT_STREQ(out.GetData(), "dc");
    cQInt32Array starts, lengths;
    // Runs count from the start of the text in reading order, whatever the direction. Units 0 and
    // 1 fail together, c passes, B at 3 fails, and "ab" matches its row.
    FindUnencodableRuns(4243, U16(u"AAcBab"), starts, lengths);
    EXPECT_EQ(RunsOf(starts, lengths), (Runs{{0, 2}, {3, 1}}));
}

// One conversion for CheckLegacy. Empty bytes together with a false ok mean that the output is not
// compared, since a failed conversion is judged by its result alone.
struct LegacyCase {
    std::u16string text;
    bool ok;
    std::vector<int> bytes;
};

void CheckLegacy(int id, const std::vector<LegacyCase>& cases) {
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(Show(c.text));
        cQString out("stale");
        EXPECT_EQ(ToLegacyFontEncoding(id, U16(c.text), out), c.ok);
        // An empty list is still compared when ok is true: a Hebrew conversion of "a" must succeed
        // and give no bytes.
        if (c.ok || !c.bytes.empty()) {
            EXPECT_EQ(Bytes(out), c.bytes);
        }
        // A text converts exactly when it has no unmappable run.
        cQInt32Array starts, lengths;
        FindUnmappableRuns(id, U16(c.text), starts, lengths);
        EXPECT_EQ(starts.GetSize() == 0, c.ok);
    }
}

// A cluster is a letter with its marks. Clusters come out last first, but inside one the letter's
// glyph precedes the mark's: bet, qamats, resh, tsere becomes r and '"' for the second cluster,
// then b and f for the first.
TEST_F(FontEncodingTest, HebrewBaseRulesInPrecedenceOrder) {
    // Where a rule for letter and marks together applies, it wins over separate glyphs: shin,
    // dagesh, shin dot is the single byte 192, shin with dagesh alone is 162. Lamed with dagesh
    // and holam has no such glyph and falls back to 169 followed by '&'.
    CheckLegacy(13,
                {
                    {u"\u05D1\u05BC\u05B0", true, {161, ';'}},  // bet, dagesh, sheva
                    {u"\u05E9\u05C1", true, {190}},             // shin dot
                    {u"\u05E9\u05BC\u05C2", true, {193}},       // sin dot counts as holam
                    {u"\u05E9\u05BC\u05B9", true, {193}},
                    {u"\u05E9\u05BC\u05C1", true, {192}},
                    {u"\u05E9\u05BC", true, {162}},
                    {u"\u05D1\u05BC\u05B9", true, {218}},
                    {u"\u05DC\u05BC\u05B9", true, {169, '&'}},  // the dagesh glyph comes first
                    {u"\u05DC\u05B9", true, {194}},
                    {u"\u05E6\u05B9", true, {217}},
                    {u"\u05D3\u05B9", true, {216}},
                    {u"\u05D5\u05C4", true, {210}},
                    {u"\u05E9\u05B9", true, {191}},
                    {u"\u05E9\u05C2", true, {191}},
                    {u"\u05D2\u05B4", true, {'g', 'I'}},  // a narrow letter takes the second glyph
                    {u"\u05D0", true, {')'}},
                    {u"\u05EA", true, {'t'}},
                    {u"\u05D7\u05BC", false, {}},  // het has no dagesh glyph
                    {u"\u25CC\u05BC", false, {}},  // nor has the dotted circle
                    {u"\u25CC\u05B8", true, {222, 'f'}},
                    {u"\u05B0", false, {}},  // a mark without a base
                    {u"a", true, {}},        // other letters are accepted and give nothing
                    {u" \u00B7\u05BE\u05C0\u05C3", true, {'.', '!', '-', 221, 32}},
                    {u"\u05D0\u05D1\u05BC", true, {161, ')'}},  // clusters in reverse order
                    {u"\u05D1\u05B8\u05E8\u05B5", true, {'r', '"', 'b', 'f'}},
                });
}

// Many marks have two glyphs, chosen by the letter before them, so rows come in pairs with bet and
// gimel: U+05B3 is '/' after b and '?' after g. A code cannot be read back without its letter,
// since 'O' is U+05B9 after gimel but U+05C4 after bet.
TEST_F(FontEncodingTest, HebrewMarkGlyphs) {
    // Several marks are accepted only if one glyph shows them together. Sheva with patah gives j,
    // the same as U+05B2, and hiriq with meteg gives 212 after bet; sheva with hiriq has no joint
    // glyph, so the whole cluster fails.
    CheckLegacy(
        13, {
                {u"\u05D1\u032D\u05B4", true, {'b', 204}},
                {u"\u05D2\u032D\u05B4", true, {'g', 203}},
                {u"\u05D1\u032D\u05B5", true, {'b', 209}},
                {u"\u05D1\u032D\u05B6", true, {'b', 202}},
                {u"\u05D2\u032D\u05B6", true, {'g', 215}},
                {u"\u05D1\u032D\u05B7", true, {'b', 207}},
                {u"\u05D1\u032D\u05B8", true, {'b', 189}},
                {u"\u05D2\u032D\u05B8", true, {'g', 205}},
                {u"\u05D1\u032D", true, {'b', 'H'}},
                {u"\u05D2\u032D", true, {'g', 'G'}},
                {u"\u05D1\u05B0\u05B7", true, {'b', 'j'}},
                {u"\u05D2\u05B0\u05B7", true, {'g', 'J'}},
                {u"\u05D1\u05B1", true, {'b', 'v'}},
                {u"\u05D1\u05B2", true, {'b', 'j'}},
                {u"\u05D1\u05B3", true, {'b', '/'}},
                {u"\u05D2\u05B3", true, {'g', '?'}},
                {u"\u05D1\u05B5", true, {'b', '\''}},
                {u"\u05D2\u05B5", true, {'g', '"'}},
                {u"\u05D1\u05B6", true, {'b', 'e'}},
                {u"\u05D1\u05B7", true, {'b', 'a'}},
                {u"\u05D1\u05B9", true, {'b', '&'}},
                {u"\u05D2\u05B9", true, {'g', 'O'}},
                {u"\u05D1\u05BB", true, {'b', 'u'}},
                {u"\u05D1\u05BD", true, {'b', '\\'}},
                {u"\u05D2\u05BD", true, {'g', '|'}},
                {u"\u05D1\u05BF", true, {'b', '{'}},
                {u"\u05D0\u05C1", true, {')', 199}},
                {u"\u05D2\u05C1", true, {'g', '$'}},
                {u"\u05D1\u05C4", true, {'b', 'O'}},
                {u"\u05D2\u05C4", true, {'g', 199}},
                {u"\u05D1\u05B4\u05BD", true, {'b', 212}},  // with meteg: combined glyphs
                {u"\u05D2\u05B4\u05BD", true, {'g', 211}},
                {u"\u05D1\u05B5\u05BD", true, {'b', 220}},
                {u"\u05D1\u05B6\u05BD", true, {'b', 198}},
                {u"\u05D1\u05B7\u05BD", true, {'b', 201}},
                {u"\u05D1\u05B8\u05BD", true, {'b', 196}},
                {u"\u05D2\u05B8\u05BD", true, {'g', 195}},
                {u"\u05D1\u05BB\u05BD", true, {'b', 214}},
                {u"\u05D2\u05BB\u05BD", true, {'g', 213}},
                {u"\u05D1\u05B0\u05B4", false, {}},  // one mark glyph per cluster
                {u"\u05D1\u05B0\u05BD", false, {}},
                {u"\u05D1\u0591", false, {}},  // cantillation has no glyph
                {u"\u05D1\u05B4\u05B4\u05B4\u05B4\u05B4\u05B4\u05B4\u05B4\u05B4\u05B4", false, {}},
                {u"a\u05B4", true, {'i'}},  // a mark glyph without a base glyph
            });
}

// Greek runs left to right, each letter followed by at most one glyph for its other marks. The
// iota subscript U+0345 is mostly merged into the letter instead: alpha with smooth breathing,
// acute and subscript gives 166 for the letter and '!' for the two marks. Unlike in Hebrew, a
// Latin letter is a failure.
TEST_F(FontEncodingTest, Greek) {
    // The mark's glyph depends on the letter, as with U+0301, which is '/' after epsilon and '&'
    // after omega. U+0344 acts as diaeresis plus acute, and U+0343 gives the same glyph as U+0313
    // before an acute.
    CheckLegacy(
        535, {
                 {u"\u03B5\u0313\u0301", true, {'e', '1'}},
                 {u"\u03B1\u0313\u0301", true, {'a', '!'}},  // alpha takes the second form
                 {u"\u03B1\u0345", true, {166}},
                 {u"\u03C9\u0301", true, {'w', '&'}},
                 {u"a", false, {}},
                 {u"\u0387", true, {':'}},
                 {u"\u00B7", true, {':'}},  // the ano teleia after decomposition
                 {u"\u037E,.;-* ", true, {';', ',', '.', ';', '-', '*', ' '}},
                 {u"\u03BB\u03BF\u0301\u03B3\u03BF\u03C2", true, {'l', 'o', '/', 'g', 'o', 'j'}},
                 {u"\u0391\u0392\u0393\u0394\u0395\u0396\u0397\u0398\u0399\u039A\u039B\u039C",
                  true,
                  {'A', 'B', 'G', 'D', 'E', 'Z', 'H', 'Q', 'I', 'K', 'L', 'M'}},
                 {u"\u039D\u039E\u039F\u03A0\u03A1\u03A3\u03A4\u03A5\u03A6\u03A7\u03A8\u03A9",
                  true,
                  {'N', 'C', 'O', 'P', 'R', 'S', 'T', 'U', 'F', 'X', 'Y', 'W'}},
                 {u"\u03C3\u03C2\u03C8", true, {'s', 'j', 'y'}},
                 {u"\u03A2", false, {}},
                 {u"\u0391\u0345\u0397\u0345\u03A9\u0345\u0395\u0345\u039F\u0345",
                  true,
                  {178, 179, 180, 181, 182}},
                 {u"\u03B7\u0345\u03C9\u0345\u03B5\u0345\u03BF\u0345", true, {168, 169, 171, 172}},
                 {u"\u03B9\u0345", true, {'i', '|'}},
                 {u"\u02BD\u02BD\u0301\u02BC\u02BC\u0301\u02CA", true, {162, 164, 161, 165, 163}},
                 {u"\u03D2\u03DB\u03E1", true, {170, 'v', '`'}},
                 {u"\u03B9\u0308\u0300", true, {'i', '6'}},
                 {u"\u03B1\u0308\u0300", true, {'a', '^'}},
                 {u"\u03B5\u0313\u0300", true, {'e', '2'}},
                 {u"\u03B1\u0313\u0300", true, {'a', 64}},
                 {u"\u03B5\u0314\u0300", true, {'e', '4'}},
                 {u"\u03B5\u0300", true, {'e', '\\'}},
                 {u"\u03B1\u0300", true, {'a', '_'}},
                 {u"\u03B9\u0308\u0301", true, {'i', '5'}},
                 {u"\u03B5\u0314\u0301", true, {'e', '3'}},
                 {u"\u03B5\u0343\u0301", true, {'e', '1'}},
                 {u"\u03B5\u0301", true, {'e', '/'}},
                 {u"\u03B7\u0313\u0342", true, {'h', 175}},
                 {u"\u03C9\u0313\u0342", true, {'w', 178}},
                 {u"\u03C9\u0314\u0342", true, {'w', 174}},
                 {u"\u03B7\u0314\u0303", true, {'h', 176}},
                 {u"\u03B7\u0342", true, {'h', 167}},
                 {u"\u03C9\u0342", true, {'w', 177}},
                 {u"\u03B1\u0304", true, {'a', '>'}},
                 {u"\u03B9\u0305", true, {'i', '<'}},
                 {u"\u03B9\u0308", true, {'i', '+'}},
                 {u"\u0399\u0308", true, {'I', '"'}},
                 {u"\u03B5\u0311\u0313", true, {'e', ']'}},
                 {u"\u03B1\u0311\u0314", true, {'a', '{'}},
                 {u"\u03B5\u0311", true, {'e', '='}},
                 {u"\u03B1\u0311", true, {'a', '~'}},
                 {u"\u03B5\u0313", true, {'e', '0'}},
                 {u"\u03B1\u0343", true, {'a', ')'}},
                 {u"\u03C1\u0314", true, {'r', '9'}},
                 {u"\u03C0\u0314", true, {'p', '('}},
                 {u"\u03B1\u0323", true, {'a', '?'}},
                 {u"\u03B9\u0344", true, {'i', '5'}},
                 {u"\u03B1\u0344", true, {'a', '%'}},
                 {u"\u03B1\u0313\u0301\u0345", true, {166, '!'}},
                 {u"\u03B9\u0308\u0342", false, {}},  // no glyph for diaeresis with perispomeni
                 {u"\u0301\u03B1", false, {}},
             });
}

// The tokenizer decomposes a span and reorders its marks before the check, so
// precomposed text arrives as base letters and marks.
TEST_F(FontEncodingTest, ConvertsTextAsTheTokenizerHandsItOver) {
    struct Case {
        int id;
        std::u16string text;
        std::vector<int> bytes;
    } cases[] = {
        {535, u"\u1F04", {'a', '!'}},
        {535, u"\u1F14", {'e', '1'}},
        {535, u"\u0387", {':'}},  // decomposes to U+00B7
        {535,
         u"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7 \u1F26\u03BD \u1F41 "
         u"\u03BB\u03CC\u03B3\u03BF\u03C2",
         {'e', '0', 'n', ' ', 'a', ')', 'r', 'x', 168, 167, ' ', 'h',
          175, 'n', ' ', 'o', '9', ' ', 'l', 'o', '/', 'g', 'o', 'j'}},
        {13, u"\uFB2A", {190}},                   // shin with shin dot
        {13, u"\uFB35", {178}},                   // vav with dagesh
        {13, u"\u05D1\u05B0\u05BC", {161, ';'}},  // dagesh reordered before sheva
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.text));
        // The language id is passed along with the text. Unicode's canonical order would keep
        // sheva (class 10) before dagesh (class 21), but the last Hebrew row needs the dagesh
        // first to get 161 and ';'.
        const cQString16 text = DecomposeAndReorder(U16(c.text), static_cast<unsigned short>(c.id));
        cQString out;
        EXPECT_TRUE(ToLegacyFontEncoding(c.id, text, out));
        EXPECT_EQ(Bytes(out), c.bytes);
        cQInt32Array starts, lengths;
        // Goes through the UTF-8 form, so the decomposed marks must also survive that conversion
        // and leave no run.
        FindUnmappableRuns(c.id, cQString(text), starts, lengths);
        EXPECT_EQ(starts.GetSize(), 0);
    }
}

// The built-in rules fail by whole cluster and keep a separate run for each. In the first row the
// two stray shevas are runs of their own, alef passes, het with dagesh fails as units 3 and 4, and
// bet passes. A letter that could be shown alone is still part of the run when one of its marks
// has no glyph.
TEST_F(FontEncodingTest, UnmappableRunsForHebrewAndGreek) {
    struct Case {
        int id;
        std::u16string text;
        Runs runs;
    } cases[] = {
        {13, u"\u05B0\u05B0\u05D0\u05D7\u05BC\u05D1", {{0, 1}, {1, 1}, {3, 2}}},
        {13, u"\u05D1\u05BC\u05B0", {}},
        {13, u"\u05D1\u0591\u05D2\u0592\u05B0", {{0, 2}, {2, 3}}},  // runs are not merged
        {535, u"\u03B1a\u03B2", {{1, 1}}},
        {535, u"ab", {{0, 1}, {1, 1}}},
        {535, u"\u03B1\u0301\u0303x", {{0, 3}, {3, 1}}},
        {535, u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + ": " + Show(c.text));
        cQInt32Array starts, lengths;
        FindUnmappableRuns(c.id, U16(c.text), starts, lengths);
        EXPECT_EQ(RunsOf(starts, lengths), c.runs);
        FindUnmappableRuns(c.id, cQString(U16(c.text)), starts, lengths);
        EXPECT_EQ(RunsOf(starts, lengths), c.runs);
    }
    // UTF-8 input reports its runs in UTF-16 units.
    cQInt32Array starts, lengths;
    // Alpha and the acute take two bytes each, so x stands at byte 4 but at unit 2, and the run is
    // {2, 1}.
    FindUnmappableRuns(535, cQString("\xCE\xB1\xCC\x81x"), starts, lengths);
    EXPECT_EQ(RunsOf(starts, lengths), (Runs{{2, 1}}));
}

}  // namespace
