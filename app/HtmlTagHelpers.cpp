/*
 * Scans and rewrites HTML text tag by tag, with plain string walks and no parse tree.
 * rangeOfHtmlTagInRange finds a tag's place as an offset and length; the tag functions then take
 * that piece of text, starting at its '<'. tagName gives the lower-case name on which the
 * self-closing and block-level tests rest, and dictionaryOfAttributesFromString fills an
 * HtmlAttributes, from which stringByAppendingAttribute writes the tag anew. The remaining
 * functions search, decode and measure spans in any text. Nothing is kept between calls.
 */
#include "app/HtmlTagHelpers.h"

#include <algorithm>

namespace vf {
namespace {

// The tag scanner's separators: blanks and tabs only, so that it finds the
// same tag ends as the help text's authors see.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
// The attribute reader's: blanks, tabs and line ends.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// '>' counts as a separator so that a tag can be passed with its closing bracket still on: the
// bracket ends a name or an unquoted value.
bool IsAttributeSeparator(char c) {
    return IsSpace(c) || c == '>';
}

// The end of the name that follows the '<' at the start of tag.
size_t NameEnd(std::string_view tag) {
    size_t i = 1;
    while (i < tag.size() && !IsAttributeSeparator(tag[i])) ++i;
    return i;
}

// The list must begin and end with '/', with one between names. Wrapping the name in slashes makes
// the match whole: "b" becomes "/b/" and does not match inside "/br/".
bool InList(std::string_view list, std::string_view name) {
    std::string key = "/";
    key.append(name);
    key += '/';
    return list.find(key) != std::string_view::npos;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Names compare exactly, case included. The pointer leads into the object's own entries, so use it
// before the next Set; nullptr means absent, which differs from an empty value.
const std::string* HtmlAttributes::Find(std::string_view name) const {
    for (const Entry& e : entries_)
        if (e.first == name) return &e.second;
    return nullptr;
}

// A repeated name overwrites the earlier value but keeps its place, so the order is that of first
// appearance.
void HtmlAttributes::Set(std::string name, std::string value) {
    for (Entry& e : entries_) {
        if (e.first == name) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(name), std::move(value));
}

TextRange rangeOfHtmlTagInRange(std::string_view text, TextRange range) {
    const TextRange none{kNotFound, 0};
    if (range.location >= text.size()) return none;
    // The length is capped before the addition, so a huge length meaning "to the end" cannot
    // overflow the sum.
    const size_t end = std::min(text.size(), range.location + std::min(range.length, text.size()));
    const size_t open = text.find('<', range.location);
    if (open == std::string_view::npos || open >= end) return none;
    size_t i = open + 1;
    auto skipBlanks = [&] {
        while (i < end && IsBlank(text[i])) ++i;
    };
    while (i < end && !IsBlank(text[i]) && text[i] != '>') ++i;
    skipBlanks();
    // Each pass takes one attribute, with or without a value. A '>' ends the tag just here,
    // between attributes, so one inside quotes is passed over: <a title="x>y"> gives a length of
    // 15, not 12. If the range ends before the tag does, the answer is none.
    for (;;) {
        if (i >= end) return none;
        if (text[i] == '>') return {open, i + 1 - open};
        while (i < end && !IsBlank(text[i]) && text[i] != '=' && text[i] != '>') ++i;
        skipBlanks();
        if (i < end && text[i] == '=') {
            ++i;
            skipBlanks();
            if (i >= end) return none;
            if (text[i] == '"' || text[i] == '\'') {
                const size_t close = text.find(text[i], i + 1);
                if (close == std::string_view::npos || close >= end) return none;
                i = close + 1;
            } else {
                while (i < end && !IsBlank(text[i]) && text[i] != '>') ++i;
            }
            skipBlanks();
        }
    }
}

// Answers nullopt when the text does not start with '<' or has no name after it. Once past the
// name, malformed input stops the loop and the attributes read so far are returned.
std::optional<HtmlAttributes> dictionaryOfAttributesFromString(std::string_view tag) {
    if (tag.empty() || tag[0] != '<') return std::nullopt;
    size_t i = NameEnd(tag);
    if (i == 1) return std::nullopt;
    const size_t n = tag.size();
    HtmlAttributes attributes;
    for (;;) {
        while (i < n && IsAttributeSeparator(tag[i])) ++i;
        if (i >= n) break;
        const size_t start = i;
        while (i < n && !IsAttributeSeparator(tag[i]) && tag[i] != '=') ++i;
        // A name that runs to the end is no attribute; an '=' with no name
        // before it (a blank came between) ends the reading.
        if (i >= n || i == start) break;
        std::string name(tag.substr(start, i - start));
        if (tag[i] != '=') {
            // An attribute without '=' gets its own name as value: <input checked> yields checked
            // = "checked". The copy is made before name is moved from.
            std::string value = name;
            attributes.Set(std::move(name), std::move(value));
            continue;
        }
        ++i;
        while (i < n && IsSpace(tag[i])) ++i;
        if (i >= n) break;
        std::string_view value;
        if (tag[i] == '"' || tag[i] == '\'') {
            const size_t close = tag.find(tag[i], i + 1);
            // An empty value, or one that runs to the end, ends the reading.
            if (close == std::string_view::npos || close == i + 1) break;
            value = tag.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const size_t valueStart = i;
            while (i < n && !IsAttributeSeparator(tag[i])) ++i;
            if (i == valueStart) break;
            value = tag.substr(valueStart, i - valueStart);
        }
        attributes.Set(std::move(name), std::string(value));
    }
    return attributes;
}

std::string tagName(std::string_view tag) {
    if (tag.empty() || tag[0] != '<') return {};
    std::string_view name = tag.substr(1, NameEnd(tag) - 1);
    if (!name.empty() && name[0] == '/') name.remove_prefix(1);
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool isClosingTag(std::string_view tag) {
    return tag.starts_with("</");
}

// Tests the spelling "/>" first, then the name, so <br> counts although it has no slash.
bool isSelfClosingTag(std::string_view tag) {
    // "//" in the list: a tag with no name counts as self-closing.
    static constexpr std::string_view kVoid =
        "/area/base/br/col/command/embed/hr/img/input/keygen/link/meta/param/source/track/wbr//"
        "ls_attr/ls_sync/";
    return tag.ends_with("/>") || InList(kVoid, tagName(tag));
}

bool isBlockLevelTag(std::string_view tag) {
    static constexpr std::string_view kBlock =
        "/blockquote/dir/dl/form/h1/h2/h3/h4/h5/h6/h7/h8/h9/map/menu/nobr/ol/p/pre/table/ul/";
    return InList(kBlock, tagName(tag));
}

// The new attribute goes first and its value is written as given, so the caller supplies any
// quotes. With name id and value "x" in quotes, <P class=a> becomes <p id="x" class="a">.
std::string stringByAppendingAttribute(std::string_view tag, std::string_view name,
                                       std::string_view value) {
    std::string out = "<";
    if (isClosingTag(tag)) out += '/';
    out += tagName(tag);
    out += ' ';
    out.append(name);
    out += '=';
    out.append(value);
    if (std::optional<HtmlAttributes> attributes = dictionaryOfAttributesFromString(tag)) {
        for (const HtmlAttributes::Entry& e : attributes->entries()) {
            // A value holding a double quote is put in single quotes, as it would otherwise end
            // early.
            const char quote = e.second.find('"') == std::string::npos ? '"' : '\'';
            out += ' ';
            out += e.first;
            out += '=';
            out += quote;
            out += e.second;
            out += quote;
        }
    }
    out += isSelfClosingTag(tag) ? " />" : ">";
    return out;
}

// Folds ASCII letters only. An empty word matches at from, if that lies within the text.
size_t findIgnoringCase(std::string_view text, std::string_view word, size_t from) {
    constexpr size_t npos = std::string_view::npos;
    if (word.empty()) return from <= text.size() ? from : npos;
    const char lower = LowerAscii(word[0]);
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
    // The next places of the first letter in either case, each found once.
    size_t a = text.find(lower, from);
    size_t b = upper == lower ? a : text.find(upper, from);
    for (;;) {
        // npos is the largest size_t, so min picks the nearer candidate even when one letter case
        // has run out. Later candidates lie further right, so one too close to the end finishes
        // the search.
        const size_t i = std::min(a, b);
        if (i == npos || i + word.size() > text.size()) return npos;
        size_t k = 1;
        while (k < word.size() && LowerAscii(text[i + k]) == LowerAscii(word[k])) ++k;
        if (k == word.size()) return i;
        // Just the candidate that failed moves on. Looking for "if" in "Iraq if", b starts at 0
        // and a at 5; b fails and becomes npos, a stays, and 5 is the answer.
        if (a == i) a = text.find(lower, i + 1);
        if (b == i) b = upper == lower ? a : text.find(upper, i + 1);
    }
}

std::string stringByDecodingUrlEncodedString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Decoding is a single pass, so a '+' that comes out of "%2B" stays a plus. A '%'
            // without two hex digits after it is copied unchanged.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

TextRange rangeOfCharacterSpanFromSet(std::string_view text, std::string_view set,
                                      unsigned options) {
    return rangeOfCharacterSpanFromSet(text, set, options, {0, text.size()});
}

TextRange rangeOfCharacterSpanFromSet(std::string_view text, std::string_view set, unsigned options,
                                      TextRange range) {
    const TextRange none{kNotFound, 0};
    if (range.location > text.size()) return none;
    range.length = std::min(range.length, text.size() - range.location);
    if (range.length == 0) return none;
    auto inSet = [&](size_t i) { return set.find(text[i]) != std::string_view::npos; };
    // Positions are walked as signed numbers: backwards the end lies before
    // the range's first byte.
    const bool backwards = options & kBackwardsSearch;
    const int64_t step = backwards ? -1 : 1;
    int64_t start = static_cast<int64_t>(backwards ? range.end() - 1 : range.location);
    // stop is one step past the last position to visit; going backwards from a range at 0 it is
    // -1, hence the signed type.
    const int64_t stop =
        backwards ? static_cast<int64_t>(range.location) - 1 : static_cast<int64_t>(range.end());
    // Without the anchor option the walk first skips to the nearest member of the set; with it,
    // the span must begin at the very edge of the range.
    if (!(options & kAnchoredSearch)) {
        while (start != stop && !inSet(static_cast<size_t>(start))) start += step;
    }
    // The comparison with stop must come first, since stop may not be a valid index.
    if (start == stop || !inSet(static_cast<size_t>(start))) return none;
    int64_t i = start;
    while (i != stop && inSet(static_cast<size_t>(i))) i += step;
    const size_t length = static_cast<size_t>(backwards ? start - i : i - start);
    // Backwards, i rests one before the span. For two trailing blanks in "ab  ", start is 3 and i
    // ends at 1, giving location 2 and length 2.
    return {static_cast<size_t>(backwards ? i + 1 : start), length};
}

}  // namespace vf
