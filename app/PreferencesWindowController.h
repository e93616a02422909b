// PreferencesWindowController: the preferences window, three check boxes for
// the tool windows that open at launch. Each click stores its box at once.
#pragma once

#include <memory>

#include "app/WindowController.h"

namespace vf {

class PreferencesWindowController : public WindowController {
public:
    explicit PreferencesWindowController(Platform& platform)
        : WindowController(platform, "PreferencesWindowController") {}
    static std::unique_ptr<PreferencesWindowController> factory(Platform& platform) {
        return std::make_unique<PreferencesWindowController>(platform);
    }

    Button volumeForgeCheckBox{Button::Kind::kCheckBox};
    Button docAnalyzerCheckBox{Button::Kind::kCheckBox};
    Button verseLinkerCheckBox{Button::Kind::kCheckBox};
    Button doneButton;

    void onVolumeForge(Button& sender);
    void onDocAnalyzer(Button& sender);
    void onVerseLinker(Button& sender);
    void onDoneButton();

protected:
    void loadWindow() override;
    void windowDidLoad() override;
};

}  // namespace vf
