#include "app/UpdateCommand.h"

#include <optional>
#include <string>

#include "app/CommandArgs.h"
#include "app/FeedUpdater.h"
#include "app/HtmlTextRenderer.h"

namespace vf {
namespace {

constexpr const char* kDescription =
    "Reads the update feed (an RSS file or an http or https URL) given with\n"
    "--feed, else the stored one (the preference update.feed), and writes to\n"
    "stdout the build the updater would offer, with its title, build number,\n"
    "link and release notes, or that this build is current. The updater's log\n"
    "of its choice goes to stderr. Nothing is downloaded or installed.\n"
    "\n"
    "exit status: 0 checked, 1 no feed is known (\"Updater Not Available\") or\n"
    "the feed cannot be read or is damaged, 2 the command line is wrong.";

}  // namespace

int RunUpdateCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    std::string feed;
    CommandArgs args("check-updates", "", kDescription);
    args.AddString("feed", &feed, "FILE|URL", "the update feed to read in place of the stored one");
    args.SetOperandCount(0, 0);
    const int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;

    std::optional<FeedUpdater> updater =
        SharedUpdater(feed.empty() ? std::nullopt : std::optional<std::string>(feed));
    if (!updater) {
        std::fprintf(err, "Updater Not Available\n");
        return 1;
    }
    const UpdateCheck check = updater->checkForUpdates(RunningQueryContext(
        // The lines quote the feed's texts.
        [err](const std::string& line) { std::fprintf(err, "%s\n", TerminalLine(line).c_str()); }));
    if (!check.readable) {
        std::fprintf(err, "volumeforge check-updates: %s\n", check.error.c_str());
        return 1;
    }
    const std::string text = DescribeUpdateCheck(check);
    std::fwrite(text.data(), 1, text.size(), out);
    return 0;
}

}  // namespace vf
