/*
 * Reads an update feed, lets the updater delegate pick an item and words the outcome for the
 * terminal. SharedUpdater finds the feed's location, CommandLineUpdater runs the check with a
 * fresh context, CheckUpdateFeed decides whether the picked item is an offer, and
 * DescribeUpdateCheck turns that into text. The stored location comes through a function that has
 * to be registered first; until then only a feed given by the caller is known.
 */
#include "app/FeedUpdater.h"

#include <ctime>
#include <vector>

#include "app/HtmlTextRenderer.h"

namespace vf {

UpdateCheck CheckUpdateFeed(const std::string& location, const UpdateQueryContext& context) {
    UpdateCheck check;
    check.runningVersion = context.runningVersion;
    std::vector<UpdateFeedItem> items;
    check.readable = LoadUpdateFeed(location, &items, &check.error);
    // The delegate hears nothing of an unreadable feed. With no offer set, DescribeUpdateCheck
    // would call the build current, so callers test readable first.
    if (!check.readable) return check;
    CorvanthUpdaterDelegate& delegate = CorvanthUpdaterDelegate::sharedCorvanthUpdaterDelegate();
    delegate.updaterDidFinishLoadingAppcast();
    std::optional<UpdateFeedItem> best = delegate.bestValidUpdateInAppcast(items, context);
    // The comparison is strict: for running build 120, an item of build 120 is no offer and one of
    // 121 is.
    if (best && IntegerValue(best->version.value_or("")) > context.runningVersion) {
        // The delegate is told first, since the next line moves best away.
        delegate.updaterDidFindValidUpdate(*best);
        check.offer = std::move(best);
    } else {
        delegate.updaterDidNotFindUpdate();
    }
    return check;
}

std::string DescribeUpdateCheck(const UpdateCheck& check) {
    if (!check.offer) {
        return "This build (" + std::to_string(check.runningVersion) + ") is current.\n";
    }
    const UpdateFeedItem& offer = *check.offer;
    // What the feed says is shown without the controls a terminal acts on.
    std::string out =
        "Update available: " + TerminalLine(offer.title.value_or("(untitled)")) + "\n";
    out += "Build: " + std::to_string(IntegerValue(offer.version.value_or(""))) + " (this is " +
           std::to_string(check.runningVersion) + ")\n";
    if (offer.url) out += "Link: " + TerminalLine(*offer.url) + "\n";
    if (offer.description && !offer.description->empty()) {
        // Release notes are HTML, often in a CDATA section. They are read
        // only as far as the text shown.
        HtmlTextOptions options;
        options.maxTextBytes = kMaxShownNotesBytes;
        const RenderedHtmlText notes = RenderHtmlAsText(*offer.description, options);
        out += "\n" + notes.text;
        if (notes.cut) out += "(notes cut)\n";
    }
    return out;
}

UpdateCheck FeedUpdater::checkForUpdates(const UpdateQueryContext& context) {
    inProgress_ = true;
    UpdateCheck check = CheckUpdateFeed(feedLocation_, context);
    inProgress_ = false;
    return check;
}

namespace {
// A static inside the function is built at the first call, so the source can be set even while
// other statics are being built.
StoredFeedSource& StoredSource() {
    static StoredFeedSource source;
    return source;
}
}  // namespace

void SetStoredFeedSource(StoredFeedSource source) {
    StoredSource() = std::move(source);
}

std::optional<std::string> StoredFeedLocation() {
    const StoredFeedSource& source = StoredSource();
    std::optional<std::string> location = source ? source() : std::nullopt;
    if (location && location->empty()) location.reset();
    return location;
}

std::optional<FeedUpdater> SharedUpdater(const std::optional<std::string>& givenFeed) {
    // A given location wins even when it is empty: the stored one is not tried, and the next line
    // reports no updater.
    std::optional<std::string> location = givenFeed ? givenFeed : StoredFeedLocation();
    if (!location || location->empty()) return std::nullopt;
    return FeedUpdater(std::move(*location));
}

void CommandLineUpdater::checkForUpdates(MenuItem*) {
    std::FILE* err = err_;
    const UpdateCheck check = updater_.checkForUpdates(RunningQueryContext(
        // The lines quote the feed's texts.
        [err](const std::string& line) { std::fprintf(err, "%s\n", TerminalLine(line).c_str()); }));
    // Set before the early return, so the caller can tell a failed read from a check without an
    // offer.
    lastCheckRead_ = check.readable;
    if (!check.readable) {
        std::fprintf(err_, "volumeforge check-updates: %s\n", check.error.c_str());
        return;
    }
    const std::string text = DescribeUpdateCheck(check);
    // Written by length, so a zero byte in the text does not cut it short.
    std::fwrite(text.data(), 1, text.size(), out_);
}

UpdateQueryContext RunningQueryContext(std::function<void(const std::string&)> log) {
    UpdateQueryContext context;
    context.runningVersion = BuildNumberOfVersion(VF_VERSION);
    context.systemVersion = CorvanthUpdaterDelegate::systemVersionString();
    context.now = std::time(nullptr);
    context.log = std::move(log);
    return context;
}

}  // namespace vf
