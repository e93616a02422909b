// The Verse Linker window on the scriptable platform over the engine on small
// files: controls after each state, the end-of-run alert, decisions, Done and
// quitting, and a step held open by the seam while the test looks at the
// window.
#include "app/VerseLinkerWindowController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/PreferenceKeys.h"
#include "app/platform/ScriptedPlatform.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::VerseLinkerWindowController;
using vftest::ReadText;
using vftest::ScratchDir;
using vftest::WriteText;

// Sets the reference point for the text after it: with Exodus 12 as context, "vv. 3, and 5" is
// proposed as Exodus 12:3,5.
const std::string kHead = "<ls_sync type=verse value=\"Exodus 12:1\">";
// Two proposals: a verse list and a chapter list.
const std::string kTwo = kHead + "See vv. 3, and 5 here.\nThen chapters 3 to 5 end.\n";

// Holds each step on the worker until the test lets it go.
class StepGate {
public:
    // Runs on the worker. It reports its arrival, then waits for one release and uses it up, so
    // that the next step stops here again.
    void Hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        // The counter remembers a Release that came before the step arrived, so the test may
        // release first without the wake-up being lost. It also guards against spurious wake-ups.
        changed_.wait(lock, [this] { return released_ > 0; });
        --released_;
    }
    // The count is a running total that never goes down: 1 waits for the first step of a test, 2
    // for the second.
    void WaitArrived(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
        // The worker and the test can both wait on this one condition, for different reasons, so
        // all waiters are woken and check for themselves.
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Both counters are shared between the two threads and are touched only with mutex_ held.
    int arrived_ = 0;
    int released_ = 0;
};

struct Fixture {
    explicit Fixture(const std::string& source) {
        // Members are initialized before this body runs, so the folder and the path already exist.
        EXPECT_TRUE(WriteText(book, source));
        controller = VerseLinkerWindowController::factoryWithTitle(p.platform(), "VerseLinker");
        controller->fileNameTextField.setStringValue(book);
        window = controller.get();
    }
    // Runs the main queue until the step has handed its result in.
    void Settle() {
        // The worker hands its result over through the main queue, so stepRunning can change only
        // while this queue is run.
        p.mainQueue.RunUntil([this] { return !window->stepRunning(); });
    }
    // For runs without a held gate. With a StepGate in place this would wait forever, unless a
    // release had been given beforehand.
    void Go() {
        window->goButton.performClick();
        Settle();
    }
    std::vector<std::string> AlertTexts() {
        std::vector<std::string> texts;
        for (const vf::Alert& a : p.alerts.Shown()) texts.push_back(a.messageText);
        return texts;
    }

    ScratchDir dir;
    std::string book = dir / "Book.htm";
    // Declared before the controller and so destroyed after it: the controller was made with this
    // platform and may use it until its end.
    vf::ScriptedPlatform p;
    std::unique_ptr<VerseLinkerWindowController> controller;
    VerseLinkerWindowController* window;  // the controller, also once handed on
};

// The delegate's factory, handing it the fixture's controller.
vf::ToolWindowFactories Handing(std::unique_ptr<VerseLinkerWindowController>& controller) {
    vf::ToolWindowFactories factories;
    // Passes ownership on and leaves the fixture's pointer null, so it works for one window only.
    // From then on tests reach the controller through the window pointer or a reference taken
    // earlier. The captured reference requires the fixture to outlive the factories.
    factories.verseLinker = [&controller](const std::string&) {
        return std::unique_ptr<vf::VerseLinkerWindowCommands>(controller.release());
    };
    return factories;
}

// The order is fixed, and the expected lists rely on it: use this, restore last tag, restore my
// last, accept, skip, as chapter, undo.
std::vector<bool> Cans(VerseLinkerWindowController& c) {
    return {c.canUseThisButton(), c.canRestoreLastTagButton(), c.canRestoreMyLastButton(),
            c.canAcceptButton(),  c.canSkipButton(),           c.canAsChapterButton(),
            c.canUndoButton()};
}

TEST(VerseLinkerWindow, ControlsAfterLoadAProposalEachStepAndTheEnd) {
    Fixture f(kTwo);
    VerseLinkerWindowController& c = *f.controller;
    // After load.
    EXPECT_EQ(Cans(c), std::vector<bool>(7, false));
    EXPECT_EQ(c.doneButton.title(), "Quit");
    EXPECT_TRUE(c.doneButton.enabled);
    EXPECT_TRUE(c.vellexCheckBox.enabled);
    EXPECT_EQ(c.progressIndicator.maxValue, 1);

    StepGate gate;
    // The controller calls this on the worker before each step, which lets the test look at the
    // window while a step is certainly under way.
    c.beforeStep = [&gate] { gate.Hold(); };
    c.goButton.performClick();
    // Without this wait the checks below could run before the worker has started.
    gate.WaitArrived(1);
    // Start runs: nothing can be decided.
    EXPECT_TRUE(c.stepRunning());
    EXPECT_EQ(Cans(c), std::vector<bool>(7, false));
    // Negates the whole group, so a single control left enabled fails the check.
    EXPECT_FALSE(c.goButton.enabled || c.preLinkButton.enabled || c.doneButton.enabled ||
                 c.vellexCheckBox.enabled || c.dontResetContextCheckBox.enabled);
    gate.Release();
    f.Settle();

    // At the first proposal.
    EXPECT_TRUE(c.atProposal());
    // Undo as the engine's CanUndo (at the first proposal: back to itself).
    EXPECT_EQ(Cans(c), (std::vector<bool>{true, true, false, true, true, true, true}));
    // Chapter 12 comes from the sync tag and the verses 3 and 5 are joined into one reference. The
    // "vv." stays outside the link.
    EXPECT_EQ(c.acceptTextField.stringValue(), "vv. <ls_link format=v>Exodus 12:3,5</ls_link>");
    EXPECT_EQ(c.skipTextField.stringValue(), "vv. 3, and 5");
    EXPECT_EQ(c.bookContextTextField.stringValue(), "Exodus");
    EXPECT_FALSE(c.goButton.enabled);
    EXPECT_TRUE(c.doneButton.enabled);

    // A decision's step: disabled until the next proposal.
    c.acceptButton.performClick();
    // The click returns at once and the step runs on the worker; this is the second arrival, after
    // the one for Go.
    gate.WaitArrived(2);
    EXPECT_EQ(Cans(c), std::vector<bool>(7, false));
    EXPECT_FALSE(c.doneButton.enabled || c.skipParenthesizedNumbersCheckBox.enabled);
    gate.Release();
    f.Settle();
    EXPECT_TRUE(c.canUndoButton());

    c.skipButton.performClick();
    // There is no wait for the arrival here: if the release comes first, the gate keeps it for the
    // step.
    gate.Release();
    f.Settle();
    // The end.
    EXPECT_FALSE(c.runPending());
    EXPECT_EQ(Cans(c), std::vector<bool>(7, false));
    EXPECT_EQ(c.doneButton.title(), "Done!");
    EXPECT_TRUE(c.doneButton.enabled && c.goButton.enabled && c.vellexCheckBox.enabled);
    EXPECT_FALSE(c.preLinkButton.enabled);
    EXPECT_EQ(c.statusTextField.stringValue(), "Done!");
    EXPECT_EQ(c.contextTextView.string(), "");
    // The accepted proposal became a link and the skipped one was wrapped in ls_vlskip, its text
    // unchanged. The skip tags are also what leads to the alert below.
    EXPECT_EQ(ReadText(f.book), kHead +
                                    "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen "
                                    "chapters <ls_vlskip>3 to 5</ls_vlskip> end.\n");
    EXPECT_EQ(f.AlertTexts().back(),
              "Before processing book with VolumeForge, it's best to remove <ls_vlskip> and "
              "</ls_vlskip> tags.");
    EXPECT_EQ(c.lastRun().result, cVerseLinker::kDone);
}

// A step held open: no decision, menu item or Done reaches the engine, and a
// quit request waits for the step, then asks the Done question.
TEST(VerseLinkerWindow, NothingOverlapsARunningStepAndQuittingWaitsForIt) {
    // The answers are button positions: 0 is Yes and 1 is No.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        Fixture f(kTwo);
        VerseLinkerWindowController& c = *f.controller;
        vf::AppDelegate app(f.p.platform(), nullptr, Handing(f.controller));
        // Takes the controller out of the fixture. The reference c stays valid, because the object
        // itself does not move.
        app.onNewVerseLinkerWindow();
        StepGate gate;
        c.beforeStep = [&gate] { gate.Hold(); };
        c.goButton.performClick();
        gate.Release();
        f.Settle();
        c.acceptButton.performClick();
        // The accept step is now held open, and everything up to the next release happens while it
        // runs.
        gate.WaitArrived(2);

        // A second Accept, the menu items, the field actions and Done.
        c.acceptButton.performClick();
        c.onAcceptTextField();
        c.onSkipTextField();
        // Goes through the whole tag range, so a menu item added inside it is covered as well.
        for (int tag = vf::kFirstVerseLinkerTag; tag <= vf::kLastVerseLinkerTag; ++tag) {
            vf::MenuItem item;
            item.tag = tag;
            app.onVerseLinkerMenuItem(&item);
        }
        c.doneButton.performClick();
        // Calls the action directly, past the disabled button, so the action itself has to refuse
        // while a step runs.
        c.onDoneButton();
        EXPECT_TRUE(f.AlertTexts().empty());

        // Queued ahead, because the question is asked while the main queue runs and nobody could
        // answer it then.
        f.p.alerts.Answer({answer});
        f.p.application.terminate();
        EXPECT_TRUE(f.p.application.terminationPending());
        // The quit request is only noted here. Asking now would let the user end a run whose step
        // still uses the engine.
        EXPECT_TRUE(c.terminateAfterStep);
        gate.Release();
        f.Settle();
        // Lets work run that was put on the queue by the step's end, before the alerts and the
        // application's state are checked.
        f.p.mainQueue.RunPending();
        std::vector<std::string> texts = f.AlertTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0],
                  "Are you sure you want to terminate the VolumeForge application without linking "
                  "the rest of the file?");
        if (answer == 0) {  // Yes: the rest is copied and the application ends
            EXPECT_TRUE(f.p.application.terminated());
            EXPECT_EQ(ReadText(f.book),
                      kHead +
                          "See vv. <ls_link format=v>Exodus 12:3,5</ls_link> here.\nThen "
                          "chapters 3 to 5 end.\n");
        } else {  // No: linking goes on at the proposal
            EXPECT_FALSE(f.p.application.terminated());
            EXPECT_FALSE(f.p.application.terminationPending());
            EXPECT_TRUE(c.atProposal());
            // One proposal has already been accepted, but the book is replaced only when the run
            // ends.
            EXPECT_EQ(ReadText(f.book), kTwo);  // nothing written yet
            // Finishes the run in the No case too, so that both answers can share the final check.
            c.skipButton.performClick();
            gate.Release();
            f.Settle();
        }
        EXPECT_FALSE(c.runPending());
    }
}

TEST(VerseLinkerWindow, AQuitWithTheWindowClosedAsksAboutAPendingRun) {
    Fixture f(kTwo);
    VerseLinkerWindowController* c = f.controller.get();
    vf::AppDelegate app(f.p.platform(), nullptr, Handing(f.controller));
    app.onNewVerseLinkerWindow();
    f.Go();
    // Closing the window hides it but does not end the run, which still waits at its first
    // proposal.
    c->window().close();
    ASSERT_FALSE(c->isWindowVisible());
    ASSERT_TRUE(c->runPending());
    f.p.alerts.Answer({1});  // No
    // The delegate cannot answer at once while a run is pending, so it defers the reply and the
    // question comes from the main queue.
    EXPECT_EQ(app.applicationShouldTerminate(), vf::TerminateReply::kLater);
    f.p.mainQueue.RunPending();
    EXPECT_EQ(f.AlertTexts().size(), 1u);
    EXPECT_TRUE(c->atProposal());
}

// The reports of a step are queued without waiting and its result with
// waiting, after them.
TEST(VerseLinkerWindow, ReportsComeBeforeTheResult) {
    Fixture f(kHead + "plain\n");
    f.Go();
    // The platform's log of the queue: "post" for work handed over without waiting, "wait" for
    // work the worker waits for.
    std::vector<std::string> calls = f.p.mainQueue.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "wait");
    // Leaves out the last entry, the result. Any wait before it would mean that a report held up
    // the worker.
    for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i], "post") << i;
    // Progress runs up to the maxValue of 1, so this is the full bar.
    EXPECT_EQ(f.controller->progressIndicator.doubleValue(), 1);
}

TEST(VerseLinkerWindow, TheEndOfRunAlertIsTheLastThatApplies) {
    const char* kVlSkip =
        "Before processing book with VolumeForge, it's best to remove <ls_vlskip> and "
        "</ls_vlskip> tags.";
    // Every combination of the states, in the order of precedence.
    for (int mask = 0; mask < 128; ++mask) {
        Fixture f("x\n");
        VerseLinkerWindowController& c = *f.controller;
        // The engine gets its end state by hand and no run takes place, which allows combinations
        // that would be hard to reach with a file.
        c.verseLinker = std::make_unique<cVerseLinker>();
        cVerseLinker& e = *c.verseLinker;
        e.preLink = mask & 1;
        e.inAnchor = mask & 2;
        e.inNote = mask & 4;
        e.langNesting = (mask & 8) ? 1 : 0;
        // The language matters only together with langNesting, where it selects the wording of the
        // message.
        e.language = (mask & 16) ? 1033 : 1034;
        // Negative on purpose, like the heading level below: a value other than zero counts as a
        // mismatch in either direction.
        e.noLinksNesting = (mask & 32) ? -1 : 0;
        e.headingLevel = (mask & 64) ? -3 : 0;
        // Each later condition overwrites the earlier choice, so the last one that holds wins.
        // Mask 66 sets inAnchor and headingLevel and expects the h3 message.
        std::string want =
            e.preLink ? "Pre-Linking complete. Select \"Go\" to finish linking verses." : kVlSkip;
        if (e.inAnchor) want = "Unterminated <a...> tag in this file!";
        if (e.inNote) want = "Unterminated <ls_note> in this file!";
        if (e.langNesting)
            want = e.language == 1033 ? "This English book ends in a non-English language "
                                        "(missing closing </ls_lang> tag)"
                                      : "This book ends in a non-Spanish language (missing "
                                        "closing </ls_lang> tag)";
        if (e.noLinksNesting) want = "Mismatched <ls_nolinks> and </ls_nolinks> in this book.";
        if (e.headingLevel) want = "Unterminated <h3...> tag.";
        c.stepFinishedWithCode(cVerseLinker::kDone);
        // Exactly one alert, however many states apply. It must stop the test on failure, or one
        // mistake could be reported up to 128 times.
        ASSERT_EQ(f.AlertTexts(), std::vector<std::string>{want}) << mask;
        // The status depends on preLink alone: with mask 3 the alert is about the a tag, yet the
        // status is "Pre-link Done!".
        EXPECT_EQ(c.statusTextField.stringValue(), e.preLink ? "Pre-link Done!" : "Done!");
    }
}

TEST(VerseLinkerWindow, EdgeCases) {
    {
        SCOPED_TRACE("ten Gos keep nine backups, the oldest dropped");
        Fixture f("v0\n");
        for (int run = 1; run <= 10; ++run) {
            // Gives each run its own text, so a backup shows which run it came from. The v0 of the
            // fixture is overwritten before the first Go.
            ASSERT_TRUE(WriteText(f.book, "v" + std::to_string(run) + "\n"));
            f.Go();
        }
        EXPECT_EQ(ReadText(f.book), "v10\n");
        // The newest backup has number 1. After ten runs (1) holds v10 and (9) holds v2; v1 was
        // pushed out.
        for (int n = 1; n <= 9; ++n)
            EXPECT_EQ(ReadText(f.dir / ("Book (" + std::to_string(n) + ").htm")),
                      "v" + std::to_string(11 - n) + "\n");
        // Nine backups and the book itself.
        EXPECT_EQ(f.dir.List().size(), 10u);
    }
    {
        SCOPED_TRACE("As Chapter only rewrites the field");
        Fixture f(kTwo);
        f.Go();
        VerseLinkerWindowController& c = *f.controller;
        // In the first case the verse number becomes the chapter: 12:16 turns into 16 and the
        // format into c. The second has no colon, so there is nothing to convert and it stays as
        // it is.
        const struct {
            const char* field;
            const char* after;
        } cases[] = {
            {"<ls_link format=v>Exodus 12:16</ls_link>", "<ls_link format=c>Exodus 16</ls_link>"},
            {"<ls_link format=v>Exodus 16</ls_link>", "<ls_link format=v>Exodus 16</ls_link>"},
        };
        for (const auto& k : cases) {
            c.acceptTextField.setStringValue(k.field);
            c.asChapterButton.performClick();
            EXPECT_EQ(c.acceptTextField.stringValue(), k.after);
        }
        // The run has not moved on: the proposal is still open and the file untouched.
        EXPECT_TRUE(c.atProposal());
        EXPECT_EQ(ReadText(f.book), kTwo);
    }
    {
        SCOPED_TRACE("Done at a proposal, Yes: the rest copied, the reference as found");
        Fixture f(kTwo);
        f.Go();
        // Has to be queued before the click, because the question is asked and answered within it.
        f.p.alerts.Answer({0});
        f.controller->doneButton.performClick();
        // The open proposal is copied as found, without a link or skip tags, so the book equals
        // its source.
        EXPECT_EQ(ReadText(f.book), kTwo);
        std::vector<std::string> texts = f.AlertTexts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "Are you sure you want to quit without linking the rest of the file?");
        // Ending early still goes through the normal end of a run, with its alert.
        EXPECT_EQ(texts[1].rfind("Before processing book", 0), 0u);
        EXPECT_FALSE(f.controller->runPending());
        EXPECT_FALSE(f.controller->window().visible);
    }
    {
        SCOPED_TRACE("ls_nolinks with an a open: only the mismatch");
        // Both the a tag and the ls_nolinks tag are left open, but only one alert may appear.
        Fixture f("<a href=x><ls_nolinks>x\n");
        f.Go();
        EXPECT_EQ(f.AlertTexts(), std::vector<std::string>{
                                      "Mismatched <ls_nolinks> and </ls_nolinks> in this book."});
    }
    {
        SCOPED_TRACE("a failed backup is an alert and no run");
        Fixture f("x\n");
        // Go makes its backup before it links. This file does not exist, so the run must end
        // there.
        f.controller->fileNameTextField.setStringValue(f.dir / "missing.htm");
        f.Go();
        EXPECT_EQ(f.AlertTexts(),
                  std::vector<std::string>{"Unable to open " + f.dir / "missing.htm" + "."});
        EXPECT_FALSE(f.controller->runPending());
        // The failed attempt must leave neither a backup nor an empty missing.htm behind.
        EXPECT_TRUE(f.dir.List() == std::vector<std::string>{"Book.htm"});
    }
}

TEST(VerseLinkerWindow, UndoAndTheHighlightOnMultiByteText) {
    // "é" and "—" are two and three bytes: one character each in the view.
    Fixture f(kHead + "Voilà — vv. 3, and 5 é.\n");
    f.Go();
    VerseLinkerWindowController& c = *f.controller;
    const std::string& text = c.contextTextView.string();
    ASSERT_TRUE(c.contextTextView.highlight.has_value());
    // A copy, taken only after the check that a highlight exists.
    const vf::TextView::Range range = *c.contextTextView.highlight;
    const std::string found = "vv. 3, and 5";
    const size_t at = text.find(found);
    ASSERT_NE(at, std::string::npos);
    // The search gives a byte offset, but the view counts characters. The à before the match takes
    // one extra byte and the dash two, so the raw offset would put the highlight too far to the
    // right.
    EXPECT_EQ(range.location, vf::CodePointCount(text.data(), at));
    // The found text is plain ASCII, so its 12 bytes are also 12 characters.
    EXPECT_EQ(range.length, found.size());

    // The results agree with the first number less the other two and one more: 10 - 4 - 5 - 1 = 0
    // and 20 - 4 - 5 - 1 = 10. The middle case would give -4 and is held at 0.
    EXPECT_EQ(vf::FoundTextStart(10, 4, 5), 0u);
    EXPECT_EQ(vf::FoundTextStart(10, 8, 5), 0u);  // clamped at the start
    EXPECT_EQ(vf::FoundTextStart(20, 4, 5), 10u);
    // Ten bytes, seven characters: à takes two bytes and the dash three.
    EXPECT_EQ(vf::CodePointCount("Voilà —", 10), 7u);
}

TEST(VerseLinkerWindow, DefaultsAreReadAtLoadAndTheBoxesStoredWhenChanged) {
    vf::ScriptedPlatform p;
    // Set before the controller is made, since it reads the defaults while loading.
    p.defaults.SetString(vf::kLinkFileNameKey, "/books/A.htm");
    p.defaults.SetBool(vf::kLinkVellexKey, true);
    p.defaults.SetBool(vf::kLinkDontResetContextKey, true);
    auto c = VerseLinkerWindowController::factoryWithTitle(p.platform(), "VerseLinker");
    EXPECT_EQ(c->fileNameTextField.stringValue(), "/books/A.htm");
    EXPECT_EQ(c->vellexCheckBox.state(), 1);
    EXPECT_EQ(c->dontResetContextCheckBox.state(), 1);
    // Nothing was stored for this box, so it starts unchecked.
    EXPECT_EQ(c->skipParenthesizedNumbersCheckBox.state(), 0);
    c->skipParenthesizedNumbersCheckBox.performClick();
    // The click alone stores the new state; no run and no closing of the window is needed.
    EXPECT_TRUE(p.defaults.BoolForKey(vf::kLinkSkipParenthesizedNumbersKey));
    // Scripts what the open panel will return, so it must be in place before the button is
    // clicked.
    p.openPanel.answers.push_back(std::vector<std::string>{"/books/B.htm"});
    c->browseButton.performClick();
    // The chosen path goes to the defaults as well as to the field, so the next window starts with
    // it.
    EXPECT_EQ(p.defaults.StringForKey(vf::kLinkFileNameKey), "/books/B.htm");
    EXPECT_EQ(c->fileNameTextField.stringValue(), "/books/B.htm");
}

}  // namespace
