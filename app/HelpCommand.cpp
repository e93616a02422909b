#include "app/HelpCommand.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/CommandArgs.h"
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

// The web view of the command line: it keeps the page it is given.
class PageCapture : public HelpWebView {
public:
    void loadHTMLString(const std::string& html, const std::string& baseURL) override {
        html_ = html;
        baseURL_ = baseURL;
    }
    std::string stringByEvaluatingJavaScriptFromString(const std::string&) override { return {}; }
    const std::string& html() const { return html_; }
    const std::string& baseURL() const { return baseURL_; }

private:
    std::string html_;
    std::string baseURL_;
};

// Ids the user can name: not the page's own frame, nor a heading's generated
// id (a UUID), which changes with every page.
bool IsTopic(const std::string& id) {
    if (id == "contentdiv" || id == "tocdiv") return false;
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
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

// The page with a base element, so that its relative links find the
// resources wherever the page is written.
std::string WithBase(const std::string& page, const std::string& baseURL) {
    const std::string base = "<base href=\"" + baseURL + "\">";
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
    mkdir(base.c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return folder;
}

}  // namespace

int RunHelpCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    std::string htmlFile;
    bool open = false;
    CommandArgs args("help", "[TOPIC]", kDescription);
    args.AddString("html", &htmlFile, "FILE", "write the help page to FILE");
    args.AddFlag("open", &open, "open the help page in the desktop's browser");
    args.SetOperandCount(0, 1);
    const int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    if (open && !htmlFile.empty())
        return args.UsageError(err, "--html and --open exclude each other");
    const std::string topic = args.Operands().empty() ? "" : args.Operands()[0];

    PageCapture view;
    CommandLineWorkspace workspace;
    std::unique_ptr<HelpViewerWindowController> viewer =
        HelpViewerWindowController::factory(&view, &workspace);
    if (view.html().empty()) {
        std::fprintf(err, "volumeforge help: the help cannot be read from %s\n",
                     HelpResourcesFolder().c_str());
        return 1;
    }
    viewer->webViewDidFinishLoad();

    const bool terminal = htmlFile.empty() && !open && isatty(fileno(out));
    HtmlTextOptions options;
    if (terminal) {
        options.terminal = true;
        options.width = TerminalWidth(fileno(out));
    }
    const RenderedHtmlText text = RenderHtmlAsText(view.html(), options);
    size_t line = 0;
    if (!topic.empty() && !text.LineOfId(topic, &line)) {
        std::fprintf(err, "volumeforge help: no topic '%s'; the topics are:\n", topic.c_str());
        for (const auto& [id, at] : text.ids)
            if (IsTopic(id)) std::fprintf(err, "  %s\n", id.c_str());
        return 1;
    }

    if (!htmlFile.empty() || open) {
        std::string path = htmlFile;
        if (open) {
            const std::string folder = CacheFolder();
            if (folder.empty()) {
                std::fprintf(err, "volumeforge help: no cache folder to write the page in\n");
                return 1;
            }
            path = folder + "/VolumeForgeHelp.htm";
        }
        if (!WritePage(path, WithBase(view.html(), view.baseURL()), err)) return 1;
        if (open) {
            std::string absolute = path;
            if (absolute[0] != '/') {
                char cwd[4096];
                if (getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + path;
            }
            const std::string url = FileURLOfPath(absolute) + (topic.empty() ? "" : "#" + topic);
            if (!workspace.OpenURL(url))
                std::fprintf(err, "volumeforge help: xdg-open cannot open the page; it is at:\n");
        }
        std::fprintf(out, "%s\n", path.c_str());
        return 0;
    }

    if (terminal) {
        std::fflush(out);
        // less opens the text at the topic's line; -R shows the bold headings.
        if (RunProgram({"less", "-R", "+" + std::to_string(line + 1)}, &text.text) >= 0) return 0;
    }
    const std::string shown = topic.empty() ? text.text : text.SectionOfId(topic);
    std::fwrite(shown.data(), 1, shown.size(), out);
    return std::ferror(out) ? 1 : 0;
}

}  // namespace vf
