// The replacement-pairs file: one pair a line, the text to replace, a tab,
// and its replacement (the rest of the line). A line without a tab deletes
// its text; a line whose first text is empty is passed over; "\r\n" line ends
// are accepted.
#pragma once

#include <string>
#include <vector>

#include "app/platform/UserDefaults.h"

namespace vf {

struct ReplacementPairs {
    StringArray replace;
    StringArray with;
};

// False with *error set when the file cannot be read.
bool ReadReplacementsFile(const std::string& path, ReplacementPairs* pairs, std::string* error);

// The file's text for pairs; false with *error naming the first pair that
// the format cannot hold (a tab or line break in the first text, a line break
// in the second).
bool FormatReplacements(const ReplacementPairs& pairs, std::string* text, std::string* error);

}  // namespace vf
