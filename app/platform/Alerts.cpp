/*
 * Answers alerts without a window and returns the index of the chosen button. The terminal
 * presenter tries its answered hook, then prints the alert and reads a reply if a terminal is
 * there; the scripted one records each alert and plays back queued answers. In both, button 0 is
 * the fallback.
 */
#include "app/platform/Alerts.h"

#include <cctype>

namespace vf {

TerminalAlertPresenter::TerminalAlertPresenter(std::FILE* in, std::FILE* err, bool interactive,
                                               std::string prefix)
    : in_(in), err_(err), interactive_(interactive), prefix_(std::move(prefix)) {}

namespace {

// The cast matters: std::tolower is undefined for a negative char, such as a byte of non-ASCII
// text.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

int TerminalAlertPresenter::RunModal(const Alert& alert) {
    if (answered) {
        // A hook that returns no value leaves the alert to be printed and asked below.
        if (std::optional<int> button = answered(alert)) return *button;
    }
    std::vector<std::string> buttons = alert.buttons;
    if (buttons.empty()) buttons.push_back("OK");
    std::string line = prefix_ + alert.messageText;
    if (annotate) line += annotate(alert);
    std::fprintf(err_, "%s\n", line.c_str());
    if (!alert.informativeText.empty()) std::fprintf(err_, "%s\n", alert.informativeText.c_str());
    // With one button there is nothing to choose, so no input is read.
    if (buttons.size() == 1) {
        std::fflush(err_);
        return 0;
    }
    std::string choices;
    for (size_t i = 0; i < buttons.size(); ++i) choices += (i ? "/" : "") + buttons[i];
    if (!interactive_) {
        std::fprintf(err_, "(%s: %s, as no terminal can answer)\n", choices.c_str(),
                     buttons[0].c_str());
        std::fflush(err_);
        return 0;
    }
    for (;;) {
        std::fprintf(err_, "%s? [%s] ", choices.c_str(), buttons[0].c_str());
        std::fflush(err_);
        std::string line;
        int c;
        while ((c = std::fgetc(in_)) != EOF && c != '\n') line += static_cast<char>(c);
        if (c == EOF) std::fputc('\n', err_);
        std::string answer = Lower(Trimmed(line));
        if (answer.empty()) return 0;
        // A full name wins at once; otherwise the start of a name will do if it fits one button.
        // With Save and Save As, "save" picks 0, while "sa" fits both and asks again.
        int match = -1, matches = 0;
        for (size_t i = 0; i < buttons.size(); ++i) {
            std::string name = Lower(buttons[i]);
            if (name == answer) {
                match = static_cast<int>(i);
                matches = 1;
                break;
            }
            if (name.compare(0, answer.size(), answer) == 0) {
                match = static_cast<int>(i);
                ++matches;
            }
        }
        if (matches == 1) return match;
        // At the end of input asking again would loop forever, so an unmatched reply takes the
        // first button.
        if (c == EOF) return 0;
    }
}

int ScriptedAlertPresenter::RunModal(const Alert& alert) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(alert);
    if (answers_.empty()) return 0;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ScriptedAlertPresenter::Answer(std::vector<int> buttons) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces answers still queued, so a new script starts fresh.
    answers_.assign(buttons.begin(), buttons.end());
}

std::vector<Alert> ScriptedAlertPresenter::Shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

}  // namespace vf
