#include "app/FeedUpdater.h"

#include <vector>

#include "app/HtmlTextRenderer.h"

namespace vf {

UpdateCheck CheckUpdateFeed(const std::string& location, const UpdateQueryContext& context) {
    UpdateCheck check;
    check.runningVersion = context.runningVersion;
    std::vector<UpdateFeedItem> items;
    check.readable = LoadUpdateFeed(location, &items, &check.error);
    if (!check.readable) return check;
    CorvanthUpdaterDelegate& delegate = CorvanthUpdaterDelegate::sharedCorvanthUpdaterDelegate();
    delegate.updaterDidFinishLoadingAppcast();
    std::optional<UpdateFeedItem> best = delegate.bestValidUpdateInAppcast(items, context);
    if (best && IntegerValue(best->version.value_or("")) > context.runningVersion) {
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
    std::string out = "Update available: " + offer.title.value_or("(untitled)") + "\n";
    out += "Build: " + std::to_string(IntegerValue(offer.version.value_or(""))) + " (this is " +
           std::to_string(check.runningVersion) + ")\n";
    if (offer.url) out += "Link: " + *offer.url + "\n";
    if (offer.description && !offer.description->empty()) {
        // Release notes are HTML, often in a CDATA section.
        out += "\n" + HtmlAsText(*offer.description);
    }
    return out;
}

}  // namespace vf
