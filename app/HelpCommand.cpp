/*
 * Shows the assembled help page as text, in a pager, as a file or in a browser. RunHelpCommand has
 * the shell's delegate open the help window, through its help action or by posting the topic, and
 * then calls Present on that window. The window keeps the page in a capturing web view and
 * remembers the topic. Present renders the page to text even when HTML is wanted, because the
 * topic is checked against the rendered ids before anything is written.
 */
#include "app/HelpCommand.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/CommandArgs.h"
#include "app/CommandShell.h"
#include "app/HelpViewerWindowController.h"
#include "app/HtmlTagHelpers.h"
#include "app/HtmlTextRenderer.h"
#include "app/platform/Process.h"
#include "classlib/SafeOutputFile.h"

namespace vf {
namespace {

constexpr const char* kDescription =
    "Shows the help at TOPIC, an id of the help text (the top when none is\n"
    "given). On a terminal the whole help opens in the pager at the topic;\n"
    "otherwise the topic's section, up to the next heading of its level or a\n"
    "higher one, is written to stdout.\n"
    "\n"
    "--html FILE writes the help page to FILE (its path to stdout), with a base\n"
    "that finds the help's resources. --open writes the page under\n"
    "$XDG_CACHE_HOME/volumeforge/ and opens it at the topic with xdg-open.\n"
    "An unknown topic lists the topics.\n"
    "\n"
    "exit status: 0 shown or written, 1 the help cannot be read, the topic is\n"
    "unknown or the page cannot be written, 2 the command line is wrong.";

// Ids the user can name: not the page's own frame, nor a heading's generated
// id (a UUID), which changes with every page.
bool IsTopic(const std::string& id) {
    if (id == "contentdiv" || id == "tocdiv") return false;
    // The capitals matter: NewUUIDString writes A to F, so an id of the same shape with small
    // letters counts as a topic.
    if (id.size() != 36) return true;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return true;
    }
    return false;
}

size_t TerminalWidth(int fd) {
    struct winsize size = {};
    // A terminal that reports fewer than 20 columns, 0 included, gets 80 as well.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

// The page with a base element, so that its relative links find the
// resources wherever the page is written.
std::string WithBase(const std::string& page, const std::string& baseURL) {
    const std::string base = "<base href=\"" + baseURL + "\">";
    // The element goes right after the head's opening tag, ahead of the links it has to govern; a
    // page without a head gets it at the front.
    const size_t head = findIgnoringCase(page, "<head");
    if (head != std::string::npos) {
        const size_t end = page.find('>', head);
        if (end != std::string::npos)
            return page.substr(0, end + 1) + "\n" + base + page.substr(end + 1);
    }
    return base + "\n" + page;
}

bool WritePage(const std::string& path, const std::string& page, std::FILE* err) {
    cSafeOutputFile file;
    // The steps stop at the first that fails, and errno is read straight after it.
    if (!file.Create(path.c_str()) || !file.Write(page.data(), page.size()) || !file.Commit()) {
        std::fprintf(err, "volumeforge help: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// $XDG_CACHE_HOME/volumeforge (~/.cache when unset or relative), made when
// missing; empty when it cannot be.
std::string CacheFolder() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        return {};
    }
    const std::string folder = base + "/volumeforge";
    // The result is not looked at: the folder usually exists, and another failure shows in the
    // calls below. One level is made, so a base whose own parent is missing ends in the empty
    // result.
    mkdir(base.c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // EEXIST also comes from a plain file of that name, so the type is checked.
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return folder;
}

}  // namespace

CommandLineHelpWindow::CommandLineHelpWindow(Workspace& workspace, std::FILE* out, std::FILE* err)
    : workspace_(workspace), out_(out), err_(err) {}

void CommandLineHelpWindow::showWindow() {
    // Built once; the factory has already put the page into view_. No browser reports the end of
    // the load here, so it is reported by hand, without which the controller would hold topics
    // back as pending.
    if (!controller_) {
        controller_ = HelpViewerWindowController::factory(&view_, &workspace_);
        controller_->webViewDidFinishLoad();
    }
    visible_ = true;
}

void CommandLineHelpWindow::showHelpTopic(const std::string& topic) {
    showWindow();
    // Kept here because the capturing view runs no script: the controller's scrolling has no
    // effect, and Present works from this string.
    topic_ = topic;
    controller_->showHelpTopic(topic);
}

int CommandLineHelpWindow::Present(const Display& display) {
    showWindow();
    // The controller assembles an empty page when either resource file is missing, which is how a
    // failed read shows here.
    if (view_.html().empty()) {
        std::fprintf(err_, "volumeforge help: the help cannot be read from %s\n",
                     HelpResourcesFolder().c_str());
        return 1;
    }
    const std::string& topic = topic_;
    const bool toFile = !display.htmlFile.empty() || display.open;
    const bool terminal = !toFile && isatty(fileno(out_));
    HtmlTextOptions options;
    if (terminal) {
        options.terminal = true;
        options.width = TerminalWidth(fileno(out_));
    }
    const RenderedHtmlText text = RenderHtmlAsText(view_.html(), options);
    size_t line = 0;
    // Comes before the output is chosen, so an unknown topic writes no file and opens no browser.
    if (!topic.empty() && !text.LineOfId(topic, &line)) {
        std::fprintf(err_, "volumeforge help: no topic '%s'; the topics are:\n", topic.c_str());
        for (const auto& [id, at] : text.ids)
            if (IsTopic(id)) std::fprintf(err_, "  %s\n", id.c_str());
        return 1;
    }

    if (toFile) {
        std::string path = display.htmlFile;
        if (display.open) {
            const std::string folder = CacheFolder();
            if (folder.empty()) {
                std::fprintf(err_, "volumeforge help: no cache folder to write the page in\n");
                return 1;
            }
            path = folder + "/VolumeForgeHelp.htm";
        }
        if (!WritePage(path, WithBase(view_.html(), view_.baseURL()), err_)) return 1;
        if (display.open) {
            std::string absolute = path;
            if (absolute[0] != '/') {
                char cwd[4096];
                if (getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + path;
            }
            const std::string url = FileURLOfPath(absolute) + (topic.empty() ? "" : "#" + topic);
            // A browser that does not open is no failure: the path printed below completes the
            // message, and the result stays 0.
            if (!workspace_.OpenURL(url))
                std::fprintf(err_, "volumeforge help: xdg-open cannot open the page; it is at:\n");
        }
        std::fprintf(out_, "%s\n", path.c_str());
        return 0;
    }

    if (terminal) {
        // Text still in the buffer has to appear before the pager takes the screen.
        std::fflush(out_);
        // less opens the text at the topic's line; -R shows the bold headings.
        std::string at = "+";
        at += std::to_string(line + 1);
        // A negative result falls through to plain output, so a missing pager still leaves the
        // topic's section on the terminal.
        if (RunProgram({"less", "-R", at}, &text.text) >= 0) return 0;
    }
    const std::string shown = topic.empty() ? text.text : text.SectionOfId(topic);
    std::fwrite(shown.data(), 1, shown.size(), out_);
    return std::ferror(out_) ? 1 : 0;
}

int RunHelpCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    CommandLineHelpWindow::Display display;
    CommandArgs args("help", "[TOPIC]", kDescription);
    args.AddString("html", &display.htmlFile, "FILE", "write the help page to FILE");
    args.AddFlag("open", &display.open, "open the help page in the desktop's browser");
    args.SetOperandCount(0, 1);
    const int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    if (display.open && !display.htmlFile.empty())
        return args.UsageError(err, "--html and --open exclude each other");

    // The first Ctrl-C while the pager runs is the pager's.
    std::atomic<bool> keepGoing{true};
    CommandShell::Options options("help", out, err);
    options.usePreferences = false;
    // The shell gets the flag's address, so keepGoing is declared before the shell and outlives
    // it.
    options.interruptFlag = &keepGoing;
    CommandShell shell(options);
    if (args.Operands().empty()) {
        shell.delegate().onHelp();
    } else {
        // Posting tells nothing about the topic; whether it exists is settled in Present.
        shell.platform().notifications.Post("ShowHelpTopic", {{"topic", args.Operands()[0]}});
    }
    auto* window =
        dynamic_cast<CommandLineHelpWindow*>(shell.delegate().helpViewerWindowController.get());
    return window ? window->Present(display) : 1;
}

}  // namespace vf
