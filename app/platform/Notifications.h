// Notification centers, the stand-ins for the platform's in-process and
// distributed notification centers. A notification is a name and a user info
// of string values.
//
// - NotificationCenter (in-process): observers by name, called at once in the
//   order they were added; every post is recorded, so one class serves the
//   command line and the tests.
// - DistributedNotificationCenter: notifications for other programs.
//   ReaderHandOffCenter, the command line's, knows one listener, the reader:
//   the notification that asks it to open a book runs the stored reader
//   command with the book (see ReaderHandOff.h) and every other notification
//   goes nowhere. RecordingDistributedCenter, the scriptable one, records.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vf {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
    std::string name;
    UserInfo userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    // Answers a token for RemoveObserver.
    int AddObserver(const std::string& name, Observer observer);
    void RemoveObserver(int token);
    void Post(const std::string& name, const UserInfo& userInfo = {});
    const std::vector<Notification>& Posted() const { return posted_; }

private:
    struct Entry {
        int token;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> observers_;
    std::vector<Notification> posted_;
    int nextToken_ = 1;
};

class DistributedNotificationCenter {
public:
    virtual ~DistributedNotificationCenter() = default;
    virtual void Post(const std::string& name, const UserInfo& userInfo) = 0;
};

class RecordingDistributedCenter : public DistributedNotificationCenter {
public:
    void Post(const std::string& name, const UserInfo& userInfo) override {
        posted_.push_back({name, userInfo});
    }
    const std::vector<Notification>& Posted() const { return posted_; }

private:
    std::vector<Notification> posted_;
};

class UserDefaults;

// The name of the notification that asks the reader to open a book, with the
// book's path under "fileName".
inline constexpr const char* kLoadAndOpenBookNotification =
    "com.corvanth.Lampstand.LoadAndOpenBookDistributedNotification";

class ReaderHandOffCenter : public DistributedNotificationCenter {
public:
    // The reader command is read from defaults when a book is handed off;
    // messages go to err.
    ReaderHandOffCenter(UserDefaults& defaults, std::FILE* err) : defaults_(defaults), err_(err) {}
    void Post(const std::string& name, const UserInfo& userInfo) override;

private:
    UserDefaults& defaults_;
    std::FILE* err_;
};

}  // namespace vf
