#include "app/LinkCommand.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "app/CommandArgs.h"
#include "app/Signals.h"
#include "tools/VerseLinker.h"

namespace vf {
namespace {

constexpr const char* kDescription =
    "Links the Bible references in FILE: FILE is first backed up as \"N (1).E\"\n"
    "(the older backups move up to \"N (9).E\", the oldest is dropped), and the\n"
    "backup is read and linked into FILE. A reference that names its book is\n"
    "linked at once; chapter and verse numbers whose book comes from the\n"
    "context are proposals. At each proposal stderr shows the last lines read\n"
    "with the found text marked, the proposal, the found text, the contexts and\n"
    "the status line, and one command a line on stdin decides it:\n"
    "\n"
    "  Enter, a      accept the proposal     a TEXT   accept TEXT instead\n"
    "  s [TEXT]      skip it (TEXT replaces the found text)\n"
    "  c             As Chapter: the verse link becomes a chapter link\n"
    "  b TEXT        edit the book field     h TEXT   edit the chapter field\n"
    "  u             Use This: rebuild the proposal for the two fields\n"
    "  m             Restore My Last         t        Restore Last Tag\n"
    "  z             undo the last decision  o OPTION toggle a check box\n"
    "  q             finish: the rest of FILE is copied unchanged\n"
    "  x             abandon: FILE stays as it was\n"
    "  ?             this list\n"
    "\n"
    "The end of the input finishes as q does; so does the first Ctrl-C, at the\n"
    "next proposal or at the end; a second abandons. The paths of FILE and of\n"
    "its backup go to stdout.\n"
    "\n"
    "exit status: 0 linked to the end or finished, 1 FILE cannot be read or a\n"
    "backup or the output cannot be written (FILE unchanged), 2 a usage error,\n"
    "3 and 4 FILE ended inside an <ls_context> element or inside a tag (FILE\n"
    "written), 130 abandoned (FILE unchanged).";

constexpr const char* kCommandHelp =
    "  Enter, a      accept the proposal     a TEXT   accept TEXT instead\n"
    "  s [TEXT]      skip it (TEXT replaces the found text)\n"
    "  c             As Chapter              u        Use This\n"
    "  b TEXT        edit the book field     h TEXT   edit the chapter field\n"
    "  m             Restore My Last         t        Restore Last Tag\n"
    "  z             undo                    o OPTION toggle skip-parenthesized-numbers,\n"
    "                                                 dont-reset-context or vellex\n"
    "  q             finish (the rest copied unchanged)\n"
    "  x             abandon (FILE unchanged)\n";

// A line shown is cut to about this many bytes around what matters in it.
constexpr size_t kShownLine = 240;

enum class eDecide { kAsk, kAccept, kSkip };

// Reads commands a line at a time from a descriptor, waking to see a Ctrl-C.
class cCommandInput {
public:
    explicit cCommandInput(int fd) : fd_(fd) {}

    // False at the end of the input or when a stop was asked.
    bool ReadLine(std::string& line) {
        for (;;) {
            size_t lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            if (ended_) {
                if (buffer_.empty()) return false;
                line.swap(buffer_);
                buffer_.clear();
                return true;
            }
            if (cCommandSignals::StopRequested()) return false;
            struct pollfd p = {fd_, POLLIN, 0};
            int ready = poll(&p, 1, 250);
            if (ready < 0 && errno != EINTR) ended_ = true;
            if (ready <= 0) continue;
            char chunk[4096];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string buffer_;
    bool ended_ = false;
};

// The window's fields and buttons, filled by the engine's reports and shown
// at each proposal; stderr gets the messages, the status when it changes and,
// on a terminal, the progress.
class cLinkSession : public cVerseLinkerProgressDelegate, public cVerseLinkerUIDelegate {
public:
    cLinkSession(cVerseLinker& linker, std::FILE* err, int contextLines)
        : linker_(linker), err_(err), contextLines_(contextLines) {
        terminal_ = isatty(fileno(err)) == 1;
    }

    // ---- the engine's reports ------------------------------------------------------
    // A status that repeats the message just shown (an error is both) is
    // not shown again.
    void UpdateStatusText(const char* text) override {
        if (status_ == text) return;
        status_ = text;
        if (*text && lastLine_ != text) Line(text);
    }
    void UpdateProgress(float fraction) override {
        if (!terminal_) return;
        auto now = std::chrono::steady_clock::now();
        if (progressShown_ && now - lastProgress_ < std::chrono::seconds(1)) return;
        lastProgress_ = now;
        std::fprintf(err_, "\r%3d%%", static_cast<int>(fraction * 100 + 0.5f));
        std::fflush(err_);
        progressShown_ = true;
    }
    void ShowMessage(const char* text) override { Line(text); }
    void UpdateLastBookTag(const char* text) override { lastBookTag_ = text; }
    void UpdateLastChapterTag(const char* text) override { lastChapterTag_ = text; }
    void UpdateBookContext(const char* text) override { book_ = text; }
    void UpdateChapterContext(const char* text) override { chapter_ = text; }
    void EnableRestoreContext(bool enable) override { restoreLastTag_ = enable; }
    void EnableRestoreMine(bool enable) override { restoreMine_ = enable; }

    // ---- the run -------------------------------------------------------------------
    // Decides every proposal from result on; answers the engine's last result,
    // or -1 when the run was abandoned.
    int Run(int result, eDecide decide, int in) {
        cCommandInput input(in);
        while (result == cVerseLinker::kProposal) {
            UpdateDisplay(linker_.CanUndo());
            if (cCommandSignals::StopRequested()) return linker_.Finish();
            if (decide == eDecide::kAccept) {
                linker_.Accept(accept_.c_str(), book_.c_str(), chapter_.c_str());
            } else if (decide == eDecide::kSkip) {
                linker_.Skip(skip_.c_str(), book_.c_str(), chapter_.c_str());
            } else {
                Show();
                int decided = Ask(input);
                if (decided == kAbandoned) {
                    linker_.Abandon();
                    return -1;
                }
                if (decided == kFinished) return linker_.Finish();
            }
            result = linker_.Step();
        }
        return result;
    }

    // The end of a run that wrote FILE: the final status and the alert of the
    // window, the last text that applies.
    void ShowEnd(int result) {
        if (result == cVerseLinker::kDone)
            UpdateStatusText(linker_.preLink ? "Pre-link Done!" : "Done!");
        std::string alert =
            linker_.preLink
                ? "Pre-Linking complete. Select \"Go\" to finish linking verses."
                : "Before processing book with VolumeForge, it's best to remove <ls_vlskip> and "
                  "</ls_vlskip> tags.";
        if (linker_.inAnchor) alert = "Unterminated <a...> tag in this file!";
        if (linker_.inNote) alert = "Unterminated <ls_note> in this file!";
        if (linker_.langNesting != 0)
            alert = linker_.language == 1033
                        ? "This English book ends in a non-English language (missing closing "
                          "</ls_lang> tag)"
                        : "This book ends in a non-Spanish language (missing closing </ls_lang> "
                          "tag)";
        if (linker_.noLinksNesting != 0)
            alert = "Mismatched <ls_nolinks> and </ls_nolinks> in this book.";
        if (linker_.headingLevel == 10 || linker_.headingLevel == -10) {
            alert = "Unterminated <ls_relhdg...> tag.";
        } else if (linker_.headingLevel != 0) {
            alert = "Unterminated <h" +
                    std::to_string(linker_.headingLevel < 0 ? -linker_.headingLevel
                                                            : linker_.headingLevel) +
                    "...> tag.";
        }
        Line(alert.c_str());
    }

    void Line(const char* text) {
        EndProgress();
        std::fprintf(err_, "%s\n", text);
        std::fflush(err_);
        lastLine_ = text;
    }

private:
    static constexpr int kNext = 0, kFinished = 1, kAbandoned = 2;

    void EndProgress() {
        if (!progressShown_) return;
        std::fputs("\r\033[K", err_);
        progressShown_ = false;
    }

    // The fields and buttons as the window sets them at a proposal.
    void UpdateDisplay(bool undo) {
        accept_ = linker_.proposal.GetData();
        skip_ = linker_.foundText.GetData();
        lastBookTag_ = linker_.lastBookTag.GetData();
        lastChapterTag_ = linker_.lastChapterTag.GetData();
        myLastBook_ = linker_.myLastBook.GetData();
        myLastChapter_ = linker_.myLastChapter.GetData();
        if (linker_.contextDepth < 0) {
            book_.clear();
            chapter_.clear();
            restoreLastTag_ = false;
        } else {
            book_ = linker_.GetBookContext().GetData();
            chapter_ = linker_.GetChapterContext().GetData();
            restoreLastTag_ = !book_.empty() || !chapter_.empty();
        }
        undo_ = undo;
        restoreMine_ = !myLastBook_.empty() || !myLastChapter_.empty();
    }

    // A line cut to about kShownLine bytes around [from, to), at UTF-8
    // character boundaries.
    static std::string Cut(const std::string& line, size_t from, size_t to, size_t* shift) {
        size_t begin = 0, end = line.size();
        if (end > kShownLine) {
            size_t room = kShownLine > to - from ? (kShownLine - (to - from)) / 2 : 0;
            begin = from > room ? from - room : 0;
            end = std::min(line.size(), to + room);
            while (begin > 0 && (static_cast<unsigned char>(line[begin]) & 0xC0) == 0x80) --begin;
            while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
                ++end;
        }
        *shift = begin;
        std::string shown = line.substr(begin, end - begin);
        if (begin > 0) shown = "..." + shown;
        if (end < line.size()) shown += "...";
        if (begin > 0) *shift -= 3;
        return shown;
    }

    void Show() {
        EndProgress();
        lastLine_.clear();
        const cVerseLinkerHistory& history = linker_.History();
        const int count = history.GetCount();
        std::fprintf(err_, "\n");
        for (int i = count > contextLines_ ? count - contextLines_ : 0; i < count; ++i) {
            const std::string line = history.GetLine(i).GetData();
            size_t shift = 0;
            if (i < count - 1) {
                std::fprintf(err_, "  %s\n", Cut(line, 0, 0, &shift).c_str());
                continue;
            }
            // The found text stands just before the unprocessed rest.
            const size_t rest = static_cast<size_t>(linker_.RestLength());
            const size_t found = skip_.size();
            bool marked = line.size() >= rest + found &&
                          line.compare(line.size() - rest - found, found, skip_) == 0;
            size_t from = marked ? line.size() - rest - found : line.size();
            std::string shown = Cut(line, from, from + (marked ? found : 0), &shift);
            if (marked && found > 0) {
                size_t at = from - shift;
                shown.insert(at + found, terminal_ ? "\033[0m" : "]]");
                shown.insert(at, terminal_ ? "\033[7m" : "[[");
            }
            std::fprintf(err_, "  %s\n", shown.c_str());
        }
        std::fprintf(err_, "accept:   %s\n", accept_.c_str());
        std::fprintf(err_, "skip:     %s\n", skip_.c_str());
        std::fprintf(err_, "book:     %s\nchapter:  %s\n", book_.c_str(), chapter_.c_str());
        std::fprintf(err_, "my last:  %s\n", Pair(myLastBook_, myLastChapter_).c_str());
        std::fprintf(err_, "last tag: %s\n", Pair(lastBookTag_, lastChapterTag_).c_str());
        if (!status_.empty()) std::fprintf(err_, "status:   %s\n", status_.c_str());
        Prompt();
    }

    static std::string Pair(const std::string& book, const std::string& chapter) {
        if (book.empty() || chapter.empty()) return book + chapter;
        return book + " " + chapter;
    }

    bool Refuse(bool enabled, const char* what) {
        if (enabled) return false;
        std::fprintf(err_, "%s is disabled here.\n", what);
        Prompt();
        return true;
    }

    void Prompt() {
        std::fputs("link> ", err_);
        std::fflush(err_);
    }

    bool ToggleOption(const std::string& name) {
        bool* option = name == "skip-parenthesized-numbers" ? &linker_.skipParenthesizedNumbers
                       : name == "dont-reset-context"       ? &linker_.dontResetContext
                       : name == "vellex"                   ? &linker_.vellexMode
                                                            : nullptr;
        if (!option) {
            std::fprintf(err_,
                         "unknown option '%s' (skip-parenthesized-numbers, dont-reset-context, "
                         "vellex)\n",
                         name.c_str());
            return false;
        }
        *option = !*option;
        std::fprintf(err_, "%s: %s\n", name.c_str(), *option ? "on" : "off");
        return true;
    }

    // Reads commands until one decides the proposal.
    int Ask(cCommandInput& input) {
        std::string line;
        for (;;) {
            if (!input.ReadLine(line)) {
                std::fprintf(err_, "\n");
                return kFinished;
            }
            const char command = line.empty() ? 'a' : line[0];
            const bool hasText = line.size() > 1;
            if (hasText && line[1] != ' ') {
                std::fprintf(err_, "unknown command '%s' (? lists the commands)\n", line.c_str());
                Prompt();
                continue;
            }
            const std::string text = hasText ? line.substr(2) : std::string();
            switch (command) {
                case 'a':
                    if (hasText) accept_ = text;
                    linker_.Accept(accept_.c_str(), book_.c_str(), chapter_.c_str());
                    return kNext;
                case 's':
                    if (hasText) skip_ = text;
                    linker_.Skip(skip_.c_str(), book_.c_str(), chapter_.c_str());
                    return kNext;
                case 'c':
                    accept_ = linker_.AsChapter(accept_.c_str()).GetData();
                    Show();
                    continue;
                case 'b':
                    book_ = text;
                    Show();
                    continue;
                case 'h':
                    chapter_ = text;
                    Show();
                    continue;
                case 'u':
                    accept_ =
                        linker_.UseThis(accept_.c_str(), book_.c_str(), chapter_.c_str()).GetData();
                    myLastBook_ = linker_.myLastBook.GetData();
                    myLastChapter_ = linker_.myLastChapter.GetData();
                    Show();
                    continue;
                case 'm':
                    if (Refuse(restoreMine_, "Restore My Last")) continue;
                    accept_ = linker_.RestoreMyLast(accept_.c_str()).GetData();
                    Show();
                    continue;
                case 't':
                    if (Refuse(restoreLastTag_, "Restore Last Tag")) continue;
                    accept_ = linker_.RestoreLastTag(accept_.c_str()).GetData();
                    Show();
                    continue;
                case 'z': {
                    if (Refuse(undo_, "Undo")) continue;
                    bool earlier = linker_.UndoDecision();
                    UpdateDisplay(earlier);
                    Show();
                    continue;
                }
                case 'o':
                    ToggleOption(text);
                    Prompt();
                    continue;
                case 'q':
                    if (hasText) break;
                    return kFinished;
                case 'x':
                    if (hasText) break;
                    return kAbandoned;
                case '?':
                    std::fputs(kCommandHelp, err_);
                    Prompt();
                    continue;
                default:
                    break;
            }
            std::fprintf(err_, "unknown command '%s' (? lists the commands)\n", line.c_str());
            Prompt();
        }
    }

    cVerseLinker& linker_;
    std::FILE* err_;
    int contextLines_;
    bool terminal_ = false;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point lastProgress_;

    std::string status_;
    std::string lastLine_;  // the last line Line wrote
    std::string accept_, skip_, book_, chapter_, myLastBook_, myLastChapter_, lastBookTag_,
        lastChapterTag_;
    bool restoreLastTag_ = false, restoreMine_ = false, undo_ = false;
};

}  // namespace

int RunLinkCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    return RunLinkCommand(argc, argv, STDIN_FILENO, out, err);
}

int RunLinkCommand(int argc, const char* const* argv, int in, std::FILE* out, std::FILE* err) {
    // The window's check boxes, its Pre-link button, and the command line's own.
    bool skipParenthesizedNumbers = false;
    bool dontResetContext = false;
    bool vellex = false;
    bool preLink = false;
    std::string decide = "ask";
    int contextLines = 5;

    CommandArgs args("link", "FILE", kDescription);
    args.AddFlag("skip-parenthesized-numbers", &skipParenthesizedNumbers,
                 "copy a number in parentheses unchanged");
    args.AddFlag("dont-reset-context", &dontResetContext,
                 "parentheses open and close no context level");
    args.AddFlag("vellex", &vellex, "Vellex mode: link inside <ls_note> elements only");
    args.AddFlag("prelink", &preLink, "a pre-link run: proposals become <ls_prelink> markers");
    args.AddString("decide", &decide, "ask|accept|skip",
                   "ask at each proposal, or accept or skip every one as built");
    args.AddInt("context-lines", &contextLines, "N", "lines shown at a proposal", 1, 20);
    args.SetOperandCount(1, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    eDecide mode;
    if (decide == "ask") {
        mode = eDecide::kAsk;
    } else if (decide == "accept") {
        mode = eDecide::kAccept;
    } else if (decide == "skip") {
        mode = eDecide::kSkip;
    } else {
        return args.UsageError(err, "invalid value '" + decide +
                                        "' for --decide (ask, accept "
                                        "or skip)");
    }
    const std::string& file = args.Operands()[0];

    cVerseLinker linker;
    cLinkSession session(linker, err, contextLines);
    linker.progressDelegate = &session;
    linker.uiDelegate = &session;

    std::atomic<bool> keepGoing{true};
    cCommandSignals signals(&keepGoing);
    if (linker.BackUpSource(file.c_str()) != 0) return 1;
    const std::string backup = linker.inputPath.GetData();
    linker.skipParenthesizedNumbers = skipParenthesizedNumbers;
    linker.dontResetContext = dontResetContext;
    linker.vellexMode = vellex;
    linker.preLink = preLink;
    linker.myLastBook.MakeEmpty();
    linker.myLastChapter.MakeEmpty();

    int result = session.Run(linker.Start(), mode, in);
    if (result < 0) {
        std::fprintf(out, "%s\n", backup.c_str());
        session.Line(("Abandoned: " + file + " is as it was.").c_str());
        return kInterruptedExit;
    }
    if (result != cVerseLinker::kDone && result != cVerseLinker::kUnclosedContext &&
        result != cVerseLinker::kUnclosedTag) {
        std::fprintf(out, "%s\n", backup.c_str());
        return 1;
    }
    std::fprintf(out, "%s\n%s\n", file.c_str(), backup.c_str());
    session.ShowEnd(result);
    return result == cVerseLinker::kDone ? 0 : result + 1;
}

}  // namespace vf
