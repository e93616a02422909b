// AlertPresenter: modal alerts, the stand-in for the platform's alert panels.
// RunModal shows an alert and answers the index of the button pressed (0 the
// first, which is the default button). An alert with no buttons has one, "OK".
//
// - TerminalAlertPresenter, the command line's: an alert with one button is
//   printed on stderr, its message after the command's name. With more, a
//   terminal is asked (the buttons are listed; Enter or the end of input
//   presses the first, a button's name or the start of it presses that one);
//   without a terminal the first is taken and said so.
// - ScriptedAlertPresenter, the scriptable one: records every alert and
//   answers from a list of button indexes (the first button when it runs out).
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vf {

enum class AlertStyle { kWarning, kInformational, kCritical };

struct Alert {
    AlertStyle style = AlertStyle::kWarning;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // empty: one "OK"
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual int RunModal(const Alert& alert) = 0;
};

class TerminalAlertPresenter : public AlertPresenter {
public:
    // interactive: in and err are a terminal the user answers on. prefix goes
    // before each message ("volumeforge build: ").
    TerminalAlertPresenter(std::FILE* in, std::FILE* err, bool interactive,
                           std::string prefix = "");
    int RunModal(const Alert& alert) override;

    // What a command adds to an alert's message line (a reason it knows).
    std::function<std::string(const Alert&)> annotate;
    // Called before an alert is shown: the button the command has already
    // chosen (the alert is then not shown), or none to show it.
    std::function<std::optional<int>(const Alert&)> answered;

private:
    std::FILE* in_;
    std::FILE* err_;
    bool interactive_;
    std::string prefix_;
};

class ScriptedAlertPresenter : public AlertPresenter {
public:
    int RunModal(const Alert& alert) override;
    // The answers, in order, for the alerts to come.
    void Answer(std::vector<int> buttons);
    std::vector<Alert> Shown();

private:
    std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<Alert> shown_;
};

}  // namespace vf
