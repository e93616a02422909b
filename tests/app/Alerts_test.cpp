/*
 * Checks how alerts are shown and answered without a window. A TerminalAlertPresenter gets one
 * temporary file to read answers from and another to write to, with a flag for whether a terminal
 * can answer; the tests compare the button index RunModal returns and the text written. The last
 * test uses the scripted presenter, which takes its answers from a list.
 */
#include "app/platform/Alerts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/CommandLine.h"

namespace {

using vf::Alert;
using vf::TerminalAlertPresenter;

// Rewinding lets the presenter read the text from its start, as if typed; an empty text is at its
// end at once. The caller closes the file.
std::FILE* Input(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

Alert Question() {
    Alert alert;
    alert.messageText = "Are you sure?";
    alert.informativeText = "Select 'Yes' to stop.";
    alert.buttons = {"Yes", "No"};
    return alert;
}

TEST(Alerts, OneButtonIsPrinted) {
    std::FILE* in = Input("");
    std::FILE* err = std::tmpfile();
    TerminalAlertPresenter alerts(in, err, true);
    Alert alert;
    // No buttons are named, so no prompt is expected although the flag says a terminal is there.
    alert.messageText = "There was an error storing HTML nodes.";
    EXPECT_EQ(alerts.RunModal(alert), 0);
    EXPECT_EQ(vftest::ReadAllAndClose(err), "There was an error storing HTML nodes.\n");
    std::fclose(in);
}

TEST(Alerts, TheCommandsNameAndWhatItAdds) {
    std::FILE* in = Input("");
    std::FILE* err = std::tmpfile();
    TerminalAlertPresenter alerts(in, err, false, "volumeforge build: ");
    alerts.annotate = [](const Alert& alert) {
        return alert.messageText == "No file." ? std::string(" (the reason)") : std::string();
    };
    Alert alert;
    alert.messageText = "No file.";
    alerts.RunModal(alert);
    alerts.RunModal(Question());
    EXPECT_EQ(vftest::ReadAllAndClose(err),
              "volumeforge build: No file. (the reason)\n"
              "volumeforge build: Are you sure?\nSelect 'Yes' to stop.\n"
              "(Yes/No: Yes, as no terminal can answer)\n");
    std::fclose(in);
}

TEST(Alerts, WithoutATerminalTheFirstButtonIsTaken) {
    // The waiting "No" would give 1 if it were read, so a result of 0 shows that the input is not
    // consulted.
    std::FILE* in = Input("No\n");
    std::FILE* err = std::tmpfile();
    TerminalAlertPresenter alerts(in, err, false);
    EXPECT_EQ(alerts.RunModal(Question()), 0);
    EXPECT_EQ(vftest::ReadAllAndClose(err),
              "Are you sure?\nSelect 'Yes' to stop.\n(Yes/No: Yes, as no terminal can answer)\n");
    std::fclose(in);
}

TEST(Alerts, ATerminalIsAsked) {
    // An unknown answer is asked again: "maybe", then "no", takes two prompts and gives 1. Where
    // the input ends after "maybe", one prompt is shown and the first button, 0, is taken.
    struct Case {
        const char* typed;
        int button;
        int prompts;
    } cases[] = {
        {"\n", 0, 1},          {"", 0, 1},      {"no\n", 1, 1},  {"N\n", 1, 1}, {"  yes \n", 0, 1},
        {"maybe\nno\n", 1, 2}, {"maybe", 0, 1}, {"Yes\n", 0, 1},
    };
    for (const Case& c : cases) {
        std::FILE* in = Input(c.typed);
        std::FILE* err = std::tmpfile();
        TerminalAlertPresenter alerts(in, err, true);
        EXPECT_EQ(alerts.RunModal(Question()), c.button) << c.typed;
        std::string shown = vftest::ReadAllAndClose(err);
        size_t prompts = 0;
        for (size_t pos = 0; (pos = shown.find("Yes/No? [Yes] ", pos)) != std::string::npos; ++pos)
            ++prompts;
        EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << c.typed << shown;
        std::fclose(in);
    }
}

TEST(Alerts, TheScriptedPresenterRecordsAndAnswers) {
    vf::ScriptedAlertPresenter alerts;
    alerts.Answer({1});
    EXPECT_EQ(alerts.RunModal(Question()), 1);
    EXPECT_EQ(alerts.RunModal(Question()), 0);  // the script ran out: the first button
    ASSERT_EQ(alerts.Shown().size(), 2u);
    EXPECT_EQ(alerts.Shown()[0].messageText, "Are you sure?");
}

}  // namespace
