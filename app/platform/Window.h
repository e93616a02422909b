// Window, control, menu and screen models: the state of the interface objects
// the window controllers work on, with no drawing. The command line's views
// watch them (a control can name an observer of its changes) and the tests
// read them; a user's click is performClick.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vf {

class WebView;

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowWillClose(Window& window) { (void)window; }
};

class Window {
public:
    std::string title;
    Rect frame;
    bool visible = false;
    WindowDelegate* delegate = nullptr;
    // A sheet: the window it is attached to; a window: its sheet.
    Window* sheetParent = nullptr;
    Window* attachedSheet = nullptr;
    // The web view that fills the window, if any.
    WebView* webView = nullptr;

    void makeKeyAndOrderFront() { visible = true; }
    // Tells the delegate, then hides the window.
    void close() {
        if (delegate) delegate->windowWillClose(*this);
        visible = false;
    }
};

// Calls an observer whenever the control's value changes.
template <typename T>
class Observable {
public:
    void SetObserver(std::function<void(const T&)> observer) { observer_ = std::move(observer); }

protected:
    void Changed(const T& value) {
        if (observer_) observer_(value);
    }

private:
    std::function<void(const T&)> observer_;
};

class TextField : public Observable<std::string> {
public:
    const std::string& stringValue() const { return value_; }
    void setStringValue(std::string value) {
        value_ = std::move(value);
        Changed(value_);
    }
    bool editable = true;
    bool needsDisplay = false;
    // Return in the field.
    std::function<void()> action;
    void performAction() {
        if (action) action();
    }

private:
    std::string value_;
};

// Push buttons and check boxes. A check box's click flips its state first.
class Button : public Observable<std::string> {
public:
    enum class Kind { kPush, kCheckBox };
    explicit Button(Kind kind = Kind::kPush) : kind_(kind) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title) {
        title_ = std::move(title);
        Changed(title_);
    }
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    bool enabled = true;
    bool hidden = false;
    std::function<void()> action;

    void performClick() {
        if (!enabled) return;
        if (kind_ == Kind::kCheckBox) state_ = state_ ? 0 : 1;
        if (action) action();
    }

private:
    Kind kind_;
    std::string title_;
    int state_ = 0;
};

class ProgressIndicator : public Observable<bool> {
public:
    // A determinate indicator's range and value.
    double minValue = 0;
    double maxValue = 100;
    double doubleValue() const { return value_; }
    void setDoubleValue(double value) {
        value_ = value;
        if (valueObserver) valueObserver(value);
    }
    std::function<void(double)> valueObserver;

    bool animating() const { return animating_; }
    void startAnimation() {
        animating_ = true;
        Changed(true);
    }
    void stopAnimation() {
        animating_ = false;
        Changed(false);
    }

private:
    bool animating_ = false;
    double value_ = 0;
};

// A text view's text with one highlighted range, counted in characters
// (code points), as the view shows it scrolled to the range.
class TextView : public Observable<std::string> {
public:
    struct Range {
        size_t location = 0;
        size_t length = 0;
        bool operator==(const Range&) const = default;
    };
    const std::string& string() const { return text_; }
    void setString(std::string text) {
        text_ = std::move(text);
        highlight.reset();
        Changed(text_);
    }
    std::optional<Range> highlight;
    bool editable = false;

private:
    std::string text_;
};

class MenuItem {
public:
    int tag = 0;
    std::string title;
    // The receiver of the item's action: an object's address, compared only.
    const void* target = nullptr;
    std::string action;  // the action's name ("checkForUpdates:"), empty for none
    bool enabled = true;
    bool hidden = false;
};

class Menu {
public:
    std::vector<MenuItem> items;
    MenuItem* itemWithTag(int tag) {
        for (MenuItem& item : items) {
            if (item.tag == tag) return &item;
        }
        return nullptr;
    }
};

// The screens: the visible area of the main one, none on the command line.
class Screen {
public:
    std::optional<Rect> mainScreenVisibleFrame;
};

}  // namespace vf
