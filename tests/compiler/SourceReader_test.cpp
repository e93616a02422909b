/*
 * Checks how the source reader cuts text into words, punctuation, special tokens and unknown
 * bytes, and checks the helpers around it: leading references, capitalization classes, entities,
 * font messages and links to a book's contents. Text goes in through PushText or from a file, and
 * NextToken is called until it answers kTokenEnd. Of copies each token into a Tok, which can be
 * compared and printed. The font table is shared by the whole process, so tests that depend on it
 * set it up themselves.
 */
#include "compiler/SourceReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bookformat/BkStorage.h"
#include "bookformat/BkTOCStg.h"
#include "classlib/FontEncoding.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Streams.h"

namespace {

using vftest::ReadAllAndClose;
using vftest::ScratchDir;

// A copy of the token fields that the tests compare. It is needed because the reader fills the
// same SourceToken again at the next call. All six fields count in the comparison, so the helpers
// below also fix the values that do not apply to a kind, such as -1 for the class of punctuation.
struct Tok {
    int kind;
    std::string text;
    int cls;  // words
    int32_t mask;
    int blank;  // punctuation
    int special;

    bool operator==(const Tok& o) const {
        return kind == o.kind && text == o.text && cls == o.cls && mask == o.mask &&
               blank == o.blank && special == o.special;
    }
};

// Googletest prints the tokens of a failed comparison with this. Bytes outside printable ASCII
// appear as \xNN, so combining marks and control bytes can be told apart in the message.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    os << "{" << t.kind << " \"";
    // Unsigned, so that a high byte prints as two hex digits and is not widened to a negative int.
    for (unsigned char c : t.text) {
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            os << hex;
        } else {
            os << c;
        }
    }
    return os << "\" class " << t.cls << " mask " << t.mask << " blank " << t.blank << " special "
              << t.special << "}";
}

// The text is expected in lower case where the language has capitalization classes. The class and
// the mask then carry what is needed to restore the capitals.
Tok Word(const std::string& text, int cls, int32_t mask = 0) {
    return {kTokenWord, text, cls, mask, -1, 0};
}
// The blank flags tell whether a blank stood before or after the punctuation. They are 0 for none
// and 3 for both.
Tok Punct(const std::string& text, int blank) {
    return {kTokenPunctuation, text, -1, 0, blank, 0};
}
// References and attributes share one token kind, and only specialKind tells them apart.
Tok Ref(const std::string& text) {
    return {kTokenSpecial, text, -1, 0, -1, kSpecialReference};
}
Tok Attr(const std::string& text) {
    return {kTokenSpecial, text, -1, 0, -1, kSpecialAttribute};
}
Tok Unknown(const std::string& text) {
    return {kTokenUnknown, text, -1, 0, -1, 0};
}

Tok Of(const SourceToken& t) {
    return {t.kind,
            std::string(t.text.GetData(), static_cast<size_t>(t.text.GetLength())),
            t.capitalizationClass,
            t.capitalizationMask,
            t.blankFlags,
            t.specialKind};
}

// The members are filled in this order by the short lists of the cases: {10} changes the language
// alone, {1033, true} also asks for references.
struct Options {
    int language = 1033;
    bool references = false;
    const char* abbrev = "";
};

// Every token of one text up to the end token (which is not listed).
std::vector<Tok> Tokens(const std::string& text, Options o = {}) {
    // A new reader per call, so no rest of an earlier text can reach the next case.
    cSourceReader reader;
    EXPECT_EQ(reader.PushText(text.data(), static_cast<int>(text.size())), 0);
    std::vector<Tok> out;
    // One token is used for the whole text, as callers do. A field that NextToken fails to set
    // again would show up as a wrong value in the following token.
    SourceToken token;
    bool fontProblem = false;
    // A bound instead of an endless loop: a reader that stops moving forward gives a failure here
    // and does not hang the test.
    for (int guard = 0; guard < 10000; ++guard) {
        if (reader.NextToken(token, o.abbrev, o.references, o.language, fontProblem, nullptr,
                             nullptr, nullptr) == kTokenEnd)
            return out;
        out.push_back(Of(token));
    }
    ADD_FAILURE() << "no end token";
    return out;
}

// Builds a capitalization mask in which position 0 is the highest bit. For McDonald the capitals
// stand at 0 and 2, which gives 0x80000000 | 0x20000000 = 0xA0000000. A position must lie from 0
// to 31, since a longer shift is undefined.
int32_t Bits(std::initializer_list<int> positions) {
    uint32_t m = 0;
    for (int p : positions) m |= 0x80000000u >> p;
    return static_cast<int32_t>(m);
}

// A blank between two words is not listed, and one beside punctuation goes into its flags. A blank
// becomes a token of its own where no neighbour can carry it, as at the end of a text. The bare
// classes 0, 1 and 2 in the rows are kCapsNone, kCapsAll and kCapsFirst.
TEST(SourceReader, TokenCases) {
    // Three groups of ten letters and two hyphens make 32 characters, with capitals at 9, 20 and
    // 31, the last place in the mask. A fourth group would have its capital at 42, so the word
    // ends before that hyphen and the rest is a new word whose mask counts from 0 again.
    const std::string mixed32 = "aaaaaaaaaA-bbbbbbbbbB-cccccccccC";
    // In the reference rows the longest match is cut back range by range until what follows it
    // fits. "John 3:16, 17Q" loses its second range because of the letter, and "John 3:16Z" has no
    // range left and falls apart into plain words.
    struct Case {
        const char* name;
        std::string text;
        std::vector<Tok> tokens;
        Options options = {};
    } cases[] = {
        {"blanks around a comma",
         "Hello,  world",
         {Word("hello", kCapsFirst), Punct(",", kBlankFollows), Word("world", kCapsNone)}},
        {"blank before a full stop", " .", {Punct(".", kBlankPrecedes)}},
        {"trailing blank", "end ", {Word("end", kCapsNone), Punct(" ", 0)}},
        {"blanks only", " \t ", {Punct(" ", 0)}},
        {"both blank flags", "a , b", {Word("a", 0), Punct(",", 3), Word("b", 0)}},
        {"tab after punctuation", "a;\tb", {Word("a", 0), Punct(";", 1), Word("b", 0)}},
        {"inner apostrophe", "don't", {Word("don't", 0)}},
        {"leading apostrophe", "'tis", {Punct("'", 0), Word("tis", 0)}},
        {"trailing apostrophe", "dogs'", {Word("dogs", 0), Punct("'", 0)}},
        {"second apostrophe", "rock'n'roll", {Word("rock'n", 0), Punct("'", 0), Word("roll", 0)}},
        {"apostrophe before a digit", "it'5", {Word("it", 0), Punct("'", 0), Word("5", 0)}},
        {"apostrophe outside English",
         "don't",
         {Word("don", 0), Punct("'", 0), Word("t", 0)},
         {10}},
        {"thousands", "1,000,000", {Word("1,000,000", 0)}},
        {"a group of two", "1,00", {Word("1", 0), Punct(",", 0), Word("00", 0)}},
        {"comma after letters", "a1,000", {Word("a1", 0), Punct(",", 0), Word("000", 0)}},
        {"comma in Spanish numbers", "2,500", {Word("2,500", 0)}, {10}},
        {"McDonald", "McDonald", {Word("mcdonald", kCapsMixed, Bits({0, 2}))}},
        {"all capitals", "MCDONALD", {Word("mcdonald", kCapsAll)}},
        {"hyphenated capitals", "Jean-Luc", {Word("jean-luc", kCapsHyphenated)}},
        {"IBM's", "IBM's", {Word("ibm's", kCapsMixed, Bits({0, 1, 2}))}},
        {"one capital", "A I", {Word("a", kCapsFirst), Word("i", kCapsFirst)}},
        {"digits", "1611", {Word("1611", kCapsNone)}},
        {"hyphen between letters only",
         "x-1 -a a-",
         {Word("x", 0), Punct("-", 0), Word("1", 0), Punct("-", kBlankPrecedes), Word("a", 0),
          Word("a", 0), Punct("-", 0)}},
        {"hyphen outside English",
         "Jean-Luc",
         {Word("jean", 2), Punct("-", 0), Word("luc", 2)},
         {10}},
        {"mixed capitals past the mask",
         mixed32 + "-dddddddddD",
         {Word("aaaaaaaaaa-bbbbbbbbbb-cccccccccc", kCapsMixed, Bits({9, 20, 31})), Punct("-", 0),
          Word("dddddddddd", kCapsMixed, Bits({9}))}},
        {"a long word of one case keeps its hyphens",
         std::string(40, 'a') + "-bb",
         {Word(std::string(40, 'a') + "-bb", kCapsNone)}},
        {"entity of a letter in a word", "caf&eacute; x", {Word("caf&eacute;", 0), Word("x", 0)}},
        {"entity of the ampersand",
         "&amp;x",
         {Punct("&", 0), Word("amp", 0), Punct(";", 0), Word("x", 0)}},
        {"a prefix of an entity name is none",
         "a&amp b;",
         {Word("a", 0), Punct("&", 0), Word("amp", 0), Word("b", 0), Punct(";", 0)}},
        {"Latin-1 letters", "Señor ÁGUILA", {Word("señor", 2), Word("águila", 1)}, {10}},
        {"typographic apostrophe",
         "God\xE2\x80\x99s",
         {Word("god", 2), Punct("\xE2\x80\x99", 0), Word("s", 0)}},
        {"decomposed", "\xE1\xBC\xB0\xCE\xB7", {Word("\xCE\xB9\xCC\x93\xCE\xB7", 0)}},
        {"blank and combining acute",
         "a \xCC\x81"
         "b",
         {Word("a \xCC\x81"
               "b",
               0)}},
        {"blank and another mark",
         "a \xCC\x80"
         "b",
         {Word("a", 0), Word("\xCC\x80"
                             "b",
                             0)}},
        {"blank and acute as entities", "a&#32;&#769;b", {Word("a&#32;&#769;b", 0)}},
        {"blank and an entity acute", "a &#769;b", {Word("a &#769;b", 0)}},
        {"caseless script",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
         {Word("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 0)},
         {13}},
        {"no class in other languages", "ABC", {Word("ABC", 0)}, {13}},
        {"transliterated languages have classes", "ABC", {Word("abc", 1)}, {33303}},
        {"merged attribute",
         "a\x01strongshebrew\x02"
         "430\x01 b",
         {Word("a", 0),
          Attr("strongshebrew\x02"
               "430"),
          Word("b", 0)}},
        // Behind punctuation with no blank after it, the blank after the
        // attribute texts is a blank token of its own.
        {"blank after punctuation and attributes",
         "sons\xE2\x80\x99\x01s\x02"
         "1\x01\x01t\x02"
         "2\x01 wives",
         {Word("sons", 0), Punct("\xE2\x80\x99", 0),
          Attr("s\x02"
               "1"),
          Attr("t\x02"
               "2"),
          Punct(" ", 0), Word("wives", 0)}},
        {"blank after attributes before punctuation",
         "a.\x01s\x02"
         "1\x01 ,b",
         {Word("a", 0), Punct(".", 0),
          Attr("s\x02"
               "1"),
          Punct(" ", 0), Punct(",", 0), Word("b", 0)}},
        {"punctuation keeps its own blank after",
         "a.\x01s\x02"
         "1\x01 b, \x01s\x02"
         "2\x01 c",
         {Word("a", 0), Punct(".", 0),
          Attr("s\x02"
               "1"),
          Punct(" ", 0), Word("b", 0), Punct(",", kBlankFollows),
          Attr("s\x02"
               "2"),
          Word("c", 0)}},
        {"no blank after the attribute",
         "a.\x01s\x02"
         "1\x01"
         "b",
         {Word("a", 0), Punct(".", 0),
          Attr("s\x02"
               "1"),
          Word("b", 0)}},
        {"attribute without its end", "\x01name\x02value", {Unknown("name\x02value")}},
        {"control byte", "\x07x", {Unknown("\x07"), Word("x", 0)}},
        {"line feed", "a\nb", {Word("a", 0), Unknown("\n"), Word("b", 0)}},
        {"soft hyphen",
         "a\xC2\xAD"
         "b",
         {Word("a", 0), Unknown("\xC2"), Unknown("\xAD"), Word("b", 0)}},
        {"character past the BMP", "x\xF0\x9F\x98\x80y", {Word("x\xF0\x9F\x98\x80y", 0)}},
        // A stray lead byte is its Latin-1 letter, written back as UTF-8.
        {"lone lead byte",
         "a\xC3"
         "b",
         {Word("a\xC3\xA3"
               "b",
               kCapsMixed, Bits({1}))}},
        {"reference", "John 3:16.", {Ref("John 3:16"), Punct(".", 0)}, {1033, true}},
        {"reference before a blank",
         "see John 3:16 now",
         {Word("see", 0), Ref("John 3:16"), Word("now", 0)},
         {1033, true}},
        {"reference followed by a letter",
         "John 3:16Z",
         {Word("john", 2), Word("3", 0), Punct(":", 0), Word("16z", kCapsAll)},
         {1033, true}},
        {"reference shortened range by range",
         "John 3:16, 17Q",
         {Ref("John 3:16"), Punct(",", kBlankFollows), Word("17q", kCapsAll)},
         {1033, true}},
        {"book name alone", "John.", {Word("john", 2), Punct(".", 0)}, {1033, true}},
        {"one-chapter book alone", "Jude.", {Word("jude", 2), Punct(".", 0)}, {1033, true}},
        {"one-chapter book with a verse", "Jude 5", {Ref("Jude 5")}, {1033, true}},
        {"Psalm 151 alone", "Psalm 151", {Word("psalm", 2), Word("151", 0)}, {1033, true}},
        {"Psalm 151 with a verse", "Psalm 151:3", {Ref("Psalm 151:3")}, {1033, true}},
        {"cut before a book alone",
         "Gen 1:1; Exod",
         {Ref("Gen 1:1"), Punct(";", kBlankFollows), Word("exod", 2)},
         {1033, true}},
        {"references not wanted",
         "John 3:16",
         {Word("john", 2), Word("3", 0), Punct(":", 0), Word("16", 0)}},
        {"no references in Hebrew",
         "John 3:16",
         {Word("John", 0), Word("3", 0), Punct(":", 0), Word("16", 0)},
         {13, true}},
        {"Spanish references", "Juan 3:16", {Ref("Juan 3:16")}, {10, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not fatal, so one run shows every row that differs, with its name from the trace.
        EXPECT_EQ(Tokens(c.text, c.options), c.tokens);
    }
}

TEST(SourceReader, ReferenceTokenCarriesItsRanges) {
    cSourceReader reader;
    // Three ranges come out of this text: 3:16-18, 3:20, which takes its chapter from the range
    // before it, and 4:1 after the semicolon. The word "and" ends the reference.
    reader.PushText(cQString("John 3:16-18, 20; 4:1 and"));
    SourceToken token;
    bool fontProblem = false;
    ASSERT_EQ(reader.NextToken(token, "KJV", true, 1033, fontProblem, nullptr, nullptr, nullptr),
              kTokenSpecial);
    EXPECT_STREQ(token.text.GetData(), "John 3:16-18, 20; 4:1");
    EXPECT_EQ(token.reference.CountRanges(), 3);
    EXPECT_EQ(token.reference.GetPackedStart(), PackVerse(43, 3, 16));
    EXPECT_EQ(token.reference.GetLastFormatFlags(), 0);
    EXPECT_FALSE(token.reference.GetText().IsEmpty());

    // The links-enabled flag of an ls_nolinks element stops references.
    reader.SetLinksEnabled(0);
    reader.PushText(cQString("John 3:16"));
    reader.NextToken(token, "KJV", true, 1033, fontProblem, nullptr, nullptr, nullptr);
    EXPECT_EQ(token.kind, kTokenWord);
    // The token still held the ranges of the first text, so this also checks that NextToken clears
    // them for a plain word.
    EXPECT_FALSE(token.reference.HasRanges());
}

// ParseLeadingReference answers how many bytes of the text belong to the reference, or 0 when the
// text does not begin with one.
TEST(SourceReader, LeadingReferenceForTheLinker) {
    cBibleReference reference;
    const char* text = "Gen 1:1-3, 5; Exod and more";
    // "Gen 1:1-3, 5" is 12 bytes long. The "; Exod" behind it names a book without a chapter and
    // is cut off along with its semicolon.
    EXPECT_EQ(ParseLeadingReference(text, static_cast<int>(strlen(text)), "KJV", 1033, reference),
              12);
    EXPECT_EQ(reference.CountRanges(), 2);
    const char* none = "Genesis";
    EXPECT_EQ(ParseLeadingReference(none, 7, "", 1033, reference), 0);
    // The same object held two ranges before, so a failed parse must empty it and not leave the
    // old ones behind.
    EXPECT_FALSE(reference.HasRanges());
    EXPECT_EQ(ParseLeadingReference("", 0, nullptr, 1033, reference), 0);
}

TEST(SourceReader, PushText) {
    cSourceReader reader;
    SourceToken token;
    bool fontProblem = false;
    // Answers a copy, because token is filled again at the next call.
    const auto next = [&] {
        reader.NextToken(token, "", false, 1033, fontProblem, nullptr, nullptr, nullptr);
        return Of(token);
    };
    EXPECT_EQ(reader.PushText(cQString("one two")), 0);
    EXPECT_EQ(next(), Word("one", 0));
    // The rest is put aside and taken up after the new text.
    EXPECT_EQ(reader.PushText(cQString("three")), 0);
    // Only one rest can be put aside. While "two" is waiting a further text is refused with 1, and
    // "four" never appears among the tokens below.
    EXPECT_EQ(reader.PushText(cQString("four")), 1);
    EXPECT_EQ(next(), Word("three", 0));
    EXPECT_EQ(next(), Word("two", 0));
    EXPECT_EQ(next().kind, kTokenEnd);
    // The end token can be asked for again without harm, and after it the reader takes a new text
    // as a fresh one does.
    EXPECT_EQ(next().kind, kTokenEnd);
    EXPECT_EQ(reader.PushText(cQString("five")), 0);
    EXPECT_EQ(next(), Word("five", 0));
}

TEST(SourceReader, ReadsAFileLineByLine) {
    ScratchDir dir;
    const std::string path = dir.path() + "/source.txt";
    // The content has blanks and a tab at the start of lines, both kinds of line end, an empty
    // line and a last line without an end.
    ASSERT_TRUE(vftest::WriteText(path, "  Hi\n\tyou.\r\n\nend"));
    cSourceReader reader(path.c_str());
    std::vector<Tok> got;
    SourceToken token;
    bool fontProblem = false;
    while (reader.NextToken(token, "", false, 1033, fontProblem, nullptr, nullptr, nullptr) !=
           kTokenEnd)
        got.push_back(Of(token));
    // A line end counts as a blank after punctuation.
    EXPECT_EQ(got, (std::vector<Tok>{Word("hi", 2), Word("you", 0), Punct(".", kBlankFollows),
                                     Word("end", 0)}));
    // After a failed Open the reader answers the end token at once, so a caller that ignores the
    // result still comes to an end.
    EXPECT_FALSE(reader.Open((dir.path() + "/missing").c_str()));
    EXPECT_EQ(reader.NextToken(token, "", false, 1033, fontProblem, nullptr, nullptr, nullptr),
              kTokenEnd);
}

TEST(SourceReader, UnknownByteReportsItself) {
    cSourceReader reader;
    reader.PushText(cQString("\x02"));
    SourceToken token;
    bool fontProblem = false;
    cQString error;
    // The reader prints one message to standard output and puts another into the error string it
    // was given, so the two are checked separately.
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.NextToken(token, "", false, 1033, fontProblem, nullptr, &error, nullptr),
              kTokenUnknown);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[UNKNOWN2]\n");
    EXPECT_STREQ(error.GetData(), "Unknown Token (2)");
}

// The messages of a word or punctuation run that the language's font cannot
// show, byte for byte.
TEST(SourceReader, FontMessages) {
    // The table of fonts is global, and another test may have left it with the transliteration
    // fonts.
    SetupFonts();
    // A message shows the text twice, first with decimal and then with hexadecimal references, so
    // Greek alpha is &#945; and &#x03B1;. The position in the detail line counts characters from
    // 0, not bytes: the Latin letter behind the two-byte alpha is at position 1.
    struct Case {
        const char* name;
        std::string text;
        int language;
        const char* location;
        std::string log;
    } cases[] = {
        {"Greek word with a Latin letter",
         "\xCE\xB1"
         "b",
         535, "book.htm Line 3",
         "Couldn't map '&#945;b' ('&#x03B1;b') into a target font for language 535 book.htm Line "
         "3\n>>> Position 1: Couldn't map 'b' ('b') into a target font for language 535\n"},
        {"word of a language without a font", "ab", 777, "book.htm Line 3",
         "Couldn't map 'ab' ('ab') into a target font for language 777 book.htm Line 3\n"
         "Unrecognized language (777)\n"},
        {"Greek punctuation", "!", 535, "book.htm Line 4",
         "Couldn't map '!' ('!') into a target font for language 535 book.htm Line 4\n"
         ">>> Position 0: Couldn't map '!' ('!') into a target font for language 535 book.htm "
         "Line 4\n"},
        {"punctuation of a language without a font", "?", 777, nullptr,
         "Couldn't map '?' ('?') into a target font for language 777\n"
         "Unrecognized language (777)\n"},
        {"Hebrew mark without a letter", "\xD6\xB0", 13, "x Line 1",
         "Couldn't map '&#1456;' ('&#x05B0;') into a target font for language 13 x Line 1\n"
         ">>> Position 0: Couldn't map '&#1456;' ('&#x05B0;') into a target font for language "
         "13\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A temporary file of its own for each case, so the log holds the messages of one call
        // only.
        std::FILE* log = std::tmpfile();
        ASSERT_NE(log, nullptr);
        cSourceReader reader;
        reader.PushText(c.text.data(), static_cast<int>(c.text.size()));
        SourceToken token;
        bool fontProblem = false;
        reader.NextToken(token, "", false, c.language, fontProblem, log, nullptr, c.location);
        EXPECT_TRUE(fontProblem);
        // A font problem is reported but does not shorten the token: the whole text still comes
        // back.
        EXPECT_EQ(token.text.GetLength(), static_cast<int>(c.text.size()));
        EXPECT_EQ(ReadAllAndClose(log), c.log);
    }

    // Words the font shows leave flag and log alone.
    std::FILE* log = std::tmpfile();
    cSourceReader reader;
    reader.PushText(cQString("\xCE\xB1\xCE\xB2, \xCE\xB3."));
    SourceToken token;
    bool fontProblem = false;
    while (reader.NextToken(token, "", false, 535, fontProblem, log, nullptr, "x") != kTokenEnd) {
    }
    // The flag was false before the loop and NextToken got it by reference at each call, so one
    // check at the end covers the whole text.
    EXPECT_FALSE(fontProblem);
    EXPECT_EQ(ReadAllAndClose(log), "");
}

TEST(SourceReader, FontMappingMessage) {
    // Characters from the blank to the tilde appear as they are. The others, DEL among them,
    // become references, with at least four digits in the hexadecimal form: 233 is written as
    // 00E9.
    cQString16 text("caf\xC3\xA9 \xE2\x82\xAC~\x7F");
    cQString out;
    FontMappingMessage(text, 1033, out);
    EXPECT_STREQ(out.GetData(),
                 "Couldn't map 'caf&#233; &#8364;~&#127;' ('caf&#x00E9; &#x20AC;~&#x007F;') into "
                 "a target font for language 1033\n");
}

// A reader made during a build keeps the build's transliteration fonts.
TEST(SourceReader, ConstructorKeepsRegisteredFonts) {
    SetupFontsWithTransliteration();
    { cSourceReader reader; }
    // Fatal, because the following lines use the pointer.
    ASSERT_NE(GetFontEncoding(551), nullptr);
    EXPECT_EQ(GetFontEncoding(551)->GetSequenceTable(), TransliterationSequenceTable());
    EXPECT_EQ(GetFontEncoding(33303)->GetSequenceTable(), TransliterationSequenceTable());
    // Shows that a plain setup does take the transliteration table away, so the checks above can
    // tell the two states apart. It also leaves the global table in its plain form for later
    // tests.
    SetupFonts();
    EXPECT_EQ(GetFontEncoding(551)->GetSequenceTable(), nullptr);
}

TEST(SourceReader, NextWordOfText) {
    bool fontProblem = false;
    cQString text("Jean-Luc's car"), word;
    // This form cuts the word off the front of the text. The word keeps its capitals here, while a
    // word token is in lower case.
    EXPECT_TRUE(NextWordOfText(text, word, 1033, fontProblem, nullptr, true, nullptr));
    EXPECT_STREQ(word.GetData(), "Jean-Luc's");
    EXPECT_STREQ(text.GetData(), " car");
    // A text that begins with a blank has no word at its start. The answer is false, the word is
    // emptied and the text stays as it was, so the caller has to step over the blank itself.
    EXPECT_FALSE(NextWordOfText(text, word, 1033, fontProblem, nullptr, true, nullptr));
    EXPECT_STREQ(word.GetData(), "");
    EXPECT_STREQ(text.GetData(), " car");

    int position = 1;
    // This form leaves the text alone and moves the position instead: from 1, behind the blank, to
    // 4, the end of " car".
    EXPECT_TRUE(NextWordOfText(text, position, word, 1033, fontProblem, nullptr, true, nullptr));
    EXPECT_EQ(position, 4);
    EXPECT_STREQ(word.GetData(), "car");
    EXPECT_FALSE(NextWordOfText(text, position, word, 1033, fontProblem, nullptr, true, nullptr));
    EXPECT_EQ(position, 4);

    // Mixed capitals end a hyphenated word where the mask would overflow.
    std::string chain;
    // The capitals stand at 1, 4, 7 and so on, up to 31, the last position the mask has room for.
    // The next would be at 34, so the word ends at the hyphen at 32.
    for (int i = 0; i < 20; ++i) chain += "aB-";
    chain += "a";
    cQString mixed(chain.c_str());
    position = 0;
    EXPECT_TRUE(NextWordOfText(mixed, position, word, 1033, fontProblem, nullptr, true, nullptr));
    EXPECT_EQ(position, 32);

    // A long hyphenated word of one case is one linear walk.
    chain.clear();
    // Without mixed capitals no mask is needed, so the word may be of any length: 200000 * 3 + 1 =
    // 600001 bytes. Going back over the word at each hyphen would take a time that grows with the
    // square of its length.
    for (int i = 0; i < 200000; ++i) chain += "ab-";
    chain += "a";
    cQString plain(chain.c_str());
    position = 0;
    EXPECT_TRUE(NextWordOfText(plain, position, word, 1033, fontProblem, nullptr, true, nullptr));
    EXPECT_EQ(position, static_cast<int>(chain.size()));
}

TEST(SourceReader, CapitalizationClass) {
    // The borders between the classes: a single capital counts as kCapsFirst and not as kCapsAll,
    // a word all in capitals stays kCapsAll in spite of its hyphen, and letters without case count
    // as kCapsNone. Only mixed words have a mask other than 0.
    struct Case {
        const char* word;
        int cls;
        int32_t mask;
    } cases[] = {
        {"", kCapsNone, 0},
        {"abc", kCapsNone, 0},
        {"Abc", kCapsFirst, 0},
        {"A", kCapsFirst, 0},
        {"ABC", kCapsAll, 0},
        {"Jean-Luc-Pierre", kCapsHyphenated, 0},
        {"JEAN-LUC", kCapsAll, 0},
        {"McDonald", kCapsMixed, Bits({0, 2})},
        {"aB", kCapsMixed, Bits({1})},
        {"\xC3\x89tienne", kCapsFirst, 0},
        {"\xC3\xBF\xC3\xBF", kCapsNone, 0},
        {"\xC5\xB8\xC3\xBF", kCapsFirst, 0},
        {"\xCE\x9B\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82", kCapsFirst, 0},
        {"\xCE\xA3\xCE\xA3", kCapsAll, 0},
        {"\xD7\x90\xD7\x91", kCapsNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Starts at a value that no case expects, so a class that leaves the mask unwritten is
        // noticed.
        int32_t mask = 99;
        EXPECT_EQ(CapitalizationClass(cQString16(c.word), mask), c.cls);
        EXPECT_EQ(mask, c.mask);
    }
    // A capital at position 32 or later fills the mask.
    int32_t mask = 0;
    // The capital is at position 32, one past the last bit, and the answer is a mask with all bits
    // set, -1 as a signed number.
    EXPECT_EQ(CapitalizationClass(cQString16((std::string(32, 'a') + "B").c_str()), mask),
              kCapsMixed);
    EXPECT_EQ(mask, -1);
    // One letter less puts the capital at position 31, the lowest bit, so the mask is 1.
    EXPECT_EQ(CapitalizationClass(cQString16((std::string(31, 'a') + "B").c_str()), mask),
              kCapsMixed);
    EXPECT_EQ(mask, 1);
}

TEST(SourceReader, NextCharOrEntity) {
    // Sets the longest number a reference may have. With 28 zeros "65" makes 30 digits, and the
    // whole reference takes 2 + 30 + 1 = 33 bytes. One more zero and the ampersand stands alone.
    const std::string zeros28(28, '0'), zeros29(29, '0');
    // The function answers the number of bytes used and puts the character into its last argument.
    // Whatever is not a complete, known reference counts as a plain ampersand of one byte: a
    // missing semicolon, the number 0, or a name in the wrong case. A byte that starts no valid
    // UTF-8 sequence stands for its own value.
    struct Case {
        std::string text;
        int bytes;
        uint32_t character;
    } cases[] = {
        {"&eacute;", 8, 0xE9},
        {"&amp;", 5, '&'},
        {"&nbsp;", 6, 0xA0},
        {"&apos;", 6, '\''},
        {"&#65;", 5, 'A'},
        {"&#x41;", 6, 'A'},
        {"&#X41;", 6, 'A'},
        {"&#x1F600;", 9, 0x1F600},
        {"&amp b;", 1, '&'},
        {"&ampx;", 1, '&'},
        {"&#65x;", 1, '&'},
        {"&#;", 1, '&'},
        {"&#0;", 1, '&'},
        {"&EACUTE;", 1, '&'},
        {"&#" + zeros28 + "65;", 33, 'A'},
        {"&#" + zeros29 + "65;", 1, '&'},
        {"&eacute", 1, '&'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xC3"
         "A",
         1, 0xC3},
        {"\xE2", 1, 0xE2},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF8", 1, 0xF8},
        {"\x80", 1, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t ch = 0;
        EXPECT_EQ(NextCharOrEntity(c.text.data(), static_cast<int>(c.text.size()), 0, ch), c.bytes);
        EXPECT_EQ(ch, c.character);
    }
    uint32_t ch = 7;
    // At the end of the text the answer is 0 bytes, so a loop that adds up the answers must stop
    // on it.
    EXPECT_EQ(NextCharOrEntity("ab", 2, 2, ch), 0);
    // The length bounds the sequence: a cut-off sequence is its lead byte.
    EXPECT_EQ(NextCharOrEntity("\xC3\xA9", 1, 0, ch), 1);
    EXPECT_EQ(ch, 0xC3u);
}

TEST(SourceReader, LeadingPunctuation) {
    // Takes the punctuation up to the first character of another kind. A blank is such a
    // character, so " ." further down gives nothing.
    EXPECT_STREQ(LeadingPunctuation(cQString("...and")).GetData(), "...");
    EXPECT_STREQ(LeadingPunctuation(cQString("\xE2\x80\x94\xC2\xBF"
                                             "Qu"))
                     .GetData(),
                 "\xE2\x80\x94\xC2\xBF");
    EXPECT_STREQ(LeadingPunctuation(cQString("abc")).GetData(), "");
    EXPECT_STREQ(LeadingPunctuation(cQString(" .")).GetData(), "");
    // The reference for the ampersand is not decoded here: the ampersand itself is the
    // punctuation, and the letters of "amp" end the run, as in the token cases.
    EXPECT_STREQ(LeadingPunctuation(cQString("&amp;")).GetData(), "&");
    EXPECT_STREQ(LeadingPunctuation(cQString("\xE2\x97\x8C")).GetData(), "");  // dotted circle
    // The last argument is where to start, so only the second exclamation mark is counted.
    EXPECT_EQ(LeadingPunctuationLength("!!", 2, 1), 1);
}

// Gives a test a small book on disk with a table of contents, for links to be resolved against.
class BookLinks : public testing::Test {
protected:
    // The storage has to exist before the table of contents is created in it. A fatal failure in
    // SetUp keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(book_.Create((dir_.path() + "/Book.cvm").c_str()), 0);
        ASSERT_EQ(toc_.Create(&book_), 0);
        // A resolved link gives the entry's index in this list, from 0. Part (2) and Other (3) are
        // at level 2 under Intro (1), while entry 4 is a top-level title that itself contains a
        // backslash.
        const struct {
            const char* title;
            int level;
        } entries[] = {{"", 1},    {"Intro", 1}, {"Part", 2}, {"Other", 2}, {"Intro\\Part", 1},
                       {"A&B", 1}, {"Last", 1}};
        for (const auto& e : entries) ASSERT_EQ(toc_.Add(e.title, e.level, 0, 0), 0);
    }
    // The order matters for the teardown: members are destroyed from the last to the first, so the
    // table of contents goes before its storage and the folder goes last.
    ScratchDir dir_;
    cBkStorage book_;
    cBkTOCStg toc_;
};

TEST_F(BookLinks, Resolve) {
    // In the text itself, without the C++ escapes, a single backslash separates levels and a
    // doubled one stands for a backslash in a title: Intro\Part is entry 2 and Intro\\Part is
    // entry 4. The result is 0 for a resolved link, 1 for a link whose title is not found, and -1
    // where no complete book link begins at start.
    struct Case {
        const char* text;
        int start;
        int result;
        const char* after;
    } cases[] = {
        {"book:\\\\Intro\\\\Part", 0, 0, "4"},
        {"book:\\\\Intro\\Part", 0, 0, "2"},
        {"book:\\\\intro\\other", 0, 0, "3"},
        {"book:\\\\Last", 0, 0, "6"},
        {"book:\\\\A&amp;B", 0, 0, "5"},
        {"book:\\\\Intro\\Last", 0, 1, nullptr},
        {"book:\\\\Missing", 0, 1, nullptr},
        {"book:\\\\\\Intro", 0, 1, nullptr},
        {"book:\\\\", 0, -1, nullptr},
        {"book:\\Intro", 0, -1, nullptr},
        {"x <a href=book:\\\\Intro>Intro</a>", 2, 0, "x <a href=1>Intro</a>"},
        {"<a href=\"book:\\\\Intro\\Part\">go</a>", 0, 0, "<a href=2>go</a>"},
        {"<a href=\"book:\\\\a>b\">", 0, 1, nullptr},
        {"<a href=book:\\\\Intro", 0, -1, nullptr},
        {"<a href=\"book:\\\\Intro>", 0, -1, nullptr},
        {"<a href=bible:John", 0, -1, nullptr},
        {"book:\\\\Intro", 12, -1, nullptr},
        {"book:\\\\Intro", -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cQString text(c.text);
        // On success the link is replaced in place by the entry's number, together with its quotes
        // if it had any. The start may point at the link itself or at the tag that holds it, as in
        // the row that starts at 2.
        EXPECT_EQ(ParseBookLink(text, c.start, &toc_), c.result);
        // A row without an after text expects the text unchanged, so a failed call must not leave
        // it half replaced.
        EXPECT_STREQ(text.GetData(), c.after ? c.after : c.text);
    }
    cQString text("book:\\\\Intro");
    // Without a table of contents the answer is -1, the same as for a text that is no book link,
    // and not the 1 of a missing title.
    EXPECT_EQ(ParseBookLink(text, 0, nullptr), -1);
}

}  // namespace
