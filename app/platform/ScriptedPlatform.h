// The scriptable platform: every service records what it was asked and
// answers from what the test sets up.
#pragma once

#include <string>

#include "app/platform/Platform.h"

namespace vf {

// A test sets answers on the public services and reads their records there, and hands platform()
// to the code it exercises.
class ScriptedPlatform {
public:
    explicit ScriptedPlatform(std::string resources = "")
        : resources_(std::move(resources)), platform_{defaults,      mainQueue,   alerts,
                                                      notifications, distributed, workspace,
                                                      openPanel,     webViews,    screen,
                                                      application,   resources_,  systemLog} {}
    // A copied platform_ would be copied from the other object's, not built from the copy's own
    // services, so copying is deleted.
    ScriptedPlatform(const ScriptedPlatform&) = delete;
    ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

    Platform& platform() { return platform_; }

    MemoryUserDefaults defaults;
    ScriptedMainQueue mainQueue;
    ScriptedAlertPresenter alerts;
    NotificationCenter notifications;
    RecordingDistributedCenter distributed;
    RecordingWorkspace workspace;
    ScriptedOpenPanel openPanel;
    RecordingWebViewFactory webViews;
    Screen screen;
    RecordingApplication application;
    RecordingSystemLog systemLog;

private:
    Resources resources_;
    // Members are constructed in declaration order, so this stays last: its initialiser uses
    // resources_ and the services above.
    Platform platform_;
};

}  // namespace vf
