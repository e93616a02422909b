/*
 * Checks how one configuration string becomes a table of rows, and how rows are then read and
 * looked up. The text splits at '&' into pieces, each piece at '=' into a name and a field list,
 * and the list at ','. Every test builds a fresh table from a literal, so none shares state or
 * depends on test order. Typed readings such as number, language and flag are computed from a
 * field's text and fall back to a default when the text is empty or unusable. The expected values
 * pin those defaults, so changing one affects several tests.
 */
#include "html/InterlinearRowTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Turns the result into a std::string so that EXPECT_EQ compares characters, not addresses.
// GetData() must yield a non-null, terminated pointer here.
std::string S(const cQString& s) {
    return s.GetData();
}

TEST(InterlinearRowTable, TwoRowExample) {
    cInterlinearRowTable t("strongsgreek=2,,g,,,nt,greek,,yes&gloss=1");
    ASSERT_EQ(t.GetRowCount(), 2);
    EXPECT_EQ(t.GetMaxRowNumber(), 2);

    EXPECT_EQ(S(t.GetRowName(0)), "strongsgreek");
    EXPECT_EQ(t.GetRowNumber(0), 2);
    EXPECT_EQ(S(t.GetRowKey(0)), "g");
    EXPECT_EQ(S(t.GetRowTestament(0)), "nt");
    EXPECT_EQ(t.GetRowLanguage(0), 535);
    EXPECT_TRUE(t.GetRowFlag(0));
    EXPECT_EQ(S(t.GetField(0, 8)), "yes");
    // Row 0 was written with nine fields, 0 to 8, so index 9 reads as empty.
    EXPECT_EQ(S(t.GetField(0, 9)), "");

    EXPECT_EQ(S(t.GetRowName(1)), "gloss");
    EXPECT_EQ(t.GetRowNumber(1), 1);
    // Starts at 1 because field 0 holds the row number "1"; everything after it was left out of
    // the text and must read as empty.
    for (int f = 1; f < cInterlinearRowTable::kFieldCount; ++f)
        EXPECT_EQ(S(t.GetField(1, f)), "") << "field " << f;
    EXPECT_EQ(S(t.GetRowField1(1)), "");
    EXPECT_EQ(S(t.GetRowValuePrefix(1)), "");
    EXPECT_EQ(S(t.GetRowLinkInfix(1)), "");
    EXPECT_EQ(S(t.GetRowLinkPrefix(1)), "");
    EXPECT_EQ(t.GetRowLanguage(1), 1033);
    EXPECT_TRUE(t.GetRowFlag(1));
    EXPECT_EQ(S(t.GetRowTestament(1)), "");
}

// A count of -1 means null or empty text, while 0 means text that held no row. The maximum follows
// the same split, so both values must be kept apart.
TEST(InterlinearRowTable, RowSplitting) {
    struct Case {
        const char* text;
        int count;
        int maxRow;
        const char* names;   // the row names joined by '|'
        const char* fields;  // row 0's fields joined by '|'
    } cases[] = {
        {nullptr, -1, -1, "", ""},
        {"", -1, -1, "", ""},
        // Text without any row still counts as parsed.
        {"abc", 0, 0, "", ""},
        {"&&", 0, 0, "", ""},
        // Only the text up to a second '=' counts.
        {"a=1,x=2,y", 1, 1, "a", "1|x"},
        {"a=3=4&b", 1, 3, "a", "3"},
        // A piece without '=' is no row; the others stay in order.
        {"x&a=1&y&b=2", 2, 2, "a|b", "1"},
        // Empty text after '=' is one empty field; empty fields stay.
        {"a=", 1, 0, "a", ""},
        {"a=,,", 1, 0, "a", "||"},
        {"=5", 1, 5, "", "5"},
        // Blanks are not removed.
        {" a = 1 , k ", 1, 0, " a ", " 1 | k "},
        // Row numbers: negative ones and non-numbers leave the maximum at 0.
        {"a=-3&b=zz", 2, 0, "a|b", "-3"},
        {"a=99999999999&b=7", 2, 7, "a|b", "99999999999"},
    };
    for (const Case& c : cases) {
        cInterlinearRowTable t(c.text);
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(t.GetRowCount(), c.count);
        EXPECT_EQ(t.GetMaxRowNumber(), c.maxRow);
        std::string names, fields;
        for (int i = 0; i < t.GetRowCount(); ++i) names += (i ? "|" : "") + S(t.GetRowName(i));
        EXPECT_EQ(names, c.names);
        // Row 0's fields, as many as the expectation lists.
        if (t.GetRowCount() > 0) {
            // The expected string decides how many fields are read: "||" has two bars, so fields 0
            // to 2 are compared. Extra fields in the row would go unnoticed.
            const int n = static_cast<int>(std::count(c.fields, c.fields + strlen(c.fields), '|'));
            for (int f = 0; f <= n; ++f) fields += (f ? "|" : "") + S(t.GetField(0, f));
        }
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(InterlinearRowTable, FieldsKeptAsWritten) {
    cInterlinearRowTable t(" a = 1 , k ,,x");
    EXPECT_EQ(S(t.GetRowName(0)), " a ");
    EXPECT_EQ(S(t.GetField(0, 0)), " 1 ");
    EXPECT_EQ(S(t.GetField(0, 1)), " k ");
    EXPECT_EQ(S(t.GetField(0, 2)), "");
    EXPECT_EQ(S(t.GetField(0, 3)), "x");
    // " 1 " is no number.
    EXPECT_EQ(t.GetRowNumber(0), 0);
}

TEST(InterlinearRowTable, OutOfRangeReadsEmpty) {
    cInterlinearRowTable t("a=1,b,c");
    // The table has one row, so only index 0 is valid. Other indexes give the same defaults as an
    // empty field, including a true flag, so callers can't detect a bad index from these readings.
    for (int row : {-1, 1, 1000}) {
        EXPECT_EQ(S(t.GetRowName(row)), "");
        EXPECT_EQ(S(t.GetField(row, 0)), "");
        EXPECT_EQ(t.GetRowNumber(row), 0);
        EXPECT_EQ(t.GetRowLanguage(row), 1033);
        EXPECT_TRUE(t.GetRowFlag(row));
        EXPECT_EQ(S(t.GetRowTestament(row)), "");
    }
    EXPECT_EQ(S(t.GetField(0, -1)), "");
    EXPECT_EQ(S(t.GetField(0, 3)), "");

    cInterlinearRowTable empty("");
    int visited = 0;
    // The count is -1 here, so the index must stay signed; compared as unsigned, -1 would become a
    // huge limit.
    for (int i = 0; i < empty.GetRowCount(); ++i) ++visited;
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(S(empty.GetRowName(0)), "");
}

// The same text is read three ways. Testament and language words ignore case, but "Nt " fails
// because blanks stay. Language accepts leading digits, as in "551x", within 1 to 65535, and
// otherwise gives 1033. The flag is true for empty text, "yes" or "true", so "1" is language 1 but
// a false flag.
TEST(InterlinearRowTable, FieldReadings) {
    struct Case {
        const char* field;  // the text of fields 5, 6 and 8 alike
        const char* testament;
        int language;
        bool flag;
    } cases[] = {
        {"", "", 1033, true},
        {"ot", "ot", 1033, false},
        {"NT", "nt", 1033, false},
        {"Nt ", "", 1033, false},
        {"hebrew", "", 13, false},
        {"GREEK", "", 535, false},
        {"English", "", 1033, false},
        {"10", "", 10, false},
        {"551x", "", 551, false},
        {"0", "", 1033, false},
        {"latin", "", 1033, false},
        {"-5", "", 1033, false},
        {"65536", "", 1033, false},
        {"65535", "", 65535, false},
        {"99999999999999999999", "", 1033, false},
        {"yes", "", 1033, true},
        {"YES", "", 1033, true},
        {"True", "", 1033, true},
        {"no", "", 1033, false},
        {"1", "", 1, false},
    };
    for (const Case& c : cases) {
        const std::string f = c.field;
        // Five commas after the 1 put the first copy in field 5; the next lands in 6, and the
        // double comma skips 7 to reach 8.
        const std::string text = "r=1,,,,," + f + "," + f + ",," + f;
        cInterlinearRowTable t(text.c_str());
        SCOPED_TRACE(text);
        // A failure here leaves the whole test, so later cases don't run.
        ASSERT_EQ(t.GetRowCount(), 1);
        EXPECT_EQ(S(t.GetRowTestament(0)), c.testament);
        EXPECT_EQ(t.GetRowLanguage(0), c.language);
        EXPECT_EQ(t.GetRowFlag(0), c.flag);
    }
}

TEST(InterlinearRowTable, FindRowByName) {
    // Rows 0 and 2 differ only in case, so a search for either spelling must return the first.
    // Folding also covers the non-ASCII Ä, and "strongs" shows that a partial name doesn't match.
    cInterlinearRowTable t("Gloss=1&strongsgreek=2&gloss=3&Ärger=4");
    EXPECT_EQ(t.FindRowByName("gloss"), 0);
    EXPECT_EQ(t.FindRowByName("GLOSS"), 0);
    EXPECT_EQ(t.FindRowByName("StrongsGreek"), 1);
    EXPECT_EQ(t.FindRowByName("ärger"), 3);
    EXPECT_EQ(t.FindRowByName("strongs"), -1);
    EXPECT_EQ(t.FindRowByName(""), -1);
    EXPECT_EQ(t.FindRowByName(nullptr), -1);
}

TEST(InterlinearRowTable, FindRowByKeyPrefix) {
    // For "g123", the keys "g", "G12", "g12" and the empty one all fit; length 3 wins, and row 1
    // comes before row 4. For "g", the equal key is excluded, leaving the empty key of row 3.
    cInterlinearRowTable t("a=1,,g&b=1,,G12&c=1,,h&d=1,,&e=1,,g12&f=1,,gx");
    struct Case {
        const char* text;
        int row;
    } cases[] = {
        // The longest key that is a proper prefix wins; the first of equal length.
        {"g123", 1},
        {"G5", 0},
        {"gx1", 5},
        // A key equal to the text is no proper prefix.
        {"g12", 0},
        {"g", 3},
        {"h7", 2},
        // The empty key is a proper prefix of any other text.
        {"z", 3},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(t.FindRowByKeyPrefix(c.text), c.row) << c.text;
    EXPECT_EQ(t.FindRowByKeyPrefix(nullptr), -1);
    // Without an empty key there is no catch-all row, so unmatched text gives -1.
    cInterlinearRowTable noEmptyKey("a=1,,g");
    EXPECT_EQ(noEmptyKey.FindRowByKeyPrefix("h1"), -1);
    EXPECT_EQ(noEmptyKey.FindRowByKeyPrefix("g"), -1);
}

}  // namespace
