// The book dump run as the dump window runs it (open, GenInfo, the sections
// in order with their chosen flags, commit, close), with every status and
// message recorded, and the small sources the dump's tests build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bibleref/DumpCVM.h"
#include "tests/support/BookSources.h"

namespace vftest {

class cDumpRecorder final : public cDumpCVMProgressDelegate {
public:
    void UpdateStatusText(const char* text) override { statuses.push_back(text); }
    void ShowMessage(const char* text) override { messages.push_back(text); }
    int CountStartingWith(const std::string& start) const {
        int n = 0;
        for (const std::string& s : statuses) n += s.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
};

// The table sections in writing order, and their chosen bits.
inline const std::vector<std::string>& TableSections() {
    static const std::vector<std::string> names = {
        "DateSync",   "TOC", "VerseSync", "WordSync", "VerseRefList", "CommentaryVerseSync",
        "RefSpelling"};
    return names;
}
constexpr unsigned kAllSections = (1u << 7) - 1;
// The sections rendered from the text, after the tables: SectionText, and
// PageText with PageTextEx (one choice for both).
constexpr unsigned kSectionTextBit = 1u << 7;
constexpr unsigned kPageTextBit = 1u << 8;
constexpr unsigned kTextSections = kSectionTextBit | kPageTextBit;
inline unsigned SectionBit(const std::string& name) {
    for (size_t i = 0; i < TableSections().size(); ++i)
        if (TableSections()[i] == name) return 1u << i;
    return 0;
}

struct cDumpOutcome {
    bool opened = false;
    int failed = 0;
    int damaged = 0;
    std::string written;    // the written-files list
    std::string committed;  // the paths put in place
    cDumpRecorder log;
};

// prefix as the window makes it (a folder ending in '/' for per-section mode).
inline cDumpOutcome DumpBook(const std::string& book, const std::string& prefix, bool oneFile,
                             unsigned chosen) {
    cDumpOutcome r;
    cDumpCVM dump;
    dump.SetDelegate(&r.log);
    dump.SetBookPath(cQString(book.c_str()));
    dump.SetOneFile(oneFile);
    r.opened = dump.OpenBook();
    if (r.opened) {
        const cQString p(prefix.c_str());
        uint16_t publisherID = 0, bookID = 0;
        dump.DumpGenInfo(p, publisherID, bookID);
        auto on = [&](const char* name) { return (chosen & SectionBit(name)) != 0; };
        dump.DumpDateSync(p, publisherID, bookID, on("DateSync"));
        dump.DumpTOC(p, publisherID, bookID, on("TOC"));
        dump.DumpVerseSync(p, publisherID, bookID, on("VerseSync"));
        dump.DumpWordSync(p, publisherID, bookID, on("WordSync"));
        dump.DumpVerseRefList(p, publisherID, bookID, on("VerseRefList"));
        dump.DumpCommentaryVerseSync(p, publisherID, bookID, on("CommentaryVerseSync"));
        dump.DumpRefSpelling(p, publisherID, bookID, on("RefSpelling"));
        dump.DumpSectionText(p, publisherID, bookID, (chosen & kSectionTextBit) != 0);
        dump.DumpPageText(p, publisherID, bookID, 0, (chosen & kPageTextBit) != 0);
        dump.DumpPageText(p, publisherID, bookID, 1, (chosen & kPageTextBit) != 0);
        dump.CommitOutput();
        dump.CloseBook();
    }
    r.failed = dump.GetFailedSections();
    r.damaged = dump.GetDamagedSections();
    r.written = dump.GetWrittenFiles().GetData();
    r.committed = dump.GetCommittedFiles().GetData();
    return r;
}

// The "*** NAME" lines of a dump, in order.
inline std::vector<std::string> SectionNames(const std::string& dump) {
    std::vector<std::string> names;
    for (size_t at = 0; at < dump.size();) {
        size_t end = dump.find('\n', at);
        if (end == std::string::npos) end = dump.size();
        if (dump.compare(at, 4, "*** ") == 0) names.push_back(dump.substr(at + 4, end - at - 4));
        at = end + 1;
    }
    return names;
}

// The text of one section of a one-file dump, from its "***" line to the
// next section; empty when there is none.
inline std::string SectionText(const std::string& dump, const std::string& name) {
    const std::string head = "*** " + name + "\n";
    size_t at = dump.rfind(head, 0) == 0 ? 0 : dump.find("\n" + head);
    if (at == std::string::npos) return "";
    if (at > 0) ++at;
    size_t end = dump.find("\n*** ", at);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// A book that is not a Bible with every table a book of its kind can have:
// a table of contents with levels 1, 2, 2, 1 and titles holding '"', "'" and
// an entity, two dates from a start date, word syncs and a reference in a
// link; its name and abbreviation hold an apostrophe. (The builder does not
// collect the verse syncs of a book that is not a Bible yet.)
inline std::string FullBookSource() {
    return "<html><head>"
           "<meta name=\"ls_title\" content=\"Jack's Book\">"
           "<meta name=\"ls_abbrev\" content=\"J'B\">"
           "<meta name=\"ls_author\" content=\"Jack O'Hara\">"
           "<meta name=\"ls_bookid\" content=\"2\">"
           "<meta name=\"ls_city\" content=\"Tyre\">"
           "<meta name=\"ls_copyright\" content=\"(c) 2021\">"
           "<meta name=\"ls_date\" content=\"2021\">"
           "<meta name=\"ls_editionid\" content=\"3\">"
           "<meta name=\"ls_publisher\" content=\"Publisher\">"
           "<meta name=\"ls_pubid\" content=\"9\">"
           "<meta name=\"ls_revisionid\" content=\"4\">"
           "<meta name=\"ls_synctype\" content=\"date\">"
           "<meta name=\"ls_startdate\" content=\"1/15/2021\">"
           "</head><body>\n"
           "<h1 ls_toc=\"yes\">Part \"One\"</h1>\n"
           "<p><ls_sync type=\"date\">Day one, <ls_sync type=\"word\" value=\"Alpha\">alpha.</p>\n"
           "<h2 ls_toc=\"yes\">It's here</h2>\n"
           "<p><ls_sync type=\"date\">Day two, <ls_sync type=\"word\" value=\"Beta\">beta "
           "<ls_sync type=\"word\" value=\"Alpha\">again.</p>\n"
           "<h2 ls_toc=\"yes\">Two &amp; more</h2>\n"
           "<p>See <ls_link>John 3:16</ls_link> here.</p>\n"
           "<h1 ls_toc=\"yes\">Last</h1>\n"
           "<p>In the beginning.</p>\n"
           "</body></html>\n";
}

}  // namespace vftest
