// What the Verse Linker tests share: a delegate that records every report, and
// a run over a source text in a scratch folder that decides each proposal.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"
#include "tools/VerseLinker.h"

namespace vftest {

// Records the reports as short lines: "B:text" book context, "C:" chapter
// context, "LB:" / "LC:" last book and chapter tag, "R:0/1" restore-context
// button, "M:0/1" restore-mine button; messages, statuses and progress apart.
class cLinkerRecorder : public cVerseLinkerProgressDelegate, public cVerseLinkerUIDelegate {
public:
    void UpdateStatusText(const char* text) override {
        if (*text) statuses.push_back(text);
    }
    void UpdateProgress(float fraction) override { progress.push_back(fraction); }
    void ShowMessage(const char* text) override { messages.push_back(text); }
    void UpdateLastBookTag(const char* text) override {
        events.push_back(std::string("LB:") + text);
    }
    void UpdateLastChapterTag(const char* text) override {
        events.push_back(std::string("LC:") + text);
    }
    void UpdateBookContext(const char* text) override {
        events.push_back(std::string("B:") + text);
    }
    void UpdateChapterContext(const char* text) override {
        events.push_back(std::string("C:") + text);
    }
    void EnableRestoreContext(bool on) override { buttons.push_back(on ? "R:1" : "R:0"); }
    void EnableRestoreMine(bool on) override { buttons.push_back(on ? "M:1" : "M:0"); }

    std::string Messages() const { return Join(messages); }
    std::string Events() const { return Join(events); }
    void Clear() {
        statuses.clear();
        progress.clear();
        messages.clear();
        events.clear();
        buttons.clear();
    }

    static std::string Join(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += (s.empty() ? "" : "|") + l;
        return s;
    }

    std::vector<std::string> statuses, messages, events, buttons;
    std::vector<float> progress;
};

struct sLinkOptions {
    bool vellex = false;
    bool preLink = false;
    bool dontResetContext = false;
    bool skipParenthesizedNumbers = false;
    cVerseLinkerRecognisers* recognisers = nullptr;  // null: the linker's own
};

// Recognisers that take nothing: the step loop alone, and proposals only
// from ls_prelink markers.
class cNoRecognisers : public cVerseLinkerRecognisers {
public:
    void LoadWordLists(cVerseLinker&, uint16_t) override {}
    bool SkipFalseBook(cVerseLinker&) override { return false; }
    bool SkipLargeNumber(cVerseLinker&) override { return false; }
    bool SkipDate(cVerseLinker&) override { return false; }
    bool SkipMeasure(cVerseLinker&) override { return false; }
    bool SkipOtherWork(cVerseLinker&) override { return false; }
    bool SkipAttrNumber(cVerseLinker&) override { return false; }
    bool SkipPageNumber(cVerseLinker&) override { return false; }
    bool SkipClockTime(cVerseLinker&) override { return false; }
    bool LinkFullReference(cVerseLinker&) override { return false; }
    bool ProposeChapterLink(cVerseLinker&, bool&) override { return false; }
    bool ProposeVerseLink(cVerseLinker&, bool&) override { return false; }
    bool SkipParenNumber(cVerseLinker&) override { return false; }
};

// One engine over "in.htm" writing "out.htm" in a scratch folder.
class cLinkRun {
public:
    explicit cLinkRun(const std::string& input, const sLinkOptions& options = {}) {
        EXPECT_TRUE(WriteText(dir / "in.htm", input));
        linker.inputPath = (dir / "in.htm").c_str();
        linker.outputPath = (dir / "out.htm").c_str();
        linker.vellexMode = options.vellex;
        linker.preLink = options.preLink;
        linker.dontResetContext = options.dontResetContext;
        linker.skipParenthesizedNumbers = options.skipParenthesizedNumbers;
        if (options.recognisers) linker.recognisers = options.recognisers;
        linker.progressDelegate = &recorder;
        linker.uiDelegate = &recorder;
    }

    // Starts and steps to the end; each proposal is passed to decide, which
    // writes a decision (by default the proposal as built).
    int RunToEnd(const std::function<void(cVerseLinker&)>& decide = {}) {
        return Continue(linker.Start(), decide);
    }

    // Steps on to the end from a step's result.
    int Continue(int result, const std::function<void(cVerseLinker&)>& decide = {}) {
        while (result == cVerseLinker::kProposal) {
            ++proposals;
            if (decide) {
                decide(linker);
            } else {
                AcceptAsBuilt(linker);
            }
            if (!linker.IsRunning()) return linker.Step();
            result = linker.Step();
        }
        return result;
    }

    static void AcceptAsBuilt(cVerseLinker& l) {
        cQString text(l.proposal), book(l.GetBookContext()), chapter(l.GetChapterContext());
        l.Accept(text.GetData(), book.GetData(), chapter.GetData());
    }

    std::string Output() const { return ReadText(dir / "out.htm"); }

    ScratchDir dir;
    cLinkerRecorder recorder;
    cVerseLinker linker;
    int proposals = 0;
};

// A marker as the engine writes it, for texts without characters to escape.
inline std::string Marker(const std::string& accept, const std::string& found,
                          const std::string& book = "", const std::string& chapter = "",
                          const std::string& lastBook = "", const std::string& lastChapter = "") {
    return "<ls_prelink accept=\"" + accept + "\" bookcontext=\"" + book + "\" chaptercontext=\"" +
           chapter + "\" lastbooktag=\"" + lastBook + "\" lastchaptertag=\"" + lastChapter +
           "\" >" + found + "</ls_prelink>";
}

}  // namespace vftest
