/*
 * Works out the reader version a book needs and words the closing part of the build log.
 * DecideReaderVersion runs the book through the rule table in order and gathers the version, the
 * log lines and the reasons in one cReaderVersion. NeedsCompatibilityNote, CompatibilityNote and
 * SummarizeBuild read that result, so it has to be decided first. No function here keeps state
 * between calls.
 */
#include "compiler/BuildSummary.h"

#include <cstring>
#include <initializer_list>

namespace {

using cWhen = cReaderVersionRule::cReasonWhen;

bool Is(const cBookInfo& b, int pub, std::initializer_list<int> books) {
    if (b.pubId != pub) return false;
    for (int book : books)
        if (b.bookId == book) return true;
    return false;
}

bool HasOwnBookList(const cBookInfo& b) {
    return b.isBible && !b.bibleBooks.IsEmpty();
}

// Whether 166 (John as the RP2005 versifies it) is in the book list.
bool ListsRP2005John(const cBookInfo& b) {
    if (!HasOwnBookList(b)) return false;
    const cQString& list = b.bibleBooks;
    // Compares whole comma-separated numbers, so 1166 does not count as 166. For "1,166" the
    // pieces are [0, 1) and [2, 5): when no further comma is found, the end of the list ends the
    // piece, and start then moves past it and stops the loop.
    for (int start = 0; start <= list.GetLength();) {
        int end = list.Find(',', start);
        if (end < 0) end = list.GetLength();
        if (list.Mid(start, end - start).ToInt() == 166) return true;
        start = end + 1;
    }
    return false;
}

// "%d.%03d"
void AppendVersion(cQString& text, int major, int minor) {
    text.FormatInteger(major, 10, true);
    text += '.';
    text.FormatInteger(minor, 10, true, 3, true);
}

}  // namespace

// clang-format off
const cReaderVersionRule kReaderVersionRules[20] = {
    {58, [](const cBookInfo& b) { return b.languageSet && b.bookLanguage == 10; },
     "Spanish books require reader version 1.058\n", cWhen::kNever, {}},
    {57, [](const cBookInfo& b) { return Is(b, 101, {40}); },
     "NAB requires reader version 1.057\n", cWhen::kNever, {}},
    {59, [](const cBookInfo& b) { return b.hasHebrew || b.hasGreek; },
     "Books containing Hebrew or Greek require reader version 1.059\n", cWhen::kNever, {}},
    {60, [](const cBookInfo& b) { return Is(b, 101, {54}); },
     "NCV requires reader version 1.060\n", cWhen::kNever, {}},
    {61, [](const cBookInfo& b) { return b.options.Find("ignoreintrabooksync") >= 0; },
     "ignoreintrabooksync flag requires reader version 1.061\n", cWhen::kNever, {}},
    {62, [](const cBookInfo& b) { return Is(b, 101, {58}) || Is(b, 1, {122, 123, 125, 126}); },
     "NIrV, BBE, GEN, WBS and WEY Bibles require reader version 1.062\n", cWhen::kNever, {}},
    {63, [](const cBookInfo& b) { return Is(b, 101, {71}); },
     "GWT requires reader version 1.063\n", cWhen::kNever, {}},
    {66, [](const cBookInfo& b) { return Is(b, 701, {27}); },
     "ICB requires reader version 1.066\n", cWhen::kNever, {}},
    {67, [](const cBookInfo& b) { return Is(b, 701, {26}); },
     "Expanded Bible requires reader version 1.067\n", cWhen::kNever, {}},
    {68, [](const cBookInfo& b) { return Is(b, 101, {71}) && b.abbrev.CompareNoCase("GW") == 0; },
     "GW requires reader version 1.068\n", cWhen::kNever, {}},
    {69, [](const cBookInfo& b) { return Is(b, 101, {169}); },
     "NABRE requires reader version 1.069\n", cWhen::kNever, {}},
    {70, [](const cBookInfo& b) { return Is(b, 101, {166, 170, 172, 173}); },
     "%s requires reader version 1.070\n", cWhen::kNever, {}},
    {71, [](const cBookInfo& b) { return b.languageSet && b.bookLanguage == 535; },
     "Greek books require reader version 1.071\n", cWhen::kNever, {}},
    {72, [](const cBookInfo& b) { return b.hasLatin || b.hasTransliteration; },
     "Books with Latin or Transliterated text require reader version 1.072\n", cWhen::kNever, {}},
    {77, [](const cBookInfo& b) {
         // The two entries for 77 stand before those for 74 to 76. Once the minor version is 77
         // the later ones can no longer fire or log a line, but being kWhenPresent they still give
         // their reasons.
         return Is(b, 101, {281, 286, 287, 298, 304}) || Is(b, 1, {219, 223, 224, 225});
     },
     "RP2005, BYZGNT, TRGNT, WHGNT, CSB, CSBEC, NIVEC, TPT, and WEBEC all require reader version "
     "1.077\n",
     cWhen::kWhenFired, {{"Newer Bibles require 1.077. ", nullptr}}},
    {77, HasOwnBookList,
     "Bibles with ls_biblebooks meta tag require reader version 1.077\n",
     cWhen::kWhenPresent, {{"ls_biblebooks tag requires 1.077. ", nullptr}}},
    {74, [](const cBookInfo& b) { return b.hasNonBmpImages || b.hasAppHttpLinks; },
     "Books with non-bmp image files or apphttp: links require reader version 1.074\n",
     cWhen::kWhenPresent,
     {{"Non-BMP images require 1.074. ", [](const cBookInfo& b) { return b.hasNonBmpImages != 0; }},
      {"apphttp: links require 1.074. ", [](const cBookInfo& b) { return b.hasAppHttpLinks != 0; }}}},
    {74, [](const cBookInfo& b) { return Is(b, 1776, {101, 1}); },
     "Founders' Bible NASB and articles require reader version 1.074\n",
     cWhen::kWhenPresent, {{"Founders' Bible books require 1.074. ", nullptr}}},
    {75, [](const cBookInfo& b) { return !b.attributeDefs.IsEmpty(); },
     "Books with word attributes require reader version 1.075\n",
     cWhen::kWhenPresent, {{"Word attributes require 1.075. ", nullptr}}},
    {76, ListsRP2005John,
     "Bibles that use books unique to the RP2005 (specifically, John) require reader version "
     "1.076\n",
     cWhen::kWhenPresent, {{"Gospel of John versification from RP2005 requires 1.076. ", nullptr}}},
};
// clang-format on

cReaderVersion DecideReaderVersion(const cBookInfo& info, bool internalBuild) {
    cReaderVersion v;
    v.major = info.minProgramMajor;
    if (v.major == 0 && !internalBuild) v.major = 1;
    // A minimum below 56 is lifted to 56. With one of 77 or more no rule fires, since 77 is the
    // highest version in the table.
    v.minor = info.minProgramMinor < 56 ? 56 : info.minProgramMinor;
    for (const cReaderVersionRule& rule : kReaderVersionRules) {
        if (!rule.present(info)) continue;
        // Each firing raises v.minor for the rules after it. A Spanish book with Greek text goes
        // from 56 to 58 and then to 59 and logs both lines; with a minimum of 59 it logs neither.
        // A major version of 2 or more stops the rules from firing.
        const bool fires = v.major <= 1 && v.minor < rule.version;
        if (fires) {
            // The abbreviation is spliced in by hand: the text up to the mark, the abbreviation,
            // then the rest from two characters on, which skips the "%s" itself.
            const char* mark = std::strstr(rule.line, "%s");
            if (mark) {
                v.lines.Append(rule.line, static_cast<int>(mark - rule.line));
                v.lines += info.abbrev;
                v.lines += mark + 2;
            } else {
                v.lines += rule.line;
            }
            v.minor = rule.version;
        }
        // A book whose own minimum is already 1.077 and that has non-BMP images logs no line for
        // them but still gets the reason, as that rule is kWhenPresent.
        if (rule.reasonWhen == cWhen::kNever || (rule.reasonWhen == cWhen::kWhenFired && !fires))
            continue;
        // Slots the table leaves out are zero-filled, so a null text marks an unused one.
        for (const cReaderVersionRule::cReason& reason : rule.reasons)
            if (reason.text && (!reason.applies || reason.applies(info))) v.reasons += reason.text;
    }
    return v;
}

bool NeedsCompatibilityNote(const cReaderVersion& version) {
    return version.major > 1 || version.minor >= kWindowsReaderLimit;
}

cQString CompatibilityNote(const cReaderVersion& version) {
    cQString note = "NOTE: Won't work with current Windows versions of Lampstand. ";
    // The reasons in the table end in a full stop and a space, so they run on as sentences. With
    // none, as when the book's own minimum alone passes the limit, the two fixed sentences still
    // join up.
    note += version.reasons;
    note += "If this is unexpected, it should be fixed before releasing this book. ";
    return note;
}

cBuildSummary SummarizeBuild(const cBookInfo& info, const cReaderVersion& version, int wordCount,
                             int punctuationCount) {
    cBuildSummary s;
    cQString& t = s.text;
    t = "\n\n\nSummary Stats\n-------------\n\n";
    t += version.lines;
    t += "Unique words: ";
    t.FormatInteger(wordCount, 10, true);
    t += '\n';
    if (wordCount > kMaxUniqueWords) {
        t += "*** Too many words! ***\n";
        s.limitExceeded = true;
    }
    t += "\nUnique punctuation strings: ";
    t.FormatInteger(punctuationCount, 10, true);
    t += '\n';
    // The higher limit is tested first so that one message is logged: 66045 strings or more give
    // the first, 65536 to 66044 the second.
    if (punctuationCount >= kPunctuationOverflow) {
        t += "*** Too many punctuation strings! ***\n";
        s.limitExceeded = true;
    } else if (punctuationCount >= kPunctuationListOverflow) {
        t += "*** More than 64K punc strings, MFO list won't work! ***\n";
        s.limitExceeded = true;
    }
    t += "\nTotal blocks: ";
    // A currentBlock of 9 is logged as 10 and one of -1 as 0. Adding in unsigned arithmetic avoids
    // signed overflow at the largest value.
    t.FormatInteger(static_cast<int32_t>(static_cast<uint32_t>(info.currentBlock) + 1u), 10, true);
    t += "\nTotal sections: ";
    t.FormatInteger(info.sectionCount, 10, true);
    t += "\n\nFile Version: ";
    AppendVersion(t, kBookFileVersionMajor, kBookFileVersionMinor);
    t += "\nRequires Program Version: ";
    AppendVersion(t, version.major, version.minor);
    t += "\n\n";
    return s;
}
