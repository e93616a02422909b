#include "app/DumpCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/CommandArgs.h"
#include "app/Signals.h"
#include "bibleref/DumpCVM.h"

namespace vf {
namespace {

constexpr const char* kDumpDescription =
    "Writes the sections of the compiled book BOOK as CSV: the general\n"
    "information always, and each chosen section the book has. With --one-file\n"
    "(the default) every section goes into BOOK without its extension plus\n"
    ".csv, replacing that file whole; with --no-one-file each section goes into\n"
    "NAME.csv in a folder named like BOOK without its extension. The paths\n"
    "written go to stdout; the status lines, messages and a sample of the rows\n"
    "(at most ten a second) to stderr.\n"
    "\n"
    "Sections (--sections, separated by commas): date-sync, toc, verse-sync,\n"
    "word-sync, verse-ref-list, commentary-verse-sync, ref-spelling,\n"
    "section-text, page-text; all; none (the general information only).\n"
    "\n"
    "exit status: 0 done, 1 BOOK cannot be opened, 2 a usage error, 3 a section\n"
    "could not be written or the book is damaged (the others are written), 130\n"
    "stopped by Ctrl-C (nothing written).";

constexpr const char* kBibleRefDescription =
    "Writes the built-in Bible reference tables as eight CSV files\n"
    "(EnglishBookNameList.csv, SpanishBookNameList.csv, BookNumToNameNum.csv,\n"
    "TranslationList.csv, BibleBooks.csv, VerseMap.csv,\n"
    "NameNumberToBookCategories.csv, TotalOrderOnBookNumber.csv) into the\n"
    "folder of PATH, or into PATH when it is a folder. Nothing is opened. The\n"
    "paths written go to stdout.\n"
    "\n"
    "exit status: 0 done, 1 no such folder, 2 a usage error, 3 a section could\n"
    "not be written.";

// The section boxes of the window, in writing order.
enum Section {
    kDateSync,
    kTOC,
    kVerseSync,
    kWordSync,
    kVerseRefList,
    kCommentaryVerseSync,
    kRefSpelling,
    kSectionText,
    kPageText,
    kSectionCount
};
constexpr const char* kSectionNames[kSectionCount] = {"date-sync",      "toc",
                                                      "verse-sync",     "word-sync",
                                                      "verse-ref-list", "commentary-verse-sync",
                                                      "ref-spelling",   "section-text",
                                                      "page-text"};

// Status lines and messages go to stderr, each on its line. A row's
// progress (a text ending in its line feed) is shown for a section's first
// row and then at most ten times a second: a large book reports hundreds of
// thousands.
class DumpProgress : public cDumpCVMProgressDelegate {
public:
    explicit DumpProgress(std::FILE* err) : err_(err) {}

    void UpdateStatusText(const char* text) override {
        const size_t length = std::strlen(text);
        if (length > 0 && text[length - 1] == '\n') {
            const auto now = std::chrono::steady_clock::now();
            if (shownRow_ && now - lastRow_ < std::chrono::milliseconds(100)) return;
            shownRow_ = true;
            lastRow_ = now;
            std::fputs(text, err_);
        } else {
            // A section's first row is shown.
            shownRow_ = false;
            std::fprintf(err_, "%s\n", text);
        }
        std::fflush(err_);
    }
    void ShowMessage(const char* text) override {
        std::fprintf(err_, "%s\n", text);
        std::fflush(err_);
    }

private:
    std::FILE* err_;
    bool shownRow_ = false;
    std::chrono::steady_clock::time_point lastRow_;
};

// The path made absolute against the working folder, as given otherwise.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) return path;
        cwd.resize(cwd.size() * 2);
    }
    std::string absolute = cwd.data();
    if (absolute.empty() || absolute.back() != '/') absolute += '/';
    return absolute + path;
}

// Makes the folder and any missing parents; an existing folder is fine.
void MakeFolders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0777);
    }
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the --sections list into the chosen flags; false with a message.
bool ParseSections(const std::string& list, bool chosen[kSectionCount], std::string* message) {
    for (int i = 0; i < kSectionCount; ++i) chosen[i] = false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name == "all" || name == "none") {
            for (int i = 0; i < kSectionCount; ++i) chosen[i] = chosen[i] || name == "all";
            continue;
        }
        int found = -1;
        for (int i = 0; i < kSectionCount; ++i) {
            if (name == kSectionNames[i]) found = i;
        }
        if (found < 0) {
            *message = "unknown section '" + name + "' in --sections";
            return false;
        }
        chosen[found] = true;
    }
    return true;
}

void PrintLines(std::FILE* out, const cQString& lines) {
    std::fputs(lines.GetData(), out);
    std::fflush(out);
}

}  // namespace

std::string DumpPrefix(const std::string& bookPath) {
    const size_t slash = bookPath.rfind('/');
    const size_t dot = bookPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return bookPath;
    return bookPath.substr(0, dot);
}

int RunDumpCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    bool oneFile = true;
    std::string sections = "all";
    CommandArgs args("dump", "BOOK", kDumpDescription);
    args.AddFlag("one-file", &oneFile, "all sections in one file beside the book");
    args.AddString("sections", &sections, "LIST", "the sections to write");
    args.SetOperandCount(1, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    bool chosen[kSectionCount];
    std::string message;
    if (!ParseSections(sections, chosen, &message)) return args.UsageError(err, message);
    if (args.Operands()[0].empty()) return args.UsageError(err, "Choose a file first.");
    const std::string book = Absolute(args.Operands()[0]);

    DumpProgress progress(err);
    cDumpCVM dump;
    dump.SetDelegate(&progress);
    dump.SetBookPath(cQString(book.c_str()));
    dump.SetOneFile(oneFile);
    // The dump has no stop of its own: Ctrl-C ends it, its files abandoned.
    cCommandSignals signals;
    if (!dump.OpenBook()) {
        std::fprintf(err, "volumeforge dump: Unable to open file.\n");
        return kDumpCannotOpen;
    }
    std::string prefixText = DumpPrefix(book);
    if (!oneFile) {
        // A folder that cannot be made shows as sections that cannot be opened.
        MakeFolders(prefixText);
        prefixText += '/';
    }
    const cQString prefix(prefixText.c_str());
    uint16_t publisherID = 0, bookID = 0;
    dump.DumpGenInfo(prefix, publisherID, bookID);
    dump.DumpDateSync(prefix, publisherID, bookID, chosen[kDateSync]);
    dump.DumpTOC(prefix, publisherID, bookID, chosen[kTOC]);
    dump.DumpVerseSync(prefix, publisherID, bookID, chosen[kVerseSync]);
    dump.DumpWordSync(prefix, publisherID, bookID, chosen[kWordSync]);
    dump.DumpVerseRefList(prefix, publisherID, bookID, chosen[kVerseRefList]);
    dump.DumpCommentaryVerseSync(prefix, publisherID, bookID, chosen[kCommentaryVerseSync]);
    dump.DumpRefSpelling(prefix, publisherID, bookID, chosen[kRefSpelling]);
    if (chosen[kSectionText] || chosen[kPageText])
        std::fprintf(err, "volumeforge dump: SectionText and PageText are not written yet.\n");
    dump.CommitOutput();
    dump.CloseBook();
    PrintLines(out, dump.GetCommittedFiles());
    progress.UpdateStatusText("Done!");
    return dump.GetFailedSections() > 0 || dump.GetDamagedSections() > 0 ? kDumpSectionFailed : 0;
}

int RunDumpBibleRefCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    CommandArgs args("dump-bibleref", "PATH", kBibleRefDescription);
    args.SetOperandCount(1, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    if (args.Operands()[0].empty()) {
        return args.UsageError(
            err,
            "Chose a file first. BibleRef data will be dumped to the folder containing that "
            "file.");
    }
    const std::string path = Absolute(args.Operands()[0]);
    std::string folder = IsFolder(path) ? path + "/" : path.substr(0, path.rfind('/') + 1);
    if (!IsFolder(folder)) {
        std::fprintf(err, "volumeforge dump-bibleref: no such folder: %s\n", folder.c_str());
        return kDumpCannotOpen;
    }
    DumpProgress progress(err);
    cDumpCVM dump;
    dump.SetDelegate(&progress);
    dump.SetBookPath(cQString(path.c_str()));
    int failed;
    {
        cCommandSignals signals;
        failed = dump.DumpBibleRef(cQString(folder.c_str()));
    }
    PrintLines(out, dump.GetCommittedFiles());
    progress.UpdateStatusText("Done!");
    return failed > 0 ? kDumpSectionFailed : 0;
}

}  // namespace vf
