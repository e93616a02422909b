/*
 * Drives the editor of replacement pairs without a screen, then the reader and writer of the text
 * file for such pairs. The caller sets replArray and withArray before the first call of window(),
 * which loads the stored pairs into ten rows of fields. Edits stay in the fields until onDone,
 * which compacts the rows, writes them back to the two arrays and closes the window. Alerts get
 * their answers from the scripted platform, and closing the window ends a modal run.
 */
#include "app/ReplacementsWindowController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ReplacementsFile.h"
#include "app/platform/ScriptedPlatform.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::ReplacementsWindowController;
using vf::StringArray;

// The editor's edge cases: the stored pairs go in, rows are edited, Done
// gives back the compacted pairs.
TEST(ReplacementsEditor, DoneCompactsTheRows) {
    // Each case gives the stored arrays, the edits as row, first text and second text, and the
    // arrays wanted after Done. Rows count from 0. With edits in rows 2 and 5 the empty rows
    // between them vanish and the results land at 0 and 1. A row counts by its first text: without
    // one its second text is lost, while an empty second text is a valid deletion.
    struct Case {
        const char* what;
        StringArray replace, with;
        std::vector<std::tuple<int, std::string, std::string>> edits;
        StringArray wantReplace, wantWith;
    } cases[] = {
        {"a replacement without a first text is dropped",
         {},
         {},
         {{0, "", "lost"}, {1, "a", "b"}},
         {"a"},
         {"b"}},
        {"an empty second text deletes", {}, {}, {{0, "gone", ""}}, {"gone"}, {""}},
        {"rows 2 and 5 come back first",
         {},
         {},
         {{2, "two", "2"}, {5, "five", "5"}},
         {"two", "five"},
         {"2", "5"}},
        {"twelve stored show ten and keep ten",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
         {},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {"fewer replacements than texts leave the rest empty",
         {"x", "y"},
         {"1"},
         {},
         {"x", "y"},
         {"1", ""}},
    };
    for (const auto& c : cases) {
        vf::ScriptedPlatform p;
        ReplacementsWindowController editor(p.platform());
        editor.replArray = c.replace;
        editor.withArray = c.with;
        // Called for its effect: the first call loads the fields from the arrays. It comes after
        // the arrays are set and before the edits, because loading would not show arrays set
        // later.
        editor.window();
        for (const auto& [row, replace, with] : c.edits) {
            editor.replaceThisFields[row]->setStringValue(replace);
            editor.withThisFields[row]->setStringValue(with);
        }
        // Takes the values from the ten rows only, so of twelve stored pairs the last two are gone
        // after Done even without an edit. Both arrays come out equally long: texts x and y with
        // the single replacement 1 give {"1", ""}.
        editor.onDone();
        EXPECT_EQ(*editor.replArray, c.wantReplace) << c.what;
        EXPECT_EQ(*editor.withArray, c.wantWith) << c.what;
        EXPECT_FALSE(editor.window().visible) << c.what;
    }
}

TEST(ReplacementsEditor, LoadingFillsTheFieldsInRowOrder) {
    vf::ScriptedPlatform p;
    ReplacementsWindowController editor(p.platform());
    editor.replArray = StringArray{"a", "b"};
    editor.withArray = StringArray{"1", "2"};
    editor.window();
    ASSERT_EQ(editor.replaceThisFields.size(), 10u);
    // The lists hold pointers to the editor's own fields in row order, so writing through a list
    // changes the same field that replaceThis or withThis names.
    EXPECT_EQ(editor.replaceThisFields[0], &editor.replaceThis[0]);
    EXPECT_EQ(editor.withThisFields[9], &editor.withThis[9]);
    EXPECT_EQ(editor.replaceThis[1].stringValue(), "b");
    EXPECT_EQ(editor.withThis[1].stringValue(), "2");
    // Rows beyond the stored pairs are blank, not left with an old or default text.
    EXPECT_EQ(editor.replaceThis[2].stringValue(), "");

    // Arrays not handed over: nothing shown, and Done leaves them unset.
    ReplacementsWindowController bare(p.platform());
    bare.window();
    bare.replaceThis[0].setStringValue("typed");
    // An array that was not handed over stays unset, which keeps "nothing to edit" apart from
    // "edited down to nothing". The typed text does not create one.
    bare.onDone();
    EXPECT_FALSE(bare.replArray.has_value());
}

// Both clear buttons ask first; only Yes clears, and only Done stores.
TEST(ReplacementsEditor, ClearingAsksFirst) {
    // The answer is the index of the button, 0 for Yes and 1 for No, in the order the alert lists
    // them.
    for (int answer : {0, 1}) {
        vf::ScriptedPlatform p;
        ReplacementsWindowController editor(p.platform());
        editor.replArray = StringArray{"a", "b"};
        editor.withArray = StringArray{"1", "2"};
        editor.window();
        // Two answers, one for each of the two clicks that follow. They must be in place before
        // the clicks, since the alert is answered inside performClick.
        p.alerts.Answer({answer, answer});
        editor.clearAllWithButton.performClick();
        // The first button touches only the second column, so the first text stays whichever
        // answer is given.
        EXPECT_EQ(editor.replaceThis[0].stringValue(), "a");
        EXPECT_EQ(editor.withThis[0].stringValue(), answer == 0 ? "" : "1");
        editor.clearAllButton.performClick();
        // The second button clears both columns. Row 1 is checked here, so clearing has to go
        // beyond the first row.
        EXPECT_EQ(editor.replaceThis[1].stringValue(), answer == 0 ? "" : "b");
        EXPECT_EQ(*editor.replArray, (StringArray{"a", "b"}));  // not before Done
        std::vector<vf::Alert> alerts = p.alerts.Shown();
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[0].messageText, "Are you sure you want to clear all 'With This' values?");
        EXPECT_EQ(alerts[0].informativeText, "'Replace This' values will be left as-is.");
        EXPECT_EQ(alerts[1].messageText,
                  "Are you sure you want to clear all 'Replace This' and 'With This' values?");
        EXPECT_EQ(alerts[1].informativeText, "");
        for (const vf::Alert& a : alerts) {
            EXPECT_EQ(a.buttons, (std::vector<std::string>{"Yes", "No"}));
            EXPECT_EQ(a.style, vf::AlertStyle::kInformational);
        }
    }
}

// Closing the window ends the modal run, by Done or by its close button.
TEST(ReplacementsEditor, ClosingEndsTheModalRun) {
    vf::ScriptedPlatform p;
    ReplacementsWindowController editor(p.platform());
    editor.replArray = StringArray{"a"};
    editor.withArray = StringArray{"b"};
    bool stillModalAfterDone = true;
    p.application.modalHandler = [&](vf::Window&) {
        // Done closes the window, which tells windowWillClose, which stops the run. The flag shows
        // only that the handler got past onDone; that the run is over is seen from modalWindow()
        // afterwards.
        editor.onDone();
        stillModalAfterDone = false;
    };
    p.application.runModalForWindow(editor.window());
    EXPECT_FALSE(stillModalAfterDone);
    EXPECT_EQ(p.application.modalWindow(), nullptr);
    // A window that is not the modal one does not stop a modal run.
    vf::Window other;
    // Tells the editor about a window that is not the modal one, while its own window is still
    // open. The run has to come to its end normally afterwards.
    p.application.modalHandler = [&](vf::Window&) { editor.windowWillClose(other); };
    p.application.runModalForWindow(editor.window());
    EXPECT_EQ(p.application.modalWindow(), nullptr);
}

TEST(ReplacementsFile, ReadsPairsAsTheBuildDoes) {
    vftest::ScratchDir dir;
    // One line for each rule. The carriage return before a line break is dropped; a line without a
    // tab gives an empty second text; a line that begins with a tab, or is empty, gives no pair;
    // only the first tab separates, so "stay\tin the rest" remains whole; the last line counts
    // without a line break. Six lines give four pairs.
    vftest::WriteText(dir / "pairs.txt",
                      "colour\tcolor\r\n"
                      "delete me\n"
                      "\tno first text\n"
                      "\n"
                      "tabs\tstay\tin the rest\n"
                      "last\tline");
    vf::ReplacementPairs pairs;
    std::string error;
    ASSERT_TRUE(vf::ReadReplacementsFile(dir / "pairs.txt", &pairs, &error)) << error;
    EXPECT_EQ(pairs.replace, (StringArray{"colour", "delete me", "tabs", "last"}));
    EXPECT_EQ(pairs.with, (StringArray{"color", "", "stay\tin the rest", "line"}));
    EXPECT_FALSE(vf::ReadReplacementsFile(dir / "missing.txt", &pairs, &error));
    EXPECT_EQ(error, (dir / "missing.txt") + ": No such file or directory");
    // A folder exists but cannot be read as a file, so it must fail as well instead of giving an
    // empty list.
    EXPECT_FALSE(vf::ReadReplacementsFile(dir.path(), &pairs, &error));
}

TEST(ReplacementsFile, FormatsWhatItCanHold) {
    std::string text, error;
    // The braces hold two columns, not two pairs: "a" goes with the empty text and "b b" with
    // "tab\there". A tab in the second text is allowed, because reading splits at the first tab
    // only.
    ASSERT_TRUE(vf::FormatReplacements({{"a", "b b"}, {"", "tab\there"}}, &text, &error));
    EXPECT_EQ(text, "a\t\nb b\ttab\there\n");
    // Here the tab is in the first text of pair 2, where reading back would split too early. The
    // message counts pairs from 1.
    EXPECT_FALSE(vf::FormatReplacements({{"ok", "has\ttab"}, {"x", "y"}}, &text, &error));
    EXPECT_EQ(error, "pair 2 holds a tab or a line break the file cannot hold");
    EXPECT_FALSE(vf::FormatReplacements({{"x"}, {"line\nbreak"}}, &text, &error));
    // A carriage return at the end would be taken for part of the line ending when the file is
    // read back, and so be lost.
    EXPECT_FALSE(vf::FormatReplacements({{"x"}, {"ends\r"}}, &text, &error));
}

}  // namespace
