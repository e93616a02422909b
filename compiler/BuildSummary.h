// The end of a build's log: the reader version the book needs, decided by a
// table of rules over what the build found, the summary statistics, and the
// limits of the text format (too many words or punctuation strings).
//
// The reader version is major.minor, logged as M.mmm. Each rule names a
// feature that older readers cannot show and the version that first could;
// a rule raises the minor version to its own when its feature is present,
// the major version is at most 1 and the minor is below it. Some rules also
// give a reason why the book will not work with the readers on Windows,
// which an internal build tells its user in a note.
#pragma once

#include <cstdint>

#include "classlib/QString.h"
#include "compiler/BookInfo.h"

// The book format this compiler writes: 1.035.
constexpr uint8_t kBookFileVersionMajor = 1;
constexpr uint8_t kBookFileVersionMinor = 35;
// Limits of the text format: more words than this; this many punctuation
// strings or more (past the text's punctuation numbers); this many or more
// (past the reader's list of punctuation strings). Each ends a build with 13.
constexpr int kMaxUniqueWords = 147453;
constexpr int kPunctuationOverflow = 0x101FD;
constexpr int kPunctuationListOverflow = 0x10000;
// From this minor version on a book no longer works with the Windows readers.
constexpr uint8_t kWindowsReaderLimit = 73;

struct cReaderVersionRule {
    // When its reason (if any) is given: never, only when the rule raises the
    // version, or whenever its feature is present.
    enum class cReasonWhen { kNever, kWhenFired, kWhenPresent };
    struct cReason {
        const char* text;
        bool (*applies)(const cBookInfo& info);  // null: whenever the rule's reason is given
    };

    uint8_t version;  // the minor version the feature needs
    bool (*present)(const cBookInfo& info);
    const char* line;  // logged when it fires ("%s" stands for the abbreviation)
    cReasonWhen reasonWhen;
    cReason reasons[2];
};

// The rules in the order they are applied.
extern const cReaderVersionRule kReaderVersionRules[20];

struct cReaderVersion {
    uint8_t major = 1;
    uint8_t minor = 56;
    cQString lines;    // the log lines of the rules that fired
    cQString reasons;  // why the book needs a newer reader than the Windows ones
};

// The version from the book's own minimum (ls_minpgmmajor and
// ls_minpgmminor, at least 1.056; a major of 0 stays 0 only in an internal
// build) and the rules.
cReaderVersion DecideReaderVersion(const cBookInfo& info, bool internalBuild);

// Whether the user of an internal build is told that the book needs a newer
// reader than the Windows ones, and the note that tells it.
bool NeedsCompatibilityNote(const cReaderVersion& version);
cQString CompatibilityNote(const cReaderVersion& version);

// The summary statistics as logged (the rules' lines among them) and whether
// a limit of the text format was passed, which makes the build end with 13.
struct cBuildSummary {
    cQString text;
    bool limitExceeded = false;
};
cBuildSummary SummarizeBuild(const cBookInfo& info, const cReaderVersion& version, int wordCount,
                             int punctuationCount);
