// The running text of a tagged source as the reference benchmarks read it,
// and the parse attempt at every word that the automatic linker and the Verse
// Linker make: the yardstick the Verse Linker's benchmark compares with.
#pragma once

#include <string>
#include <vector>

#include "bibleref/BibleReference.h"

namespace vftest {

// The text between the tags, entities kept, tags and line ends as blanks.
inline std::string RunningText(const std::string& html) {
    std::string text;
    text.reserve(html.size());
    bool inTag = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
            text += ' ';
        } else if (!inTag) {
            text += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
        }
    }
    return text;
}

// Word starts: after a blank, at a letter or digit.
inline std::vector<int> WordStarts(const std::string& text) {
    std::vector<int> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool wordChar =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
        if (wordChar && (i == 0 || text[i - 1] == ' ')) starts.push_back(static_cast<int>(i));
    }
    return starts;
}

// Parses a reference list at every start; answers how many found one.
inline long long ParseAtEveryWord(const std::string& text, const std::vector<int>& starts) {
    long long found = 0;
    cBibleReference ref;
    for (int start : starts) {
        int position = start;
        ref.ParseRefList(text.c_str(), position);
        found += ref.HasRanges();
    }
    return found;
}

}  // namespace vftest
