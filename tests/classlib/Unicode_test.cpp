/*
 * Checks the weighting, decomposition, reordering, composition and stripping of combining marks on
 * 16-bit text. Small tables of cases come first, then random text is compared with slow, literal
 * versions of the same algorithms. The last part parses the Unicode data files found on the system
 * and compares the built-in tables with them, and is skipped when they are not installed.
 * MarkWeight underlies the rest: zero means a starter, and a higher weight sorts later. Str and
 * Vec carry texts between vectors and cQString16.
 */
#include "classlib/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "classlib/UnicodeTables.h"

namespace {

using Units = std::vector<unsigned short>;

// Passes the length explicitly, so the vector needs no terminator and may be empty.
cQString16 Str(const Units& u) {
    cQString16 s;
    s.AppendRaw(u.data(), static_cast<int>(u.size()), -1);
    return s;
}

Units Vec(const cQString16& s) {
    return Units(s.GetData(), s.GetData() + s.GetLength());
}

TEST(Unicode, MarkWeights) {
    // A weight is ten times the canonical combining class, so class 230 gives 2300. The gap leaves
    // room for language 535 to place some marks slightly earlier: there 0x0313 weighs 2298 and
    // 0x0301 weighs 2299, while both weigh 2300 in language 0. Marks without an override keep
    // their usual weight, as 0x05B0 does.
    struct Case {
        unsigned short ch, language;
        uint32_t weight;
    } cases[] = {
        {0x0301, 0, 2300},   {0x0301, 535, 2299}, {0x0313, 535, 2298}, {0x0313, 0, 2300},
        {0x0308, 535, 2298}, {0x0342, 535, 2299}, {0x0300, 13, 2300},  {0x05B0, 0, 100},
        {0x05B0, 535, 100},  {0x0041, 0, 0},      {0x0041, 535, 0},    {0x0345, 0, 2400},
        {0x0327, 0, 2020},   {0x3099, 0, 80},     {0xFB1E, 0, 260},    {0x1AB0, 0, 0},  // 7.0
        {0xFFFF, 0, 0},      {0x02FF, 0, 0},      {0x0315, 0, 2320},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkWeight(c.ch, c.language), c.weight)
            << std::hex << c.ch << " language " << std::dec << c.language;
}

TEST(Unicode, Decomposition) {
    // The flag concerns just the character passed in: with false, 0x00E9 stays whole. A character
    // below 0x100 that turns up during decomposition is still taken apart, so 0x1E09 becomes
    // 0x00E7 0x0301 and then 'c' 0x0327 0x0301.
    struct Case {
        unsigned short ch;
        bool belowFirstPageToo;
        Units expected;
    } cases[] = {
        {0x00E9, false, {0x00E9}},
        {0x00E9, true, {'e', 0x0301}},
        {0x0041, true, {0x0041}},
        {0x1F04, false, {0x03B1, 0x0313, 0x0301}},
        {0x1F82, false, {0x03B1, 0x0313, 0x0300, 0x0345}},
        {0x01D6, false, {'u', 0x0308, 0x0304}},
        {0x1E09, false, {'c', 0x0327, 0x0301}},  // through U+00E7 although it is below 256
        {0x212B, false, {'A', 0x030A}},          // singleton to U+00C5, then on
        {0x2126, false, {0x03A9}},
        {0xAC00, false, {0xAC00}},  // Hangul is not decomposed
        {0x0958, false, {0x0915, 0x093C}},
        {0x0374, false, {0x02B9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vec(DecomposeChar(c.ch, c.belowFirstPageToo)), c.expected) << std::hex << c.ch;

    // Whole strings leave characters below 0x100 composed, hence the untouched 0x00E9, while
    // 0x01D7 passes through 0x00DC and ends as 'U' 0x0308 0x0301.
    EXPECT_EQ(Vec(DecomposeString(Str({'a', 0x00E9, 0x1F04, 'b', 0x2126, 0x01D7}))),
              (Units{'a', 0x00E9, 0x03B1, 0x0313, 0x0301, 'b', 0x03A9, 'U', 0x0308, 0x0301}));
    EXPECT_TRUE(DecomposeString(cQString16()).IsEmpty());
    EXPECT_EQ(Vec(DecomposeAndReorder(Str({0x00E9}), 0)), Units{0x00E9});
    EXPECT_EQ(Vec(DecomposeAndReorder(Str({0x1F04}), 535)), (Units{0x03B1, 0x0313, 0x0301}));
}

TEST(Unicode, Reordering) {
    // A mark moves forward past a heavier mark but never past a starter, whose weight is zero.
    // With language 535, 0x0313 (2298) goes before 0x0301 (2299); with language 0 the two are
    // equal and stay as typed.
    struct Case {
        Units text;
        unsigned short language;
        Units expected;
    } cases[] = {
        {{0x03B1, 0x0301, 0x0313}, 535, {0x03B1, 0x0313, 0x0301}},
        {{0x03B1, 0x0301, 0x0313}, 0, {0x03B1, 0x0301, 0x0313}},
        {{0x03B9, 0x0342, 0x0308}, 535, {0x03B9, 0x0308, 0x0342}},
        {{'a', 0x0301, 0x0327}, 0, {'a', 0x0327, 0x0301}},            // 230 after 202
        {{'a', 0x0301, 'b', 0x0327}, 0, {'a', 0x0301, 'b', 0x0327}},  // a starter stops marks
        {{0x0301, 0x0327, 'x'}, 0, {0x0327, 0x0301, 'x'}},            // a leading run sorts too
        {{0x05D1, 0x05BC, 0x05B0}, 13, {0x05D1, 0x05B0, 0x05BC}},  // sheva (10) before dagesh (21)
        {{0x0301}, 535, {0x0301}},
        {{}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vec(ReorderMarks(Str(c.text), c.language)), c.expected)
            << "case starting " << std::hex << (c.text.empty() ? 0 : c.text[0]);
}

TEST(Unicode, Composition) {
    // Text is reordered before it is composed, and the language therefore affects the result. For
    // 'c' 0x0301 0x0327 the cedilla (2020) first moves before the acute (2300), then 'c' and
    // 0x0327 give 0x00E7, and that with 0x0301 gives 0x1E09. A mark that finds no composite stays
    // behind its starter.
    struct Case {
        Units text;
        unsigned short language;
        Units expected;
    } cases[] = {
        {{'e', 0x0301}, 0, {0x00E9}},
        {{0x03B1, 0x0313, 0x0301}, 535, {0x1F04}},
        {{0x03B1, 0x0301, 0x0313}, 535, {0x1F04}},        // reordered first
        {{0x03B1, 0x0301, 0x0313}, 0, {0x03AC, 0x0313}},  // equal weights: 0313 is blocked
        {{'u', 0x0308, 0x0304, 'x'}, 0, {0x01D6, 'x'}},
        {{'a', 0x0327, 0x0301}, 0, {0x00E1, 0x0327}},  // no a-cedilla; the acute is not blocked
        {{'c', 0x0301, 0x0327}, 0, {0x1E09}},          // reorders, then composes twice
        {{0x0301, 'e', 0x0301}, 0, {0x0301, 0x00E9}},  // a leading mark stays
        {{'e'}, 0, {'e'}},
        {{0x0B47, 0x0B3E}, 0, {0x0B47, 0x0B3E}},  // two starters never compose here
        {{0x1100, 0x1161}, 0, {0x1100, 0x1161}},  // nor Hangul jamo
        {{'e', 0x0301, 0x0301}, 0, {0x00E9, 0x0301}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vec(ComposeString(Str(c.text), c.language)), c.expected)
            << "case starting " << std::hex << c.text[0];
}

TEST(Unicode, StripMarks) {
    // Unlike DecomposeString, stripping also opens characters below 0x100, so 0x00E9 gives 'e'.
    // Characters with no decomposition, such as 0x00C6, pass through, and a text made of marks
    // alone becomes empty.
    struct Case {
        Units text, expected;
    } cases[] = {
        {{0x00E9}, {'e'}},
        {{'e', 0x0301}, {'e'}},
        {{0x01D6}, {'u'}},
        {{0x01D7}, {'U'}},
        {{0x0301}, {}},
        {{0x05D1, 0x05BC}, {0x05D1}},
        {{0x1F04, 0x03BB}, {0x03B1, 0x03BB}},
        {{0x2126}, {0x03A9}},
        {{0x0F73}, {}},  // decomposes to two marks
        {{'a', 'b', 0x00C6, 0x00D0}, {'a', 'b', 0x00C6, 0x00D0}},
        {{0xAC00, 0x1E9E}, {0xAC00, 0x1E9E}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Vec(StripMarks(Str(c.text))), c.expected);
}

// The literal algorithms, slow but plain, to check the faster forms against.
Units ReferenceReorder(Units t, unsigned short language) {
    if (t.size() < 2) return t;
    // Bubble sort: passes repeat until one of them makes no swap.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            const uint32_t w2 = MarkWeight(t[i + 1], language);
            // A starter as the second character has weight zero and is not moved; as the first it
            // has no lighter mark after it to swap with. The strict comparison keeps equal weights
            // in their order and also lets the loop end.
            if (w2 > 0 && w2 < MarkWeight(t[i], language)) {
                std::swap(t[i], t[i + 1]);
                swapped = true;
            }
        }
    }
    return t;
}

Units ReferenceCompose(Units t, unsigned short language) {
    if (t.size() < 2) return t;
    t = ReferenceReorder(t, language);
// Composing changes the starter and shifts the marks after it, so the scan begins again from the
// front. Every restart follows the removal of one element, so the loop ends.
restart:
    int starter = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        const uint32_t w = MarkWeight(t[i], language);
        // A mark may join the starter only if it is heavier than the character just before it.
        // Directly after a starter that character weighs zero, so a mark there qualifies. Another
        // starter has weight zero itself and can never pass this test.
        if (starter >= 0 && i > 0 && w > MarkWeight(t[i - 1], language)) {
            for (int k = 0; k < kCompositionCount; ++k) {
                if (kCompositions[k].first == t[starter] && kCompositions[k].second == t[i]) {
                    t[starter] = kCompositions[k].composite;
                    t.erase(t.begin() + i);
                    goto restart;
                }
            }
        }
        // Set after the test above, so that a character is not tried against itself.
        if (w == 0) starter = static_cast<int>(i);
    }
    return t;
}

Units ReferenceDecompose(Units t) {
    // The index moves on only when a character decomposes to itself, so whatever was inserted is
    // looked at again until nothing changes.
    for (size_t i = 0; i < t.size();) {
        const Units d = Vec(DecomposeChar(t[i], false));
        if (d.size() == 1 && d[0] == t[i]) {
            ++i;
        } else {
            t.erase(t.begin() + i);
            t.insert(t.begin() + i, d.begin(), d.end());
        }
    }
    return t;
}

TEST(Unicode, MatchesLiteralAlgorithmsOnRandomText) {
    // Starters, marks of several weights (Greek overrides included) and
    // composites, in random runs.
    const Units alphabet = {'a',    'e',    'u',    'c',    0x03B1, 0x03B9, 0x1F00, 0x00E9, 0x01D6,
                            0x1F04, 0x0300, 0x0301, 0x0308, 0x0313, 0x0314, 0x0342, 0x0345, 0x0327,
                            0x0304, 0x05B0, 0x05BC, 0x0315, 0x1F82, 0x0B47, 0x0B3E};
    // A fixed seed gives the same texts on every run, which makes a failure repeatable.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 11, so empty and single-character texts are covered too.
        Units t(rng() % 12);
        for (auto& c : t) c = alphabet[rng() % alphabet.size()];
        for (unsigned short language : {0, 535}) {
            ASSERT_EQ(Vec(ReorderMarks(Str(t), language)), ReferenceReorder(t, language));
            ASSERT_EQ(Vec(ComposeString(Str(t), language)), ReferenceCompose(t, language));
        }
        ASSERT_EQ(Vec(DecomposeString(Str(t))), ReferenceDecompose(t));
    }
}

TEST(Unicode, LongMarkRunSortsStably) {
    // A long run takes the non-quadratic path; equal weights keep their order.
    Units t = {'x'};
    // Marks repeat in the order 0x0327, 0x0301, 0x0300. The first weighs 2020 and the others 2300,
    // so sorting must gather the cedillas in front and leave the rest alternating.
    for (int i = 0; i < 5000; ++i)
        t.push_back(i % 3 == 0 ? 0x0327 : (i % 3 == 1 ? 0x0301 : 0x0300));
    const Units r = Vec(ReorderMarks(Str(t), 0));
    ASSERT_EQ(r.size(), t.size());
    EXPECT_EQ(r[0], 'x');
    // Rounds 5000 / 3 up to 1667, because the cycle begins with a cedilla. They fill positions 1
    // to 1667, after the 'x' at 0.
    const size_t cedillas = (5000 + 2) / 3;
    for (size_t i = 1; i < r.size(); ++i) {
        if (i <= cedillas) {
            EXPECT_EQ(r[i], 0x0327) << i;
        } else {
            // 0301 and 0300 (both 230) alternate as they did
            EXPECT_EQ(r[i], (i - cedillas) % 2 == 1 ? 0x0301 : 0x0300) << i;
        }
    }
}

// ---- the built-in tables against Debian's unicode-data ----------------------

const char* const kUnicodeDir = "/usr/share/unicode";

// What the data files say, limited to what the built-in tables are meant to cover. A character
// missing from ccc has class zero, and decompositions holds single steps, which a reader must
// follow further to get the full form.
struct UnicodeData {
    std::set<unsigned> assigned61;             // BMP characters assigned by 6.1
    std::map<unsigned, int> ccc;               // non-zero classes
    std::map<unsigned, Units> decompositions;  // canonical, BMP results only
    std::set<unsigned> excluded;
};

// Reads lines of the form "lo..hi ; value # comment" into tuples. A single code gives equal
// bounds, a line without a semicolon gives an empty value, and lines that are blank or hold just a
// comment are dropped.
std::vector<std::tuple<unsigned, unsigned, std::string>> ReadRanges(const std::string& path) {
    std::vector<std::tuple<unsigned, unsigned, std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // When no '#' is found, the count is npos and substr keeps the whole line; the semicolon
        // and ".." searches below rely on the same rule.
        line = line.substr(0, line.find('#'));
        const size_t semi = line.find(';');
        std::string range = line.substr(0, semi);
        range.erase(std::remove(range.begin(), range.end(), ' '), range.end());
        if (range.empty()) continue;
        const size_t dots = range.find("..");
        const unsigned lo = std::stoul(range.substr(0, dots), nullptr, 16);
        const unsigned hi =
            dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
        std::string value = semi == std::string::npos ? "" : line.substr(semi + 1);
        value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
        rows.emplace_back(lo, hi, value);
    }
    return rows;
}

// Returns false, with the result still untouched, if one of the three files cannot be opened.
bool LoadUnicodeData(UnicodeData& d) {
    const std::string dir = kUnicodeDir;
    std::ifstream data(dir + "/UnicodeData.txt");
    if (!data || !std::ifstream(dir + "/DerivedAge.txt") ||
        !std::ifstream(dir + "/CompositionExclusions.txt"))
        return false;
    // The ages must be read first, because the main loop below uses assigned61 to pass over
    // characters newer than 6.1.
    for (const auto& [lo, hi, age] : ReadRanges(dir + "/DerivedAge.txt")) {
        // Compares the parts as numbers: as text, "10.0" would sort before "6.1".
        const int major = std::stoi(age), minor = std::stoi(age.substr(age.find('.') + 1));
        if (major < 6 || (major == 6 && minor <= 1))
            for (unsigned c = lo; c <= hi && c <= 0xFFFF; ++c) d.assigned61.insert(c);
    }
    for (std::string line; std::getline(data, line);) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, ';');) f.push_back(field);
        const unsigned c = std::stoul(f[0], nullptr, 16);
        // Field 0 is the code point, field 3 the combining class and field 5 the decomposition.
        if (c > 0xFFFF || !d.assigned61.count(c)) continue;
        if (std::stoi(f[3]) != 0) d.ccc[c] = std::stoi(f[3]);
        // A mapping that opens with '<' carries a compatibility tag and is not canonical.
        if (!f[5].empty() && f[5][0] != '<') {
            Units m;
            std::stringstream ms(f[5]);
            bool bmp = true;
            for (std::string hex; ms >> hex;) {
                const unsigned v = std::stoul(hex, nullptr, 16);
                bmp = bmp && v <= 0xFFFF;
                // The cast can cut off a value above 0xFFFF, but bmp is then false and the whole
                // mapping is discarded.
                m.push_back(static_cast<unsigned short>(v));
            }
            if (bmp) d.decompositions[c] = m;
        }
    }
    for (const auto& [lo, hi, value] : ReadRanges(dir + "/CompositionExclusions.txt"))
        for (unsigned c = lo; c <= hi; ++c) d.excluded.insert(c);
    return true;
}

TEST(UnicodeData, TablesMatchTheDataFiles) {
    UnicodeData d;
    if (!LoadUnicodeData(d))
        GTEST_SKIP() << "unicode-data is not installed (" << kUnicodeDir << ")";

    // Fixed totals show a data file that was misread or filtered differently before the comparison
    // of single characters begins.
    EXPECT_EQ(d.ccc.size(), 602u);
    EXPECT_EQ(d.decompositions.size(), static_cast<size_t>(kDecompositionCount));
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        const auto it = d.ccc.find(c);
        const uint32_t expected = it == d.ccc.end() ? 0 : it->second * 10;
        ASSERT_EQ(MarkWeight(static_cast<unsigned short>(c), 0), expected) << std::hex << c;

        // Full decomposition from the one-step mappings.
        Units full = {static_cast<unsigned short>(c)};
        // Expands the front character until it has no mapping: 0x1F04 gives 0x1F00 0x0301, then
        // 0x03B1 0x0313 0x0301. The characters after the first are taken as final and not looked
        // up.
        for (auto m = d.decompositions.find(full[0]); m != d.decompositions.end();
             m = d.decompositions.find(full[0])) {
            full.erase(full.begin());
            full.insert(full.begin(), m->second.begin(), m->second.end());
        }
        ASSERT_EQ(Vec(DecomposeChar(static_cast<unsigned short>(c), true)), full) << std::hex << c;
    }

    // Primary composites: two-character mappings that begin with a starter and
    // are not excluded.
    std::set<std::tuple<unsigned, unsigned, unsigned>> expected, actual;
    // The size test leaves out singletons such as 0x212B, which decompose but are never the result
    // of composing.
    for (const auto& [c, m] : d.decompositions)
        if (m.size() == 2 && !d.excluded.count(c) && !d.ccc.count(m[0]))
            expected.emplace(m[0], m[1], c);
    for (int i = 0; i < kCompositionCount; ++i) {
        actual.emplace(kCompositions[i].first, kCompositions[i].second, kCompositions[i].composite);
        // Pairs must rise strictly, which also rules out duplicates that the set comparison below
        // would hide.
        if (i > 0) {
            const auto& a = kCompositions[i - 1];
            const auto& b = kCompositions[i];
            EXPECT_TRUE(a.first < b.first || (a.first == b.first && a.second < b.second)) << i;
        }
    }
    EXPECT_EQ(actual, expected);

    // Every composite whose second character is a mark composes back.
    for (const auto& [first, second, composite] : expected) {
        // ComposeString joins just marks to a starter, so pairs whose second character has class
        // zero, such as 0x0B47 0x0B3E, are in the table but do not compose.
        if (!d.ccc.count(second)) continue;
        EXPECT_EQ(
            Vec(ComposeString(
                Str({static_cast<unsigned short>(first), static_cast<unsigned short>(second)}), 0)),
            Units{static_cast<unsigned short>(composite)})
            << std::hex << composite;
    }
}

// An override row must come right after the language 0 row for the same code, so codes may repeat
// and the order check allows equal neighbours.
TEST(UnicodeData, GreekOverridesFollowTheirRows) {
    int greek = 0;
    for (int i = 0; i < kMarkWeightCount; ++i) {
        if (i > 0) {
            EXPECT_LE(kMarkWeights[i - 1].code, kMarkWeights[i].code) << i;
        }
        if (kMarkWeights[i].language == 0) continue;
        ++greek;
        EXPECT_EQ(kMarkWeights[i].language, 535);
        // Stops the test here if the first row is an override, since the lines below read the row
        // before it.
        ASSERT_GT(i, 0);
        EXPECT_EQ(kMarkWeights[i - 1].code, kMarkWeights[i].code);
        EXPECT_EQ(kMarkWeights[i - 1].language, 0);
    }
    EXPECT_EQ(greek, 6);
}

}  // namespace
