/*
 * Builds the help page and tracks where the reader is in it. Loading cuts the body out of the help
 * text, resolves its conditional sections, gives marked headings ids, makes a JSON table of
 * contents from them and puts both into a template. Topics asked for before the web view reports
 * its load wait in pendingTopic_. Moves within the page are recorded as scroll positions and
 * fragments in historyStack_, with historyIndex_ at the current entry or -1 when there is none.
 * Links that name a host are refused to the view.
 */
#include "app/HelpViewerWindowController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/UpdateFeed.h"
#include "app/platform/Json.h"
#include "app/platform/Resources.h"
#include "classlib/TemporaryFiles.h"

namespace vf {
namespace {

// A heading's level: "h" and one digit.
int HeadingLevel(std::string_view name) {
    // The name has to be in lower case; h0 to h9 pass, and anything else, "hr" included, gives -1.
    if (name.size() != 2 || name[0] != 'h' || name[1] < '0' || name[1] > '9') return -1;
    return name[1] - '0';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Folds A to Z alone, whatever the locale. As both ends are given, texts of different length
    // are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

void ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view by) {
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), by);
}

void AppendToc(std::string& out, const std::vector<HelpTocEntry>& entries, size_t indent) {
    // Only a table of contents without entries gets here, since an entry without children leaves
    // the member out.
    if (entries.empty()) {
        out += "[]";
        return;
    }
    // Braces stand two spaces in and members four. A child list starts from its member's indent,
    // so each depth adds four.
    const std::string inner(indent + 2, ' ');
    const std::string member(indent + 4, ' ');
    out += "[\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        out += inner;
        out += "{\n";
        out += member;
        out += "\"label\" : ";
        AppendJsonString(out, entries[i].label, true);
        if (!entries[i].children.empty()) {
            out += ",\n";
            out += member;
            out += "\"children\" : ";
            AppendToc(out, entries[i].children, indent + 4);
        }
        out += '\n';
        out += inner;
        out += i + 1 < entries.size() ? "},\n" : "}\n";
    }
    out.append(indent, ' ');
    out += ']';
}

// The text with its conditional sections resolved, built in one pass.
std::string WithoutConditionalContent(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    size_t copied = 0;  // source text before this is in out or dropped
    size_t p = 0;
    bool removing = false;
    for (;;) {
        const TextRange tag = rangeOfHtmlTagInRange(source, {p, source.size() - p});
        if (!tag.found()) break;
        const std::string_view tagText = source.substr(tag.location, tag.length);
        const std::string name = tagName(tagText);
        // While removing, tags go together with the text before them, a further !if included, so
        // the first !endif ends the removal. From a, !if WIN, b, !endif, c comes "ac": a is copied
        // at the !if, copied then moves past the !endif, and the last append adds c.
        if (removing) {
            // Everything up to and including the tag goes.
            copied = p = tag.end();
            if (name == "!endif") removing = false;
        } else if (name == "!if" || name == "!ifn") {
            // One active word among several is enough. A tag whose attributes cannot be read names
            // none, so its !if section goes and its !ifn section stays.
            bool holds = false;
            if (std::optional<HtmlAttributes> attributes =
                    dictionaryOfAttributesFromString(tagText))
                for (const std::string& word : HelpViewerWindowController::activeConditionWords())
                    holds = holds || attributes->Find(word) != nullptr;
            out.append(source.substr(copied, tag.location - copied));
            copied = p = tag.end();
            removing = name == "!if" ? !holds : holds;
        } else {
            // Moves the search alone; copied stays behind, so the tag is copied later with the
            // text around it.
            p = tag.end();
        }
    }
    out.append(source.substr(copied));
    return out;
}

// nullopt means that the file could not be read; an empty file gives an empty string.
std::optional<std::string> ReadResource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

// The parts of a URL the viewer looks at.
struct UrlParts {
    std::string scheme;  // lower case; empty for a relative URL
    std::string host;
    std::string withoutFragment;
    std::string fragment;
};

// Works from the outside in: the fragment is cut first, then the scheme, then the host, without
// user and port. Only the scheme is put in lower case; the other parts keep their spelling.
UrlParts SplitUrl(std::string_view url) {
    UrlParts parts;
    const size_t hash = url.find('#');
    if (hash != std::string_view::npos) parts.fragment = url.substr(hash + 1);
    url = url.substr(0, hash);
    parts.withoutFragment = url;
    size_t i = 0;
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!url.empty() && isAlpha(url[0])) {
        while (i < url.size() && (isAlpha(url[i]) || (url[i] >= '0' && url[i] <= '9') ||
                                  url[i] == '+' || url[i] == '-' || url[i] == '.'))
            ++i;
        // Without a colon after these characters, as in "page.htm", the URL is relative and scheme
        // stays empty.
        if (i < url.size() && url[i] == ':') {
            for (char c : url.substr(0, i))
                parts.scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            url.remove_prefix(i + 1);
        }
    }
    if (url.substr(0, 2) == "//") {
        std::string_view authority = url.substr(2);
        authority = authority.substr(0, authority.find_first_of("/?"));
        // The last @ ends the user part, so a name in front of it is not taken for the host.
        const size_t at = authority.rfind('@');
        if (at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (!authority.empty() && authority[0] == '[') {
            // A bracketed host has colons of its own, so it ends at its bracket and not at a
            // colon. With no closing bracket npos + 1 is 0, and the host is empty.
            authority = authority.substr(0, authority.find(']') + 1);
        } else {
            authority = authority.substr(0, authority.find(':'));
        }
        parts.host = authority;
    }
    return parts;
}

std::string FolderURL(const std::string& folder) {
    std::string url = FileURLOfPath(folder);
    // With the slash, relative links resolve inside the folder; without it they would replace the
    // folder's own name.
    if (url.back() != '/') url += '/';
    return url;
}

}  // namespace

// Works on bytes, not characters: a space becomes %20, and the two bytes C3 A9 become %C3%A9. A #
// or ? in a file name is escaped too, or the rest would be read as a fragment or query. The path
// has to be absolute for the URL to name it.
std::string FileURLOfPath(const std::string& path) {
    std::string url = "file://";
    // Unsigned, because a negative char would print as more than two hex digits.
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            url += escape;
        }
    }
    return url;
}

std::string HelpResourcesFolder() {
    return Resources::CommandLineRoot() + "/Help";
}

std::string JavaScriptStringLiteral(std::string_view text) {
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '\'' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>') {
            // The angle brackets are escaped so that the literal cannot end a script element it is
            // placed in.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line in older script engines.
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // The loop's own step passes the first of the three bytes.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '\'';
    return out;
}

// Ranges have to come in rising order without overlap: the source since the last replacement is
// copied first, and a range before copied_ would make that length wrap around.
void HelpTextEditor::Replace(TextRange range, std::string_view text) {
    out_.append(source_.substr(copied_, range.location - copied_));
    out_.append(text);
    copied_ = range.end();
}

// Adds what follows the last replacement and gives the result away, so it is the last call on an
// editor. Without replacements the source comes back unchanged.
std::string HelpTextEditor::Finish() {
    out_.append(source_.substr(copied_));
    copied_ = source_.size();
    return std::move(out_);
}

std::string NewUUIDString() {
    unsigned char b[16];
    SystemRandomBytes(b, sizeof b);
    // The mask keeps the low four bits: AB becomes 4B, so the third group starts with 4. In the
    // next line FF becomes BF, and the fourth group starts with 8, 9, A or B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // Room for 32 digits, 4 dashes and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string TocToJson(const std::vector<HelpTocEntry>& toc) {
    std::string out;
    AppendToc(out, toc, 0);
    return out;
}

HelpViewerWindowController::HelpViewerWindowController()
    : resourcesFolder_(HelpResourcesFolder()), uuidSource_(NewUUIDString) {}

std::unique_ptr<HelpViewerWindowController> HelpViewerWindowController::factory(
    HelpWebView* webView, Workspace* workspace) {
    auto controller = std::make_unique<HelpViewerWindowController>();
    // Both pointers have to be set before windowDidLoad, which loads the page at once. Either may
    // be null: without a web view the page is assembled but not shown, and without a workspace
    // outside links are not opened.
    controller->webView_ = webView;
    controller->workspace_ = workspace;
    controller->windowDidLoad();
    return controller;
}

void HelpViewerWindowController::windowDidLoad() {
    // A topic that was still waiting is dropped together with the history.
    frameLoaded_ = false;
    pendingTopic_.reset();
    historyStack_.clear();
    historyIndex_ = -1;
    loadContentsIntoWebView();
}

void HelpViewerWindowController::showHelpTopic(const std::string& topic) {
    // The topic waits until there is a page to scroll; a later request replaces an earlier one.
    if (!frameLoaded_ || !webView_) {
        pendingTopic_ = topic;
        return;
    }
    // An id that names no element scrolls nothing.
    webView_->stringByEvaluatingJavaScriptFromString("var e = document.getElementById(" +
                                                     JavaScriptStringLiteral(topic) +
                                                     "); if (e) e.scrollIntoView(true);");
    pendingTopic_.reset();
}

void HelpViewerWindowController::loadContentsIntoWebView() {
    const std::optional<std::string> templateText =
        ReadResource(resourcesFolder_ + "/HelpTemplate.htm");
    const std::optional<std::string> helpText =
        ReadResource(resourcesFolder_ + "/VolumeForgeHelp.htm");
    // A file that could not be read is passed as null and gives an empty page, which is still
    // loaded.
    const std::string page =
        assemblePage(templateText ? &*templateText : nullptr, helpText ? &*helpText : nullptr);
    // Cleared before the load: a view that finishes inside loadHTMLString would otherwise have its
    // report undone.
    frameLoaded_ = false;
    baseURL_ = FolderURL(resourcesFolder_);
    if (webView_) webView_->loadHTMLString(page, baseURL_);
}

void HelpViewerWindowController::decidePolicyForNavigation(
    const std::string& url, const std::function<void(Policy)>& decide) {
    const UrlParts parts = SplitUrl(url);
    // A host means outside the help, even with a file scheme or none, so the view is told to
    // ignore the URL in any case.
    if (!parts.host.empty()) {
        // Only the web's own schemes open outside; the URL is one argument.
        if (workspace_ && (parts.scheme == "http" || parts.scheme == "https"))
            workspace_->OpenURL(url);
        decide(Policy::kIgnore);
        return;
    }
    // Within the page: a bare fragment, the page itself, or its blank start.
    const bool inPage = parts.withoutFragment.empty() || parts.withoutFragment == baseURL_ ||
                        parts.withoutFragment == "about:blank";
    if (!inPage) {
        decide(Policy::kIgnore);
        return;
    }
    // The first push saves where the reader is before the view moves; the second, after the view
    // was let go, records the target with its fragment. Without the first, going back would miss
    // the place the link was followed from.
    pushCurrentPositionOnHistoryStack("");
    decide(Policy::kUse);
    pushCurrentPositionOnHistoryStack(parts.fragment);
}

void HelpViewerWindowController::webViewDidFinishLoad() {
    frameLoaded_ = true;
    // The copy keeps the argument apart from pendingTopic_, which showHelpTopic assigns or resets
    // while it holds a reference.
    if (pendingTopic_) showHelpTopic(std::string(*pendingTopic_));
}

// Adds the scroll position as the new current entry unless the reader has hardly moved. With the
// current entry at "a" and 100, a push without fragment at 105 adds nothing, "b" at 105 is added
// because both fragments are set and differ, and either one at 130 is added.
void HelpViewerWindowController::pushCurrentPositionOnHistoryStack(const std::string& fragment) {
    const long long position = webView_
                                   ? IntegerValue(webView_->stringByEvaluatingJavaScriptFromString(
                                         "document.getElementById('contentdiv').scrollTop"))
                                   : 0;
    const long long count = static_cast<long long>(historyStack_.size());
    // There is no current entry, so the stack starts afresh with this one.
    if (historyIndex_ < 0 || historyIndex_ >= count) {
        historyStack_.assign(1, {fragment, position});
        historyIndex_ = 0;
        return;
    }
    const HelpHistoryEntry& current = historyStack_[static_cast<size_t>(historyIndex_)];
    // A position below 0 became unknown in a resize and matches any place.
    const bool samePlace = current.position < 0 || std::llabs(current.position - position) <= 10;
    if (samePlace &&
        !(!fragment.empty() && !current.fragment.empty() && fragment != current.fragment))
        return;
    ++historyIndex_;
    // Entries ahead of the current one go, as in a browser: from index 1 of four, the stack is cut
    // to two and the new entry gets index 2. The reference current may dangle from here on.
    historyStack_.resize(static_cast<size_t>(historyIndex_));
    historyStack_.push_back({fragment, position});
}

void HelpViewerWindowController::showHistoryEntry() {
    if (!webView_ || historyIndex_ < 0 ||
        historyIndex_ >= static_cast<long long>(historyStack_.size()))
        return;
    const HelpHistoryEntry& entry = historyStack_[static_cast<size_t>(historyIndex_)];
    // The fragment comes first because its position may be -1 after a resize. Entries without a
    // fragment are erased there, so their positions are usable.
    if (!entry.fragment.empty()) {
        webView_->stringByEvaluatingJavaScriptFromString("document.getElementById(" +
                                                         JavaScriptStringLiteral(entry.fragment) +
                                                         ").scrollIntoView();");
    } else {
        webView_->stringByEvaluatingJavaScriptFromString(
            "document.getElementById('contentdiv').scrollTop = " + std::to_string(entry.position));
    }
}

void HelpViewerWindowController::goBack() {
    if (historyIndex_ <= 0) return;
    // Saves the present place so that goForward can return to it. At index 1 of two entries,
    // scrolled well away, the push makes index 2 and the step back shows entry 1; without a move
    // nothing is added and entry 0 is shown.
    pushCurrentPositionOnHistoryStack("");
    --historyIndex_;
    showHistoryEntry();
}

void HelpViewerWindowController::goForward() {
    // If the reader has moved away from the current entry, this push cuts off what lay ahead and
    // nothing is shown; otherwise the stack stays and the next entry is shown.
    pushCurrentPositionOnHistoryStack("");
    if (historyIndex_ + 1 < static_cast<long long>(historyStack_.size())) {
        ++historyIndex_;
        showHistoryEntry();
    }
}

void HelpViewerWindowController::windowDidResize() {
    // A new width moves the text, so old pixel offsets no longer hold: entries with a fragment can
    // do without one, the others are erased. Going from the end keeps the indexes still to be
    // visited valid.
    for (size_t i = historyStack_.size(); i-- > 0;) {
        if (!historyStack_[i].fragment.empty()) {
            historyStack_[i].position = -1;
            continue;
        }
        historyStack_.erase(historyStack_.begin() + static_cast<std::ptrdiff_t>(i));
        // Keeps the index on its entry, or on the one before if that is erased. From no fragment,
        // "a", no fragment with index 2, "a" remains at index 0. If everything goes, the index is
        // -1 and the push below starts a new stack.
        if (historyIndex_ >= static_cast<long long>(i)) --historyIndex_;
    }
    pushCurrentPositionOnHistoryStack("");
}

const std::vector<std::string>& HelpViewerWindowController::activeConditionWords() {
    // Either word keeps a section marked !if and drops one marked !ifn.
    static const std::vector<std::string> kWords = {"INTERNAL", "MAC"};
    return kWords;
}

void HelpViewerWindowController::removeConditionalContent(std::string& text) const {
    text = WithoutConditionalContent(text);
}

// Changes text as well as reading it: headings without an id get one there, and the contents link
// to these ids, so the page has to be built from the text as it is after this call.
std::string HelpViewerWindowController::jsonTOCFromString(std::string& text) {
    HelpTextEditor editor(text);
    TextRange range{0, text.size()};
    toc_ = tocArrayFromRange(&range, editor);
    text = editor.Finish();
    return "var data = " + TocToJson(toc_) + ";";
}

// Reads marked headings of one level into a list and leaves in range what it has not read, which
// is how recursive calls hand over. For h1, h2, h2, h1 the outer call takes the first h1, an inner
// call takes both h2, steps back before the last h1 and returns, and the outer call adds it: two
// entries, the first with two children.
std::vector<HelpTocEntry> HelpViewerWindowController::tocArrayFromRange(TextRange* range,
                                                                        HelpTextEditor& text) {
    const std::string_view source = text.source();
    const size_t end = std::min(range->end(), source.size());
    auto moveTo = [&](size_t position) { *range = {position, end - position}; };
    std::vector<HelpTocEntry> list;
    int listLevel = -1;
    for (;;) {
        const TextRange tag = rangeOfHtmlTagInRange(source, *range);
        if (!tag.found()) {
            moveTo(end);
            return list;
        }
        const std::string_view tagText = source.substr(tag.location, tag.length);
        const std::string name = tagName(tagText);
        const int level = HeadingLevel(name);
        std::optional<HtmlAttributes> attributes;
        if (level >= 0) attributes = dictionaryOfAttributesFromString(tagText);
        // Headings without ls_toc get no entry and do not affect the levels.
        if (!attributes || !attributes->Find("ls_toc")) {
            moveTo(tag.end());
            continue;
        }
        if (listLevel < 0) listLevel = level;
        // In the outermost call this ends the whole scan, so the first marked heading sets the
        // highest level that is listed.
        if (level < listLevel) {
            moveTo(tag.location);  // the caller meets this heading again
            return list;
        }
        if (level > listLevel && !list.empty()) {
            // The deeper call starts at this same heading and takes its level as its own.
            moveTo(tag.location);
            list.back().children = tocArrayFromRange(range, text);
            continue;
        }

        std::string id;
        std::string rebuilt;
        if (const std::string* given = attributes->Find("id")) {
            id = *given;
        } else {
            id = uuidSource_();
            rebuilt = stringByAppendingAttribute(tagText, "id", id);
            attributes = dictionaryOfAttributesFromString(rebuilt);
        }
        const std::string* toc = attributes ? attributes->Find("ls_toc") : nullptr;
        const bool index = toc && EqualsNoCase(*toc, "index");
        // A heading that has its id and is no index entry needs no edit. Edits come in text order,
        // as Replace requires, because a heading is handed to another call before it is edited,
        // not after.
        if (index || !rebuilt.empty()) {
            std::string replacement = index ? "<a id=\"" + id + "\"></a>" : "";
            replacement += rebuilt.empty() ? tagText : std::string_view(rebuilt);
            text.Replace(tag, replacement);
        }

        // The heading's text runs to the closing tag of its name.
        TextRange close{tag.end(), end - tag.end()};
        // Other tags inside the heading are skipped, so its inner markup becomes part of the
        // label.
        for (;;) {
            close = rangeOfHtmlTagInRange(source, close);
            if (!close.found()) break;
            const std::string_view closeText = source.substr(close.location, close.length);
            if (isClosingTag(closeText) && tagName(closeText) == name) break;
            close = {close.end(), end - close.end()};
        }
        // An unclosed heading gets no entry, and the empty range left behind ends the callers'
        // scans too.
        if (!close.found()) {
            moveTo(end);
            return list;
        }
        HelpTocEntry entry;
        entry.label = "<a href=\"#" + id + "\">";
        entry.label.append(source.substr(tag.end(), close.location - tag.end()));
        entry.label += "</a>";
        list.push_back(std::move(entry));
        moveTo(close.end());
    }
}

std::string HelpViewerWindowController::assemblePage(const std::string* templateText,
                                                     const std::string* helpText) {
    // Cleared first, so that a failed load leaves no old contents behind.
    toc_.clear();
    if (!templateText || !helpText) return {};
    // The body's content, without its tags.
    std::string_view help = *helpText;
    const size_t body = findIgnoringCase(help, "<body");
    if (body != std::string_view::npos) {
        help.remove_prefix(body);
        const size_t tagEnd = help.find('>');
        if (tagEnd != std::string_view::npos) help.remove_prefix(tagEnd + 1);
    }
    const size_t bodyEnd = findIgnoringCase(help, "</body>");
    if (bodyEnd != std::string_view::npos) help = help.substr(0, bodyEnd);
    // Sections are resolved first, so dropped headings do not appear in the contents. The contents
    // are made before the content is placed, because that step writes the ids into it.
    std::string content = WithoutConditionalContent(help);
    const std::string toc = jsonTOCFromString(content);
    // The content replaces the first content placeholder, then the table of
    // contents the first contents placeholder; when that one comes before the
    // content in the template, both go in with one copy.
    constexpr std::string_view kContent = "***CONTENT***";
    constexpr std::string_view kToc = "***TOC***";
    const std::string_view page = *templateText;
    const size_t c = page.find(kContent);
    const size_t t = page.find(kToc);
    // The single copy needs both placeholders, the contents wholly before the content. Otherwise
    // the replacements run in turn, and a part whose placeholder is missing is left out.
    if (c == std::string_view::npos || t == std::string_view::npos || t + kToc.size() > c) {
        std::string out(page);
        ReplaceFirst(out, kContent, content);
        ReplaceFirst(out, kToc, toc);
        return out;
    }
    std::string out;
    out.reserve(page.size() + content.size() + toc.size());
    out.append(page.substr(0, t));
    out += toc;
    // The template's text between the two: with t at 100 and c at 400 these are the 291 bytes from
    // 109 on.
    out.append(page.substr(t + kToc.size(), c - t - kToc.size()));
    out += content;
    out.append(page.substr(c + kContent.size()));
    return out;
}

}  // namespace vf
