// The 16-bit classifier's letters, case pairs and base letters against Debian's
// UnicodeData.txt (Unicode 6.1 assignments), over the ranges its table covers.
#include "classlib/QString.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kUnicodeDir = "/usr/share/unicode";

struct Entry {
    std::string category;
    unsigned upper = 0, lower = 0;        // simple case mappings, 0 when none
    std::vector<unsigned> decomposition;  // canonical only
};

bool Load(std::map<unsigned, Entry>& chars) {
    std::ifstream data(std::string(kUnicodeDir) + "/UnicodeData.txt");
    std::ifstream age(std::string(kUnicodeDir) + "/DerivedAge.txt");
    if (!data || !age) return false;
    std::set<unsigned> assigned;
    for (std::string line; std::getline(age, line);) {
        line = line.substr(0, line.find('#'));
        const size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        const std::string range = line.substr(0, semi);
        const std::string version = line.substr(semi + 1);
        const int major = std::stoi(version),
                  minor = std::stoi(version.substr(version.find('.') + 1));
        if (major > 6 || (major == 6 && minor > 1)) continue;
        const size_t dots = range.find("..");
        const unsigned lo = std::stoul(range, nullptr, 16);
        const unsigned hi =
            dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
        for (unsigned c = lo; c <= hi && c <= 0xFFFF; ++c) assigned.insert(c);
    }
    for (std::string line; std::getline(data, line);) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, ';');) f.push_back(field);
        f.resize(15);
        const unsigned c = std::stoul(f[0], nullptr, 16);
        if (!assigned.count(c)) continue;
        Entry e;
        e.category = f[2];
        // Mappings to characters assigned after 6.1 did not exist then.
        if (!f[12].empty() && assigned.count(std::stoul(f[12], nullptr, 16)))
            e.upper = std::stoul(f[12], nullptr, 16);
        if (!f[13].empty() && assigned.count(std::stoul(f[13], nullptr, 16)))
            e.lower = std::stoul(f[13], nullptr, 16);
        if (!f[5].empty() && f[5][0] != '<') {
            std::stringstream ms(f[5]);
            for (std::string hex; ms >> hex;)
                e.decomposition.push_back(std::stoul(hex, nullptr, 16));
        }
        chars[c] = e;
    }
    return true;
}

unsigned UnicodeBase(const std::map<unsigned, Entry>& chars, unsigned c) {
    for (auto it = chars.find(c); it != chars.end() && !it->second.decomposition.empty();
         it = chars.find(c))
        c = it->second.decomposition[0];
    return c;
}

bool Covered(unsigned c) {
    return c <= 0x17F || c == 0x192 || (c >= 0x1FA && c <= 0x1FF) || (c >= 0x2B0 && c <= 0x2EE) ||
           (c >= 0x386 && c <= 0x3EF) || c == 0x3F3 || (c >= 0x5D0 && c <= 0x5EA) ||
           (c >= 0x5F0 && c <= 0x5F2) || c == 0x25CC;
}

TEST(CharClassOracle, LettersCasePairsAndBases) {
    std::map<unsigned, Entry> chars;
    if (!Load(chars)) GTEST_SKIP() << "unicode-data is not installed (" << kUnicodeDir << ")";

    std::set<std::string> differences;
    auto note = [&](const char* what, unsigned c, unsigned ours, unsigned theirs) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %04X %04X/%04X", what, c, ours, theirs);
        differences.insert(text);
    };
    for (const auto& [c, e] : chars) {
        if (!Covered(c)) continue;
        unsigned short upper, lower, base;
        const bool classified = cQString16::ClassifyChar(c, &upper, &lower, &base);
        const bool ours = classified && upper != 0;
        const bool theirs = e.category[0] == 'L';
        if (ours != theirs) {
            note("letter", c, ours, theirs);
            continue;
        }
        if (!ours) continue;
        const unsigned theirUpper = e.upper ? e.upper : c, theirLower = e.lower ? e.lower : c;
        if (upper != theirUpper) note("upper", c, upper, theirUpper);
        if (lower != theirLower) note("lower", c, lower, theirLower);
        const unsigned theirBase = UnicodeBase(chars, c);
        if (base != theirBase) note("base", c, base, theirBase);
    }
    // "aspect char ours/Unicode's". Every difference is the classifier's own
    // table, kept on purpose:
    const std::set<std::string> expected = {
        // Base letters of letters with a stroke, bar or hook, which Unicode
        // does not decompose, and of letters whose decomposition begins with
        // one (U+01FE is O-stroke + acute: the base of O-stroke is O).
        "base 00D0 0044/00D0",
        "base 00D8 004F/00D8",
        "base 00F0 0064/00F0",
        "base 00F8 006F/00F8",
        "base 0110 0044/0110",
        "base 0111 0064/0111",
        "base 0126 0048/0126",
        "base 0127 0068/0127",
        "base 0131 0069/0131",
        "base 013F 004C/013F",
        "base 0140 006C/0140",
        "base 0141 004C/0141",
        "base 0142 006C/0142",
        "base 014A 004E/014A",
        "base 014B 006E/014B",
        "base 0166 0054/0166",
        "base 0167 0074/0167",
        "base 0192 0066/0192",
        "base 01FE 004F/00D8",
        "base 01FF 006F/00F8",
        // AE + acute keeps itself as its base, where Unicode decomposes to AE.
        "base 01FC 01FC/00C6",
        "base 01FD 01FD/00E6",
        // Greek symbol variants take their plain letter as base (compatibility
        // mappings in Unicode) and have no case partner.
        "base 03D0 03B2/03D0",
        "base 03D1 03B8/03D1",
        "base 03D2 03A5/03D2",
        "base 03D3 03A5/03D2",
        "base 03D4 03A5/03D2",
        "base 03D5 03C6/03D5",
        "base 03D6 03C0/03D6",
        "upper 03D0 03D0/0392",
        "upper 03D1 03D1/0398",
        "upper 03D5 03D5/03A6",
        "upper 03D6 03D6/03A0",
        // Latin-1's feminine and masculine ordinals and micro sign are
        // punctuation; Greek kai symbol (U+03D7) is punctuation; U+03CF, U+03D8
        // and U+03D9 have no row.
        "letter 00AA 0000/0001",
        "letter 00B5 0000/0001",
        "letter 00BA 0000/0001",
        "letter 03CF 0000/0001",
        "letter 03D7 0000/0001",
        "letter 03D8 0000/0001",
        "letter 03D9 0000/0001",
        // The whole of U+02B0-U+02EE counts as caseless letters, the modifier
        // symbols among them included; the dotted circle is a letter so marks
        // can stand on it.
        "letter 02C2 0001/0000",
        "letter 02C3 0001/0000",
        "letter 02C4 0001/0000",
        "letter 02C5 0001/0000",
        "letter 02D2 0001/0000",
        "letter 02D3 0001/0000",
        "letter 02D4 0001/0000",
        "letter 02D5 0001/0000",
        "letter 02D6 0001/0000",
        "letter 02D7 0001/0000",
        "letter 02D8 0001/0000",
        "letter 02D9 0001/0000",
        "letter 02DA 0001/0000",
        "letter 02DB 0001/0000",
        "letter 02DC 0001/0000",
        "letter 02DD 0001/0000",
        "letter 02DE 0001/0000",
        "letter 02DF 0001/0000",
        "letter 02E5 0001/0000",
        "letter 02E6 0001/0000",
        "letter 02E7 0001/0000",
        "letter 02E8 0001/0000",
        "letter 02E9 0001/0000",
        "letter 02EA 0001/0000",
        "letter 02EB 0001/0000",
        "letter 02ED 0001/0000",
        "letter 25CC 0001/0000",
        // Dotted and dotless i pair with each other; sharp s upper-cases to S;
        // long s has no partner.
        "lower 0130 0131/0069",
        "upper 0131 0130/0049",
        "upper 00DF 0053/00DF",
        "upper 017F 017F/0053",
    };
    EXPECT_EQ(differences, expected);
}

TEST(CharClassOracle, NarrowAndWideAgreeOnLatin1) {
    for (int c = 0; c < 256; ++c) {
        unsigned short u8, l8, b8, u16, l16, b16;
        const bool narrow = cQString::ClassifyChar(c, &u8, &l8, &b8);
        const bool wide = cQString16::ClassifyChar(c, &u16, &l16, &b16);
        EXPECT_EQ(narrow, wide) << c;
        EXPECT_EQ(u8, u16) << c;
        EXPECT_EQ(l8, l16) << c;
        EXPECT_EQ(b8, b16) << c;
        EXPECT_EQ(cQString::IsPunct(c), cQString16::IsPunct(c)) << c;
    }
}

}  // namespace
