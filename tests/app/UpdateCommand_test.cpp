// volumeforge check-updates: the offer or that this build is current, the
// delegate's log, and the feeds it cannot read.
#include "app/UpdateCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "app/CorvanthUpdaterDelegate.h"
#include "app/FeedUpdater.h"
#include "tests/support/CommandLine.h"
#include "tests/support/PrivateStore.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::RunVolumeForge;

// Writes small update feeds to a scratch folder, runs check-updates on them and compares the exit
// code and the text on both streams: the offer goes to the output, the delegate's log and the
// errors to the error stream. Feed versions are reckoned from this number, so the tests need no
// change when the program's version does. The last test leaves the command aside and drives the
// updater directly, watching its state through the log callback.
const long long kRunning = vf::BuildNumberOfVersion(VF_VERSION);

// A feed with a single item. The title goes in as it is, so a caller can pass character
// references. The notes are escaped HTML: the XML reader yields a paragraph holding "Notes", and
// the command shows just that word.
std::string Feed(long long version, const std::string& title) {
    return "<rss version=\"2.0\"><channel><item><title>" + title +
           "</title><description>&lt;p&gt;Notes&lt;/p&gt;</description>"
           "<enclosure url=\"https://example.org/vf.tar.gz\" version=\"" +
           std::to_string(version) + "\"/></item></channel></rss>";
}

TEST(UpdateCommand, SaysWhatIsOfferedAndLogsTheChoice) {
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "newer.xml", Feed(kRunning + 1, "Next")));
    vftest::CliResult r = RunVolumeForge({"check-updates", "--feed", dir / "newer.xml"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Update available: Next\nBuild: " + std::to_string(kRunning + 1) +
                         " (this is " + std::to_string(kRunning) +
                         ")\nLink: https://example.org/vf.tar.gz\n\nNotes\n");
    // The delegate logs twice, once when it meets the item and once for its final choice.
    EXPECT_EQ(r.err, "Next is the best we've seen so far\nNext is the best one we saw\n");

    // An equal build number is no update, although the delegate still picks the item.
    ASSERT_TRUE(vftest::WriteText(dir / "same.xml", Feed(kRunning, "This")));
    r = RunVolumeForge({"check-updates", "--feed", dir / "same.xml"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "This build (" + std::to_string(kRunning) + ") is current.\n");
    EXPECT_NE(r.err.find("This matches the current version, so we'll at least choose that one."),
              std::string::npos);
}

TEST(UpdateCommand, TheLogShowsNoControlCharacters) {
    vftest::ScratchDir dir;
    // The bytes C2 9B are the control character U+009B in UTF-8. The literal is split because
    // "\x9B2" would be read as one longer escape. In the log the carriage return becomes a space
    // and U+009B disappears, which leaves "Ne xt2J".
    ASSERT_TRUE(vftest::WriteText(dir / "feed.xml", Feed(kRunning + 1,
                                                         "Ne&#13;xt\xC2\x9B"
                                                         "2J")));
    vftest::CliResult r = RunVolumeForge({"check-updates", "--feed", dir / "feed.xml"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "Ne xt2J is the best we've seen so far\nNe xt2J is the best one we saw\n");
}

TEST(UpdateCommand, TheStoredFeedServesWhenNoneIsGiven) {
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "feed.xml", Feed(kRunning + 5, "Stored")));
    // Neither an option nor a stored value names a feed, so there is nothing to ask.
    vftest::CliResult none = RunVolumeForge({"check-updates"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "Updater Not Available\n");
    EXPECT_TRUE(none.out.empty());

    // The feed the preferences store, read through the updater's source only
    // while the command runs.
    ASSERT_EQ(RunVolumeForge({"preferences", "set", "update.feed", dir / "feed.xml"}).code, 0);
    vftest::CliResult r = RunVolumeForge({"check-updates"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Update available: Stored\n", 0), 0u);
    // The store still holds the feed, but the source that reads it ended with the command, so an
    // updater asked for without a feed finds none.
    EXPECT_FALSE(vf::SharedUpdater(std::nullopt).has_value());

    // A feed given on the command line is read in its place.
    ASSERT_TRUE(vftest::WriteText(dir / "given.xml", Feed(kRunning + 7, "Given")));
    r = RunVolumeForge({"check-updates", "--feed", dir / "given.xml"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Update available: Given\n", 0), 0u);

    // The source stands for the stored value: an empty one is no feed.
    ASSERT_EQ(RunVolumeForge({"preferences", "set", "update.feed", ""}).code, 0);
    r = RunVolumeForge({"check-updates"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Updater Not Available\n");
}

TEST(UpdateCommand, UnreadableFeedsAndUsageErrors) {
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "damaged.xml", "<rss><channel><item>"));
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    // A feed that cannot be read gives 1, a wrong command line gives 2. In both cases the output
    // stays empty.
    const std::vector<Case> cases = {
        {{"check-updates", "--feed", dir / "damaged.xml"}, 1, "not well-formed XML"},
        {{"check-updates", "--feed", dir / "missing.xml"}, 1, "missing.xml"},
        {{"check-updates", "--feed", "ftp://example.org/feed.xml"},
         1,
         "volumeforge check-updates:"},
        {{"check-updates", "extra"}, 2, "unexpected argument 'extra'"},
        {{"check-updates", "--feed"}, 2, "needs a value"},
    };
    for (const Case& c : cases) {
        vftest::CliResult r = RunVolumeForge(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_TRUE(r.out.empty()) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// Notes as large as a feed may hold, in the two shapes that once made their
// text (and the memory it took) explode: a row of very many narrow cells and
// a very tall one, and lists nested as deep as the notes allow. What is shown
// stops after 64 KiB of text and says so.
TEST(UpdateCommand, HostileNotesAreCut) {
    // CDATA lets the notes carry their markup unescaped.
    const std::string head =
        "<rss version=\"2.0\"><channel><item><title>Big</title><description><![CDATA[";
    const std::string tail =
        "]]></description><enclosure url=\"https://example.org/vf.tar.gz\" version=\"" +
        std::to_string(kRunning + 1) + "\"/></item></channel></rss>";
    // 4 << 20 is 4,194,304 bytes. The envelope is taken off so that the whole feed, not just the
    // notes, stays within it.
    const size_t room = (4 << 20) - head.size() - tail.size();
    std::string table = "<table><tr>";
    // Each cell is 10 bytes, so the row takes 1,500,000 of the room and the tall cell gets the
    // rest.
    for (int c = 0; c < 150000; ++c) table += "<td>a</td>";
    table += "<td>";
    while (table.size() + 20 < room) table += "a ";
    // The loop above keeps 20 bytes free: 2 for the "a " it adds and 18 for these closing tags.
    table += "</td></tr></table>";
    std::string lists;
    while (lists.size() + 9 < room) lists += "<ul><li>";
    // The 9 bytes kept free are 8 for one more "<ul><li>" and 1 for this letter. That makes
    // roughly 524,000 levels, none of them closed.
    lists += "x";
    vftest::ScratchDir dir;
    for (const std::string* notes : {&table, &lists}) {
        ASSERT_TRUE(vftest::WriteText(dir / "feed.xml", head + *notes + tail));
        vftest::CliResult r = RunVolumeForge({"check-updates", "--feed", dir / "feed.xml"});
        ASSERT_EQ(r.code, 0) << r.err;
        // The first blank line parts the heading lines from the notes.
        const size_t start = r.out.find("\n\n");
        ASSERT_NE(start, std::string::npos);
        const std::string cut = "\n(notes cut)\n";
        // Makes sure that the subtractions below cannot wrap below zero.
        ASSERT_GT(r.out.size(), start + cut.size());
        EXPECT_EQ(r.out.substr(r.out.size() - cut.size()), cut);
        // Counts the notes alone. The 2 skips the blank line, and the - 1 leaves the line break
        // before "(notes cut)" with the notes. With start at 100 and 65,000 bytes in all, that is
        // 65,000 - 102 - 12 = 64,886.
        const size_t shown = r.out.size() - (start + 2) - (cut.size() - 1);
        EXPECT_LE(shown, vf::kMaxShownNotesBytes);
        EXPECT_GT(shown, vf::kMaxShownNotesBytes - 100);  // whole lines up to the bound
    }
}

TEST(FeedUpdater, IsInProgressOnlyWhileItReads) {
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "feed.xml", Feed(kRunning, "This")));
    std::optional<vf::FeedUpdater> updater = vf::SharedUpdater(dir / "feed.xml");
    ASSERT_TRUE(updater.has_value());
    EXPECT_FALSE(updater->updateInProgress());
    bool seenInProgress = false;
    // The updater logs while it reads, so this callback is where the test can look at it from
    // inside the call. The flag keeps a single sighting, however many messages follow.
    vf::UpdateQueryContext context = vf::RunningQueryContext([&](const std::string&) {
        seenInProgress = seenInProgress || updater->updateInProgress();
    });
    EXPECT_TRUE(updater->checkForUpdates(context).readable);
    EXPECT_TRUE(seenInProgress);
    // The state must be cleared once the check returns, or the updater would seem busy from then
    // on.
    EXPECT_FALSE(updater->updateInProgress());
}

}  // namespace
