/*
 * Fills, clears and reads back the rows of the replacements editor. Loading titles the buttons and
 * binds their actions, and windowDidLoad then gathers the field pointers that the button actions
 * index. Edits stay in the text fields until onDone rebuilds the caller's two arrays from them.
 */
#include "app/ReplacementsWindowController.h"

namespace vf {

void ReplacementsWindowController::loadWindow() {
    window().title = "Replacements";
    clearAllButton.setTitle("Clear All");
    clearAllWithButton.setTitle("Clear All 'With This'");
    doneButton.setTitle("Done");
    clearAllButton.action = [this] { onClearAll(); };
    clearAllWithButton.action = [this] { onClearAllWith(); };
    doneButton.action = [this] { onDone(); };
}

void ReplacementsWindowController::windowDidLoad() {
    // The vectors point into this object's own arrays; clearing first keeps a repeated load from
    // doubling the rows.
    replaceThisFields.clear();
    withThisFields.clear();
    for (int i = 0; i < kRows; ++i) {
        replaceThisFields.push_back(&replaceThis[i]);
        withThisFields.push_back(&withThis[i]);
    }
    if (!replArray || !withArray || replArray->empty()) return;
    for (size_t i = 0; i < replArray->size() && i < kRows; ++i) {
        replaceThisFields[i]->setStringValue((*replArray)[i]);
        // The second list may be shorter than the first; rows past its end keep their field
        // untouched.
        if (i < withArray->size()) withThisFields[i]->setStringValue((*withArray)[i]);
    }
}

void ReplacementsWindowController::onClearAll() {
    Alert alert;
    alert.style = AlertStyle::kInformational;
    alert.messageText = "Are you sure you want to clear all 'Replace This' and 'With This' values?";
    alert.buttons = {"Yes", "No"};
    // RunModal gives the index of the chosen button, so anything but 0 ("Yes") leaves the fields
    // alone.
    if (platform_.alerts.RunModal(alert) != 0) return;
    for (int i = 0; i < kRows; ++i) {
        replaceThisFields[i]->setStringValue("");
        withThisFields[i]->setStringValue("");
    }
}

void ReplacementsWindowController::onClearAllWith() {
    Alert alert;
    alert.style = AlertStyle::kInformational;
    alert.messageText = "Are you sure you want to clear all 'With This' values?";
    alert.informativeText = "'Replace This' values will be left as-is.";
    alert.buttons = {"Yes", "No"};
    if (platform_.alerts.RunModal(alert) != 0) return;
    for (TextField* field : withThisFields) field->setStringValue("");
}

void ReplacementsWindowController::onDone() {
    if (replArray) replArray->clear();
    if (withArray) withArray->clear();
    for (int i = 0; i < kRows; ++i) {
        // Skipping the whole row keeps both lists in step: with only rows 0 and 2 filled, their
        // pairs land at indexes 0 and 1.
        if (replaceThisFields[i]->stringValue().empty()) continue;
        if (replArray) replArray->push_back(replaceThisFields[i]->stringValue());
        if (withArray) withArray->push_back(withThisFields[i]->stringValue());
    }
    close();
}

void ReplacementsWindowController::windowWillClose(Window& closing) {
    // Another window's modal run must not be ended by this one closing.
    if (platform_.application.modalWindow() == &closing) platform_.application.stopModal();
}

}  // namespace vf
