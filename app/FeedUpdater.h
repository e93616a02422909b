// The updater of the command line: it reads the update feed and lets the
// updater delegate choose what to offer. It never downloads, installs or runs
// anything: the offer names the build's link, for the user to fetch.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/CorvanthUpdaterDelegate.h"
#include "app/UpdateFeed.h"
#include "app/platform/Updater.h"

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
// release notes (as text), or that the running build is current. Notes whose
// text is longer than kMaxShownNotesBytes show the whole lines that fit and
// then a line "(notes cut)".
std::string DescribeUpdateCheck(const UpdateCheck& check);
inline constexpr size_t kMaxShownNotesBytes = 64 * 1024;

// The updater behind the "Check For Updates..." menu item: there is one when a
// feed is known, and it is in progress while a check reads its feed.
class FeedUpdater {
public:
    explicit FeedUpdater(std::string feedLocation) : feedLocation_(std::move(feedLocation)) {}

    const std::string& feedLocation() const { return feedLocation_; }
    bool updateInProgress() const { return inProgress_; }
    // Checks the feed (CheckUpdateFeed).
    UpdateCheck checkForUpdates(const UpdateQueryContext& context);

private:
    std::string feedLocation_;
    bool inProgress_ = false;
};

// Where the stored feed location ("update.feed" of the preferences) is read
// from; the preferences store sets it. Until then none is stored.
using StoredFeedSource = std::function<std::optional<std::string>()>;
void SetStoredFeedSource(StoredFeedSource source);
std::optional<std::string> StoredFeedLocation();

// The shared updater for a feed location given on the command line or, when
// none is given, the stored one; nullopt when no feed is known ("Updater Not
// Available").
std::optional<FeedUpdater> SharedUpdater(const std::optional<std::string>& givenFeed);

// The platform's shared updater over a FeedUpdater, as the command line has
// it: a check writes what it found to out, the delegate's log and any failure
// to err, and keeps whether the feed could be read.
class CommandLineUpdater : public Updater {
public:
    CommandLineUpdater(FeedUpdater updater, std::FILE* out, std::FILE* err)
        : updater_(std::move(updater)), out_(out), err_(err) {}
    bool updateInProgress() const override { return updater_.updateInProgress(); }
    void checkForUpdates(MenuItem* sender) override;
    // The last check read its feed.
    bool lastCheckRead() const { return lastCheckRead_; }

private:
    FeedUpdater updater_;
    std::FILE* out_;
    std::FILE* err_;
    bool lastCheckRead_ = false;
};

// The context of a check by this program: its build number, the kernel's
// version, the clock, and the log lines to log.
UpdateQueryContext RunningQueryContext(std::function<void(const std::string&)> log);

}  // namespace vf
