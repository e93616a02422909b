/*
 * Runs the Verse Linker window without a display and turns its events into lines on stderr and
 * paths on stdout. RunLinkCommand opens the window through the application delegate, applies the
 * arguments to its controls, starts the run, then alternates between running the main queue and
 * settling the proposal at which the run has stopped. cCommandInput supplies the command lines and
 * keeps that queue moving while it waits. cLinkView prints what the window reports and carries
 * each command back as a menu item, a field edit or a click, so the linking state stays in the
 * window. The observers must be set before the run starts and cleared before the view goes.
 */
#include "app/LinkCommand.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "app/CommandArgs.h"
#include "app/CommandShell.h"
#include "app/PreferenceKeys.h"
#include "app/Signals.h"
#include "app/VerseLinkerWindowController.h"
#include "app/platform/Paths.h"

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
    "The end of the input finishes as q does. The first Ctrl-C asks to quit:\n"
    "after the running step, on a terminal, whether to stop linking (No goes on;\n"
    "Yes, or no terminal, finishes as q does); a second abandons. Without FILE\n"
    "the file of the last run is linked; the file and the check boxes given are\n"
    "stored, and stderr names those taken from the store. The paths of FILE and\n"
    "of its backup go to stdout.\n"
    "\n"
    "exit status: 0 linked to the end or finished, 1 FILE cannot be read or a\n"
    "backup or the output cannot be written (FILE unchanged), 2 a usage error,\n"
    "3 and 4 FILE ended inside an <ls_context> element or inside a tag (FILE\n"
    "written), 130 abandoned (FILE unchanged).";

// Printed by the ? command. It repeats part of kDescription in a shorter layout, so a command
// added to the switch in Ask has to be entered in both texts.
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

// kAsk sends every proposal to cLinkView::Ask. The other two go to Decide, which treats whatever
// is not kAccept as a skip, so it must not be handed kAsk.
enum class eDecide { kAsk, kAccept, kSkip };

// Reads commands a line at a time from a descriptor. While it waits the main
// queue keeps running, so a Ctrl-C (the application's quit request) is
// answered at a proposal too.
class cCommandInput {
public:
    cCommandInput(int fd, EventMainQueue& queue) : fd_(fd), queue_(queue) {}

    // False at the end of the input, or when stop() answers true.
    bool ReadLine(std::string& line, const std::function<bool()>& stop) {
        // Each pass first serves a complete line from the buffer. Only when there is none does it
        // run the queue, consult stop and wait for input, so lines that arrived together in one
        // read are handed out one per call without touching the descriptor.
        for (;;) {
            size_t lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                // Input with CR LF line ends gives the same commands: "q\r\n" becomes "q". A CR
                // left in place would make the second character something other than a blank and
                // the command unknown.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            // At the end of the input an unterminated last line still counts as a command: "a\nq"
            // without a final LF yields "a", then "q", and false on the call after that.
            if (ended_) {
                if (buffer_.empty()) return false;
                line.swap(buffer_);
                buffer_.clear();
                return true;
            }
            queue_.RunUntil([] { return true; });
            // This comes after the queue has run, because the work done there can end the run and
            // make the line waited for pointless.
            if (stop()) return false;
            struct pollfd p = {fd_, POLLIN, 0};
            // The wait is limited to 100 ms so that the queue gets its turn again even when nobody
            // types. A timeout gives 0 and a signal gives EINTR, and both just start the next
            // pass; another error is treated as the end of the input.
            int ready = poll(&p, 1, 100);
            if (ready < 0 && errno != EINTR) ended_ = true;
            if (ready <= 0) continue;
            char chunk[4096];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // A read of 0 bytes is the end of a file or a closed pipe. Going round again instead
            // of returning lets the branch above deliver what is still in the buffer.
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    EventMainQueue& queue_;
    std::string buffer_;
    bool ended_ = false;
};

// The window on stderr: the status line when it changes, the alerts, the
// progress on a terminal, and at each proposal the last lines read with the
// found text marked and the fields; the commands read are the window's
// buttons and fields.
class cLinkView {
public:
    cLinkView(AppDelegate& app, VerseLinkerWindowController& window, std::FILE* err,
              int contextLines)
        : app_(app), window_(window), err_(err), contextLines_(contextLines) {
        // Being a terminal decides two things: whether percentages are shown at all, and whether
        // the found text is marked by colour or by brackets. Output sent to a file therefore
        // carries no escape sequences.
        terminal_ = isatty(fileno(err)) == 1;
        const char* colour = std::getenv("COLORTERM");
        trueColour_ =
            colour && (std::strcmp(colour, "truecolor") == 0 || std::strcmp(colour, "24bit") == 0);
    }

    // ---- what the window shows ---------------------------------------------------
    // A status that repeats the line just shown (an error is a message and a
    // status) is not shown again.
    void Status(const std::string& text) {
        // The new text is remembered even when it is not printed. BeforeAlert also records an
        // alert's text in lastLine_, which is how a status that repeats the alert is recognized.
        if (status_ == text) return;
        status_ = text;
        if (!text.empty() && lastLine_ != text) Line(text);
    }
    void Progress(double fraction) {
        if (!terminal_) return;
        auto now = std::chrono::steady_clock::now();
        // While a percentage stands on the line it is renewed at most once a second. After
        // EndProgress has removed it, the next value is shown at once, whatever the time.
        if (progressShown_ && now - lastProgress_ < std::chrono::seconds(1)) return;
        lastProgress_ = now;
        // The carriage return without a line feed makes each value overwrite the one before.
        // Adding 0.5 rounds to the nearest: 0.375 gives 37.5 + 0.5 and shows " 38%".
        std::fprintf(err_, "\r%3d%%", static_cast<int>(fraction * 100 + 0.5));
        std::fflush(err_);
        progressShown_ = true;
    }
    // Before an alert is printed; a q typed confirms the Done question.
    std::optional<int> BeforeAlert(const Alert& alert) {
        // The percentage has to be cleared first, or the alert's text would be appended to it.
        // Answer 0 is given only while Done is clicking and only to an alert with two buttons;
        // nullopt leaves the question to the usual handling.
        EndProgress();
        lastLine_ = alert.messageText;
        if (confirmDone_ && alert.buttons.size() == 2) return 0;
        return std::nullopt;
    }
    void Line(const std::string& text) {
        EndProgress();
        std::fprintf(err_, "%s\n", text.c_str());
        std::fflush(err_);
        lastLine_ = text;
    }

    // ---- the commands --------------------------------------------------------------
    // Decides the pending proposal, reading commands until one does; false
    // when nothing was decided because the run ended meanwhile.
    void Ask(cCommandInput& input) {
        Show();
        std::string line;
        for (;;) {
            // ReadLine answers false for two reasons, told apart by asking the window again. If
            // the proposal is gone, the run ended while waiting and there is nothing to decide; if
            // it is still there, the input ended and the run is finished as q does.
            if (!input.ReadLine(line, [this] { return !window_.atProposal(); })) {
                if (!window_.atProposal()) return;
                std::fprintf(err_, "\n");
                Done();
                return;
            }
            // An empty line stands for a. Otherwise the first character is the command and a
            // longer line needs a blank after it: "s John 3" is s with the text "John 3", while
            // "skip" is unknown. "a " counts as having a text, the empty one, and so empties the
            // accept field.
            const char command = line.empty() ? 'a' : line[0];
            const bool hasText = line.size() > 1;
            if (hasText && line[1] != ' ') {
                Unknown(line);
                continue;
            }
            const std::string text = hasText ? line.substr(2) : std::string();
            switch (command) {
                // Accepting and skipping leave the loop, since the run moves on and RunLinkCommand
                // has to drive the queue to the next proposal. The commands that edit, rebuild or
                // restore stay here and show the proposal again.
                case 'a':
                    if (hasText) window_.acceptTextField.setStringValue(text);
                    MenuItem(kAccept);
                    return;
                case 's':
                    if (hasText) window_.skipTextField.setStringValue(text);
                    MenuItem(kSkip);
                    return;
                case 'c':
                    MenuItem(kAsChapter);
                    Show();
                    continue;
                // The text is taken as it is, so a bare b empties the book field, and a bare h
                // likewise the chapter field. The accept text is rebuilt from the two fields by
                // the separate command u.
                case 'b':
                    window_.bookContextTextField.setStringValue(text);
                    Show();
                    continue;
                case 'h':
                    window_.chapterContextTextField.setStringValue(text);
                    Show();
                    continue;
                case 'u':
                    MenuItem(kUseThis);
                    Show();
                    continue;
                case 'm':
                    // The item is sent only when its button is enabled. Otherwise Refuse has
                    // already printed the reason and a new prompt, and the proposal stays open.
                    if (Refuse(window_.canRestoreMyLastButton(), "Restore My Last")) continue;
                    MenuItem(kRestoreMyLast);
                    Show();
                    continue;
                case 't':
                    if (Refuse(window_.canRestoreLastTagButton(), "Restore Last Tag")) continue;
                    MenuItem(kRestoreLastTag);
                    Show();
                    continue;
                case 'z':
                    if (Refuse(window_.canUndoButton(), "Undo")) continue;
                    MenuItem(kUndo);
                    Show();
                    continue;
                case 'o':
                    ToggleOption(text);
                    Prompt();
                    continue;
                case 'q':
                    // Commands that end the run take no text. The break leaves the switch and
                    // reaches Unknown below, so "q now" is reported and the run goes on, unlike a
                    // return or continue.
                    if (hasText) break;
                    Done();
                    return;
                case 'x':
                    if (hasText) break;
                    window_.abandonRun();
                    return;
                case '?':
                    std::fputs(kCommandHelp, err_);
                    Prompt();
                    continue;
                default:
                    break;
            }
            Unknown(line);
        }
    }

    // Accepts or skips the proposal as built, as the menu item does.
    void Decide(eDecide decide) { MenuItem(decide == eDecide::kAccept ? kAccept : kSkip); }

private:
    // The Verse Linker's menu items, by tag.
    enum Tag {
        // These values must agree with the tags that the delegate's onVerseLinkerMenuItem tells
        // apart, as the tag is all that MenuItem fills in.
        kUseThis = 1010,
        kRestoreLastTag = 1011,
        kRestoreMyLast = 1012,
        kAccept = 1013,
        kSkip = 1014,
        kAsChapter = 1015,
        kUndo = 1016
    };

    // The item is a local object that lives only for this call; the delegate is reached the same
    // way for commands typed and for --decide.
    void MenuItem(Tag tag) {
        vf::MenuItem item;
        item.tag = tag;
        app_.onVerseLinkerMenuItem(&item);
    }

    // Done, its question answered Yes by the command itself.
    void Done() {
        // The flag is set just around the click, so BeforeAlert answers the question raised inside
        // it. An alert that comes up later, such as one caused by Ctrl-C, finds the flag false and
        // is asked normally.
        confirmDone_ = true;
        window_.doneButton.performClick();
        confirmDone_ = false;
    }

    void EndProgress() {
        if (!progressShown_) return;
        // Goes back to the first column and erases to the end of the line, so the next text does
        // not leave remains of the percentage behind it.
        std::fputs("\r\033[K", err_);
        progressShown_ = false;
    }

    // A line cut to about kShownLine bytes around [from, to), at UTF-8
    // character boundaries.
    static std::string Cut(const std::string& line, size_t from, size_t to, size_t* shift) {
        size_t begin = 0, end = line.size();
        if (end > kShownLine) {
            // Half of what the marked part leaves of the limit goes to each side. For a line of
            // 1000 bytes marked at [500, 520) the room is (240 - 20) / 2 = 110, which shows bytes
            // 390 to 630. A marked part of 240 bytes or more gets no room but is still shown
            // whole.
            size_t room = kShownLine > to - from ? (kShownLine - (to - from)) / 2 : 0;
            begin = from > room ? from - room : 0;
            end = std::min(line.size(), to + room);
            while (begin > 0 && (static_cast<unsigned char>(line[begin]) & 0xC0) == 0x80) --begin;
            // A byte of the form 10xxxxxx continues a UTF-8 character. The start moves back and
            // the end moves forward past such bytes, so a cut can be a few bytes longer than the
            // limit but never splits a character.
            while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
                ++end;
        }
        *shift = begin;
        std::string shown = line.substr(begin, end - begin);
        if (begin > 0) shown = "..." + shown;
        if (end < line.size()) shown += "...";
        // The shift turns an offset in the line into one in the shown text, where the leading dots
        // take three bytes. With begin 390 it is 387, so the mark at 500 lands at 113. For a begin
        // of 1 or 2 the unsigned value wraps, and the caller's subtraction wraps it back.
        if (begin > 0) *shift -= 3;
        return shown;
    }

    // The byte offset of code point `count` of text.
    static size_t ByteOffset(const std::string& text, size_t count) {
        size_t at = 0;
        for (; at < text.size(); ++at) {
            // Only bytes that start a character are counted. In "é1" offset 1 is byte 2, since é
            // takes two bytes. A count beyond the text gives its size, which keeps the highlight
            // inside the text.
            if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
                if (count == 0) break;
                --count;
            }
        }
        return at;
    }

    void Show() {
        EndProgress();
        // The proposal is about to push the last message up the screen, so a later status with the
        // same text is worth printing again.
        lastLine_.clear();
        const std::string& text = window_.contextTextView.string();
        // The highlight in bytes of the view's text.
        size_t from = text.size(), to = text.size();
        // The view's range counts code points while everything below works in bytes, hence the
        // conversion. Without a highlight both ends stay at the end of the text and nothing gets
        // marked.
        if (const std::optional<TextView::Range>& range = window_.contextTextView.highlight) {
            from = ByteOffset(text, range->location);
            to = ByteOffset(text, range->location + range->length);
        }
        std::vector<std::pair<size_t, size_t>> lines;  // start, end of each line
        // A line feed at the very end opens no further line: "a\nb\n" gives (0, 1) and (2, 3). An
        // empty text gives no lines.
        for (size_t start = 0; start < text.size();) {
            size_t lf = text.find('\n', start);
            if (lf == std::string::npos) lf = text.size();
            lines.emplace_back(start, lf);
            start = lf + 1;
        }
        const char* on = !terminal_    ? "[["
                         : trueColour_ ? "\033[38;2;255;255;255;48;2;153;0;0m"
                                       : "\033[37;41m";
        const char* off = terminal_ ? "\033[0m" : "]]";
        std::fprintf(err_, "\n");
        const size_t count = lines.size();
        // Starts so that the last contextLines_ lines remain: with 8 lines and a limit of 5 the
        // first index is 3. The comparison comes first because the unsigned subtraction would wrap
        // for a shorter text.
        for (size_t i = count > static_cast<size_t>(contextLines_) ? count - contextLines_ : 0;
             i < count; ++i) {
            const auto [begin, end] = lines[i];
            const std::string line = text.substr(begin, end - begin);
            // The part of the highlight on this line.
            const size_t a = std::clamp(from, begin, end) - begin;
            // Clamping gives each line its share of a highlight that spans several. A line wholly
            // before the highlight gets a and b both at its end, so nothing is marked and a long
            // one is shown by its tail.
            const size_t b = std::clamp(to, begin, end) - begin;
            size_t shift = 0;
            std::string shown = Cut(line, a, b, &shift);
            if (b > a) {
                // The closing mark goes in first, because inserting the opening one would move the
                // position of the end.
                shown.insert(b - shift, off);
                shown.insert(a - shift, on);
            }
            std::fprintf(err_, "  %s\n", shown.c_str());
        }
        std::fprintf(err_, "accept:   %s\n", window_.acceptTextField.stringValue().c_str());
        std::fprintf(err_, "skip:     %s\n", window_.skipTextField.stringValue().c_str());
        std::fprintf(err_, "book:     %s\nchapter:  %s\n",
                     window_.bookContextTextField.stringValue().c_str(),
                     window_.chapterContextTextField.stringValue().c_str());
        std::fprintf(err_, "my last:  %s\n",
                     Pair(window_.myLastBookTextField.stringValue(),
                          window_.myLastChapterTextField.stringValue())
                         .c_str());
        std::fprintf(err_, "last tag: %s\n",
                     Pair(window_.lastBookTagTextField.stringValue(),
                          window_.lastChapterTagTextField.stringValue())
                         .c_str());
        const std::string& status = window_.statusTextField.stringValue();
        if (!status.empty()) std::fprintf(err_, "status:   %s\n", status.c_str());
        Prompt();
    }

    static std::string Pair(const std::string& book, const std::string& chapter) {
        // The blank goes in only between two texts that are both present: "John" and "3" give
        // "John 3", "John" alone stays without a trailing blank.
        if (book.empty() || chapter.empty()) return book + chapter;
        return book + " " + chapter;
    }

    bool Refuse(bool enabled, const char* what) {
        if (enabled) return false;
        std::fprintf(err_, "%s is disabled here.\n", what);
        Prompt();
        return true;
    }

    void Unknown(const std::string& line) {
        std::fprintf(err_, "unknown command '%s' (? lists the commands)\n", line.c_str());
        Prompt();
    }

    void Prompt() {
        std::fputs("link> ", err_);
        std::fflush(err_);
    }

    void ToggleOption(const std::string& name) {
        Button* box = name == "skip-parenthesized-numbers"
                          ? &window_.skipParenthesizedNumbersCheckBox
                      : name == "dont-reset-context" ? &window_.dontResetContextCheckBox
                      : name == "vellex"             ? &window_.vellexCheckBox
                                                     : nullptr;
        // A name that matches nothing, including the empty one from a bare o, changes no box. Ask
        // prints the prompt after either outcome.
        if (!box) {
            std::fprintf(err_,
                         "unknown option '%s' (skip-parenthesized-numbers, dont-reset-context, "
                         "vellex)\n",
                         name.c_str());
            return;
        }
        box->performClick();
        // The state is read back after the click, so the line tells what the box now holds.
        std::fprintf(err_, "%s: %s\n", name.c_str(), box->state() == 1 ? "on" : "off");
    }

    AppDelegate& app_;
    VerseLinkerWindowController& window_;
    std::FILE* err_;
    int contextLines_;
    bool terminal_ = false;
    bool trueColour_ = false;
    bool progressShown_ = false;
    bool confirmDone_ = false;
    std::chrono::steady_clock::time_point lastProgress_;
    std::string status_;
    std::string lastLine_;  // the last line shown
};

}  // namespace

int RunLinkCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    return RunLinkCommand(argc, argv, STDIN_FILENO, out, err);
}

int RunLinkCommand(int argc, const char* const* argv, int in, std::FILE* out, std::FILE* err) {
    // Looked up ahead of the real parsing, because the shell needs it when it is built, and the
    // parser in turn needs the shell's window for its initial values.
    bool usePreferences = !NoPreferencesGiven(argc, argv);
    // Declared before the shell, which gets its address, so that it outlives it.
    std::atomic<bool> notInterrupted{true};
    CommandShell::Options options("link", out, err);
    options.usePreferences = usePreferences;
    options.interruptFlag = &notInterrupted;
    // The engine's messages and the window's alerts are the command's lines.
    options.alertPrefix = "";
    CommandShell shell(options);
    UserDefaults& defaults = shell.platform().defaults;
    AppDelegate& app = shell.delegate();
    app.onNewVerseLinkerWindow();
    auto* linkWindow =
        dynamic_cast<VerseLinkerWindowController*>(app.verseLinkerWindowController.get());
    if (!linkWindow) return 1;
    VerseLinkerWindowController& window = *linkWindow;

    // The window's check boxes (from the store), its Pre-link button, and the
    // command line's own.
    bool skipParenthesizedNumbers = window.skipParenthesizedNumbersCheckBox.state() == 1;
    bool dontResetContext = window.dontResetContextCheckBox.state() == 1;
    bool vellex = window.vellexCheckBox.state() == 1;
    bool preLink = false;
    std::string decide = "ask";
    int contextLines = 5;

    CommandArgs args("link", "[FILE]", kDescription);
    args.AddFlag("skip-parenthesized-numbers", &skipParenthesizedNumbers,
                 "copy a number in parentheses unchanged");
    args.AddFlag("dont-reset-context", &dontResetContext,
                 "parentheses open and close no context level");
    args.AddFlag("vellex", &vellex, "Vellex mode: link inside <ls_note> elements only");
    args.AddFlag("prelink", &preLink, "a pre-link run: proposals become <ls_prelink> markers");
    args.AddString("decide", &decide, "ask|accept|skip",
                   "ask at each proposal, or accept or skip every one as built");
    args.AddInt("context-lines", &contextLines, "N", "lines shown at a proposal", 1, 20);
    args.AddFlag("preferences", &usePreferences,
                 "read and store the file and the check boxes; --no-preferences does neither");
    args.SetOperandCount(0, 1);
    int parsed = args.Parse(argc, argv, out, err);
    // Anything but kRun is already the exit status, and nothing has been linked yet.
    if (parsed != CommandArgs::kRun) return parsed;
    // The word is checked before the file and the boxes are touched, so a wrong --decide is a
    // usage error that leaves both as they were.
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

    std::vector<std::string> fromStore;
    // An empty operand is treated like a missing one. The path is made absolute and set as the
    // panel's answer before the Browse action, which then takes it as a file chosen there.
    if (!args.Operands().empty() && !args.Operands()[0].empty()) {
        // The file chosen in the panel.
        shell.commandLine().openPanel().operand = AbsolutePath(args.Operands()[0]);
        window.onBrowseButton();
    } else if (window.fileNameTextField.stringValue().empty()) {
        return args.UsageError(err, "Choose a file first.");
    } else {
        fromStore.push_back("FILE " + window.fileNameTextField.stringValue());
    }
    // A box given is changed and stored; one not given is the stored one.
    struct Flag {
        const char* option;
        const char* key;
        Button& box;
        bool value;
    } flags[] = {
        {"skip-parenthesized-numbers", kLinkSkipParenthesizedNumbersKey,
         window.skipParenthesizedNumbersCheckBox, skipParenthesizedNumbers},
        {"dont-reset-context", kLinkDontResetContextKey, window.dontResetContextCheckBox,
         dontResetContext},
        {"vellex", kLinkVellexKey, window.vellexCheckBox, vellex},
    };
    for (Flag& f : flags) {
        // The action runs after the state is set, so it finds the new value. A box not given is
        // reported only if the store really holds a value: a stored off for vellex is named as
        // "--no-vellex", a mere default is not named.
        if (args.Given(f.option)) {
            f.box.setState(f.value ? 1 : 0);
            if (f.box.action) f.box.action();
        } else if (defaults.HasStoredValue(f.key)) {
            fromStore.push_back(std::string(f.value ? "--" : "--no-") + f.option);
        }
    }
    SayStoredSettings(err, "link", fromStore);

    cLinkView view(app, window, err, contextLines);
    window.statusTextField.SetObserver([&view](const std::string& text) { view.Status(text); });
    window.progressIndicator.valueObserver = [&view](double value) { view.Progress(value); };
    shell.commandLine().alerts().answered = [&view](const Alert& alert) {
        return view.BeforeAlert(alert);
    };
    // The first Ctrl-C is the application's quit request; a second ends the
    // program, FILE unchanged.
    EventMainQueue& queue = shell.commandLine().mainQueue();
    Application& application = shell.platform().application;
    queue.WatchInterrupts(&notInterrupted, [&application] { application.terminate(); });

    if (preLink) {
        window.onPreLinkButton();
    } else {
        window.onGoButton(&window.goButton);
    }
    cCommandInput input(in, queue);
    for (;;) {
        // A proposal can be looked for only once the running step has stopped. If there is none
        // then, the run is over; otherwise it is decided, which may start another step, and the
        // loop waits again. When Ask returns because the run ended, the same test leaves the loop.
        queue.RunUntil([&window] { return !window.stepRunning(); });
        if (!window.atProposal()) break;
        if (mode == eDecide::kAsk) {
            view.Ask(input);
        } else {
            view.Decide(mode);
        }
    }
    // The three callbacks refer to the local view, which is destroyed before the shell, so they
    // are taken away while both exist. Finish then runs without reporting through the view.
    window.statusTextField.SetObserver(nullptr);
    window.progressIndicator.valueObserver = nullptr;
    shell.commandLine().alerts().answered = nullptr;
    shell.Finish();

    const VerseLinkerRun& run = window.lastRun();
    // Tested ahead of the result, so an abandoned run gives its own status whatever the result
    // holds. Just the backup's path goes to stdout, as FILE was not written.
    if (run.abandoned) {
        std::fprintf(out, "%s\n", run.backupPath.c_str());
        view.Line("Abandoned: " + run.sourcePath + " is as it was.");
        return kInterruptedExit;
    }
    // The two unclosed endings count as written output and go on to print both paths. Any other
    // result but kDone is a failure, where the backup is named only if its path is known.
    if (run.result != cVerseLinker::kDone && run.result != cVerseLinker::kUnclosedContext &&
        run.result != cVerseLinker::kUnclosedTag) {
        if (!run.backupPath.empty()) std::fprintf(out, "%s\n", run.backupPath.c_str());
        return 1;
    }
    std::fprintf(out, "%s\n%s\n", run.sourcePath.c_str(), run.backupPath.c_str());
    // The status is computed from the enumerator, so renumbering cVerseLinker's results would
    // change the exit statuses that callers see.
    return run.result == cVerseLinker::kDone ? 0 : run.result + 1;
}

}  // namespace vf
