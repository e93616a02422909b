// HelpViewerWindowController: the help window. Its page is the help text
// (resources/Help/VolumeForgeHelp.htm) with its conditional sections resolved,
// poured into the page template (HelpTemplate.htm) together with a table of
// contents made from the headings marked with ls_toc. A topic is the id of an
// element of the help text.
//
// The text steps build their results in one pass each, so a help text of any
// size assembles in linear time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/HtmlTagHelpers.h"

namespace vf {

// One entry of the table of contents: a link to its heading, and the entries
// of the headings below it.
struct HelpTocEntry {
    std::string label;
    std::vector<HelpTocEntry> children;
};

// The text being rewritten by the table-of-contents walk: the walk reads the
// original text and says what goes in at which place; the result is copied
// together once, in order.
class HelpTextEditor {
public:
    explicit HelpTextEditor(std::string_view source) : source_(source) {}
    std::string_view source() const { return source_; }
    // Replaces source[range] by text; ranges come in increasing order.
    void Replace(TextRange range, std::string_view text);
    void Insert(size_t position, std::string_view text) { Replace({position, 0}, text); }
    std::string Finish();

private:
    std::string_view source_;
    std::string out_;
    size_t copied_ = 0;
};

// A new random (version 4) UUID in upper case, as the help's generated
// heading ids are written: "4F1E0C2A-7D3B-4E8F-9A61-0B2C3D4E5F60".
std::string NewUUIDString();

// The table of contents as JSON text: an array of objects with "label" and,
// where there are sub-entries, "children", two blanks of indent a level;
// '"', '\\', '/' and control characters escaped.
std::string TocToJson(const std::vector<HelpTocEntry>& toc);

class HelpViewerWindowController {
public:
    using UUIDSource = std::function<std::string()>;

    HelpViewerWindowController();

    // The words whose "!if" sections are kept (and "!ifn" sections removed).
    static const std::vector<std::string>& activeConditionWords();

    // Resolves the "!if WORD" / "!ifn WORD" ... "!endif" sections of the text.
    void removeConditionalContent(std::string& text) const;
    // Builds the table of contents of the text, giving each counted heading
    // without an id a new one and putting an anchor before each "index"
    // heading; answers "var data = " + its JSON + ";".
    std::string jsonTOCFromString(std::string& text);
    // The entries of one level from range's start; range advances past what
    // the list took (the caller sees where it stopped).
    std::vector<HelpTocEntry> tocArrayFromRange(TextRange* range, HelpTextEditor& text);

    // The page for a template and a help text, as the web view gets it;
    // empty when either is missing. The table of contents made on the way is
    // kept in toc().
    std::string assemblePage(const std::string* templateText, const std::string* helpText);
    const std::vector<HelpTocEntry>& toc() const { return toc_; }

    // Tests: the ids of headings that have none.
    void setUUIDSource(UUIDSource source) { uuidSource_ = std::move(source); }

private:
    UUIDSource uuidSource_;
    std::vector<HelpTocEntry> toc_;
};

}  // namespace vf
