// ReplacementsWindowController: the replacements editor, ten rows of "Replace
// This" and "With This". The caller hands it the stored pairs, runs it
// modally and reads the pairs back; only Done changes them, compacting the
// rows whose first field holds text.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/WindowController.h"

namespace vf {

class ReplacementsWindowController : public WindowController {
public:
    static constexpr int kRows = 10;

    explicit ReplacementsWindowController(Platform& platform)
        : WindowController(platform, "ReplacementsWindowController") {}

    // Set by the caller before the window loads; none: not set.
    std::optional<StringArray> replArray;
    std::optional<StringArray> withArray;

    // The rows' fields (the nib's replaceThis0 ... withThis9).
    std::array<TextField, kRows> replaceThis;
    std::array<TextField, kRows> withThis;
    // Each column's fields in row order, gathered when the window loads.
    std::vector<TextField*> replaceThisFields;
    std::vector<TextField*> withThisFields;
    Button clearAllButton, clearAllWithButton, doneButton;

    void onClearAll();
    void onClearAllWith();
    void onDone();
    void windowWillClose(Window& window) override;

protected:
    void loadWindow() override;
    void windowDidLoad() override;
};

}  // namespace vf
