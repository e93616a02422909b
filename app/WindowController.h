// WindowController: the base of the window controllers. The window is
// loaded on first use: loadWindow stands for the nib (it sets up the
// controls and their actions), then windowDidLoad runs once. The controller
// is the window's delegate.
#pragma once

#include <string>
#include <utility>

#include "app/platform/Platform.h"

namespace vf {

class WindowController : public WindowDelegate {
public:
    WindowController(Platform& platform, std::string windowNibName)
        : platform_(platform), windowNibName_(std::move(windowNibName)) {}
    ~WindowController() override = default;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    const std::string& windowNibName() const { return windowNibName_; }
    bool isWindowLoaded() const { return loaded_; }
    // Loads the window when it is not loaded yet.
    Window& window() {
        if (!loaded_) {
            loaded_ = true;
            window_.delegate = this;
            loadWindow();
            windowDidLoad();
        }
        return window_;
    }
    void showWindow() { window().makeKeyAndOrderFront(); }
    void close() { window().close(); }

protected:
    virtual void loadWindow() {}
    virtual void windowDidLoad() {}

    // Off the main thread a forwarder queues itself there without waiting:
    // true when it did, so the caller returns.
    template <typename Again>
    bool QueuedOnMainThread(Again&& again) {
        if (platform_.mainQueue.IsMainThread()) return false;
        platform_.mainQueue.Perform(std::forward<Again>(again), false);
        return true;
    }
    // The engine's message as the window's informational alert.
    void ShowInformationalAlert(const std::string& text) {
        Alert alert;
        alert.style = AlertStyle::kInformational;
        alert.messageText = text;
        platform_.alerts.RunModal(alert);
    }

    Platform& platform_;

private:
    std::string windowNibName_;
    Window window_;
    bool loaded_ = false;
};

}  // namespace vf
