/*
 * Checks the conversions between UTF-8, UTF-16 and Latin-1 on the 8-bit cQString and the 16-bit
 * cQString16. The first tests pin down the decoder and encoder for a single character, and the
 * later ones send whole texts through the SetFrom functions, which must agree with them. Malformed
 * input is expected to decode rather than fail: a byte that starts no whole sequence stands for
 * itself. Units and Bytes read the results back, and some tests also check that the capacity is
 * exactly the length plus one for the terminator.
 */
#include "classlib/QString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens the 16-bit elements to unsigned so that a result compares directly with a list of integer
// literals.
std::vector<unsigned> Units(const cQString16& s) {
    return std::vector<unsigned>(s.GetData(), s.GetData() + s.GetLength());
}

std::string Bytes(const cQString& s) {
    return std::string(s.GetData(), s.GetLength());
}

TEST(TextEncoding, DecodeUTF8Char) {
    // For E2 82 AC the value is 0x2 << 12 | 0x02 << 6 | 0x2C = 0x20AC. When a continuation byte is
    // missing, the lead byte is the value and one byte is used, so decoding resumes at the next
    // byte. Overlong C0 80 and the surrogate ED A0 80 are decoded like other sequences. The "\xC3"
    // "A" literal is split because A is a hex digit and would otherwise join the escape.
    struct Case {
        const char* bytes;
        unsigned value;
        int used;
    } cases[] = {
        {"\xC3\xA9", 0xE9, 2},
        {"\xC3"
         "A",
         0xC3, 1},
        {"\xE2", 0xE2, 1},
        {"\xF8", 0xF8, 1},
        {"\x80", 0x80, 1},
        {"A", 'A', 1},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xE2\x82", 0xE2, 1},
        {"\xC0\x80", 0, 2},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xED\xA0\x80", 0xD800, 3},
    };
    for (const Case& c : cases) {
        // The odd start value shows that the decoder stores a result in the fallback cases too.
        unsigned v = 12345;
        EXPECT_EQ(cQString::DecodeUTF8Char(reinterpret_cast<const unsigned char*>(c.bytes), &v),
                  c.used)
            << c.bytes;
        EXPECT_EQ(v, c.value) << c.bytes;
    }
}

TEST(TextEncoding, SequenceLengthAndEncode) {
    // The pairs sit on the edges of the lead byte ranges. Continuation bytes (80 to BF) and F8 to
    // FF give 1, not 0, so a caller that steps by this length still moves forward.
    const int lengths[][2] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
                              {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 1}, {0xFF, 1}};
    for (const auto& l : lengths)
        EXPECT_EQ(cQString::UTF8SequenceLength(static_cast<unsigned char>(l[0])), l[1]) << l[0];
    struct Case {
        unsigned unit;
        const char* bytes;
    } cases[] = {{'A', "A"},
                 {0xE9, "\xC3\xA9"},
                 {0x20AC, "\xE2\x82\xAC"},
                 {0xD800, "\xED\xA0\x80"},
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"}};
    for (const Case& c : cases) {
        // A 16-bit unit needs at most three bytes, and the encoder's return value, not a
        // terminator, says how many were written.
        unsigned char out[4] = {};
        int n = cQString16::EncodeUTF8Char(c.unit, out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << std::hex << c.unit;
    }
}

TEST(TextEncoding, SetFromUTF8Lenient) {
    cQString16 s;
    s.SetFromUTF8(
        "a\xC3"
        "A\xE2");
    EXPECT_EQ(Units(s), (std::vector<unsigned>{'a', 0xC3, 'A', 0xE2}));
    EXPECT_EQ(s.GetCapacity(), 5);       // counted exactly, reserved once
    // 0x1F600 - 0x10000 = 0xF600; its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give
    // 0xDE00.
    s.SetFromUTF8("\xF0\x9F\x98\x80!");  // above U+FFFF: a surrogate pair
    EXPECT_EQ(Units(s), (std::vector<unsigned>{0xD83D, 0xDE00, '!'}));
    // These bytes decode to 0x110000, one past the last code point, which no surrogate pair can
    // express.
    s.SetFromUTF8("\xF4\x90\x80\x80");  // beyond U+10FFFF
    EXPECT_EQ(Units(s), (std::vector<unsigned>{0xFFFD}));
    s.SetFromUTF8("\xF0\x9F\x98");  // truncated at the terminator: bytes as Latin-1
    EXPECT_EQ(Units(s), (std::vector<unsigned>{0xF0, 0x9F, 0x98}));
    // A null source empties the string, which still holds three units from the step before.
    s.SetFromUTF8(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    cQString narrow;
    narrow.SetFromUTF8("\xC3\xA9x");  // the 8-bit form keeps the low byte
    EXPECT_EQ(Bytes(narrow), "\xE9x");
}

// Long ASCII runs are taken eight bytes at a time: every alignment of a
// sequence (whole, cut short, stray) between ASCII runs decodes as the
// sequence decoder steps through it, and the result is still reserved exactly.
TEST(TextEncoding, SetFromUTF8AsciiRunsAroundSequences) {
    const char* const specials[] = {"\xC3\xA9", "\xE2\x82\xAC",    "\xF0\x9F\x98\x80",
                                    "\xC3",     "\xE2\x82",        "\x80",
                                    "\xF8",     "\xF4\x90\x80\x80"};
    for (const char* special : specials) {
        // Runs of 0 to 17 cover no block, one and two whole blocks of eight, and the lengths just
        // beside them, on both sides of the sequence.
        for (int before = 0; before <= 17; ++before) {
            for (int after = 0; after <= 17; ++after) {
                const std::string text =
                    std::string(before, 'a') + special + std::string(after, 'b');
                std::vector<unsigned> expected, narrowExpected;
                const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
                while (*p) {
                    unsigned v = 0;
                    p += cQString16::DecodeUTF8Char(p, &v);
                    // The low byte can be zero, as for 0x1F600, so the narrow result has to be
                    // measured by GetLength and not by its first zero.
                    narrowExpected.push_back(v & 0xFF);
                    if (v >= 0x10000 && v <= 0x10FFFF) {
                        expected.push_back(0xD800 + ((v - 0x10000) >> 10));
                        expected.push_back(0xDC00 + ((v - 0x10000) & 0x3FF));
                    } else {
                        expected.push_back(v > 0x10FFFF ? 0xFFFD : v);
                    }
                }
                cQString16 wide;
                wide.SetFromUTF8(text.c_str());
                EXPECT_EQ(Units(wide), expected) << before << " " << special << " " << after;
                EXPECT_EQ(wide.GetCapacity(), wide.GetLength() + 1);
                cQString narrow;
                narrow.SetFromUTF8(text.c_str());
                std::vector<unsigned> narrowUnits;
                // Going through unsigned char keeps bytes above 0x7F from turning into huge values
                // where char is signed.
                for (int i = 0; i < narrow.GetLength(); ++i)
                    narrowUnits.push_back(static_cast<unsigned char>(narrow.GetData()[i]));
                EXPECT_EQ(narrowUnits, narrowExpected) << before << " " << special << " " << after;
            }
        }
    }
}

TEST(TextEncoding, SetFromUTF16Pairs) {
    const unsigned short pair[] = {'a', 0xD83D, 0xDE00, 0};
    cQString s;
    s.SetFromUTF16(pair);
    EXPECT_EQ(Bytes(s), "a\xF0\x9F\x98\x80");
    // One byte for 'a', four for the pair and one for the terminator.
    EXPECT_EQ(s.GetCapacity(), 6);
    const unsigned short lone[] = {0xD83D, 'x', 0xDE00, 0};
    s.SetFromUTF16(lone);  // lone surrogates keep their three-byte form
    EXPECT_EQ(Bytes(s), "\xED\xA0\xBDx\xED\xB8\x80");
    // A low surrogate followed by a high one is not a pair, so both are encoded separately.
    const unsigned short reversed[] = {0xDE00, 0xD83D, 0};
    s.SetFromUTF16(reversed);
    EXPECT_EQ(Bytes(s), "\xED\xB8\x80\xED\xA0\xBD");
    cQString16 wide;
    wide.SetFromUTF16(pair);  // one UTF-8 byte per 16-bit element
    EXPECT_EQ(Units(wide), (std::vector<unsigned>{'a', 0xF0, 0x9F, 0x98, 0x80}));
}

TEST(TextEncoding, SetFromLatin1) {
    cQString s;
    s.SetFromLatin1("caf\xE9 \xFF");
    EXPECT_EQ(Bytes(s), "caf\xC3\xA9 \xC3\xBF");
    // The 16-bit string also receives UTF-8 bytes here, one per element, and not the single unit
    // 0xE9.
    cQString16 w;
    w.SetFromLatin1("\xE9");
    EXPECT_EQ(Units(w), (std::vector<unsigned>{0xC3, 0xA9}));
}

TEST(TextEncoding, RoundTrips) {
    // Every BMP value except the surrogates, and a spread of supplementary ones.
    std::vector<unsigned short> units;
    // Starts at 1 because a zero unit would end the text for SetFromUTF16.
    for (unsigned v = 1; v < 0x10000; ++v)
        if (v < 0xD800 || v > 0xDFFF) units.push_back(static_cast<unsigned short>(v));
    for (unsigned cp = 0x10000; cp <= 0x10FFFF; cp += 0x1234) {
        units.push_back(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
        units.push_back(static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    units.push_back(0);
    cQString utf8;
    utf8.SetFromUTF16(units.data());
    // Constructing one string type from the other converts the encoding, so this decodes the UTF-8
    // again and the later cQString encodes it once more.
    cQString16 back(utf8);
    ASSERT_EQ(back.GetLength(), static_cast<int>(units.size()) - 1);
    EXPECT_EQ(std::vector<unsigned short>(back.GetData(), back.GetData() + back.GetLength()),
              std::vector<unsigned short>(units.begin(), units.end() - 1));
    cQString again(back);
    EXPECT_EQ(Bytes(again), Bytes(utf8));
}

TEST(TextEncoding, SelfSourceIsSafe) {
    cQString s("caf\xC3\xA9");
    // The source pointer lies in the string's own buffer, so the text must be read before that
    // buffer is overwritten or released. The Latin-1 step also grows the text from four bytes to
    // five, so writing in place from the front would overrun unread input.
    s.SetFromUTF8(s.GetData());
    EXPECT_EQ(Bytes(s), "caf\xE9");
    s.SetFromLatin1(s.GetData());
    EXPECT_EQ(Bytes(s), "caf\xC3\xA9");
}

}  // namespace
