// CorvanthUpdaterDelegate: the updater's delegate, one for the process. Of the
// items of an update feed it chooses the newest build that suits this
// application (its build number, the updater's code version, the operating
// system's version, the publication date) and answers a copy of it whose
// release notes gather the notes of every newer build, newest first. Each
// decision is logged.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/UpdateFeed.h"

namespace vf {

// The code version of this updater, which items may ask for a range of.
inline constexpr long kUpdaterCodeVersion = 1;

// What a query needs from the updater that asks it: the running build number,
// the running system's version text, the time, and the system log.
struct UpdateQueryContext {
    long long runningVersion = 0;
    std::optional<std::string> systemVersion;
    std::time_t now = 0;
    std::function<void(const std::string& line)> log;
};

// The running build number: major * 10000 + minor * 100 + patch of a version
// text such as "1.2.3".
long long BuildNumberOfVersion(const std::string& version);

// A publication date written "yyyy-M-d H:m:s Z" ("2024-3-5 14:02:00 +0100"):
// every field is range-checked (the day against its month, leap years
// included), the zone is +HHMM or -HHMM; no locale is consulted. The time as
// seconds since 1970 UTC, or nullopt.
std::optional<std::time_t> ParsePublicationDate(const std::string& text);

class CorvanthUpdaterDelegate {
public:
    static CorvanthUpdaterDelegate& sharedCorvanthUpdaterDelegate();

    CorvanthUpdaterDelegate(const CorvanthUpdaterDelegate&) = delete;
    CorvanthUpdaterDelegate& operator=(const CorvanthUpdaterDelegate&) = delete;

    // The updater's notifications; none needs an answer.
    void updaterDidFinishLoadingAppcast() {}
    void updaterDidFindValidUpdate(const UpdateFeedItem&) {}
    void updaterDidNotFindUpdate() {}
    void updaterWillInstallUpdate(const UpdateFeedItem&) {}
    void updaterWillRelaunchApplication() {}

    // The item to offer, or nullopt.
    std::optional<UpdateFeedItem> bestValidUpdateInAppcast(const std::vector<UpdateFeedItem>& feed,
                                                           const UpdateQueryContext& context) const;

    // The running kernel's version: the first three numbers of its release
    // ("6.1.0" of "6.1.0-18-amd64"); "0.0.0" when it cannot be read.
    static std::string systemVersionString();

    // -1, 0 or 1 as version text a is lower, equal or higher than b; a
    // missing version is lower than any other.
    static int compareSystemVersion(const std::optional<std::string>& a,
                                    const std::optional<std::string>& b);

private:
    CorvanthUpdaterDelegate() = default;
};

}  // namespace vf
