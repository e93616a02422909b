/*
 * Runs the CSV dump window without a screen. A command builds a shell with its window, turns its
 * arguments into the window's fields, boxes and button clicks, and then reads the record of the
 * last run for the paths and the exit code. The shell has to exist before the arguments are
 * parsed, because the stored boxes give the defaults that the arguments override. Status text
 * reaches stderr through an observer on the window's status field. Whatever can end in a usage
 * error is checked before the button that writes files is clicked.
 */
#include "app/DumpCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/CommandArgs.h"
#include "app/CommandShell.h"
#include "app/DumpCVMWindowController.h"
#include "app/PreferenceKeys.h"
#include "app/platform/Paths.h"

namespace vf {
namespace {

// The exit codes named here have to agree with kDumpCannotOpen and kDumpSectionFailed, and the
// section names with kSectionNames; nothing ties this text to them.
constexpr const char* kDumpDescription =
    "Writes the sections of the compiled book BOOK as CSV: the general\n"
    "information always, and each chosen section the book has. With --one-file\n"
    "(the default) every section goes into BOOK without its extension plus\n"
    ".csv, replacing that file whole; with --no-one-file each section goes into\n"
    "NAME.csv in a folder named like BOOK without its extension. The paths\n"
    "written go to stdout; the status lines, messages and a sample of the rows\n"
    "(at most ten a second) to stderr. Without BOOK the book of the last run is\n"
    "dumped; the book given is stored, and the stored boxes choose the sections\n"
    "unless --sections or --[no-]one-file say otherwise for this run\n"
    "(--sections all and none also store every box). An output that would be\n"
    "BOOK itself is refused (3).\n"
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

using Section = DumpCVMWindowController::Section;
constexpr int kSectionCount = DumpCVMWindowController::kSectionCount;
// Entry i belongs to the box of Section i and to kDumpSectionKeys[i], so the three orders have to
// change together. A name too few would leave a null pointer at the end, which ParseSections would
// compare with a string.
constexpr const char* kSectionNames[kSectionCount] = {"date-sync",      "toc",
                                                      "verse-sync",     "word-sync",
                                                      "verse-ref-list", "commentary-verse-sync",
                                                      "ref-spelling",   "section-text",
                                                      "page-text"};

// The window's status field on stderr, each line as it comes. A row's
// progress (a text ending in its line feed) is shown for a section's first
// row and then at most ten times a second: a large book reports hundreds of
// thousands.
class DumpStatusView {
public:
    DumpStatusView(std::FILE* err, std::string prefix) : err_(err), prefix_(std::move(prefix)) {}

    void Show(const std::string& text) {
        if (text.empty()) return;
        // A Go that wrote nothing ends on the command's error line.
        if (text == "Unable to open file." || text.rfind("Unable to write ", 0) == 0) {
            // The prefix marks the command's own errors, as in "volumeforge dump: Unable to open
            // file."; they bypass the row limit and leave its state as it is.
            std::fprintf(err_, "%s%s\n", prefix_.c_str(), text.c_str());
            std::fflush(err_);
            return;
        }
        if (text.back() == '\n') {
            const auto now = std::chrono::steady_clock::now();
            // Rows at 0, 40 and 110 ms print the first and the last: a skipped row leaves lastRow_
            // alone, so the wait runs from the last row printed. With the steady clock a change of
            // the system time does not disturb it.
            if (shownRow_ && now - lastRow_ < std::chrono::milliseconds(100)) return;
            shownRow_ = true;
            lastRow_ = now;
            // The row brings its own line feed, so none is added.
            std::fputs(text.c_str(), err_);
        } else {
            // A section's first row is shown.
            shownRow_ = false;
            std::fprintf(err_, "%s\n", text.c_str());
        }
        std::fflush(err_);
    }

private:
    std::FILE* err_;
    std::string prefix_;
    // While this is false, lastRow_ is not looked at.
    bool shownRow_ = false;
    std::chrono::steady_clock::time_point lastRow_;
};

// stat follows symbolic links, so a link to a folder counts as one; a path that stat fails on
// counts as no folder.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the --sections list into the chosen flags; false with a message.
bool ParseSections(const std::string& list, bool chosen[kSectionCount], std::string* message) {
    // Cleared first, because the caller's array holds no values yet and the names only add to it.
    for (int i = 0; i < kSectionCount; ++i) chosen[i] = false;
    size_t start = 0;
    // The bound is inclusive so that an empty last name is met too: "toc," gives "toc" and then an
    // empty name, which is refused as unknown, and so is an empty list. After the last name start
    // is size + 1 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name == "all" || name == "none") {
            // Names add up: "none,toc" chooses toc alone, and "toc,all" chooses every section.
            for (int i = 0; i < kSectionCount; ++i) chosen[i] = chosen[i] || name == "all";
            continue;
        }
        int found = -1;
        for (int i = 0; i < kSectionCount; ++i) {
            if (name == kSectionNames[i]) found = i;
        }
        // The flags set so far stay in chosen; the caller stops without using them.
        if (found < 0) {
            *message = "unknown section '" + name + "' in --sections";
            return false;
        }
        chosen[found] = true;
    }
    return true;
}

// The shell and the dump window of one command, its status on stderr.
struct DumpShell {
    // Members are built in the order they are declared, status before shell, and destroyed in
    // reverse, so the view outlives the window that reports to it. The observer keeps this, so a
    // DumpShell has to stay where it was built.
    DumpShell(const char* command, bool usePreferences, std::FILE* out, std::FILE* err)
        : status(err, "volumeforge " + std::string(command) + ": "), shell([&] {
              CommandShell::Options options(command, out, err);
              options.usePreferences = usePreferences;
              return options;
          }()) {
        shell.delegate().onNewDumpCVMWindow();
        // The delegate keeps the controller and window only points to it; it is null when the
        // delegate holds none of this kind, which both commands test first.
        window =
            dynamic_cast<DumpCVMWindowController*>(shell.delegate().dumpCVMWindowController.get());
        if (window)
            window->statusTextField.SetObserver(
                [this](const std::string& text) { status.Show(text); });
    }
    ~DumpShell() {
        // Runs before the members are destroyed, so a text set while the shell closes no longer
        // reaches the view.
        if (window) window->statusTextField.SetObserver(nullptr);
    }
    DumpStatusView status;
    CommandShell shell;
    DumpCVMWindowController* window = nullptr;
};

}  // namespace

int RunDumpCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // Looked up ahead of the parser, because the shell needs it when it is built and the parser's
    // defaults come from the window the shell opens. Parse sets the variable again, too late to
    // change the shell.
    bool usePreferences = !NoPreferencesGiven(argc, argv);
    DumpShell dumpShell("dump", usePreferences, out, err);
    if (!dumpShell.window) return kDumpCannotOpen;
    DumpCVMWindowController& window = *dumpShell.window;
    CommandShell& shell = dumpShell.shell;
    UserDefaults& defaults = shell.platform().defaults;

    // Taken before Parse, so the box as the window shows it is the default that --one-file or
    // --no-one-file replaces.
    bool oneFile = window.outputOneFileCheckBox.state() == 1;
    std::string sections;
    CommandArgs args("dump", "[BOOK]", kDumpDescription);
    args.AddFlag("one-file", &oneFile, "all sections in one file beside the book (this run)");
    args.AddString("sections", &sections, "LIST",
                   "the sections to write (this run; all and none are stored)");
    args.AddFlag("preferences", &usePreferences,
                 "read and store the book and the boxes; --no-preferences does neither");
    args.SetOperandCount(0, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    bool chosen[kSectionCount];
    std::string message;
    // The list is checked before the book is handed to the window, so a misspelt section name ends
    // the command without storing the book.
    if (args.Given("sections") && !ParseSections(sections, chosen, &message))
        return args.UsageError(err, message);

    std::vector<std::string> fromStore;
    if (!args.Operands().empty()) {
        // An empty operand is an error and does not fall back to the stored book.
        if (args.Operands()[0].empty()) return args.UsageError(err, "Choose a file first.");
        // The book chosen in the panel.
        shell.commandLine().openPanel().operand = AbsolutePath(args.Operands()[0]);
        // The operand has to be in the panel by now, since the browse action takes the book from
        // there.
        window.onBrowseButton();
    } else if (window.fileNameTextField.stringValue().empty()) {
        return args.UsageError(err, "Choose a file first.");
    } else {
        fromStore.push_back("BOOK " + window.fileNameTextField.stringValue());
    }
    if (args.Given("sections")) {
        // "all" and "none" alone are Set All and Clear All, which store
        // every control; a list holds for this run.
        if (sections == "all") {
            window.setAllButton.performClick();
        } else if (sections == "none") {
            window.clearAllButton.performClick();
        } else {
            for (int i = 0; i < kSectionCount; ++i)
                window.sectionCheckBox(static_cast<Section>(i)).setState(chosen[i] ? 1 : 0);
        }
    } else {
        std::string stored;
        for (int i = 0; i < kSectionCount; ++i) {
            // A box without a stored value is left out of the line, which tells only what came
            // from the store.
            if (!defaults.HasStoredValue(kDumpSectionKeys[i])) continue;
            chosen[i] = window.sectionCheckBox(static_cast<Section>(i)).state() == 1;
            if (chosen[i]) stored += (stored.empty() ? "" : ",") + std::string(kSectionNames[i]);
        }
        bool anyStored = false;
        for (const char* key : kDumpSectionKeys)
            anyStored = anyStored || defaults.HasStoredValue(key);
        // Separates two cases in which the list is empty: boxes stored as off are told as
        // "--sections none", while a store without any box is not mentioned. With toc and
        // page-text stored as on, the line says "--sections toc,page-text".
        if (anyStored) fromStore.push_back("--sections " + (stored.empty() ? "none" : stored));
    }
    if (args.Given("one-file")) {
        window.outputOneFileCheckBox.setState(oneFile ? 1 : 0);
    } else if (defaults.HasStoredValue(kDumpOneFileKey)) {
        // With no flag given, oneFile still holds what the box showed before Parse.
        fromStore.push_back(oneFile ? "--one-file" : "--no-one-file");
    }
    SayStoredSettings(err, "dump", fromStore);

    // The dump has no stop of its own: Ctrl-C ends it, its files abandoned.
    window.goButton.performClick();
    const DumpRun& run = window.lastRun();
    // The run is still read after this; it stays valid because dumpShell, which holds the window,
    // lives to the end of the function.
    shell.Finish();
    // These two returns print no path. Past them the paths are printed even when a section failed,
    // so the user learns which files were written although the code is 3.
    if (!run.opened) return kDumpCannotOpen;
    if (run.refused) return kDumpSectionFailed;
    std::fputs(run.committedFiles.c_str(), out);
    std::fflush(out);
    return run.failedSections > 0 || run.damagedSections > 0 ? kDumpSectionFailed : 0;
}

int RunDumpBibleRefCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    bool usePreferences = !NoPreferencesGiven(argc, argv);
    DumpShell dumpShell("dump-bibleref", usePreferences, out, err);
    if (!dumpShell.window) return kDumpCannotOpen;
    DumpCVMWindowController& window = *dumpShell.window;
    CommandArgs args("dump-bibleref", "[PATH]", kBibleRefDescription);
    args.AddFlag("preferences", &usePreferences,
                 "read the stored book; --no-preferences reads nothing");
    args.SetOperandCount(0, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    // The button only reads the field: PATH is not stored.
    if (!args.Operands().empty())
        window.fileNameTextField.setStringValue(
            args.Operands()[0].empty() ? "" : AbsolutePath(args.Operands()[0]));
    // Read back from the field, so that operand and stored book meet in one check. An empty
    // operand has cleared the field and ends here as a usage error, even when a book is stored.
    const std::string path = window.fileNameTextField.stringValue();
    if (path.empty()) {
        return args.UsageError(
            err,
            "Chose a file first. BibleRef data will be dumped to the folder containing that "
            "file.");
    }
    if (args.Operands().empty())
        std::fprintf(err, "volumeforge dump-bibleref: from the stored settings: PATH %s\n",
                     path.c_str());
    const std::string folder = DumpCVMWindowController::BibleRefFolder(path);
    // Checked before the click, so a missing folder gives one message and code 1 and no table is
    // tried.
    if (!IsFolder(folder)) {
        std::fprintf(err, "volumeforge dump-bibleref: no such folder: %s\n", folder.c_str());
        return kDumpCannotOpen;
    }
    window.dumpBibleRefButton.performClick();
    const DumpRun& run = window.lastRun();
    std::fputs(run.committedFiles.c_str(), out);
    std::fflush(out);
    return run.failedSections > 0 ? kDumpSectionFailed : 0;
}

}  // namespace vf
