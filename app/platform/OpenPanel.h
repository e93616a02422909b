// OpenPanel: choosing files or folders, the stand-in for the platform's open
// panel. Run answers the chosen paths (absolute), or none when the user
// cancelled. The sheet form calls its completion at once with the answer.
//
// - OperandOpenPanel, the command line's: the file or folder named on the
//   command line is the choice; without one the panel is cancelled. A panel
//   that may choose and make folders makes a missing one of that name.
// - ScriptedOpenPanel: records each panel's options and answers from a list.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vf {

class Window;

struct OpenPanelOptions {
    std::string title;
    std::string message;
    std::vector<std::string> allowedFileTypes;  // empty: any
    bool allowsOtherFileTypes = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    bool allowsMultipleSelection = false;
};

// One file of the given types (other types allowed, no folders), as the
// tools' Browse buttons ask for.
inline OpenPanelOptions OneFilePanelOptions(std::vector<std::string> types) {
    OpenPanelOptions options;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.allowedFileTypes = std::move(types);
    options.allowsOtherFileTypes = true;
    return options;
}

using OpenPanelResult = std::optional<std::vector<std::string>>;

class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    // Application-modal.
    virtual OpenPanelResult RunModal(const OpenPanelOptions& options) = 0;
    // As a sheet on a window.
    void BeginSheetModal(Window& window, const OpenPanelOptions& options,
                         const std::function<void(const OpenPanelResult&)>& completion) {
        (void)window;
        completion(RunModal(options));
    }
};

class OperandOpenPanel : public OpenPanel {
public:
    explicit OperandOpenPanel(std::optional<std::string> operand = std::nullopt)
        : operand(std::move(operand)) {}
    OpenPanelResult RunModal(const OpenPanelOptions& options) override;
    std::optional<std::string> operand;
};

class ScriptedOpenPanel : public OpenPanel {
public:
    OpenPanelResult RunModal(const OpenPanelOptions& options) override {
        shown.push_back(options);
        if (answers.empty()) return std::nullopt;
        OpenPanelResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<OpenPanelOptions> shown;
    std::deque<OpenPanelResult> answers;
};

}  // namespace vf
