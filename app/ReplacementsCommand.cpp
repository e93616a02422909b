/*
 * Lists, exports and changes the replacement pairs through the editor window's own fields and
 * buttons, so the command line keeps to the rows the window has. Listing and exporting read the
 * fields of an editor made just for that. The changing actions first check their operands and
 * build an edit function; after the store is found usable, EditReplacements opens the build
 * window's editor and runs that function on it. An edit that answers false leaves Done unpressed
 * and can say why through editCode.
 */
#include "app/ReplacementsCommand.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/CommandArgs.h"
#include "app/CommandShell.h"
#include "app/Commands.h"
#include "app/PreferenceKeys.h"
#include "app/ReplacementsFile.h"
#include "app/ReplacementsWindowController.h"
#include "app/platform/Json.h"
#include "classlib/SafeOutputFile.h"

namespace vf {
namespace {

constexpr const char* kDescription =
    "Edits the replacement pairs every build applies to each source line, as the\n"
    "build window's replacements editor does: ten rows of a text to replace and\n"
    "its replacement.\n"
    "\n"
    "  list                      the rows in use, numbered\n"
    "  add TEXT [WITH]           fills the first empty row (no WITH: TEXT is deleted)\n"
    "  remove ROW...             empties rows; the rows below move up\n"
    "  remove --all              empties every row (asks first on a terminal)\n"
    "  remove --all-with         empties every replacement (asks first on a terminal)\n"
    "  import FILE               the rows become FILE's pairs (at most ten)\n"
    "  export [FILE]             writes the rows to FILE, or to stdout\n"
    "\n"
    "A file holds one pair a line: the text, a tab, its replacement.\n"
    "\n"
    "exit status: 0 done, 1 the store or a file cannot be used or every row is\n"
    "taken, 2 the command line is wrong.";

using Editing = std::function<bool(ReplacementsWindowController& editor)>;

// Opens the editor from the build window on the stored pairs and lets edit
// work on it; Done is pressed when edit answers true, else the editor is
// closed as it is.
void EditReplacements(CommandShell& shell, const Editing& edit) {
    AppDelegate& delegate = shell.delegate();
    // Opens the build window first, because its controller is used below to bring up the editor.
    delegate.onNewVolumeForgeWindow();
    // Must be set before onReplacements(), as it plays the user's part while the editor is up. It
    // holds edit by reference, so it is cleared again before this function returns.
    shell.platform().application.modalHandler = [&edit](Window& window) {
        // A window whose delegate is not the replacements editor gives null here and is left
        // alone.
        auto* editor = dynamic_cast<ReplacementsWindowController*>(window.delegate);
        if (editor && edit(*editor)) editor->onDone();
    };
    delegate.volumeForgeWindowController->onReplacements();
    shell.platform().application.modalHandler = nullptr;
}

// The rows the editor shows for the stored pairs.
ReplacementPairs ShownRows(CommandShell& shell) {
    UserDefaults& defaults = shell.platform().defaults;
    // Registered first, so that pairs nobody stored read as the defaults.
    RegisterPreferenceDefaults(defaults, {kBuildReplaceArrayKey, kBuildWithArrayKey});
    ReplacementsWindowController editor(shell.platform());
    editor.replArray = defaults.StringArrayForKey(kBuildReplaceArrayKey);
    editor.withArray = defaults.StringArrayForKey(kBuildWithArrayKey);
    // Called for its effect on the fields: the two arrays have to be set before it, and the fields
    // are read only after it.
    editor.window();
    ReplacementPairs rows;
    for (int i = 0; i < ReplacementsWindowController::kRows; ++i) {
        const std::string& replace = editor.replaceThisFields[i]->stringValue();
        // A row without a text to replace is left out even if it has a replacement. Both lists
        // grow together, so the same index belongs to the same pair.
        if (replace.empty()) continue;
        rows.replace.push_back(replace);
        rows.with.push_back(editor.withThisFields[i]->stringValue());
    }
    return rows;
}

void WarnOfHiddenPairs(CommandShell& shell, std::FILE* err) {
    std::optional<StringArray> stored =
        shell.platform().defaults.StringArrayForKey(kBuildReplaceArrayKey);
    // Counts the texts to replace alone. With 12 stored it warns that 12 were stored; with ten or
    // fewer, or none stored, it says nothing. The warning goes to err, so the listed or exported
    // rows on out stay as they are.
    if (stored && stored->size() > ReplacementsWindowController::kRows)
        std::fprintf(err,
                     "volumeforge replacements: %zu pairs were stored; the editor keeps its "
                     "ten rows\n",
                     stored->size());
}

bool ParseRow(const std::string& text, int* row) {
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // 3x is refused because the parse stops at the x. A number too big for a long comes back as
    // the largest or smallest long, which the range test refuses, so errno need not be read. *row
    // is written only on success.
    if (text.empty() || *end || n < 1 || n > ReplacementsWindowController::kRows) return false;
    *row = static_cast<int>(n);
    return true;
}

}  // namespace

int RunReplacementsCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    bool all = false, allWith = false;
    CommandArgs args("replacements",
                     "[list | add TEXT [WITH] | remove ROW...|--all|--all-with | import FILE | "
                     "export [FILE]]",
                     kDescription);
    args.AddFlag("all", &all, "with remove: every row");
    args.AddFlag("all-with", &allWith, "with remove: every replacement");
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    std::vector<std::string> operands = args.Operands();
    std::string action = operands.empty() ? "list" : operands[0];
    if (!operands.empty()) operands.erase(operands.begin());
    if ((all || allWith) && action != "remove")
        return args.UsageError(err, "--all and --all-with go with remove");

    CommandShell shell(CommandShell::Options("replacements", out, err));

    if (action == "list" || action == "export") {
        // list takes no operand and export at most one; for export a b the message names b, the
        // last.
        if (operands.size() > (action == "export" ? 1u : 0u))
            return args.UsageError(err, "unexpected argument '" + operands.back() + "'");
        if (shell.StoreUnusable()) return kUnusableExit;
        ReplacementPairs rows = ShownRows(shell);
        WarnOfHiddenPairs(shell, err);
        if (action == "list") {
            for (size_t i = 0; i < rows.replace.size(); ++i) {
                // Quoted as JSON so that blanks at the ends and tabs can be seen; the writer's
                // closing line feed is taken off below to keep the pair on one line.
                std::string replace = WriteJson(JsonValue::String(rows.replace[i]));
                std::string with = WriteJson(JsonValue::String(rows.with[i]));
                replace.pop_back();
                with.pop_back();
                std::fprintf(out, "%2zu  %s \u2B05 %s\n", i + 1, replace.c_str(), with.c_str());
            }
            return 0;
        }
        std::string text, error;
        // The whole text is built before any output, so a pair the format cannot hold leaves no
        // half-written file.
        if (!FormatReplacements(rows, &text, &error)) {
            std::fprintf(err, "volumeforge replacements: %s\n", error.c_str());
            return kUnusableExit;
        }
        if (operands.empty()) {
            std::fwrite(text.data(), 1, text.size(), out);
            return 0;
        }
        cSafeOutputFile file;
        std::string path = operands[0];
        // The steps depend on each other in this order, and the first that fails stops the rest,
        // so Commit() is not reached after a failed write.
        if (!file.Create(path.c_str()) || !file.Write(text.data(), text.size()) || !file.Commit()) {
            std::fprintf(err, "volumeforge replacements: cannot write %s: %s\n", path.c_str(),
                         std::strerror(file.Error() ? file.Error() : errno));
            return kUnusableExit;
        }
        std::fprintf(out, "%s\n", path.c_str());
        return 0;
    }

    // The branches below only prepare edit and return early on bad operands. The function runs in
    // EditReplacements, and editCode, captured by reference, carries its reason for refusing back
    // here.
    Editing edit;
    int editCode = 0;
    if (action == "add") {
        if (operands.empty() || operands.size() > 2)
            return args.UsageError(err, "add takes TEXT and an optional WITH");
        std::string replace = operands[0];
        std::string with = operands.size() > 1 ? operands[1] : "";
        if (replace.empty()) return args.UsageError(err, "the text to replace is empty");
        // The first tab in a file's line ends the text to replace, so that text cannot hold one.
        // The replacement can: a, tab, b, tab, c reads back as a and b, tab, c.
        if (replace.find_first_of("\t\r\n") != std::string::npos ||
            with.find_first_of("\r\n") != std::string::npos)
            return args.UsageError(err, "a text may not hold a line break, nor the first a tab");
        if (!IsValidUTF8(replace) || !IsValidUTF8(with))
            return args.UsageError(err, "the texts must be UTF-8");
        edit = [replace, with, &editCode](ReplacementsWindowController& editor) {
            for (int i = 0; i < ReplacementsWindowController::kRows; ++i) {
                // A row counts as free when its text to replace is empty; a replacement left in it
                // is overwritten.
                if (!editor.replaceThisFields[i]->stringValue().empty()) continue;
                editor.replaceThisFields[i]->setStringValue(replace);
                editor.withThisFields[i]->setStringValue(with);
                return true;
            }
            // No free row: answering false keeps Done from being pressed, and the code leads to
            // the message after the edit.
            editCode = kUnusableExit;
            return false;
        };
    } else if (action == "remove") {
        if ((all || allWith) && !operands.empty())
            return args.UsageError(err, "--all and --all-with take no row");
        if (all && allWith) return args.UsageError(err, "--all or --all-with, not both");
        if (all) {
            edit = [](ReplacementsWindowController& editor) {
                // Clicks the editor's own button and does not blank the fields here, so whatever
                // the button does applies. The answer is true either way, and Done then works on
                // the rows as the click left them.
                editor.clearAllButton.performClick();
                return true;
            };
        } else if (allWith) {
            edit = [](ReplacementsWindowController& editor) {
                editor.clearAllWithButton.performClick();
                return true;
            };
        } else {
            if (operands.empty())
                return args.UsageError(err, "remove needs a ROW, --all or --all-with");
            // A set drops repeated rows: remove 3 3 1 works on rows 1 and 3.
            std::set<int> rows;
            for (const std::string& text : operands) {
                int row;
                if (!ParseRow(text, &row))
                    return args.UsageError(err,
                                           "a row is a number from 1 to 10, not '" + text + "'");
                rows.insert(row);
            }
            edit = [rows, &editCode, err](ReplacementsWindowController& editor) {
                // Looks at all the rows before emptying any, so one empty row refuses the whole
                // request. ParseRow let through 1 to 10, which makes row - 1 a valid index.
                for (int row : rows) {
                    if (editor.replaceThisFields[row - 1]->stringValue().empty()) {
                        std::fprintf(err, "volumeforge replacements: row %d is empty\n", row);
                        editCode = kUsageError;
                        return false;
                    }
                }
                // Emptying a field moves no other row, so the numbers keep their meaning
                // throughout: remove 1 2 empties the first two rows as they stood.
                for (int row : rows) {
                    editor.replaceThisFields[row - 1]->setStringValue("");
                    editor.withThisFields[row - 1]->setStringValue("");
                }
                return true;
            };
        }
    } else if (action == "import") {
        if (operands.size() != 1) return args.UsageError(err, "import takes one FILE");
        ReplacementPairs pairs;
        std::string error;
        // The file is read before the editor opens, so an unreadable one changes no row.
        if (!ReadReplacementsFile(operands[0], &pairs, &error)) {
            std::fprintf(err, "volumeforge replacements: cannot read %s\n", error.c_str());
            return kUnusableExit;
        }
        // Too many pairs are refused as a whole; none are cut off silently.
        if (pairs.replace.size() > ReplacementsWindowController::kRows) {
            std::fprintf(err,
                         "volumeforge replacements: %s holds %zu pairs; the editor has ten "
                         "rows\n",
                         operands[0].c_str(), pairs.replace.size());
            return kUnusableExit;
        }
        edit = [pairs](ReplacementsWindowController& editor) {
            for (int i = 0; i < ReplacementsWindowController::kRows; ++i) {
                // Rows past the end of the file are blanked, so an import replaces and does not
                // merge: three pairs fill indexes 0 to 2 and clear 3 to 9. A file without pairs
                // clears all the rows.
                bool filled = static_cast<size_t>(i) < pairs.replace.size();
                editor.replaceThisFields[i]->setStringValue(filled ? pairs.replace[i] : "");
                editor.withThisFields[i]->setStringValue(filled ? pairs.with[i] : "");
            }
            return true;
        };
    } else {
        return args.UsageError(
            err, "unknown action '" + action + "' (list, add, remove, import or export)");
    }

    // Asked only after the operands have passed, and before the editor is opened on the stored
    // pairs.
    if (shell.StoreUnusable()) return kUnusableExit;
    WarnOfHiddenPairs(shell, err);
    EditReplacements(shell, edit);
    // Only add sets this code; remove reports an empty row itself and sets the usage code, so it
    // gets no second message.
    if (editCode == kUnusableExit)
        std::fprintf(err, "volumeforge replacements: all ten rows are taken\n");
    // A refused edit returns before Finish(), with the reason as its exit status.
    if (editCode != 0) return editCode;
    return shell.Finish() ? 0 : kUnusableExit;
}

}  // namespace vf
