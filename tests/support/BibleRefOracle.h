// The reference cases of tests/data/bibleref/ (texts in English and Spanish
// with the ranges the parser gives for them, cross-checked against another
// parser) and the one-line form their ranges are written in.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"

namespace vftest {

// "sb,sc,sv,sl,eb,ec,ev,el" with letters as the letter or '-'.
inline std::string DescribeRange(const BibleRange* r) {
    std::ostringstream s;
    s << r->startBook << ',' << r->startChapter << ',' << r->startVerse << ','
      << (r->startLetter ? static_cast<char>(r->startLetter) : '-') << ',' << r->endBook << ','
      << r->endChapter << ',' << r->endVerse << ','
      << (r->endLetter ? static_cast<char>(r->endLetter) : '-');
    return s.str();
}

// The ranges of a reference, each as DescribeRange, separated by blanks.
inline std::string DescribeRanges(const cBibleReference& ref) {
    std::string out;
    for (const BibleRange* r = ref.GetFirstRange(); r; r = ref.GetNextRange(r)) {
        if (!out.empty()) out += ' ';
        out += DescribeRange(r);
    }
    return out;
}

// Adds to `ref` the ranges written as DescribeRanges writes them; false when
// the text is not of that form.
inline bool AddDescribedRanges(cBibleReference& ref, const std::string& ranges) {
    std::istringstream in(ranges);
    std::string one;
    while (in >> one) {
        int field[8] = {};
        std::istringstream fields(one);
        std::string item;
        for (int i = 0; i < 8; ++i) {
            if (!std::getline(fields, item, ',') || item.empty()) return false;
            if (i == 3 || i == 7) {
                field[i] = item == "-" ? 0 : static_cast<unsigned char>(item[0]);
            } else {
                field[i] = std::stoi(item);
            }
        }
        BibleRange* r = ref.AddRange();
        r->startBook = field[0];
        r->startChapter = field[1];
        r->startVerse = field[2];
        r->startLetter = static_cast<unsigned char>(field[3]);
        r->endBook = field[4];
        r->endChapter = field[5];
        r->endVerse = field[6];
        r->endLetter = static_cast<unsigned char>(field[7]);
    }
    return true;
}

struct sOracleCase {
    int language = 1033;
    std::string group, text, ranges;  // ranges as DescribeRanges
    int result = 0, end = 0;          // ParseRefList's answer and end position
    int line = 0;
};

inline std::string UnescapeOracleText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The cases of tests/data/bibleref/<name>: language, group, text, result,
// end, then one field per range.
inline std::vector<sOracleCase> ReadOracle(const char* name) {
    std::vector<sOracleCase> cases;
    std::ifstream in(std::string(VF_TEST_DATA_DIR) + "/bibleref/" + name);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;) {
            const size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        if (fields.size() < 5) continue;
        sOracleCase c;
        c.language = std::stoi(fields[0]);
        c.group = fields[1];
        c.text = UnescapeOracleText(fields[2]);
        c.result = std::stoi(fields[3]);
        c.end = std::stoi(fields[4]);
        for (size_t i = 5; i < fields.size(); ++i) c.ranges += (i > 5 ? " " : "") + fields[i];
        c.line = number;
        cases.push_back(c);
    }
    return cases;
}

}  // namespace vftest
