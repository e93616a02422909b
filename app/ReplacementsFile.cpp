/*
 * Converts replacement pairs to and from text with one pair a line, split at the first tab.
 * Reading is lenient and skips lines without a text to replace; writing refuses a pair that would
 * not read back the same.
 */
#include "app/ReplacementsFile.h"

#include "app/platform/Paths.h"

namespace vf {

bool ReadReplacementsFile(const std::string& path, ReplacementPairs* pairs, std::string* error) {
    std::string text;
    // A failed read returns before the lists are cleared, so the caller's pairs survive.
    if (!ReadWholeFile(path, &text, error)) return false;
    pairs->replace.clear();
    pairs->with.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Lets files with CR LF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        // Without a tab this takes the whole line, and the replacement becomes empty.
        std::string replace = line.substr(0, tab);
        if (replace.empty()) continue;
        pairs->replace.push_back(replace);
        pairs->with.push_back(tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return true;
}

bool FormatReplacements(const ReplacementPairs& pairs, std::string* text, std::string* error) {
    text->clear();
    for (size_t i = 0; i < pairs.replace.size(); ++i) {
        const std::string& replace = pairs.replace[i];
        const std::string with = i < pairs.with.size() ? pairs.with[i] : "";
        // On failure *text still holds the pairs before this one, so use it only after true.
        if (replace.find_first_of("\t\r\n") != std::string::npos ||
            with.find_first_of("\r\n") != std::string::npos) {
            *error = "pair " + std::to_string(i + 1) +
                     " holds a tab or a line break the file cannot hold";
            return false;
        }
        *text += replace + "\t" + with + "\n";
    }
    return true;
}

}  // namespace vf
