/*
 * Covers the update check from a feed on disk to the text a user reads. Each test writes an RSS
 * document to a scratch folder and passes its path to CheckUpdateFeed with a context that poses as
 * build 100. A readable result may hold an offer, and DescribeUpdateCheck turns it into text; an
 * unreadable one carries an error instead. The log lines gathered on the way show which item was
 * chosen.
 */
#include "app/FeedUpdater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HtmlTextRenderer.h"
#include "tests/support/ScratchDir.h"

namespace {

// The callback keeps the pointer it is given, so the vector must outlive the context. Build 100
// sits between the feeds' 99 and 200, and the fixed time makes results independent of the clock.
vf::UpdateQueryContext Context(std::vector<std::string>* log) {
    vf::UpdateQueryContext context;
    context.runningVersion = 100;
    context.systemVersion = "6.1.0";
    context.now = 1700000000;
    context.log = [log](const std::string& line) { log->push_back(line); };
    return context;
}

std::string Feed(const std::string& items) {
    return "<rss version=\"2.0\"><channel>" + items + "</channel></rss>";
}

TEST(FeedUpdater, OffersTheNewestBuildWithItsNotesAsText) {
    vftest::ScratchDir dir;
    // The old item has 99, below the running 100, and 200 wins. Inside CDATA the XML parser leaves
    // the entity alone, so it is the HTML rendering that turns it into a plain ampersand.
    ASSERT_TRUE(vftest::WriteText(
        dir / "feed.xml",
        Feed("<item><title>Old</title><enclosure url=\"https://x/old\" version=\"99\"/></item>"
             "<item><title>VolumeForge 0.2.0</title><description><![CDATA[<h3>Changes</h3>"
             "<ul><li>faster &amp; safer</li></ul>]]></description>"
             "<enclosure url=\"https://example.org/vf-0.2.0.tar.gz\" version=\"200\"/></item>")));
    std::vector<std::string> log;
    vf::UpdateCheck check = vf::CheckUpdateFeed(dir / "feed.xml", Context(&log));
    ASSERT_TRUE(check.readable) << check.error;
    ASSERT_TRUE(check.offer.has_value());
    EXPECT_EQ(vf::DescribeUpdateCheck(check),
              "Update available: VolumeForge 0.2.0\n"
              "Build: 200 (this is 100)\n"
              "Link: https://example.org/vf-0.2.0.tar.gz\n"
              "\n"
              "Changes\n\n- faster & safer\n");
    EXPECT_EQ(log.back(), "VolumeForge 0.2.0 is the best one we saw");
}

TEST(FeedUpdater, TheRunningBuildIsCurrentWhenNothingIsNewer) {
    vftest::ScratchDir dir;
    // Build 300 is higher but asks for system version 200, and the context says 6.1.0, so it drops
    // out and 100 is left.
    ASSERT_TRUE(vftest::WriteText(
        dir / "feed.xml", Feed("<item><title>This one</title><enclosure version=\"100\"/></item>"
                               "<item><title>Later</title><enclosure version=\"300\"/>"
                               "<lsMinimumVersion>200</lsMinimumVersion></item>")));
    std::vector<std::string> log;
    vf::UpdateCheck check = vf::CheckUpdateFeed(dir / "feed.xml", Context(&log));
    ASSERT_TRUE(check.readable);
    EXPECT_FALSE(check.offer.has_value());  // the current build is chosen, but is no offer
    EXPECT_EQ(vf::DescribeUpdateCheck(check), "This build (100) is current.\n");
    EXPECT_EQ(log.back(), "This one is the best one we saw");
}

// A feed is network input: what it says reaches the terminal without the
// controls that would move the cursor or fake a line of its own.
TEST(FeedUpdater, TheOfferShowsNoControlCharacters) {
    vftest::ScratchDir dir;
    // The carriage return and line feed references turn into spaces. U+009B vanishes, which joins
    // 999 and 2K; its literal is split there because C++ would read the 2 as another hex digit.
    // The escape character is escaped twice, so it appears only once the notes are read as HTML,
    // and it does not reach the output.
    ASSERT_TRUE(vftest::WriteText(
        dir / "feed.xml",
        Feed("<item><title>New&#13;Build: 999\xC2\x9B"
             "2K</title>"
             "<description>&lt;p&gt;fix&amp;#27;[2J&lt;/p&gt;</description>"
             "<enclosure url=\"https://example.org/a&#10;Link: https://evil\" version=\"200\"/>"
             "</item>")));
    std::vector<std::string> log;
    vf::UpdateCheck check = vf::CheckUpdateFeed(dir / "feed.xml", Context(&log));
    ASSERT_TRUE(check.readable) << check.error;
    EXPECT_EQ(vf::DescribeUpdateCheck(check),
              "Update available: New Build: 9992K\n"
              "Build: 200 (this is 100)\n"
              "Link: https://example.org/a Link: https://evil\n"
              "\n"
              "fix[2J\n");
}

// Long notes show the whole lines of their text that fit in 64 KiB, then a
// line that says the rest was cut.
TEST(FeedUpdater, LongNotesShowTheirFirstLinesThenSayTheyAreCut) {
    std::string notes;
    // The text of these paragraphs alone is 4000 times 15 characters plus 14890 digits, 74890
    // bytes in all, which is past the 65536 of 64 KiB.
    for (int p = 0; p < 4000; ++p) notes += "<p>Change " + std::to_string(p) + ": faster</p>";
    const std::string full = vf::HtmlAsText(notes);
    ASSERT_GT(full.size(), vf::kMaxShownNotesBytes);
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "feed.xml",
                                  Feed("<item><title>Long</title><description><![CDATA[" + notes +
                                       "]]></description><enclosure version=\"200\"/></item>")));
    std::vector<std::string> log;
    vf::UpdateCheck check = vf::CheckUpdateFeed(dir / "feed.xml", Context(&log));
    ASSERT_TRUE(check.readable) << check.error;
    const std::string described = vf::DescribeUpdateCheck(check);
    const std::string head = "Update available: Long\nBuild: 200 (this is 100)\n\n";
    const std::string cut = "(notes cut)\n";
    ASSERT_EQ(described.rfind(head, 0), 0u);
    // The sizes are unsigned, so this must hold before the subtractions below; a shorter text
    // would wrap them round.
    ASSERT_GT(described.size(), head.size() + cut.size());
    ASSERT_EQ(described.substr(described.size() - cut.size()), cut);
    const std::string shown =
        described.substr(head.size(), described.size() - head.size() - cut.size());
    EXPECT_LE(shown.size(), vf::kMaxShownNotesBytes);
    EXPECT_EQ(full.compare(0, shown.size(), shown), 0);
    // The next line of the text would not have fitted.
    const size_t next = full.find_first_not_of('\n', shown.size());
    // next is the start of the first unshown line, past any blank ones; adding 1 to its end counts
    // the newline as well.
    EXPECT_GT(full.find('\n', next) + 1, vf::kMaxShownNotesBytes);
}

TEST(FeedUpdater, AnUnreadableFeedSaysWhy) {
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "feed.xml", "<rss><channel>"));
    std::vector<std::string> log;
    vf::UpdateCheck check = vf::CheckUpdateFeed(dir / "feed.xml", Context(&log));
    EXPECT_FALSE(check.readable);
    EXPECT_EQ(check.error.rfind(dir / "feed.xml: the feed is not well-formed XML", 0), 0u)
        << check.error;
    EXPECT_TRUE(log.empty());
}

}  // namespace
