#include "app/FeedUpdater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace {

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
