/*
 * Checks how one update is picked from a feed, along with the version comparison, number reading
 * and date parsing tested beside it. Choose fills a context with the running build, a system
 * version, a fixed clock and a log sink, asks the shared delegate for the best item and returns
 * that item with the log lines. Since the log names the reason for each decision, most tests
 * compare it line by line, so wording and order both matter. Dates are checked against Python over
 * a generated table.
 */
#include "app/CorvanthUpdaterDelegate.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::CorvanthUpdaterDelegate;
using vf::UpdateFeedItem;

// A null title or description leaves that field unset. A null version also leaves the item without
// an enclosure.
UpdateFeedItem Item(const char* title, const char* version, const char* description = nullptr) {
    UpdateFeedItem item;
    if (title) item.title = title;
    if (version) {
        item.hasEnclosure = true;
        item.version = version;
    }
    if (description) item.description = description;
    return item;
}

struct Query {
    std::optional<UpdateFeedItem> best;
    std::vector<std::string> log;
};

// By default the running build is 100 on system 6.1.0. A null system leaves the context without a
// system version, a case with rules of its own.
Query Choose(const std::vector<UpdateFeedItem>& feed, long long current = 100,
             const char* system = "6.1.0") {
    Query q;
    vf::UpdateQueryContext context;
    context.runningVersion = current;
    if (system) context.systemVersion = system;
    // A fixed clock keeps the publication date tests independent of the day they run.
    context.now = 1700000000;  // 2023-11-14 22:13:20 UTC
    // The sink holds a reference to the local q, so it may be called only while Choose is running.
    // The delegate lives as long as the process and must not keep it.
    context.log = [&q](const std::string& line) { q.log.push_back(line); };
    q.best = CorvanthUpdaterDelegate::sharedCorvanthUpdaterDelegate().bestValidUpdateInAppcast(
        feed, context);
    return q;
}

using Lines = std::vector<std::string>;

TEST(UpdaterDelegate, IsOneForTheProcess) {
    EXPECT_EQ(&CorvanthUpdaterDelegate::sharedCorvanthUpdaterDelegate(),
              &CorvanthUpdaterDelegate::sharedCorvanthUpdaterDelegate());
}

TEST(UpdaterDelegate, ChoosesTheNewestAndGathersNewerNotes) {
    // With build 100 running, V100 is first noted as a fallback and then logged as not newer. V101
    // and V102 each replace the best so far. The notes join newest first, "B" of 102 before "A" of
    // 101.
    Query q = Choose({Item("V100", "100"), Item("V101", "101", "A"), Item("V102", "102", "B")});
    ASSERT_TRUE(q.best.has_value());
    EXPECT_EQ(q.best->title, "V102");
    EXPECT_EQ(q.best->version, "102");
    EXPECT_EQ(q.best->description, "BA");
    EXPECT_EQ(q.log, (Lines{
                         "V100 matches the current version, so we'll at least choose that one.",
                         "V100 ignored because its build number (100) is less than or equal to "
                         "mine 100",
                         "V101 is the best we've seen so far",
                         "V102 is the best we've seen so far",
                         "V102 is the best one we saw",
                     }));
}

TEST(UpdaterDelegate, TheCurrentBuildAloneComesBackWithEmptyNotes) {
    // An item of the running build can be returned when nothing newer exists, but its own notes
    // are dropped, because only builds above the running one contribute notes.
    Query q = Choose({Item("Now", "100", "old notes")});
    ASSERT_TRUE(q.best.has_value());
    EXPECT_EQ(q.best->title, "Now");
    EXPECT_EQ(q.best->description, "");
    EXPECT_EQ(q.log.back(), "Now is the best one we saw");
}

TEST(UpdaterDelegate, NotesOfEqualBuildsKeepFeedOrderAndOlderBestsAreLogged) {
    // The notes are ordered by build, highest first: 104 has none, 103 gives "c", the two of 102
    // give "b1" then "b2" as in the feed, and 101 gives "a", hence "cb1b2a". Items that lose the
    // choice still add their notes.
    Query q = Choose({Item("C", "103", "c"), Item("B1", "102", "b1"), Item("B2", "102", "b2"),
                      Item("NoNotes", "104"), Item("A", "101", "a")});
    ASSERT_TRUE(q.best.has_value());
    EXPECT_EQ(q.best->title, "NoNotes");
    EXPECT_EQ(q.best->description, "cb1b2a");
    EXPECT_EQ(q.log, (Lines{
                         "C is the best we've seen so far",
                         "B1 could work but we've already seen a better version",
                         "B2 could work but we've already seen a better version",
                         "NoNotes is the best we've seen so far",
                         "A could work but we've already seen a better version",
                         "NoNotes is the best one we saw",
                     }));
}

TEST(UpdaterDelegate, EachTestLogsWhyAnItemIsLeftOut) {
    using Field = std::optional<std::string> UpdateFeedItem::*;
    struct Case {
        Field field;  // set on an item of build 200; null: the item as given
        const char* value;
        const char* log;
    };
    // Each row spoils one field of an item that would otherwise be taken, so the logged reason can
    // come from that field alone. The date row shows the conversion to UTC: 1:00 at +0100 is
    // logged as 00:00:00 +0000.
    const Case cases[] = {
        {&UpdateFeedItem::lsMinimumVersion, "101",
         "T ignored because this update requires program version 101 or greater"},
        {&UpdateFeedItem::lsMaximumVersion, "99",
         "T ignored because this update requires probram version less than 99"},
        {&UpdateFeedItem::lsMinimumUpdaterCodeVersion, "2",
         "T ignored because updater code version 1 is less than minimum of 2"},
        {&UpdateFeedItem::lsMaximumUpdaterCodeVersion, "0",
         "T ignored because updater code version 1 is greater than maximum of 0"},
        {&UpdateFeedItem::maximumSystemVersion, "5.19",
         "T ignored because OS version 6.1.0 is greater than maximum of 5.19"},
        {&UpdateFeedItem::minimumSystemVersion, "6.2",
         "T ignored because OS version 6.1.0 is less than minimum of 6.2"},
        {&UpdateFeedItem::pubDate, "2030-1-1 1:00:00 +0100",
         "T ignored because publication date 2030-01-01 00:00:00 +0000 hasn't happened yet"},
        {&UpdateFeedItem::version, "99",
         "T ignored because its build number (99) is less than or equal to mine 100"},
        {&UpdateFeedItem::version, nullptr,
         "T ignored because its build number (0) is less than or equal to mine 100"},
    };
    for (const Case& c : cases) {
        // Item marks the enclosure as present and the null row clears only the version, so that
        // item still counts as having an enclosure while its build reads as 0.
        UpdateFeedItem item = Item("T", "200");
        if (c.value) {
            item.*c.field = c.value;
        } else {
            (item.*c.field).reset();
        }
        Query q = Choose({item});
        EXPECT_FALSE(q.best.has_value()) << c.log;
        // Exactly two lines are expected: the one reason, then the closing line, which prints
        // "(null)" when nothing was chosen.
        EXPECT_EQ(q.log, (Lines{c.log, "(null) is the best one we saw"}));
    }
    // An item without a title is logged as "(null)".
    EXPECT_EQ(Choose({Item(nullptr, "7")}).log.front(),
              "(null) ignored because its build number (7) is less than or equal to mine 100");
}

TEST(UpdaterDelegate, ItemsWithinEveryRangeAreTaken) {
    // The limits are inclusive. Both program limits equal the running build 100, and both system
    // limits equal 6.1.0, since "6.1" compares as if its missing part were zero.
    UpdateFeedItem i = Item("Fits", "101", "n");
    i.lsMinimumVersion = "100";
    i.lsMaximumVersion = "100";
    i.lsMinimumUpdaterCodeVersion = "1";
    i.lsMaximumUpdaterCodeVersion = " 1 apples";  // read as its leading number
    i.minimumSystemVersion = "6.1";
    i.maximumSystemVersion = "6.1.0";
    i.pubDate = "2023-11-14 23:13:20 +0100";  // exactly now
    Query q = Choose({i});
    ASSERT_TRUE(q.best.has_value());
    EXPECT_EQ(q.log, (Lines{"Fits is the best we've seen so far", "Fits is the best one we saw"}));
    // A date that cannot be read never leaves an item out.
    i.pubDate = "Tue, 14 Nov 2030 22:13:20 GMT";
    EXPECT_TRUE(Choose({i}).best.has_value());
    // Without a system version every maximum holds and every minimum fails.
    i.minimumSystemVersion.reset();
    EXPECT_TRUE(Choose({i}, 100, nullptr).best.has_value());
    i.minimumSystemVersion = "0";
    EXPECT_EQ(Choose({i}, 100, nullptr).log.front(),
              "Fits ignored because OS version (null) is less than minimum of 0");
}

TEST(UpdaterDelegate, AnEmptyFeedChoosesNothing) {
    Query q = Choose({});
    EXPECT_FALSE(q.best.has_value());
    EXPECT_EQ(q.log, (Lines{"(null) is the best one we saw"}));
}

TEST(UpdaterDelegate, ComparesSystemVersions) {
    using O = std::optional<std::string>;
    struct Case {
        O a, b;
        int expected;
    };
    // Parts compare as numbers, so 10.9 is below 10.15. Missing parts count as zero, which makes
    // 10.15 equal to 10.15.0, and text after the leading numbers is ignored, as in "10.15b3" and
    // "6.1.0-18-amd64". A missing version is below a present one and equal to another missing one.
    // Text with no number at all is below "1".
    const Case cases[] = {
        {"10.15", "10.15.0", 0},   {"10.9", "10.15", -1},
        {"11.0", "10.15.7", 1},    {std::nullopt, "10.0", -1},
        {"10.0", std::nullopt, 1}, {std::nullopt, std::nullopt, 0},
        {"abc", "xyz", 0},         {"abc", "1", -1},
        {"1", "abc", 1},           {"10.15b3", "10.15", 0},
        {"10.", "10.0", -1},  // an empty part is lower
        {"10..1", "10.0.1", -1},   {"6.1.0-18-amd64", "6.1", 0},
        {"2.10", "2.9", 1},        {"99999999999999999999", "1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CorvanthUpdaterDelegate::compareSystemVersion(c.a, c.b), c.expected)
            << c.a.value_or("nil") << " vs " << c.b.value_or("nil");
        // Swapping the two sides must flip the sign, so each row also checks the comparison in
        // reverse and equal pairs must give 0 both ways.
        EXPECT_EQ(CorvanthUpdaterDelegate::compareSystemVersion(c.b, c.a), -c.expected)
            << c.b.value_or("nil") << " vs " << c.a.value_or("nil");
    }
}

TEST(UpdaterDelegate, SystemVersionIsTheKernelRelease) {
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    const std::string version = CorvanthUpdaterDelegate::systemVersionString();
    const std::string release = name.release;
    // Three numbers; the release begins with the same numbers.
    int a, b, c;
    // sscanf returns how many fields it read, so 3 means the text begins with three dotted
    // numbers.
    ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d.%d", &a, &b, &c), 3) << version;
    // A release often carries a suffix after its numbers. The comparison ignores it, so plain
    // equality of the strings is not required.
    EXPECT_EQ(CorvanthUpdaterDelegate::compareSystemVersion(version, release), 0)
        << version << " of " << release;
}

TEST(UpdaterDelegate, BuildNumbers) {
    EXPECT_EQ(vf::BuildNumberOfVersion("0.1.0"), 100);
    // The parts are weighted by 10000, 100 and 1: 1 * 10000 + 2 * 100 + 3 = 10203. Parts that are
    // left out count as zero, so "3.4" gives 30400.
    EXPECT_EQ(vf::BuildNumberOfVersion("1.2.3"), 10203);
    EXPECT_EQ(vf::BuildNumberOfVersion("2"), 20000);
    EXPECT_EQ(vf::BuildNumberOfVersion("3.4"), 30400);
    EXPECT_EQ(vf::BuildNumberOfVersion(""), 0);
}

TEST(UpdaterDelegate, IntegerValueReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        long long value;
    };
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is not a digit. The sign must touch its digits, so "- 3" gives 0. Numbers too large for the
    // type stop at its limits. The lowest value is written as a subtraction because its digits
    // alone do not fit a long long literal.
    const Case cases[] = {
        {"101", 101},
        {"  -7x", -7},
        {"+12", 12},
        {"abc", 0},
        {"", 0},
        {"1.9", 1},
        {"\n\t42", 42},
        {"- 3", 0},
        {"9223372036854775807", 9223372036854775807LL},
        {"99999999999999999999", 9223372036854775807LL},
        {"-99999999999999999999", -9223372036854775807LL - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(vf::IntegerValue(c.text), c.value) << c.text;
}

// Returns only lines ended by a newline: "a\nb" gives just "a". Empty lines are kept, so positions
// still match the input.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t s = 0, e; (e = text.find('\n', s)) != std::string::npos; s = e + 1)
        lines.push_back(text.substr(s, e - s));
    return lines;
}

// Every date of a generated table, read by Python's datetime.strptime with
// "%Y-%m-%d %H:%M:%S %z", as seconds since 1970 or invalid.
TEST(UpdaterDelegate, PublicationDatesAgreeWithPython) {
    // Stands before the Python check, so it runs even where Python is not installed.
    EXPECT_EQ(vf::ParsePublicationDate(""), std::nullopt);
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    // Picked by hand for the edges: leap days, offsets at and past their limit, offsets of the
    // wrong length, stray spaces and numbers with too few or too many digits. 1900 was no leap
    // year and 2000 was, so the two 29 February rows must differ.
    std::vector<std::string> dates = {
        "2024-3-5 14:02:00 +0100", "2024-03-05 14:02:00 +0100", "2023-2-29 0:0:0 +0000",
        "2024-2-29 0:0:0 +0000",   "2024-13-1 0:0:0 +0000",     "2024-1-1 0:0:0 +2400",
        "2024-1-1 0:0:0 +2359",    "2024-1-1 0:0:0 -2359",      "2024-1-1 0:0:0 +01",
        "2024-1-1 0:0:0 +010",     "2024-1-1 0:0:0 +01000",     "2024-1-1 0:0:0",
        "2024-1-1 0:0:0 +0100 ",   " 2024-1-1 0:0:0 +0100",     "999-1-1 0:0:0 +0000",
        "0000-1-1 0:0:0 +0000",    "2024-001-1 0:0:0 +0000",    "2024-1-1 000:0:0 +0000",
        "2024/1/1 0:0:0 +0000",    "1900-2-29 0:0:0 +0000",     "2000-2-29 0:0:0 +0000",
        "2024-4-31 0:0:0 +0000",   "2024-4-30 23:59:59 +0000",
    };
    const char* years[] = {"0001", "1969", "1970", "2023", "2024", "2100", "9999"};
    const char* months[] = {"0", "1", "02", "2", "12", "13"};
    const char* days[] = {"0", "1", "28", "29", "30", "31", "32"};
    const char* times[] = {"0:0:0", "23:59:59", "24:00:00", "12:60:00", "12:00:60", "7:5:3"};
    const char* zones[] = {"+0000", "-0800", "+2359", "+2400", "-2400", "+0160", "+0059"};
    // Crosses every part with every other: 7 * 6 * 7 * 6 * 7 = 12348 dates, added to those above.
    for (const char* y : years)
        for (const char* m : months)
            for (const char* d : days)
                for (const char* t : times)
                    for (const char* z : zones)
                        dates.push_back(std::string(y) + "-" + m + "-" + d + " " + t + " " + z);
    vftest::ScratchDir dir;
    std::string table;
    // One date a line, answered by one line each, so the k-th answer belongs to the k-th date. A
    // date containing a newline would shift all the answers after it.
    for (const std::string& d : dates) table += d + "\n";
    ASSERT_TRUE(vftest::WriteText(dir / "dates", table));
    vftest::PythonResult r =
        vftest::RunPython("tests/app/help_oracles.py", {"dates", dir / "dates"});
    ASSERT_TRUE(r.ok) << r.output;
    const std::vector<std::string> python = SplitLines(r.output);
    // The loop below indexes both lists with k, so a short answer has to stop the test here.
    ASSERT_EQ(python.size(), dates.size());
    size_t valid = 0;
    for (size_t k = 0; k < dates.size(); ++k) {
        const std::optional<std::time_t> t = vf::ParsePublicationDate(dates[k]);
        EXPECT_EQ(t ? std::to_string(static_cast<long long>(*t)) : "invalid", python[k])
            << dates[k];
        valid += t.has_value();
    }
    EXPECT_GT(valid, 100u) << "the table holds valid dates, not only refusals";
    // A fixed answer that does not come from the script: 14:02 at +0100 is 13:02 UTC on 5 March
    // 2024, which is 1709643720.
    EXPECT_EQ(vf::ParsePublicationDate("2024-3-5 14:02:00 +0100"), 1709643720);
}

}  // namespace
