/*
 * Performs the update check by way of the menu item, so the command and the menu share one
 * decision on whether checking is possible. It connects an updater to the shell, lets the delegate
 * refresh a one-item menu, and invokes the updater only if the item comes back enabled.
 */
#include "app/UpdateCommand.h"

#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "app/CommandArgs.h"
#include "app/CommandShell.h"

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

    CommandShell shell(CommandShell::Options("check-updates", out, err));
    // The stored preferences matter only when no feed was given, so an unusable store does not
    // stop a run with --feed.
    if (feed.empty() && shell.StoreUnusable()) return kUnusableExit;
    // An absent value, rather than an empty string, tells the updater that no feed was named.
    CommandLineUpdater* updater =
        shell.ConnectUpdater(feed.empty() ? std::nullopt : std::optional<std::string>(feed));

    // The "Check For Updates..." item as the menu has it, brought up to date
    // by the delegate before it is chosen.
    Menu menu;
    MenuItem item;
    item.tag = kCheckForUpdatesTag;
    item.target = updater;
    item.action = "checkForUpdates:";
    menu.items.push_back(item);
    shell.delegate().menuNeedsUpdate(menu);
    // Read after the refresh, because the delegate may have changed both the title and the enabled
    // state.
    const MenuItem& shown = menu.items.front();
    if (!shown.enabled || !updater) {
        // The disabled item's title doubles as the error message.
        std::fprintf(err, "%s\n", shown.title.c_str());
        return 1;
    }
    updater->checkForUpdates(&menu.items.front());
    // The status says whether the feed was read, not whether a newer build was found.
    return updater->lastCheckRead() ? 0 : 1;
}

}  // namespace vf
