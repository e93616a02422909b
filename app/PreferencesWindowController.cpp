/*
 * Ties three check boxes to three stored switches. Loading gives the boxes their titles and
 * handlers, then their states from the store; after that a box's action writes its state straight
 * back. Done therefore has nothing to save and just closes the window.
 */
#include "app/PreferencesWindowController.h"

#include "app/PreferenceKeys.h"

namespace vf {

void PreferencesWindowController::loadWindow() {
    window().title = "Preferences";
    volumeForgeCheckBox.setTitle("Open the VolumeForge window at launch");
    docAnalyzerCheckBox.setTitle("Open the DocAnalyzer window at launch");
    verseLinkerCheckBox.setTitle("Open the VerseLinker window at launch");
    doneButton.setTitle("Done");
    // The handlers capture this, so the controller must stay at the same address for as long as
    // its buttons can be used.
    volumeForgeCheckBox.action = [this] { onVolumeForge(volumeForgeCheckBox); };
    docAnalyzerCheckBox.action = [this] { onDocAnalyzer(docAnalyzerCheckBox); };
    verseLinkerCheckBox.action = [this] { onVerseLinker(verseLinkerCheckBox); };
    doneButton.action = [this] { onDoneButton(); };
}

void PreferencesWindowController::windowDidLoad() {
    UserDefaults& defaults = platform_.defaults;
    volumeForgeCheckBox.setState(defaults.BoolForKey(kVolumeForgeAtLaunchKey) ? 1 : 0);
    docAnalyzerCheckBox.setState(defaults.BoolForKey(kDocAnalyzerAtLaunchKey) ? 1 : 0);
    verseLinkerCheckBox.setState(defaults.BoolForKey(kVerseLinkerAtLaunchKey) ? 1 : 0);
}

void PreferencesWindowController::onVolumeForge(Button& sender) {
    // Stores the state the box has at this moment, so whoever calls the action from code must set
    // the state first.
    platform_.defaults.SetBool(kVolumeForgeAtLaunchKey, sender.state() == 1);
}

void PreferencesWindowController::onDocAnalyzer(Button& sender) {
    platform_.defaults.SetBool(kDocAnalyzerAtLaunchKey, sender.state() == 1);
}

void PreferencesWindowController::onVerseLinker(Button& sender) {
    platform_.defaults.SetBool(kVerseLinkerAtLaunchKey, sender.state() == 1);
}

void PreferencesWindowController::onDoneButton() {
    close();
}

}  // namespace vf
