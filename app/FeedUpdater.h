// The updater of the command line: it reads the update feed and lets the
// updater delegate choose what to offer. It never downloads, installs or runs
// anything: the offer names the build's link, for the user to fetch.
#pragma once

#include <optional>
#include <string>

#include "app/CorvanthUpdaterDelegate.h"
#include "app/UpdateFeed.h"

namespace vf {

// What one check found.
struct UpdateCheck {
    bool readable = false;  // the feed was read
    std::string error;      // why not
    long long runningVersion = 0;
    std::optional<UpdateFeedItem> offer;  // a build newer than the running one
};

// Reads the feed at location (a file, or an http or https URL) and asks the
// delegate for its best item; the item is an offer only when its build
// number is above the running one.
UpdateCheck CheckUpdateFeed(const std::string& location, const UpdateQueryContext& context);

// The check as the user reads it: the offer's title, build number, link and
// release notes (as text), or that the running build is current.
std::string DescribeUpdateCheck(const UpdateCheck& check);

}  // namespace vf
