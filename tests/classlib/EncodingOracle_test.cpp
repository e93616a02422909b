// The UTF-8 / UTF-16 / Latin-1 conversions against Python's codecs over
// generated text (tests/data/encodings_python.txt, made by
// scripts/gen_encoding_golden.py; its header says which inputs it holds).
#include "classlib/QString.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cuts the text into groups of the given number of digits: "00e9" is one value, 0xE9, with four
// digits, but 0x00 and 0xE9 with two. A single "." stands for an empty list, and an incomplete
// last group is dropped.
std::vector<unsigned> FromHex(const std::string& hex, int digits) {
    std::vector<unsigned> out;
    if (hex == ".") return out;
    for (size_t i = 0; i + digits <= hex.size(); i += digits)
        out.push_back(std::stoul(hex.substr(i, digits), nullptr, 16));
    return out;
}

// Widens each element through its unsigned type. A plain char may be signed, and 0xE9 would then
// become 0xFFFFFFE9 and never equal the expected value.
template <typename T>
std::vector<unsigned> Elements(const cQStringTmpl<T>& s) {
    std::vector<unsigned> out;
    for (int i = 0; i < s.GetLength(); ++i)
        out.push_back(static_cast<std::make_unsigned_t<T>>(s.GetData()[i]));
    return out;
}

// Code points of UTF-16 units (a high surrogate and a low one make a pair).
std::vector<unsigned> CodePoints(const std::vector<unsigned>& units) {
    std::vector<unsigned> out;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
            units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            out.push_back(0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // The low surrogate is already used up, so the loop must step over it.
            ++i;
        } else {
            // A surrogate without its partner is passed on as its own value.
            out.push_back(units[i]);
        }
    }
    return out;
}

// One golden line. The kind names the source encoding and decides how wide the elements of both
// lists are.
struct Line {
    std::string kind;
    std::vector<unsigned> input, expected;
};

std::vector<Line> ReadGolden() {
    std::vector<Line> lines;
    std::ifstream in(std::string(VF_TEST_DATA_DIR) + "/encodings_python.txt");
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        Line l;
        std::string input, expected;
        fields >> l.kind >> input >> expected;
        // UTF-16 units take four digits and bytes take two. Only the utf16 kind has units as
        // input, and only the utf8 kind has them as the expected result.
        l.input = FromHex(input, l.kind == "utf16" ? 4 : 2);
        l.expected = FromHex(expected, l.kind == "utf8" ? 4 : 2);
        lines.push_back(l);
    }
    return lines;
}

TEST(EncodingOracle, AgreesWithPythonCodecs) {
    const std::vector<Line> lines = ReadGolden();
    // Without this check a missing file would give no lines and the loop would pass.
    ASSERT_EQ(lines.size(), 650u) << "tests/data/encodings_python.txt is missing or cut short";
    int index = 0;
    for (const Line& l : lines) {
        ++index;
        if (l.kind == "utf16") {
            std::vector<unsigned short> units(l.input.begin(), l.input.end());
            // The conversions take a pointer without a length, so they need the terminating zero.
            units.push_back(0);
            // Four routes from UTF-16 to UTF-8 must agree: both string widths, the cached copy and
            // the converting constructor.
            cQString narrow;
            narrow.SetFromUTF16(units.data());
            EXPECT_EQ(Elements(narrow), l.expected) << "line " << index;
            cQString16 wide;  // the same bytes, one per 16-bit element
            wide.SetFromUTF16(units.data());
            EXPECT_EQ(Elements(wide), l.expected) << "line " << index;
            const cQString16 text(units.data());
            std::vector<unsigned> cached;  // GetUTF8's copy
            // Reads the bytes as unsigned for the same reason as Elements, up to the terminator;
            // the string object stays alive for the whole loop.
            for (auto p = reinterpret_cast<const unsigned char*>(text.GetUTF8()); *p; ++p)
                cached.push_back(*p);
            EXPECT_EQ(cached, l.expected) << "line " << index;
            EXPECT_EQ(Elements(cQString(text)), l.expected) << "line " << index;
        } else if (l.kind == "utf8") {
            std::string bytes(l.input.begin(), l.input.end());
            cQString16 wide;
            wide.SetFromUTF8(bytes.c_str());
            EXPECT_EQ(Elements(wide), l.expected) << "line " << index;
            // The constructor from a char pointer must read its bytes as UTF-8, just like
            // SetFromUTF8.
            EXPECT_EQ(Elements(cQString16(bytes.c_str())), l.expected) << "line " << index;
            // The 8-bit form keeps the low byte of each decoded value.
            std::vector<unsigned> lowBytes;
            // Surrogate pairs are joined first, because a character outside the 16-bit range gives
            // one narrow element, not two. For example U+20AC leaves 0xAC.
            for (unsigned cp : CodePoints(l.expected)) lowBytes.push_back(cp & 0xFF);
            cQString narrow;
            narrow.SetFromUTF8(bytes.c_str());
            EXPECT_EQ(Elements(narrow), lowBytes) << "line " << index;
        } else if (l.kind == "latin1") {
            std::string bytes(l.input.begin(), l.input.end());
            cQString narrow;
            narrow.SetFromLatin1(bytes.c_str());
            // Both string widths are compared with the same list, element by element.
            EXPECT_EQ(Elements(narrow), l.expected) << "line " << index;
            cQString16 wide;
            wide.SetFromLatin1(bytes.c_str());
            EXPECT_EQ(Elements(wide), l.expected) << "line " << index;
        } else {
            // This does not stop the test, so the remaining lines are still checked.
            ADD_FAILURE() << "unknown kind " << l.kind << " on line " << index;
        }
    }
}

TEST(EncodingOracle, ValidTextRoundTrips) {
    for (const Line& l : ReadGolden()) {
        if (l.kind != "utf16") continue;
        std::vector<unsigned short> units(l.input.begin(), l.input.end());
        units.push_back(0);
        const cQString16 text(units.data());
        const cQString utf8(text);
        // Going to UTF-8 and back must restore the same units. That holds only for well-formed
        // input, since an unpaired surrogate has no valid UTF-8 form.
        EXPECT_EQ(Elements(cQString16(utf8)), l.input);
    }
}

}  // namespace
