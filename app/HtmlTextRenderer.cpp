#include "app/HtmlTextRenderer.h"

#include <algorithm>
#include <optional>

#include "app/HtmlTagHelpers.h"
#include "classlib/Entities.h"
#include "classlib/QString.h"

namespace vf {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Columns a UTF-8 text takes: one per character.
size_t Columns(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Words (separated by single blanks) filled into lines of at most `width`
// columns; a longer word stands on a line of its own.
std::vector<std::string> WrapWords(std::string_view text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t columns = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        const size_t w = Columns(word);
        if (!line.empty() && columns + 1 + w > width) {
            lines.push_back(std::move(line));
            line.clear();
            columns = 0;
        }
        if (!line.empty()) {
            line += ' ';
            ++columns;
        }
        line.append(word);
        columns += w;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The text without the control characters a terminal acts on. With layout,
// tabs and line ends stay (a carriage return read as HTML reads it: a line
// end, or nothing before a line feed); without, they become blanks.
std::string WithoutControls(std::string_view text, bool layout) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\n' || c == '\r') {
            if (!layout) {
                out += ' ';
            } else if (c != '\r') {
                out += static_cast<char>(c);
            } else if (i + 1 == text.size() || text[i + 1] != '\n') {
                out += '\n';
            }
        } else if (c < 0x20 || c == 0x7F) {
            continue;
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            ++i;  // U+0080 to U+009F
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Page text with its references decoded, as the terminal is to show it.
std::string Decoded(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return WithoutControls(text, true);
    cQString decoded(std::string(text).c_str());
    DecodeEntities(decoded, true);
    return WithoutControls(
        std::string_view(decoded.GetData(), static_cast<size_t>(decoded.GetLength())), true);
}

int HeadingLevel(std::string_view name) {
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return name[1] - '0';
    return 0;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class Renderer {
public:
    explicit Renderer(const HtmlTextOptions& options) : options_(options) {}

    RenderedHtmlText Render(std::string_view html);

private:
    struct List {
        bool ordered;
        int count;
        size_t margin;
    };
    struct Link {
        std::string href;
        size_t start;  // where its text begins in the inline text
    };
    struct Table {
        std::vector<std::vector<std::string>> rows;
        bool inCell = false;
        bool pendingSpace = false;
    };

    void OpenTag(const std::string& name, std::string_view tag);
    void CloseTag(const std::string& name);
    void Text(std::string_view text);

    // Ends the text in progress; blank: a blank line comes before what follows.
    void Break(bool blank);
    void EmitLine(std::string line);
    size_t NextLine() const {
        return lines_.size() + (blankPending_ && !lines_.empty() && !lines_.back().empty());
    }
    std::string& Inline() {
        if (!tables_.empty() && tables_.back().inCell) return tables_.back().rows.back().back();
        return paragraph_;
    }
    bool& InlineSpace() {
        if (!tables_.empty() && tables_.back().inCell) return tables_.back().pendingSpace;
        return pendingSpace_;
    }
    void FlushParagraph();
    void FlushTable();
    void SetAsRows(const Table& table);
    void CutText();

    // The margin lines are set at: that of the deepest level within the
    // bound on indenting.
    size_t Margin() const { return std::min(margin_, clampedMargin_); }
    // Where a bullet due on the next line starts, so that the text after it
    // starts at the margin.
    size_t BulletMargin() const {
        return Margin() > prefix_.size() ? Margin() - prefix_.size() : 0;
    }
    // The columns wrapped text may take.
    size_t LineRoom() const {
        return std::max<size_t>(10, options_.width > Margin() ? options_.width - Margin() : 0);
    }
    // To be called when a level that indents opens (before its own indent is
    // added) or closes.
    void LevelsChanged();

    const HtmlTextOptions& options_;
    std::vector<std::string> lines_;
    std::string paragraph_;
    bool pendingSpace_ = false;
    bool blankPending_ = false;
    size_t margin_ = 0;
    size_t clampedMargin_ = static_cast<size_t>(-1);  // none while within the bound
    size_t bytes_ = 0;                                // of the lines so far
    bool full_ = false;                               // past maxTextBytes: the rest is not read
    std::string prefix_;  // the bullet of the item whose first line is due
    std::vector<size_t> margins_;
    std::vector<List> lists_;
    std::vector<Link> links_;
    std::vector<Table> tables_;
    int pre_ = 0;
    std::string preText_;
    int heading_ = 0;
    int head_ = 0;
    std::vector<std::string> pendingIds_;
    RenderedHtmlText result_;
};

void Renderer::EmitLine(std::string line) {
    if (blankPending_ && !lines_.empty() && !lines_.back().empty()) {
        lines_.emplace_back();
        ++bytes_;
    }
    blankPending_ = false;
    for (std::string& id : pendingIds_) result_.ids.emplace_back(std::move(id), lines_.size());
    pendingIds_.clear();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    bytes_ += line.size() + 1;
    if (options_.maxTextBytes > 0 && bytes_ > options_.maxTextBytes) full_ = true;
    lines_.push_back(std::move(line));
}

void Renderer::LevelsChanged() {
    if (lists_.size() + margins_.size() <= options_.indentLevels)
        clampedMargin_ = static_cast<size_t>(-1);
    else
        clampedMargin_ = std::min(clampedMargin_, margin_);
}

void Renderer::FlushParagraph() {
    if (pre_ > 0) {
        if (preText_.empty()) return;
        size_t start = 0;
        // A line end straight after <pre> is not part of the text.
        if (preText_[0] == '\n') start = 1;
        if (preText_.back() == '\n') preText_.pop_back();
        while (start <= preText_.size() && !full_) {
            const size_t end = std::min(preText_.find('\n', start), preText_.size());
            EmitLine(std::string(Margin() + 4, ' ') + preText_.substr(start, end - start));
            start = end + 1;
        }
        preText_.clear();
        return;
    }
    if (paragraph_.empty()) return;
    const size_t margin = Margin();
    const std::vector<std::string> wrapped = WrapWords(paragraph_, LineRoom());
    for (size_t i = 0; i < wrapped.size() && !full_; ++i) {
        std::string out;
        if (i == 0 && !prefix_.empty()) {
            out.assign(BulletMargin(), ' ');
            out += prefix_;
            prefix_.clear();
        } else {
            out.assign(margin, ' ');
        }
        if (heading_ > 0 && options_.terminal) {
            out += "\x1b[1m" + wrapped[i] + "\x1b[0m";
        } else {
            out += wrapped[i];
        }
        EmitLine(std::move(out));
        if (heading_ > 0 && heading_ <= 2 && i + 1 == wrapped.size())
            EmitLine(std::string(margin, ' ') +
                     std::string(Columns(wrapped[i]), heading_ == 1 ? '=' : '-'));
    }
    paragraph_.clear();
    pendingSpace_ = false;
}

void Renderer::Break(bool blank) {
    if (!tables_.empty()) return;  // a table's cells are set when it ends
    FlushParagraph();
    if (blank) blankPending_ = true;
}

void Renderer::FlushTable() {
    Table table = std::move(tables_.back());
    tables_.pop_back();
    if (!tables_.empty()) {
        // A table inside a cell reads as its cells' text in a row.
        for (const auto& row : table.rows) {
            for (const std::string& cell : row) {
                if (cell.empty()) continue;
                std::string& into = Inline();
                if (!into.empty()) into += ' ';
                into += cell;
            }
        }
        return;
    }
    // Columns as wide as their widest cell; when the table is wider than the
    // line, the widest columns give way (to 12 columns at least) and their
    // cells wrap.
    std::vector<size_t> widths;
    for (const auto& row : table.rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Columns(row[c]));
    }
    const size_t margin = Margin();
    const size_t gaps = widths.empty() ? 0 : 2 * (widths.size() - 1);
    const size_t available = options_.width > margin + gaps ? options_.width - margin - gaps : 0;
    FitColumnWidths(widths, available);
    // Every line of a row is as wide as the table: one that no terminal
    // shows would make a tall cell cost its height times that width.
    size_t wide = margin + gaps;
    for (size_t w : widths) wide += w;
    if (wide > std::max(options_.widestTable, options_.width)) {
        SetAsRows(table);
        return;
    }
    blankPending_ = true;
    for (const auto& row : table.rows) {
        if (full_) break;
        std::vector<std::vector<std::string>> cells;
        size_t height = 0;
        for (size_t c = 0; c < row.size(); ++c) {
            cells.push_back(WrapWords(row[c], widths[c]));
            height = std::max(height, cells.back().size());
        }
        for (size_t k = 0; k < std::max<size_t>(height, 1) && !full_; ++k) {
            std::string line(margin, ' ');
            for (size_t c = 0; c < cells.size(); ++c) {
                const std::string piece = k < cells[c].size() ? cells[c][k] : "";
                line += piece;
                if (c + 1 < cells.size())
                    line.append(widths[c] - std::min(widths[c], Columns(piece)) + 2, ' ');
            }
            EmitLine(std::move(line));
        }
    }
    blankPending_ = true;
}

void Renderer::SetAsRows(const Table& table) {
    for (const auto& row : table.rows) {
        std::string text;
        for (const std::string& cell : row) {
            if (cell.empty()) continue;
            if (!text.empty()) text += "  ";
            text += cell;
        }
        blankPending_ = true;
        for (const std::string& line : WrapWords(text, LineRoom())) {
            if (full_) return;
            EmitLine(std::string(Margin(), ' ') + line);
        }
    }
    blankPending_ = true;
}

void Renderer::Text(std::string_view raw) {
    if (head_ > 0 || raw.empty()) return;
    const std::string text = Decoded(raw);
    if (pre_ > 0 && tables_.empty()) {
        preText_ += text;
        return;
    }
    std::string& out = Inline();
    bool& space = InlineSpace();
    for (char c : text) {
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        if (space && !out.empty() && out.back() != ' ') out += ' ';
        space = false;
        out += c;
    }
}

void Renderer::OpenTag(const std::string& name, std::string_view tag) {
    std::optional<HtmlAttributes> attributes = dictionaryOfAttributesFromString(tag);
    const std::string* id = nullptr;
    if (attributes) {
        id = attributes->Find("id");
        if (!id && name == "a") id = attributes->Find("name");
    }
    // The id names the element's first line: it waits until the break below
    // has set out the text before the element.
    auto placeId = [&] {
        if (id) pendingIds_.push_back(Decoded(*id));
        id = nullptr;
    };
    if (name == "head") {
        ++head_;
    } else if (const int level = HeadingLevel(name)) {
        Break(true);
        heading_ = level;
        result_.headings.push_back({level, NextLine()});
    } else if (OneOf(name, {"p", "blockquote", "dl", "address", "center", "figure", "form"})) {
        Break(true);
        if (name == "blockquote") {
            margins_.push_back(margin_);
            LevelsChanged();
            margin_ += 4;
        }
    } else if (name == "pre") {
        Break(true);
        ++pre_;
    } else if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
        Break(lists_.empty());
        if (!prefix_.empty()) EmitLine(std::string(BulletMargin(), ' ') + prefix_);
        prefix_.clear();
        lists_.push_back({name == "ol", 0, margin_});
        LevelsChanged();
    } else if (name == "li") {
        Break(false);
        if (!lists_.empty()) {
            List& list = lists_.back();
            ++list.count;
            prefix_ = list.ordered ? std::to_string(list.count) + ". " : "- ";
            margin_ = list.margin + prefix_.size();
        }
    } else if (name == "dd") {
        Break(false);
        margins_.push_back(margin_);
        LevelsChanged();
        margin_ += 4;
    } else if (name == "br") {
        if (pre_ > 0 && tables_.empty()) {
            preText_ += '\n';
        } else if (!tables_.empty()) {
            InlineSpace() = true;
        } else {
            FlushParagraph();
        }
    } else if (name == "hr") {
        Break(true);
        placeId();
        EmitLine(std::string(Margin(), ' ') +
                 std::string(std::min<size_t>(40, options_.width), '-'));
        blankPending_ = true;
    } else if (name == "table") {
        Break(true);
        tables_.emplace_back();
    } else if (name == "tr" && !tables_.empty()) {
        tables_.back().rows.emplace_back();
        tables_.back().inCell = false;
    } else if ((name == "td" || name == "th") && !tables_.empty()) {
        Table& t = tables_.back();
        if (t.rows.empty()) t.rows.emplace_back();
        t.rows.back().emplace_back();
        t.inCell = true;
        t.pendingSpace = false;
    } else if (name == "a" && attributes) {
        if (const std::string* href = attributes->Find("href"))
            links_.push_back({Decoded(*href), Inline().size()});
        else
            links_.push_back({"", Inline().size()});
    } else if (OneOf(name,
                     {"div", "section", "article", "header", "footer", "nav", "main", "aside", "dt",
                      "caption", "figcaption", "body", "html", "tbody", "thead", "tfoot"})) {
        Break(false);
    }
    placeId();
}

void Renderer::CloseTag(const std::string& name) {
    if (name == "head") {
        if (head_ > 0) --head_;
    } else if (HeadingLevel(name)) {
        FlushParagraph();
        heading_ = 0;
        blankPending_ = true;
    } else if (OneOf(name, {"p", "blockquote", "dl", "address", "center", "figure", "form"})) {
        Break(true);
        if (name == "blockquote" && !margins_.empty()) {
            margin_ = margins_.back();
            margins_.pop_back();
            LevelsChanged();
        }
    } else if (name == "pre") {
        FlushParagraph();
        if (pre_ > 0) --pre_;
        blankPending_ = true;
    } else if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
        Break(false);
        if (!lists_.empty()) {
            margin_ = lists_.back().margin;
            lists_.pop_back();
            LevelsChanged();
        }
        prefix_.clear();
        if (lists_.empty()) blankPending_ = true;
    } else if (name == "li") {
        Break(false);
        if (!lists_.empty()) margin_ = lists_.back().margin;
    } else if (name == "dd") {
        Break(false);
        if (!margins_.empty()) {
            margin_ = margins_.back();
            margins_.pop_back();
            LevelsChanged();
        }
    } else if (name == "table") {
        if (!tables_.empty()) FlushTable();
    } else if ((name == "td" || name == "th") && !tables_.empty()) {
        tables_.back().inCell = false;
    } else if (name == "a" && !links_.empty()) {
        Link link = std::move(links_.back());
        links_.pop_back();
        std::string& text = Inline();
        const std::string_view shown =
            std::string_view(text).substr(std::min(link.start, text.size()));
        if (!link.href.empty() && link.href[0] != '#' && shown != link.href) {
            if (!text.empty() && text.back() != ' ') text += ' ';
            text += "<" + link.href + ">";
        }
    } else if (OneOf(name, {"div", "section", "article", "header", "footer", "nav", "main", "aside",
                            "dt", "caption", "figcaption", "body", "tr"})) {
        Break(false);
    }
}

// The text past maxTextBytes goes: it keeps the whole lines that fit, or, when
// the first line alone is longer, the whole characters of it that fit with
// its line end.
void Renderer::CutText() {
    std::string& text = result_.text;
    const size_t limit = options_.maxTextBytes;
    result_.cut = true;
    if (text.size() <= limit) return;
    const size_t end = text.rfind('\n', limit - 1);
    if (end != std::string::npos) {
        text.resize(end + 1);
    } else {
        size_t keep = limit - 1;  // and its line end
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        text.resize(keep);
        text += '\n';
    }
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
        text.pop_back();
    // Nor do the ids and headings of the lines that went.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    std::erase_if(result_.ids, [&](const auto& id) { return id.second >= lines; });
    std::erase_if(result_.headings, [&](const auto& h) { return h.line >= lines; });
}

RenderedHtmlText Renderer::Render(std::string_view html) {
    size_t i = 0;
    const size_t n = html.size();
    while (i < n && !full_) {
        const size_t open = html.find('<', i);
        Text(html.substr(i, (open == std::string_view::npos ? n : open) - i));
        if (open == std::string_view::npos) break;
        if (html.substr(open, 4) == "<!--") {
            const size_t end = html.find("-->", open + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        const char next = open + 1 < n ? html[open + 1] : '\0';
        if (!IsLetter(next) && next != '/' && next != '!' && next != '?') {
            Text("<");  // a '<' that starts no tag is text
            i = open + 1;
            continue;
        }
        const TextRange tag = rangeOfHtmlTagInRange(html, {open, n - open});
        if (!tag.found()) {
            Text(html.substr(open));
            break;
        }
        const std::string_view tagText = html.substr(tag.location, tag.length);
        std::string name = tagName(tagText);
        if (name.size() > 1 && name.back() == '/') name.pop_back();  // <br/>
        i = tag.end();
        if (name.empty() || name[0] == '!' || name[0] == '?') continue;
        if (isClosingTag(tagText)) {
            CloseTag(name);
            continue;
        }
        if (name == "script" || name == "style" || name == "title" || name == "textarea") {
            const size_t close = findIgnoringCase(html, "</" + name, i);
            const size_t end = close == std::string_view::npos ? n : close;
            if (name == "textarea") Text(html.substr(i, end - i));
            i = close == std::string_view::npos ? n : html.find('>', close);
            i = i == std::string_view::npos ? n : i + 1;
            continue;
        }
        OpenTag(name, tagText);
    }
    while (!tables_.empty()) FlushTable();
    FlushParagraph();
    pre_ = 0;
    for (std::string& id : pendingIds_) result_.ids.emplace_back(std::move(id), lines_.size());
    pendingIds_.clear();
    while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
    for (const std::string& line : lines_) {
        result_.text += line;
        result_.text += '\n';
    }
    if (full_) CutText();
    return std::move(result_);
}

}  // namespace

bool RenderedHtmlText::LineOfId(std::string_view id, size_t* line) const {
    for (const auto& [name, at] : ids) {
        if (name == id) {
            *line = at;
            return true;
        }
    }
    return false;
}

std::string RenderedHtmlText::SectionOfId(std::string_view id) const {
    size_t first;
    if (!LineOfId(id, &first)) return {};
    size_t last = static_cast<size_t>(-1);
    auto heading = std::find_if(headings.begin(), headings.end(),
                                [&](const Heading& h) { return h.line >= first; });
    if (heading != headings.end()) {
        for (auto h = heading + 1; h != headings.end(); ++h) {
            if (h->level <= heading->level) {
                last = h->line;
                break;
            }
        }
    }
    std::string out;
    size_t line = 0;
    for (size_t start = 0; start < text.size() && line < last; ++line) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string::npos ? text.size() : end + 1;
        if (line >= first) out.append(text, start, stop - start);
        start = stop;
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n')
        out.pop_back();
    return out;
}

RenderedHtmlText RenderHtmlAsText(std::string_view html, const HtmlTextOptions& options) {
    return Renderer(options).Render(html);
}

std::string HtmlAsText(const std::string& html) {
    return RenderHtmlAsText(html).text;
}

void FitColumnWidths(std::vector<size_t>& widths, size_t available) {
    constexpr size_t kNarrowest = 12;
    size_t total = 0, widest = 0;
    for (size_t w : widths) {
        total += w;
        widest = std::max(widest, w);
    }
    if (total <= available) return;
    const size_t excess = total - available;
    // What bringing every column down to level takes.
    auto cost = [&](size_t level) {
        size_t n = 0;
        for (size_t w : widths) n += w > level ? w - level : 0;
        return n;
    };
    if (cost(kNarrowest) <= excess) {
        for (size_t& w : widths) w = std::min(w, kNarrowest);
        return;
    }
    // Taking one column from the leftmost widest column at a time ends with
    // every column at most `level` wide, and the leftmost `rest` of those at
    // it one narrower; level is the lowest that the excess pays for.
    size_t low = kNarrowest + 1, high = widest;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (cost(middle) <= excess)
            high = middle;
        else
            low = middle + 1;
    }
    size_t rest = excess - cost(low);
    for (size_t& w : widths) {
        if (w < low) continue;
        w = low;
        if (rest > 0) {
            --w;
            --rest;
        }
    }
}

std::string TerminalLine(std::string_view text) {
    return WithoutControls(text, false);
}

}  // namespace vf
