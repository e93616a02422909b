/*
 * Drives an ordered set of tag attributes that stores names and values as 32-bit ids. A
 * non-negative id names a known text, and a negative one stands for a span of a character pool
 * shared by the whole set. Adding under an existing name cuts the old entry out and appends the
 * new one, so the pool shrinks and later references have to move. Fixed cases pin down the ids and
 * the pool contents; two random tests then compare the set after every step with a plain model and
 * with the classic implementation.
 */
#include "html/HTMLTagAttributes.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "html/generated/HTMLIds.h"
#include "tests/support/ClassicTagAttributes.h"

namespace {

// Builds the string from pointer and length, so a zero byte inside a text takes part in the
// comparisons.
std::string Str(const cQString& s) {
    return std::string(s.GetData(), s.GetLength());
}

// name=value pairs in order, for compact expectations.
std::string Dump(const cHTMLTagAttributes& a) {
    std::string out;
    for (int i = 0; i < a.GetCount(); ++i) {
        if (i) out += ' ';
        out += Str(a.GetNameAt(i)) + "=" + Str(a.GetValueAt(i));
    }
    return out;
}

}  // namespace

TEST(HTMLTagAttributes, AddFormsLookUpKnownTexts) {
    cHTMLTagAttributes a;
    EXPECT_TRUE(a.Add("CLASS", "yes"));      // known name and value
    // Names are lowered before the lookup but values have to match exactly: "CLASS" is found as
    // class, while "Yes" goes into the pool although "yes" is a known value.
    EXPECT_TRUE(a.Add("data-x", "Yes"));     // both into the pool
    EXPECT_TRUE(a.Add(kAttr_width, "100"));  // known name, pool value
    EXPECT_TRUE(a.Add("lang", kValue_rtl));  // name text, value id
    EXPECT_TRUE(a.Add(kAttr_align, kValue_left));
    EXPECT_EQ(Dump(a), "class=yes data-x=Yes width=100 lang=rtl align=left");
    EXPECT_EQ(a.GetNameIdAt(0), kAttr_class);
    EXPECT_EQ(a.GetValueIdAt(0), kValue_yes);
    EXPECT_LT(a.GetNameIdAt(1), 0);
    EXPECT_LT(a.GetValueIdAt(1), 0);
    EXPECT_EQ(a.GetNameIdAt(2), kAttr_width);
    EXPECT_LT(a.GetValueIdAt(2), 0);
    EXPECT_EQ(a.GetValueIdAt(3), kValue_rtl);
    // The value of new texts precedes the name in the pool.
    EXPECT_EQ(Str(a.GetPool()), "Yesdata-x100");
    // Classic layout while it fits: bit 31, offset << 16, length.
    EXPECT_EQ(static_cast<uint32_t>(a.GetValueIdAt(1)), 0x80000003u);
    // data-x starts at offset 3, behind the three bytes of Yes, and is 6 bytes long, hence 3 << 16
    // | 6 plus bit 31. The text 100 follows at 3 + 6 = 9.
    EXPECT_EQ(static_cast<uint32_t>(a.GetNameIdAt(1)), 0x80030006u);
    EXPECT_EQ(static_cast<uint32_t>(a.GetValueIdAt(2)), 0x80090003u);
}

TEST(HTMLTagAttributes, RefusesNegativeAndUnlistedIds) {
    cHTMLTagAttributes a;
    // Negative ids are what the set uses for its own pool references, so a caller may not pass one
    // in; it would refer to a span the caller never supplied.
    EXPECT_FALSE(a.Add(-1, "x"));
    EXPECT_FALSE(a.Add("x", -1));
    EXPECT_FALSE(a.Add(-1, kValue_yes));
    EXPECT_FALSE(a.Add(kAttr_id, -2));
    EXPECT_FALSE(a.Add(121, kValue_yes));
    EXPECT_FALSE(a.Add(kAttr_id, 127));
    // A refused call leaves nothing behind. The text "x" that came with a bad id must not stay in
    // the pool, where no attribute would refer to it.
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_TRUE(a.GetPool().IsEmpty());
}

TEST(HTMLTagAttributes, SameNameReplacesAndMovesToTheEnd) {
    cHTMLTagAttributes a;
    a.Add("id", "1");
    a.Add("data-x", "2");
    a.Add("title", "3");
    a.Add("ID", "4");
    a.Add("data-x", "5");
    EXPECT_EQ(Dump(a), "title=3 id=4 data-x=5");
    // The pool is "12data-x3" after three adds. Replacing id cuts the "1" and appends "4", giving
    // "2data-x34"; replacing data-x cuts "2data-x" and appends "5data-x".
    EXPECT_EQ(Str(a.GetPool()), "345data-x");
    // A name kept with capitals is found by its own text and by its lower case.
    a.Add("Data-Y", "6");
    EXPECT_EQ(a.Find("Data-Y"), 3);
    EXPECT_EQ(a.Find("data-x"), 2);
    // No entry is spelled DATA-X; the lookup reaches data-x through the lowered form of the text
    // it is given.
    EXPECT_EQ(a.Find("DATA-X"), 2);
    a.Add("Data-Y", "7");
    EXPECT_EQ(Dump(a), "title=3 id=4 data-x=5 Data-Y=7");
}

// Texts taken from the set itself stay whole when the attribute they replace
// is cut out of the pool before them.
TEST(HTMLTagAttributes, ReplacingWithTheSetsOwnTextsKeepsThem) {
    cHTMLTagAttributes a;
    a.Add("data-x", "1");
    a.Add("title", "2");
    a.Add("data-y", "hello");
    const char* text;
    int length;
    // The span points into the set's own pool, "1data-x2hellodata-y", where hello starts at 8.
    // Cutting the old data-x entry moves it down by 7 bytes, so the set has to secure the text
    // before it cuts.
    ASSERT_TRUE(a.GetValueSpan(2, text, length));
    a.AddText("data-x", 6, text, length);  // by name text
    EXPECT_EQ(Dump(a), "title=2 data-y=hello data-x=hello");
    // The span is fetched again because the previous call rearranged the pool and left the old
    // pointer stale.
    ASSERT_TRUE(a.GetValueSpan(1, text, length));
    a.AddText(kAttr_title, text, length);  // by known id
    EXPECT_EQ(Dump(a), "data-y=hello data-x=hello title=hello");
    const char* name;
    int nameLength;
    ASSERT_TRUE(a.GetNameSpan(1, name, nameLength));
    // Entry 1 is data-x itself, so this name lies inside the very bytes that the replacement
    // removes.
    a.AddText(name, nameLength, "3", 1);  // the name itself from the pool
    EXPECT_EQ(Dump(a), "data-y=hello title=hello data-x=3");
}

TEST(HTMLTagAttributes, ReadsOutsideTheSetAnswerDefaults) {
    cHTMLTagAttributes a;
    a.Add("nowrap", "");
    // The empty value is a pool reference of length 0, never known value 0.
    EXPECT_EQ(a.GetValueIdAt(0), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(Str(a.GetValue(kAttr_nowrap)), "");
    EXPECT_TRUE(a.Has(kAttr_nowrap));
    EXPECT_TRUE(a.Has("NoWrap"));
    EXPECT_FALSE(a.Has(kAttr_id));
    EXPECT_FALSE(a.Has("id"));
    // For an absent attribute the lookup by id answers 0, which is also the id of a known value,
    // while the lookup by text answers -1. A caller asking by id needs Has to tell the two apart.
    EXPECT_EQ(a.GetValueId(kAttr_id), 0);
    EXPECT_EQ(a.GetValueId("id"), -1);
    EXPECT_EQ(Str(a.GetValue("id")), "");
    EXPECT_EQ(Str(a.GetValue(kAttr_id)), "");
    // The set holds one attribute, so 1 is the first index past the end.
    for (int i : {-1, 1, 100}) {
        EXPECT_EQ(Str(a.GetNameAt(i)), "");
        EXPECT_EQ(Str(a.GetValueAt(i)), "");
        EXPECT_EQ(a.GetNameIdAt(i), 0);
        EXPECT_EQ(a.GetValueIdAt(i), -1);
    }
    a.RemoveAt(5);
    a.RemoveAt(-1);
    // Remove also succeeds when the name is absent, so its result does not tell whether an entry
    // was cut.
    EXPECT_TRUE(a.Remove("absent"));
    EXPECT_TRUE(a.Remove(kAttr_id));
    EXPECT_EQ(a.GetCount(), 1);
}

TEST(HTMLTagAttributes, RemovingCutsThePoolAndMovesLaterReferences) {
    cHTMLTagAttributes a;
    a.Add("one", "first");
    a.Add("two", "second");
    a.Add("three", "third");
    // The value and name of an entry lie side by side, so the nine bytes "secondtwo" go together
    // and the references behind them drop by 9.
    a.RemoveAt(1);
    EXPECT_EQ(Str(a.GetPool()), "firstonethirdthree");
    EXPECT_EQ(Dump(a), "one=first three=third");
    a.Remove("ONE");
    EXPECT_EQ(Str(a.GetPool()), "thirdthree");
    // The two cuts took 9 and 8 bytes, which moves third from offset 17 to 0 and three from 22 to
    // 5. Both keep their length of 5.
    EXPECT_EQ(static_cast<uint32_t>(a.GetValueIdAt(0)), 0x80000005u);
    EXPECT_EQ(static_cast<uint32_t>(a.GetNameIdAt(0)), 0x80050005u);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_TRUE(a.GetPool().IsEmpty());
}

TEST(HTMLTagAttributes, EmptyReferenceAtTheCutPointStaysInThePool) {
    cHTMLTagAttributes a;
    a.Add(kAttr_class, "");  // empty reference at offset 0
    a.Add("nn", "vv");       // "vv" at 0, "nn" at 2
    // The cut covers bytes 0 to 3 and begins at the offset that the empty value also holds. That
    // reference has to stay at 0; lowered by the four removed bytes it would point before the
    // start of the pool.
    a.RemoveAt(1);
    EXPECT_TRUE(a.GetPool().IsEmpty());
    EXPECT_EQ(a.GetValueIdAt(0), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(Str(a.GetValueAt(0)), "");
    a.Add("zz", "w");
    EXPECT_EQ(Dump(a), "class= zz=w");
}

TEST(HTMLTagAttributes, TextsBeyond64KBStayWhole) {
    std::string big(70000, 'x');
    big[69999] = 'y';
    cHTMLTagAttributes a;
    a.Add("lead", "L");
    a.Add(kAttr_untagged_text, big.c_str());
    a.Add("tail-name", "tail");
    EXPECT_EQ(Str(a.GetValueAt(1)), big);
    // The classic layout leaves 16 bits for the length and 15 for the offset, so a length of 70000
    // does not fit. Such an id only says that the text is in the pool; the text has to be read
    // through GetValueAt and cannot be decoded from the id.
    EXPECT_EQ(a.GetValueIdAt(1), INT32_MIN);  // past the classic layout: sign only
    EXPECT_EQ(a.GetValueIdAt(2), INT32_MIN);  // its offset is past 32 KB
    EXPECT_EQ(Str(a.GetValueAt(2)), "tail");
    EXPECT_EQ(Str(a.GetNameAt(2)), "tail-name");
    a.RemoveAt(1);
    EXPECT_EQ(Dump(a), "lead=L tail-name=tail");
    EXPECT_EQ(a.GetPool().GetLength(), 1 + 4 + 4 + 9);
    // With the long text gone, tail starts at 5, behind "L" and "lead", and is 4 bytes long. Its
    // id therefore returns to the classic layout.
    EXPECT_EQ(static_cast<uint32_t>(a.GetValueIdAt(1)), 0x80050004u);
}

TEST(HTMLTagAttributes, CopiesAreIndependentAndMergeAddsOnlyMissingNames) {
    cHTMLTagAttributes a;
    a.Add("id", "x");
    a.Add("data-k", "v");
    cHTMLTagAttributes b(a);
    b.Add("id", "changed");
    EXPECT_EQ(Dump(a), "id=x data-k=v");
    cHTMLTagAttributes c;
    c.Add("title", "t");
    // Assignment replaces the whole content, so the title added before must be gone afterwards.
    c = a;
    EXPECT_EQ(Dump(c), "id=x data-k=v");

    cHTMLTagAttributes m;
    m.Add("id", "mine");
    m.Add("DATA-K", "mine too");
    cHTMLTagAttributes other;
    other.Add("data-k", "theirs");
    other.Add("id", "theirs");
    other.Add("Extra", "e");
    other.Add(kAttr_align, kValue_center);
    m.Merge(other);
    // A name kept with capitals is not the same name as its lower case.
    EXPECT_EQ(Dump(m), "id=mine DATA-K=mine too data-k=theirs Extra=e align=center");
    // Merging a set into itself finds each name already present, DATA-K by its exact spelling, and
    // so adds nothing.
    m.Merge(m);
    EXPECT_EQ(m.GetCount(), 5);
}

// Random adds and removals against a plain model: every attribute must stay
// readable and the pool must hold exactly the texts still referenced.
TEST(HTMLTagAttributes, PoolStaysExactUnderRemovalAndReAdding) {
    struct Attr {
        std::string name, value;
    };
    const std::vector<std::string> names = {"id",    "class", "Title",  "data-a", "data-b", "x",
                                            "style", "",      "zz-top", "Width",  "Data-C"};
    const std::vector<std::string> values = {"",    "yes",   "Yes",           "a", "A", "1",
                                             "abc", "verse", "long text here"};
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    auto known = [](const std::string& lowered) {
        return cHTMLTagAttributes::FindKnownName(lowered.c_str()) >= 0;
    };
    // The fixed seed repeats the same sequence of edits on every run, so the step number printed
    // by a failure can be reached again.
    std::mt19937 rng(12345);
    cHTMLTagAttributes a;
    std::vector<Attr> model;
    for (int step = 0; step < 4000; ++step) {
        int op = static_cast<int>(rng() % 10);
        if (op < 6) {
            std::string name = names[rng() % names.size()];
            std::string value = values[rng() % values.size()];
            // About one value in fifty is 40000 to 79999 bytes long. That pushes later offsets
            // past 32767, so entries inside and outside the classic id layout are mixed when the
            // pool is cut.
            if (rng() % 50 == 0) value.assign(40000 + rng() % 40000, 'q');
            std::string key = lower(name);
            for (size_t i = 0; i < model.size(); ++i) {
                // Matches the way the set does, by the lowered name or by the exact spelling. At
                // most one entry can match here, because the list offers Data-C but no lower-case
                // form of it.
                if (model[i].name == key || model[i].name == name) {
                    model.erase(model.begin() + static_cast<long>(i));
                    break;
                }
            }
            ASSERT_TRUE(a.Add(name.c_str(), value.c_str()));
            // A known name is stored by id and reads back in lower case, while any other name
            // keeps the spelling it was added with.
            model.push_back({known(key) ? key : name, value});
        } else if (op < 9 && !model.empty()) {
            size_t i = rng() % model.size();
            a.RemoveAt(static_cast<int>(i));
            model.erase(model.begin() + static_cast<long>(i));
        } else if (!model.empty()) {
            std::string name = model[rng() % model.size()].name;
            a.Remove(name.c_str());
            for (size_t i = 0; i < model.size(); ++i) {
                if (model[i].name == lower(name) || model[i].name == name) {
                    model.erase(model.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
        ASSERT_EQ(a.GetCount(), static_cast<int>(model.size())) << step;
        // Adds up the texts whose id is negative. Equality with the pool length shows that no
        // removed text was left behind and that no two entries share bytes.
        size_t poolBytes = 0;
        for (size_t i = 0; i < model.size(); ++i) {
            int k = static_cast<int>(i);
            ASSERT_EQ(Str(a.GetNameAt(k)), model[i].name) << step;
            ASSERT_EQ(Str(a.GetValueAt(k)), model[i].value) << step;
            if (a.GetNameIdAt(k) < 0) poolBytes += model[i].name.size();
            if (a.GetValueIdAt(k) < 0) poolBytes += model[i].value.size();
            // A value from the known table has to be held by its id; one that slipped into the
            // pool would still read back correctly, so the text comparison above would miss it.
            ASSERT_EQ(a.GetValueIdAt(k) >= 0,
                      cHTMLTagAttributes::FindKnownValue(model[i].value.c_str()) >= 0);
        }
        ASSERT_EQ(static_cast<size_t>(a.GetPool().GetLength()), poolBytes) << step;
    }
}

TEST(HTMLTagAttributes, NonAsciiNamesLowerAsCharacters) {
    cQString out;
    // The length counts bytes, not characters: 5 for "DATA-", 2 for each accented letter and 1 for
    // the T make 10.
    LowerHTMLName("DATA-\xC3\x89T\xC3\x89", 10, out);  // "DATA-ÉTÉ"
    EXPECT_EQ(Str(out), "data-\xC3\xA9t\xC3\xA9");
    out.MakeEmpty();
    // The final byte would open a two-byte sequence, but the length of 7 ends there. It has to
    // come through unchanged, without a read past the end for its missing partner.
    LowerHTMLName("\xCE\xA3\xF0\x9F\x98\x80\xC3", 7,
                  out);  // Greek capital sigma, an emoji, a stray byte
    // Sigma changes in both of its bytes, from CE A3 to CF 83, so lowering has to work on whole
    // characters.
    EXPECT_EQ(Str(out), "\xCF\x83\xF0\x9F\x98\x80\xC3");
}

// Random edits on the set and on the classic vector-and-pool set it replaced
// (tests/support/ClassicTagAttributes.h): everything a caller sees must be the
// same after every step, pool offsets in the ids included.
TEST(HTMLTagAttributes, AgreesWithTheClassicSetUnderRandomEdits) {
    // Several entries differ only in case, such as the three spellings of data-a and the two
    // accented names, so adds, lookups and removals keep meeting names that collide once lowered.
    const std::vector<std::string> names = {"id",
                                            "ID",
                                            "class",
                                            "Title",
                                            "data-a",
                                            "DATA-A",
                                            "Data-a",
                                            "x",
                                            "style",
                                            "",
                                            "zz-top",
                                            "width",
                                            "href",
                                            "value",
                                            "untagged_text",
                                            "\xC3\x89T\xC3\x89",
                                            "\xC3\xA9t\xC3\xA9",
                                            "na\xF0\x9F\x98\x80me",
                                            "prefix"};
    const std::vector<std::string> values = {"",
                                             "yes",
                                             "Yes",
                                             "a",
                                             "A",
                                             "1",
                                             "abc",
                                             "verse",
                                             "a\0b",
                                             "long text here",
                                             "strongsgreek",
                                             "\xC3\xA9",
                                             "ls_title"};
    std::mt19937 rng(2024);
    auto pickName = [&] { return names[rng() % names.size()]; };
    auto pickValue = [&] {
        std::string v = values[rng() % values.size()];
        if (v == "a") v.assign(1, 'a');
        if (v == "a\0b") v = std::string("a\0b", 3);
        if (rng() % 60 == 0) v.assign(30000 + rng() % 50000, 'q');
        return v;
    };
    // Yields -1 up to and including count, so the ids just below and just past the table are drawn
    // as well, and both sets have to treat them alike.
    auto pickId = [&](int count) { return static_cast<int32_t>(rng() % (count + 2)) - 1; };
    auto same = [](const cQString& a, const cQString& b) { return Str(a) == Str(b); };
    auto check = [&](const cHTMLTagAttributes& a, const classic::cClassicTagAttributes& c,
                     int step) {
        ASSERT_EQ(a.GetCount(), c.GetCount()) << step;
        ASSERT_TRUE(same(a.GetPool(), c.GetPool())) << step;
        // Runs one index past each end, so the defaults for invalid indexes are compared too.
        for (int i = -1; i <= c.GetCount(); ++i) {
            ASSERT_EQ(a.GetNameIdAt(i), c.GetNameIdAt(i)) << step << " " << i;
            ASSERT_EQ(a.GetValueIdAt(i), c.GetValueIdAt(i)) << step << " " << i;
            ASSERT_TRUE(same(a.GetNameAt(i), c.GetNameAt(i))) << step << " " << i;
            ASSERT_TRUE(same(a.GetValueAt(i), c.GetValueAt(i))) << step << " " << i;
        }
        for (const std::string& n : names) {
            ASSERT_EQ(a.Find(n.c_str()), c.Find(n.c_str())) << step << " " << n;
            ASSERT_EQ(a.GetValueId(n.c_str()), c.GetValueId(n.c_str())) << step << " " << n;
            ASSERT_TRUE(same(a.GetValue(n.c_str()), c.GetValue(n.c_str()))) << step << " " << n;
        }
        for (int32_t id : {kAttr_id, kAttr_class, kAttr_style, kAttr_untagged_text, kAttr_value}) {
            ASSERT_EQ(a.Has(id), c.Has(id)) << step;
            ASSERT_EQ(a.GetValueId(id), c.GetValueId(id)) << step;
            ASSERT_TRUE(same(a.GetValue(id), c.GetValue(id))) << step;
        }
    };
    // Each round starts from an empty pair of sets, so the 18000 steps in total also cover growing
    // from nothing many times over.
    for (int round = 0; round < 60; ++round) {
        cHTMLTagAttributes a;
        classic::cClassicTagAttributes c;
        for (int step = 0; step < 300; ++step) {
            // Every argument is drawn once, before the switch, because each pick advances the
            // generator; picking separately for the two sets would hand them different texts.
            const std::string name = pickName();
            const std::string value = pickValue();
            const int32_t nameId = pickId(kHTMLKnownNameCount);
            const int32_t valueId = pickId(kHTMLKnownValueCount);
            // With these lengths AddText and AddLowered receive a value containing a zero byte
            // whole, while the calls that take only c_str() see it end at that byte.
            const int nl = static_cast<int>(name.size()), vl = static_cast<int>(value.size());
            // The draw gives 0 to 13, so default stands for 13 alone. AddText by name and RemoveAt
            // own two numbers each and come up twice as often as the other edits.
            switch (rng() % 14) {
                case 0:
                    ASSERT_EQ(a.Add(name.c_str(), value.c_str()),
                              c.Add(name.c_str(), value.c_str()));
                    break;
                case 1:
                    ASSERT_EQ(a.Add(name.c_str(), valueId), c.Add(name.c_str(), valueId));
                    break;
                case 2:
                    ASSERT_EQ(a.Add(nameId, value.c_str()), c.Add(nameId, value.c_str()));
                    break;
                case 3:
                    ASSERT_EQ(a.Add(nameId, valueId), c.Add(nameId, valueId));
                    break;
                case 4:
                case 5:
                    ASSERT_EQ(a.AddText(name.data(), nl, value.data(), vl),
                              c.AddText(name.data(), nl, value.data(), vl));
                    break;
                case 6:
                    ASSERT_EQ(a.AddText(nameId, value.data(), vl),
                              c.AddText(nameId, value.data(), vl));
                    break;
                case 7:
                    ASSERT_EQ(a.AddLowered(name.data(), nl, value.data(), vl),
                              c.AddLowered(name.data(), nl, value.data(), vl));
                    break;
                case 8:
                case 9: {
                    // Ranges from -1 to the count, so both kinds of invalid index occur and have
                    // to leave the sets unchanged. On an empty set both possible draws are
                    // invalid.
                    const int at = static_cast<int>(rng() % (c.GetCount() + 2)) - 1;
                    a.RemoveAt(at);
                    c.RemoveAt(at);
                    break;
                }
                case 10:
                    ASSERT_EQ(a.Remove(name.c_str()), c.Remove(name.c_str()));
                    break;
                case 11:
                    ASSERT_EQ(a.Remove(nameId), c.Remove(nameId));
                    break;
                case 12: {
                    // Merge a small set built the same way on both sides.
                    cHTMLTagAttributes other;
                    classic::cClassicTagAttributes otherClassic;
                    // n is drawn once in the loop header and lies between 0 and 3, so merging an
                    // empty set is covered as well.
                    for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) {
                        const std::string on = pickName(), ov = pickValue();
                        other.Add(on.c_str(), ov.c_str());
                        otherClassic.Add(on.c_str(), ov.c_str());
                    }
                    a.Merge(other);
                    c.Merge(otherClassic);
                    break;
                }
                default: {
                    // Copies, assignment and moves keep everything.
                    cHTMLTagAttributes copy(a);
                    cHTMLTagAttributes assigned;
                    // This entry has to vanish in the assignment below; if it survived, it would
                    // travel on into a and fail the check.
                    assigned.Add("scratch", "s");
                    assigned = copy;
                    cHTMLTagAttributes moved(std::move(assigned));
                    // The content of a returns to it after a copy, an assignment and a move, while
                    // c is not touched, so the check after the switch reveals any text or id lost
                    // on the way.
                    a = moved;
                    if (rng() % 20 == 0) {
                        a.RemoveAll();
                        c.RemoveAll();
                    }
                    break;
                }
            }
            check(a, c, step);
            // A fatal assertion inside check only leaves that lambda. Without this return the test
            // would go on editing two sets that already differ and bury the first failure.
            if (HasFatalFailure()) return;
        }
    }
}
