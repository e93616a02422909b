// Platform: the services the window controllers use, gathered in one place,
// with the two sets that provide them: the command line's and the
// scriptable one the tests drive (ScriptedPlatform.h).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/Alerts.h"
#include "app/platform/Application.h"
#include "app/platform/MainQueue.h"
#include "app/platform/Notifications.h"
#include "app/platform/OpenPanel.h"
#include "app/platform/Resources.h"
#include "app/platform/SystemLog.h"
#include "app/platform/Updater.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/WebView.h"
#include "app/platform/Window.h"
#include "app/platform/Workspace.h"

namespace vf {

struct Platform {
    UserDefaults& defaults;
    MainQueue& mainQueue;
    AlertPresenter& alerts;
    NotificationCenter& notifications;
    DistributedNotificationCenter& distributedNotifications;
    Workspace& workspace;
    OpenPanel& openPanel;
    WebViewFactory& webViews;
    Screen& screen;
    Application& application;
    Resources& resources;
    SystemLog& systemLog;
    Updater* sharedUpdater = nullptr;  // none
};

// The command line's platform for one command.
class CommandLinePlatform {
public:
    struct Options {
        std::FILE* in = stdin;
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        // Alerts with a choice ask on the terminal (else the first button).
        bool interactive = false;
        // Before each alert's message ("volumeforge build: ").
        std::string alertPrefix;
        // False: nothing is read from or written to the store (--no-preferences).
        bool usePreferences = true;
        // The type each known key must have in the store.
        JsonUserDefaults::Schema schema = nullptr;
        PageDisplay pageDisplay = PageDisplay::kNever;
        // The open panel's answer.
        std::optional<std::string> operand;
    };
    explicit CommandLinePlatform(const Options& options);
    CommandLinePlatform(const CommandLinePlatform&) = delete;
    CommandLinePlatform& operator=(const CommandLinePlatform&) = delete;

    Platform& platform() { return platform_; }
    // The store when preferences are used, else null.
    JsonUserDefaults* store() { return store_.get(); }
    OperandOpenPanel& openPanel() { return openPanel_; }
    TerminalAlertPresenter& alerts() { return alerts_; }
    TextWebViewFactory& webViews() { return webViews_; }
    EventMainQueue& mainQueue() { return mainQueue_; }

private:
    std::unique_ptr<JsonUserDefaults> store_;
    std::unique_ptr<MemoryUserDefaults> memory_;
    EventMainQueue mainQueue_;
    TerminalAlertPresenter alerts_;
    NotificationCenter notifications_;
    ReaderHandOffCenter distributed_;
    CommandLineWorkspace workspace_;
    OperandOpenPanel openPanel_;
    TextWebViewFactory webViews_;
    Screen screen_;
    CommandLineApplication application_;
    Resources resources_;
    StreamSystemLog systemLog_;
    Platform platform_;
};

}  // namespace vf
