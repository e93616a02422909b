/*
 * Checks the token writer and reader of a book's text against golden tables, against each other
 * and at the limits of the format. Describe turns a decoded token into a line of text and
 * WriteToken turns such a line back into a writer call, so golden lines and random descriptions
 * can drive the writer and be compared with what the reader returns. Tokens start at offset 4,
 * behind the length header, and each reading loop moves on by the size the reader reports, so a
 * wrong size puts the later tokens out of step.
 */
#include "bookformat/BkTextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "tests/bookformat/BkTestFiles.h"
#include "tests/bookformat/BookStreams.h"

// Token descriptions are those of tests/data/bookformat/make_golden.py, whose
// encoder and decoder of its own wrote tokens.txt and tokens-read.txt.

namespace {

// An empty run gives "-", so the operand of a description is not missing when there are no bytes.
std::string Hex(const uint8_t* p, uint32_t n) {
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char two[3];
    for (uint32_t i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02X", p[i]);
        out += two;
    }
    return out.empty() ? "-" : out;
}

// The text has to match the golden descriptions character for character, since the tests compare
// strings. There is no default case: a code outside the list gives an empty description.
std::string Describe(const cBkTextToken& t) {
    std::ostringstream o;
    switch (t.code) {
        case eBkTextCode::kWord:
            // A word stands either by rank or by number; a negative rank says that the number
            // counts. WriteToken mirrors this by passing -1 as the rank.
            if (t.rank >= 0)
                o << "frequent " << t.rank;
            else
                o << "word " << t.number;
            break;
        case eBkTextCode::kPunctuation:
            if (t.rank >= 0)
                o << "punct-rank " << t.rank << ' ' << t.blanks;
            else
                o << "punct " << t.number << ' ' << t.blanks;
            break;
        case eBkTextCode::kNoIndexStart:
            o << "noindex-start";
            break;
        case eBkTextCode::kNoIndexEnd:
            o << "noindex-end";
            break;
        case eBkTextCode::kNoteStart:
            o << (t.alignRight ? "note-right" : "note");
            break;
        case eBkTextCode::kNoteEnd:
            o << "note-end";
            break;
        case eBkTextCode::kReference:
            o << "reference " << Hex(t.data, t.dataSize);
            break;
        case eBkTextCode::kLanguage:
            o << "language " << t.number;
            break;
        case eBkTextCode::kStrongsHebrew:
            o << "hebrew " << t.number << ' ' << t.suffix;
            break;
        case eBkTextCode::kStrongsGreek:
            o << "greek " << t.number << ' ' << t.suffix;
            break;
        case eBkTextCode::kEnd:
            o << "end";
            break;
        case eBkTextCode::kAttribute:
            // Lead 0xCF is the form without affixes. Other leads print both affix numbers, with -1
            // for the one that is absent.
            if (t.lead == 0xCF)
                o << "attribute " << t.attributeIndex << ' ' << t.number;
            else
                o << "attribute-affix " << t.attributeIndex << ' ' << t.number << ' '
                  << t.prefixNumber << ' ' << t.suffixNumber;
            break;
        case eBkTextCode::kCapitalization:
            // Both operands are printed for each class; the random runs expect mask 0 for a class
            // other than 7.
            o << "case " << t.wordClass << ' ' << t.mask;
            break;
        case eBkTextCode::kNoBlank:
            o << "noblank";
            break;
        case eBkTextCode::kStop:
            o << "stop";
            break;
        case eBkTextCode::kSpelledWord:
            o << "spelled " << Hex(t.data, t.dataSize);
            break;
        case eBkTextCode::kUnused:
            o << "unused";
            break;
    }
    return o.str();
}

// Writes the token a description names through the writer's own call for it.
int WriteToken(cBkTextWriter& w, const std::string& desc) {
    std::istringstream in(desc);
    std::string kind;
    in >> kind;
    // Operands a description lacks stay 0. They are 64 bits wide because an affix may be any
    // 32-bit number, and -1 beside that range means there is none.
    int64_t a = 0, b = 0, c = 0, d = 0;
    if (kind == "reference" || kind == "spelled") {
        std::string hex;
        in >> hex;
        Bytes bytes = FromHex(hex);
        // The description names no class, so the default applies and no class code comes before
        // the token. A class ahead of a spelled word is a "case" line of its own.
        if (kind == "spelled")
            return w.AppendSpelledWord(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<uint32_t>(bytes.size()));
        cBibleReference ref;
        EXPECT_TRUE(ref.DecodeBinaryReference(bytes.data(), static_cast<int>(bytes.size())));
        // The form starts with its length: one byte, or a zero byte and then four more. The first
        // byte after it is therefore at index 1 or 5. Its value gives back the flags the form was
        // made with: 0xC0 and up is verse only, 0x80 to 0xBF has no book, and anything lower is
        // the full form.
        const uint8_t head = bytes.at(bytes[0] ? 1 : 5);
        const uint32_t flags = head >= 0xC0 ? kRefVerseOnly : head >= 0x80 ? kRefNoBook : 0u;
        return w.AppendReference(ref, flags);
    }
    in >> a >> b >> c >> d;
    // Ranks, numbers and blanks are narrowed to the writer's parameter types. The affixes c and d
    // go in unnarrowed, since -1 and 0xFFFFFFFF would become the same value in 32 bits.
    const auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
    const auto i = [](int64_t v) { return static_cast<int>(v); };
    if (kind == "frequent") return w.AppendWord(i(a), 0);
    if (kind == "word") return w.AppendWord(-1, u(a));
    if (kind == "punct-rank") return w.AppendPunctuation(i(a), 0, i(b));
    if (kind == "punct") return w.AppendPunctuation(-1, u(a), i(b));
    if (kind == "noindex-start") return w.AppendNoIndexStart();
    if (kind == "noindex-end") return w.AppendNoIndexEnd();
    if (kind == "note-right") return w.AppendNoteStart(true);
    if (kind == "note") return w.AppendNoteStart(false);
    if (kind == "note-end") return w.AppendNoteEnd();
    if (kind == "end") return w.AppendEnd();
    if (kind == "noblank") return w.AppendNoBlank();
    if (kind == "language") return w.AppendLanguage(u(a));
    if (kind == "hebrew") return w.AppendStrongsHebrew(u(a), i(b));
    if (kind == "greek") return w.AppendStrongsGreek(u(a), i(b));
    if (kind == "attribute") return w.AppendAttribute(u(a), u(b));
    if (kind == "attribute-affix") return w.AppendAttribute(u(a), u(b), c, d);
    if (kind == "case") return w.AppendCapitalization(i(a), u(b));
    // The -1 also fails the callers' comparison with 0, so a misspelt description cannot pass as a
    // written token.
    ADD_FAILURE() << "unknown description " << desc;
    return -1;
}

// One table line, with the description and the bytes sorted out whichever side they stood on.
struct GoldenLine {
    std::string desc;
    Bytes bytes;
    bool old = false;  // a book of format 1.20
};

// "LEFT = RIGHT" lines; hexLeft: the bytes stand on the left.
std::vector<GoldenLine> LoadGolden(const std::string& name, bool hexLeft) {
    std::vector<GoldenLine> lines;
    Bytes file = Golden(name);
    std::istringstream in(std::string(file.begin(), file.end()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find(" = ");
        EXPECT_NE(eq, std::string::npos) << line;
        if (eq == std::string::npos) continue;
        std::string left = line.substr(0, eq), right = line.substr(eq + 3);
        GoldenLine g;
        // The mark is looked for only where the bytes stand on the left. rfind from position 0
        // tests for a prefix: "old 7FFF0005" sets the flag and leaves "7FFF0005" for FromHex.
        if (hexLeft && left.rfind("old ", 0) == 0) {
            g.old = true;
            left = left.substr(4);
        }
        g.desc = hexLeft ? right : left;
        g.bytes = FromHex(hexLeft ? left : right);
        lines.push_back(g);
    }
    // A table with no lines fails here; otherwise the loops over it would run zero times and their
    // tests would pass without checking anything.
    EXPECT_FALSE(lines.empty()) << name;
    return lines;
}

// A TEXT substorage being written into a scratch book, abandoned at the end.
class Scratch {
public:
    Scratch() {
        EXPECT_EQ(book_.Create((dir_ / "Book.cvm").c_str()), 0);
        EXPECT_EQ(text_.Create(&book_), 0);
    }
    // Runs before the members are destroyed, so the book is already given up when text_ goes.
    ~Scratch() { book_.Abandon(); }
    cBkTextStg& text() { return text_; }
    // Gives the offset of the first byte appended, ready to be passed to Read. On a new text that
    // is 4.
    uint32_t Append(const Bytes& b) {
        const uint32_t at = text_.GetSize();
        EXPECT_EQ(text_.AppendText(b.data(), static_cast<uint32_t>(b.size())), 0);
        return at;
    }
    // The token bytes written so far.
    Bytes Written() {
        // GetSize counts the four header bytes, which are not part of any token.
        Bytes out(text_.GetSize() - 4);
        uint32_t n = static_cast<uint32_t>(out.size());
        // ReadText changes n to the count it delivered. Cutting the result to n makes a failed
        // read show up as missing bytes in the caller's comparison.
        if (n) {
            EXPECT_EQ(text_.ReadText(4, out.data(), &n), 0);
        }
        out.resize(n);
        return out;
    }

private:
    // The order matters: members are destroyed from last to first, so the text goes before the
    // book it points to, and the directory goes after both.
    ScratchDir dir_;
    cBkStorage book_;
    cBkTextStg text_;
};

// The tables are what the script writes today, not an edited copy.
TEST(BkTextCodec, TablesAreTheScriptsOutput) {
    ExpectGoldenFilesAreTheScriptsOutput({"tokens.txt", "tokens-read.txt", "tokens.cvm"});
}

// Puts all golden tokens into one text, so the comparison covers the joins between tokens as well
// as each token alone.
TEST(BkTextCodec, WriterMatchesTheIndependentEncoder) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    const std::vector<GoldenLine> lines = LoadGolden("tokens.txt", false);
    Bytes expected;
    BuildBook(path, [&](cBkStorage& book) {
        cBkTextStg text;
        ASSERT_EQ(text.Create(&book), 0);
        cBkTextWriter writer(&text);
        for (const GoldenLine& g : lines) {
            const uint32_t before = text.GetSize();
            EXPECT_EQ(WriteToken(writer, g.desc), 0) << g.desc;
            // The growth is checked per token, so a wrong length is reported under its description
            // and not just as a difference somewhere in the whole stream.
            EXPECT_EQ(text.GetSize() - before, g.bytes.size()) << g.desc;
            expected.insert(expected.end(), g.bytes.begin(), g.bytes.end());
        }
    });
    Bytes stream = StreamBytes(path, kBkTag("TEXT"));
    // The stream is the four-byte length and then the tokens. The length counts itself, so it
    // equals the full stream size. This check must stop the test on failure, since the slice below
    // relies on the size.
    ASSERT_EQ(stream.size(), expected.size() + 4);
    EXPECT_EQ(LEAt(stream, 0, 4), stream.size());
    EXPECT_TRUE(Slice(stream, 4, expected.size()) == expected);
}

// tokens.cvm is the book the script wrote with every token of tokens.txt.
TEST(BkTextCodec, ReaderDecodesTheIndependentEncoding) {
    const std::string path = std::string(VF_TEST_DATA_DIR) + "/bookformat/tokens.cvm";
    const std::vector<GoldenLine> lines = LoadGolden("tokens.txt", false);
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkTextStg text;
    ASSERT_EQ(text.Open(&book), 0);
    cBkTextReader reader(&text);
    uint32_t at = 4;
    cBkTextToken token;
    for (const GoldenLine& g : lines) {
        ASSERT_EQ(reader.Read(at, token), 0) << g.desc;
        EXPECT_EQ(Describe(token), g.desc);
        // g.bytes[0] is the token's first byte, so this ties the reported lead to the encoded one
        // and not just to the description.
        EXPECT_EQ(token.lead, g.bytes[0]) << g.desc;
        // Stops at the first wrong size, because the next offset is built from it.
        ASSERT_EQ(token.size, g.bytes.size()) << g.desc;
        at += token.size;
    }
    EXPECT_EQ(at, reader.End());
    // The end offset itself already holds no token, and an offset beyond it gets the same answer.
    EXPECT_EQ(reader.Read(at, token), kBkErrPastEnd);
    EXPECT_EQ(reader.Read(at + 10, token), kBkErrPastEnd);
}

TEST(BkTextCodec, ReaderOnlyCodesAndCutTokens) {
    for (const GoldenLine& g : LoadGolden("tokens-read.txt", true)) {
        SCOPED_TRACE(Hex(g.bytes.data(), static_cast<uint32_t>(g.bytes.size())));
        // A new text for each line puts the bytes at the very end, which is what makes a "cut"
        // line incomplete.
        Scratch s;
        // The reader is made while the text is still empty, so it has to notice the bytes appended
        // afterwards.
        cBkTextReader reader(&s.text());
        if (g.old) reader.SetFormatVersion(1, 20);
        const uint32_t at = s.Append(g.bytes);
        cBkTextToken token;
        if (g.desc == "cut") {
            // A refused read must also leave the token with size 0 and no data pointer, so a
            // caller cannot step on or read bytes by mistake.
            EXPECT_EQ(reader.Read(at, token), kBkErrPastEnd);
            EXPECT_EQ(token.size, 0u);
            EXPECT_EQ(token.data, nullptr);
            continue;
        }
        ASSERT_EQ(reader.Read(at, token), 0);
        EXPECT_EQ(Describe(token), g.desc);
        EXPECT_EQ(token.size, g.bytes.size());
    }
}

// The same four bytes mean two numbers. In the newer reading 7F FF adds the next two bytes to
// 81918, giving 81923 for 00 05; in the older one it adds them to 16383, giving 16388. The cases
// pin where the change lies: from major 1 on, minor 20 and below is old and 21 is new, even for
// 2.0 against 2.21, while 0.5 reads as new.
TEST(BkTextCodec, WordEscapeByFormatVersion) {
    struct Case {
        int major, minor;
        uint32_t number;  // of 7F FF 00 05
    } const cases[] = {{1, 20, 16388}, {1, 19, 16388}, {1, 21, 81923},
                       {0, 5, 81923},  {2, 0, 16388},  {2, 21, 81923}};
    for (const Case& c : cases) {
        Scratch s;
        const uint32_t at = s.Append({0x7F, 0xFF, 0x00, 0x05});
        cBkTextReader reader(&s.text());
        reader.SetFormatVersion(c.major, c.minor);
        cBkTextToken token;
        ASSERT_EQ(reader.Read(at, token), 0);
        EXPECT_EQ(token.number, c.number) << c.major << "." << c.minor;
    }
}

// A token that the end of the text cuts short is never decoded, whatever the
// cut: each proper prefix of every golden token, at the end of the text.
TEST(BkTextCodec, EveryCutTokenIsRefused) {
    // One text serves all tokens. Leftover pieces pile up in front, which does no harm because
    // each read starts at the offset of the piece just appended.
    Scratch s;
    cBkTextReader reader(&s.text());
    for (const GoldenLine& g : LoadGolden("tokens.txt", false)) {
        // Starts at 1, since an empty piece would just be a read at the end of the text. A
        // one-byte token has no proper prefix and skips the loop.
        for (size_t k = 1; k < g.bytes.size(); ++k) {
            const uint32_t at = s.Append(Bytes(g.bytes.begin(), g.bytes.begin() + k));
            cBkTextToken token;
            ASSERT_EQ(reader.Read(at, token), kBkErrPastEnd) << g.desc << " cut to " << k;
        }
        // The whole token must still decode after the refusals, so a failed read may not spoil the
        // reader for what is appended later.
        const uint32_t at = s.Append(g.bytes);
        cBkTextToken token;
        ASSERT_EQ(reader.Read(at, token), 0) << g.desc;
        EXPECT_EQ(Describe(token), g.desc);
    }
}

// The arguments of AppendWord are rank, number, wanted class, class of the stored word and mask. A
// code of 0xE0 plus the class goes ahead of the word when the two classes differ: wanted 2 over
// stored 2 gives 05 alone, wanted 2 over stored 0 gives E2 05. A spelled word has no stored class,
// and its class 0 gets no code.
TEST(BkTextCodec, ClassCodesBeforeWords) {
    struct Case {
        const char* what;
        std::function<int(cBkTextWriter&)> write;
        // A rank is its own byte. Number 10 is 0x4000 + 10, hence 40 0A. 16383 no longer fits that
        // form and becomes 3F with a two-byte remainder of 0, and 81918 becomes 7F FF with a
        // remainder of 0. Class 7 puts its four mask bytes, highest first, between E7 and the
        // word.
        Bytes bytes;
    } const cases[] = {
        {"the class of the stored word",
         [](cBkTextWriter& w) { return w.AppendWord(5, 0, 2, 2); },
         {0x05}},
        {"first capital of a frequent word",
         [](cBkTextWriter& w) { return w.AppendWord(5, 0, 2, 0); },
         {0xE2, 0x05}},
        {"lower case of a capitalised word",
         [](cBkTextWriter& w) { return w.AppendWord(-1, 10, 0, 2); },
         {0xE0, 0x40, 0x0A}},
        {"all capitals",
         [](cBkTextWriter& w) { return w.AppendWord(-1, 16383, 1, 0); },
         {0xE1, 0x3F, 0x00, 0x00}},
        {"class 7 with its mask",
         [](cBkTextWriter& w) { return w.AppendWord(-1, 81918, 7, 0, 0xA0000000); },
         {0xE7, 0xA0, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x00, 0x00}},
        {"class 7 with the all-ones mask",
         [](cBkTextWriter& w) { return w.AppendWord(0, 0, 7, 2, 0xFFFFFFFF); },
         {0xE7, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
        {"after hyphens", [](cBkTextWriter& w) { return w.AppendWord(62, 0, 4, 1); }, {0xE4, 0x3E}},
        {"spelled out, class 0",
         [](cBkTextWriter& w) { return w.AppendSpelledWord("ab", 2); },
         {0xFF, 0x02, 'a', 'b'}},
        {"spelled out, first capital",
         [](cBkTextWriter& w) { return w.AppendSpelledWord("Ab", 2, 2); },
         {0xE2, 0xFF, 0x02, 'A', 'b'}},
        {"spelled out, class 7",
         [](cBkTextWriter& w) { return w.AppendSpelledWord("aB", 2, 7, 0x40000000); },
         {0xE7, 0x40, 0x00, 0x00, 0x00, 0xFF, 0x02, 'a', 'B'}},
        {"spelled out, empty",
         [](cBkTextWriter& w) { return w.AppendSpelledWord(nullptr, 0); },
         {0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        // A new text for each case, so Written returns the bytes of this call alone.
        Scratch s;
        cBkTextWriter writer(&s.text());
        EXPECT_EQ(c.write(writer), 0) << c.what;
        EXPECT_EQ(s.Written(), c.bytes) << c.what;
    }
}

// Most cases lie one step outside a limit. The last word number is 81918 + 65535 = 147453, so
// 147454 is refused; rank 63 is refused because its byte, 3F, begins an escaped number. Strong's
// numbers start at 1 and their suffixes run from 0 to 4.
TEST(BkTextCodec, WriterRefusesWhatTheFormatCannotHold) {
    cBibleReference john(0x2B0310);
    struct Case {
        const char* what;
        std::function<int(cBkTextWriter&)> write;
    } const cases[] = {
        {"word number 147454", [](cBkTextWriter& w) { return w.AppendWord(-1, 147454); }},
        {"word rank 63", [](cBkTextWriter& w) { return w.AppendWord(63, 0); }},
        {"word rank -2", [](cBkTextWriter& w) { return w.AppendWord(-2, 0); }},
        {"word class 8", [](cBkTextWriter& w) { return w.AppendWord(0, 0, 8); }},
        {"word class -1", [](cBkTextWriter& w) { return w.AppendWord(0, 0, -1); }},
        {"spelled class 8", [](cBkTextWriter& w) { return w.AppendSpelledWord("a", 1, 8); }},
        {"spelled bytes missing", [](cBkTextWriter& w) { return w.AppendSpelledWord(nullptr, 3); }},
        {"class code 8", [](cBkTextWriter& w) { return w.AppendCapitalization(8); }},
        {"punctuation number 66046",
         [](cBkTextWriter& w) { return w.AppendPunctuation(-1, 66046, 0); }},
        {"punctuation rank 15", [](cBkTextWriter& w) { return w.AppendPunctuation(15, 0, 0); }},
        {"language 65536", [](cBkTextWriter& w) { return w.AppendLanguage(65536); }},
        {"Hebrew 0", [](cBkTextWriter& w) { return w.AppendStrongsHebrew(0, 0); }},
        {"Hebrew 16384", [](cBkTextWriter& w) { return w.AppendStrongsHebrew(16384, 0); }},
        {"Hebrew suffix 5", [](cBkTextWriter& w) { return w.AppendStrongsHebrew(1, 5); }},
        {"Hebrew suffix -1", [](cBkTextWriter& w) { return w.AppendStrongsHebrew(1, -1); }},
        {"Greek 0", [](cBkTextWriter& w) { return w.AppendStrongsGreek(0, 0); }},
        {"Greek 8192", [](cBkTextWriter& w) { return w.AppendStrongsGreek(8192, 0); }},
        {"Greek suffix 5", [](cBkTextWriter& w) { return w.AppendStrongsGreek(1, 5); }},
        {"attribute index 256", [](cBkTextWriter& w) { return w.AppendAttribute(256, 0); }},
        {"prefix -2", [](cBkTextWriter& w) { return w.AppendAttribute(0, 0, -2, -1); }},
        {"suffix 2^32", [](cBkTextWriter& w) { return w.AppendAttribute(0, 0, -1, 1ll << 32); }},
    };
    // All cases share one text whose size must stay 4. A refusal therefore has to come before the
    // first byte is appended, including the class code that would precede a word.
    Scratch s;
    cBkTextWriter writer(&s.text());
    for (const Case& c : cases) {
        EXPECT_EQ(c.write(writer), kBkErrBadArgument) << c.what;
        EXPECT_EQ(s.text().GetSize(), 4u) << c.what;
    }
    // Without a text, the writer and the reader answer kBkErrNotOpen even when the arguments are
    // valid.
    cBkTextWriter detached(nullptr);
    EXPECT_EQ(detached.AppendEnd(), kBkErrNotOpen);
    EXPECT_EQ(detached.AppendWord(0, 0), kBkErrNotOpen);
    EXPECT_EQ(detached.AppendReference(john, 0), kBkErrNotOpen);
    cBkTextReader unread(nullptr);
    cBkTextToken token;
    EXPECT_EQ(unread.Read(4, token), kBkErrNotOpen);
}

// A word longer than the length byte holds is cut after its last whole
// character within 255 bytes, and the answer says so.
TEST(BkTextCodec, SpelledWordsOverTheLengthByte) {
    // These leave one and two bytes of room below the limit of 255, so the characters added to
    // them end on it or straddle it.
    const std::string a254(254, 'a'), a253(253, 'a');
    struct Case {
        const char* what;
        std::string word;
        // The length that must be left. With 254 letters and a two-byte character, byte 255 would
        // be half a character, so 254 stay; with 253 letters the character ends exactly at 255 and
        // fits. A run of bytes 0x80 has no character start to go back to, so it is cut at 255.
        uint32_t kept;
        int answer;
    } const cases[] = {
        {"255 bytes fit", std::string(255, 'a'), 255, 0},
        {"256 ASCII bytes", std::string(256, 'a'), 255, kBkTextWordCut},
        {"a two-byte character across the limit", a254 + "\xC3\xA9", 254, kBkTextWordCut},
        {"a two-byte character ending at the limit", a253 + "\xC3\xA9", 255, 0},
        {"... and one more byte", a253 + "\xC3\xA9" + "b", 255, kBkTextWordCut},
        {"a three-byte character across the limit", a254 + "\xE2\x82\xAC", 254, kBkTextWordCut},
        {"a three-byte character one byte in", a253 + "\xE2\x82\xAC", 253, kBkTextWordCut},
        {"a four-byte character across the limit", a253 + "\xF0\x9F\x98\x80", 253, kBkTextWordCut},
        {"a four-byte character three bytes in", std::string(252, 'a') + "\xF0\x9F\x98\x80x", 252,
         kBkTextWordCut},
        {"no character boundary near the limit", std::string(300, '\x80'), 255, kBkTextWordCut},
        {"1000 bytes", std::string(1000, 'z'), 255, kBkTextWordCut},
    };
    for (const Case& c : cases) {
        Scratch s;
        cBkTextWriter writer(&s.text());
        // kBkTextWordCut is not a refusal: the shortened token is still written, as the comparison
        // below requires.
        EXPECT_EQ(writer.AppendSpelledWord(c.word.data(), static_cast<uint32_t>(c.word.size())),
                  c.answer)
            << c.what;
        Bytes expected{0xFF, static_cast<uint8_t>(c.kept)};
        expected.insert(expected.end(), c.word.begin(), c.word.begin() + c.kept);
        EXPECT_EQ(s.Written(), expected) << c.what;
    }
}

// Random runs of every token the writer writes come back token for token.
TEST(BkTextCodec, RandomRunsRoundTrip) {
    // Fixed seeds make a failing run repeatable with the same standard library; the seed is named
    // in the messages.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const auto in = [&](int64_t lo, int64_t hi) {
            return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
        };
        // Numbers near an escape boundary half of the time.
        const auto near = [&](std::initializer_list<int64_t> bounds) {
            // The bounds must ascend, since the first and last are also the range of valid
            // numbers. The other half of the draws takes one bound, moves it by up to 2 and clamps
            // it: from {1, 16383} a draw of 16383 + 2 becomes 16383 again, so the result stays
            // writable.
            const std::vector<int64_t> b(bounds);
            if (in(0, 1)) return in(b.front(), b.back());
            return std::clamp<int64_t>(b[in(0, b.size() - 1)] + in(-2, 2), b.front(), b.back());
        };
        const auto affix = [&] {
            // One draw in four gives -1, meaning no affix.
            return in(0, 3) ? near({0, 65533, 65534, 65535, 0xFFFFFFFF}) : -1;
        };
        std::vector<std::string> descs;
        for (int i = 0; i < 2000; ++i) {
            std::ostringstream o;
            // Values 12 to 14 fall to the default case, so spelled words come up three times as
            // often as any other kind.
            switch (in(0, 14)) {
                case 0:
                    o << "frequent " << in(0, 62);
                    break;
                case 1:
                    o << "word " << near({0, 16382, 16383, 81917, 81918, 147453});
                    break;
                case 2:
                    o << "punct-rank " << in(0, 14) << ' ' << in(0, 3);
                    break;
                case 3:
                    o << "punct " << near({0, 254, 255, 509, 510, 66045}) << ' ' << in(0, 3);
                    break;
                case 4: {
                    static const char* const simple[] = {
                        "noindex-start", "noindex-end", "note-right", "note",
                        "note-end",      "end",         "noblank"};
                    o << simple[in(0, 6)];
                    break;
                }
                case 5: {
                    // One verse, or a list long enough for the five-byte length.
                    std::string text = "Ps " + std::to_string(in(1, 150)) + ":1";
                    // Half of the references keep the single verse 1. The others gain 1 to 120
                    // further verses, counted from 2.
                    for (int64_t n = in (0, 1) ? 0 : in(1, 120), v = 2; n > 0; --n, ++v)
                        text += "," + std::to_string(v);
                    cBibleReference ref(text.c_str());
                    const uint32_t flags[] = {0, kRefNoBook, kRefVerseOnly};
                    int capacity = ref.BinaryReferenceSize();
                    Bytes form(capacity);
                    ref.EncodeBinaryReference(form.data(), capacity, flags[in(0, 2)]);
                    // The whole buffer goes into the description, so this counts on
                    // BinaryReferenceSize giving the exact size of the form. WriteToken later
                    // finds the flags again from the bytes.
                    o << "reference " << Hex(form.data(), static_cast<uint32_t>(form.size()));
                    break;
                }
                case 6:
                    o << "language " << in(0, 65535);
                    break;
                case 7:
                    o << "hebrew " << near({1, 16383}) << ' ' << in(0, 4);
                    break;
                case 8:
                    o << "greek " << near({1, 8191}) << ' ' << in(0, 4);
                    break;
                case 9:
                    o << "attribute " << in(0, 255) << ' ' << near({0, 65534, 65535, 0xFFFFFFFF});
                    break;
                case 10: {
                    // Without either affix the writer makes the token 0xCF.
                    const int64_t prefix = affix(), suffix = prefix < 0 && in(0, 1) ? 0 : affix();
                    // The second draw may be -1 as well. The suffix then becomes 0, because with
                    // no affix at all the token would come back as "attribute" and not match this
                    // description.
                    o << "attribute-affix " << in(0, 255) << ' '
                      << near({0, 65534, 65535, 0xFFFFFFFF}) << ' ' << prefix << ' '
                      << (prefix < 0 && suffix < 0 ? 0 : suffix);
                    break;
                }
                case 11: {
                    const int classes[] = {0, 1, 2, 3, 4, 5, 6, 7};
                    const int c = classes[in(0, 7)];
                    // Codes other than class 7 are a single byte with no room for a mask, so a
                    // random mask there would not come back.
                    o << "case " << c << ' ' << (c == 7 ? in(0, 0xFFFFFFFF) : 0);
                    break;
                }
                default: {
                    // Three words in four have at most 12 bytes, the rest up to 255, the longest
                    // that is not cut. Length 0 is possible and is described as "-". The bytes
                    // need not form valid characters, since no cut has to be found.
                    Bytes word(in(0, in(0, 3) ? 12 : 255));
                    for (uint8_t& b : word) b = static_cast<uint8_t>(in(0, 255));
                    o << "spelled " << Hex(word.data(), static_cast<uint32_t>(word.size()));
                    break;
                }
            }
            descs.push_back(o.str());
        }
        Scratch s;
        cBkTextWriter writer(&s.text());
        // All 2000 tokens are written before the first is read, so the reader has to find each
        // boundary from the sizes alone.
        for (const std::string& d : descs) ASSERT_EQ(WriteToken(writer, d), 0) << d;
        cBkTextReader reader(&s.text());
        uint32_t at = 4;
        cBkTextToken token;
        for (const std::string& d : descs) {
            ASSERT_EQ(reader.Read(at, token), 0) << "seed " << seed << ": " << d;
            ASSERT_EQ(Describe(token), d) << "seed " << seed;
            at += token.size;
        }
        // Nothing may be left over: the sizes add up to exactly the text written.
        EXPECT_EQ(at, reader.End());
    }
}

}  // namespace
