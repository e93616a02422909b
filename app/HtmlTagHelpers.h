// Tag helpers on plain UTF-8 text, with which the help viewer finds tags and
// their attributes in the help text, and the character-span search that the
// updater's version comparison uses. They work on any text.
//
// These are deliberately simpler than the source tokenizer (ParseTag) and the
// conditional token source: a tag is whatever runs from '<' to the first '>'
// outside a quoted value, names keep their case, and nothing is validated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vf {

// A run of text: its first byte and its length. A search that finds nothing
// answers location kNotFound and length 0.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool found() const;
    bool operator==(const TextRange&) const = default;
};
inline constexpr size_t kNotFound = static_cast<size_t>(INT64_MAX);
inline bool TextRange::found() const {
    return location != kNotFound;
}

// The attributes of one tag in the order they first appear; a later attribute
// of the same name replaces the value and keeps the place.
class HtmlAttributes {
public:
    using Entry = std::pair<std::string, std::string>;

    const std::string* Find(std::string_view name) const;
    void Set(std::string name, std::string value);
    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

// The first complete tag within range of text: from its '<' through the '>'
// that ends it, skipping quoted attribute values. Not found when the range
// ends before the tag does (a lone '<' with no '>' after it ends every
// search).
TextRange rangeOfHtmlTagInRange(std::string_view text, TextRange range);

// The attributes of a tag text; nullopt when it does not begin with '<'
// followed by a name. A bare attribute's value is its own name.
std::optional<HtmlAttributes> dictionaryOfAttributesFromString(std::string_view tag);

// The tag's name in lower case, without a leading '/'; empty when the text
// does not begin with '<' or has no name.
std::string tagName(std::string_view tag);

bool isClosingTag(std::string_view tag);
// Ends with "/>", or its name is one of the void elements of HTML, ls_attr or
// ls_sync (or it has no name).
bool isSelfClosingTag(std::string_view tag);
bool isBlockLevelTag(std::string_view tag);

// The same tag rebuilt with name=value (unquoted) as its first attribute,
// followed by the tag's own attributes, each quoted.
std::string stringByAppendingAttribute(std::string_view tag, std::string_view name,
                                       std::string_view value);

// The first place at or after `from` where text holds word, ASCII letters
// compared without their case; npos when there is none.
size_t findIgnoringCase(std::string_view text, std::string_view word, size_t from = 0);

// '+' becomes a blank, then every "%XX" escape its byte.
std::string stringByDecodingUrlEncodedString(std::string_view text);

// Option bits of rangeOfCharacterSpanFromSet.
inline constexpr unsigned kBackwardsSearch = 4;
inline constexpr unsigned kAnchoredSearch = 8;

// The first maximal run of bytes that are in `set`, searched within range
// (the whole text when none is given): from its end towards its start with
// kBackwardsSearch; with kAnchoredSearch the run must begin at the first byte
// searched.
TextRange rangeOfCharacterSpanFromSet(std::string_view text, std::string_view set,
                                      unsigned options = 0);
TextRange rangeOfCharacterSpanFromSet(std::string_view text, std::string_view set, unsigned options,
                                      TextRange range);

}  // namespace vf
