/*
 * Delivers named notifications to in-process observers by direct calls on the posting thread, and
 * turns one distributed notification, the request to open a book, into a start of the stored
 * reader command.
 */
#include "app/platform/Notifications.h"

#include <algorithm>

#include "app/platform/Paths.h"
#include "app/platform/ReaderHandOff.h"
#include "app/platform/UserDefaults.h"

namespace vf {

int NotificationCenter::AddObserver(const std::string& name, Observer observer) {
    observers_.push_back({nextToken_, name, std::move(observer)});
    return nextToken_++;
}

void NotificationCenter::RemoveObserver(int token) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [token](const Entry& e) { return e.token == token; }),
                     observers_.end());
}

void NotificationCenter::Post(const std::string& name, const UserInfo& userInfo) {
    Notification notification{name, userInfo};
    posted_.push_back(notification);
    // An observer may add or remove observers: call the ones there now.
    std::vector<Observer> targets;
    // The matching functions are copied out first, so an observer that changes observers_ cannot
    // upset the loop that calls them. One removed by an earlier observer during this post is still
    // called this once.
    for (const Entry& e : observers_) {
        if (e.name == name) targets.push_back(e.observer);
    }
    for (const Observer& observer : targets) observer(notification);
}

void ReaderHandOffCenter::Post(const std::string& name, const UserInfo& userInfo) {
    if (name != kLoadAndOpenBookNotification) return;
    auto book = userInfo.find("fileName");
    if (book == userInfo.end()) return;
    std::optional<StringArray> command = defaults_.StringArrayForKey(kReaderCommandKey);
    if (!command) return;
    HandOffBook(*command, AbsolutePath(book->second), err_);
}

}  // namespace vf
