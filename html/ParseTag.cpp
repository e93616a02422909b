#include "html/ParseTag.h"

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "classlib/Entities.h"
#include "html/HTMLTagTable.h"

namespace {

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}
bool IsWhite(unsigned c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void SkipWhite(const char* p, int n, int& i) {
    while (i < n && IsWhite(static_cast<unsigned char>(p[i]))) ++i;
}

// The id of a tag text cut at its end (without the '<'): the name runs to the
// first blank or tab; a leading '/' makes it a closing tag. Also gives where
// the name ends.
int32_t TagIdOfCut(const char* p, int n, int& nameEnd) {
    int i = 0;
    while (i < n && !IsBlankOrTab(p[i])) ++i;
    nameEnd = i;
    const char* name = p;
    int length = i;
    bool closing = length > 0 && name[0] == '/';
    if (closing) {
        ++name;
        --length;
    }
    // Lower-casing only ASCII capitals gives the same id as lowering the whole
    // name: every tag name is ASCII, so a name with other bytes is unknown anyway.
    int32_t id = FindHTMLTagName(name, length);
    return closing ? -id : id;
}

// The bytes that can end a tag or open a quoted stretch.
struct cTagSpecialBytes {
    bool v[256];
    constexpr cTagSpecialBytes() : v() {
        for (unsigned char c : {'"', '\'', '>', '/'}) v[c] = true;
    }
};
constexpr cTagSpecialBytes kTagSpecial{};

}  // namespace

int FindHTMLTagEnd(const char* text, int length) {
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    for (int i = 1; i < length; ++i) {
        if (!kTagSpecial.v[u[i]]) continue;
        char c = text[i];
        if (c == '"' || c == '\'') {
            const void* q = std::memchr(text + i + 1, c, static_cast<size_t>(length - i - 1));
            if (!q) return -1;
            i = static_cast<int>(static_cast<const char*>(q) - text);
        } else if (c == '>') {
            return i;
        } else if (i + 1 < length && text[i + 1] == '>') {
            return i;  // the '/' of "/>"
        }
    }
    return -1;
}

int32_t ParseTagIdOfCutTag(const char* token, int length) {
    if (!token || length < 2 || token[0] != '<' || token[length - 1] != '>') return 0;
    // The first end of the tag is its last byte, or the '/' just before it.
    int end = length >= 3 && token[length - 2] == '/' ? length - 2 : length - 1;
    int nameEnd;
    return TagIdOfCut(token + 1, end - 1, nameEnd);
}

int32_t ParseTagId(const char* token, int length) {
    if (!token || length <= 0) return 0;
    if (token[0] != '<') return kTag_untagged_text;
    int end = FindHTMLTagEnd(token, length);
    if (end < 0) return 0;
    int nameEnd;
    return TagIdOfCut(token + 1, end - 1, nameEnd);
}

// Builds the attribute set of a text run straight into the set's pool.
// False, with nothing built, for a run whose folded text might not fit the
// set's pool.
struct cHTMLTextRunBuilder {
    static bool Build(const char* p, int n, cHTMLTagAttributes& set);
};

namespace {

// One character of a text run in the system's 16-bit model: its value and the
// bytes it takes. A sequence cut short, a stray continuation byte and a lead
// byte from 0xF8 are single Latin-1 characters.
int DecodeChar(const unsigned char* p, int n, int i, unsigned& value) {
    unsigned c = p[i];
    if (c < 0xC0 || c >= 0xF8) {
        value = c;
        return 1;
    }
    int len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    if (i + len > n) {
        value = c;
        return 1;
    }
    for (int k = 1; k < len; ++k) {
        unsigned b = p[i + k];
        if ((b & 0xC0) != 0x80) {
            value = c;
            return 1;
        }
        v = (v << 6) | (b & 0x3F);
    }
    value = v;
    return len;
}

// ASCII characters that a text run keeps as they are: all but NUL, '&' and white space.
struct cPlainBytes {
    bool v[256];
    constexpr cPlainBytes() : v() {
        for (unsigned c = 1; c < 0x80; ++c)
            v[c] = c != '&' && c != ' ' && c != '\t' && c != '\n' && c != '\r';
    }
};
constexpr cPlainBytes kPlainByte{};

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A character reference at p[i] == '&': the length of "&name;" when it is one
// that EntityToCode knows (code out), else 0. Only a reference closed by its
// own ';' right after the name counts, so text is never swallowed up to a
// later ';'.
int MatchReference(const char* p, int n, int i, unsigned& code) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    int j = i + 1;
    if (j < n && u[j] == '#') {
        ++j;
        bool hex = j < n && (u[j] == 'x' || u[j] == 'X');
        if (hex) ++j;
        int digits = j;
        while (j < n && (hex ? IsHexDigit(u[j]) : (u[j] >= '0' && u[j] <= '9'))) ++j;
        if (j == digits) return 0;
    } else {
        int start = j;
        while (j < n && IsAsciiAlnum(u[j])) ++j;
        if (j == start) return 0;
    }
    if (j >= n || u[j] != ';') return 0;
    int length = j - i + 1;
    char reference[40];
    if (length >= static_cast<int>(sizeof reference)) return 0;
    std::memcpy(reference, p + i, static_cast<size_t>(length));
    reference[length] = 0;
    code = EntityToCode(reference, true);
    return code ? length : 0;
}

}  // namespace

bool cHTMLTextRunBuilder::Build(const char* p, int n, cHTMLTagAttributes& set) {
    // The folded text is never longer than the token (a reference is at least
    // as long as its character's bytes), except where a byte from 0x80 becomes
    // a two-byte Latin-1 character: twice the token always holds it. A run of
    // more than a gigabyte counts those bytes to bound its text more closely.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    uint64_t bound = 2 * uint64_t{static_cast<uint32_t>(n)};
    if (bound > cHTMLTagAttributes::kMaxPool) {
        bound = static_cast<uint32_t>(n);
        for (int i = 0; i < n && bound <= cHTMLTagAttributes::kMaxPool; ++i) bound += u[i] >> 7;
        if (bound > cHTMLTagAttributes::kMaxPool) return false;
    }
    char* const pool = set.PoolForWriting(static_cast<uint32_t>(bound), 2);
    if (!pool) return false;
    char* out = pool;
    bool sawOther = false;
    int i = 0;
    while (i < n) {
        // Fast path: a stretch of characters that stay as they are (ASCII other
        // than '&' and NUL, and single white-space characters) is copied whole.
        int j = i;
        bool plain = false;
        while (j < n) {
            unsigned char c = u[j];
            if (kPlainByte.v[c]) {
                plain = true;
                ++j;
            } else if (IsWhite(c) && (j + 1 == n || kPlainByte.v[u[j + 1]])) {
                ++j;
            } else {
                break;
            }
        }
        if (j > i) {
            std::memcpy(out, p + i, static_cast<size_t>(j - i));
            out += j - i;
            sawOther |= plain;
            i = j;
            continue;
        }
        unsigned value = u[i];
        int used = value < 0x80 ? 1 : DecodeChar(u, n, i, value);
        if (IsWhite(value)) {
            // A run of two or more becomes one blank; a single one stays.
            int j = i + used, count = 1;
            while (j < n) {
                unsigned next = u[j];
                int step = next < 0x80 ? 1 : DecodeChar(u, n, j, next);
                if (!IsWhite(next)) break;
                j += step;
                ++count;
            }
            *out++ = count >= 2 ? ' ' : static_cast<char>(value);
            i = j;
            continue;
        }
        if (value == '&' && used == 1) {
            unsigned code = 0;
            int length = MatchReference(p, n, i, code);
            if (length) {
                out += cQString::EncodeUTF8Char(code, reinterpret_cast<unsigned char*>(out));
                sawOther = true;
                i += length;
                continue;
            }
        }
        if (used == 4) {
            // Kept whole: the 16-bit model would cut the character to its low 16 bits.
            std::memcpy(out, p + i, 4);
            out += 4;
            sawOther = true;
        } else if (value < 0x80) {
            // A NUL is dropped: it would end the text for every C-string reader.
            if (value != 0) {
                *out++ = static_cast<char>(value);
                sawOther = true;
            }
        } else {
            out += cQString::EncodeUTF8Char(value, reinterpret_cast<unsigned char*>(out));
            sawOther = true;
        }
        i += used;
    }
    const auto length = static_cast<uint32_t>(out - pool);
    if (!sawOther) set.PushEntry(kAttr_is_whitespace, kValue_yes, 0, 0);
    int32_t known = FindHTMLKnownValue(pool, static_cast<int>(length));
    if (known >= 0) {
        set.PushEntry(kAttr_untagged_text, known, 0, 0);
    } else {
        set.PushEntry(kAttr_untagged_text, cHTMLTagAttributes::kPoolMarker, length, length);
    }
    return true;
}

bool IsHTMLWhiteSpaceText(const char* text, int length) {
    if (!text || length <= 0 || text[0] == '<') return false;
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < length;) {
        unsigned value = u[i];
        int used = value < 0x80 ? 1 : DecodeChar(u, length, i, value);
        if (value != 0 && !IsWhite(value)) return false;
        i += used;
    }
    return true;
}

void ParseTag(const char* token, int32_t& tagId, cHTMLTagAttributes& attributes, bool splitStyle) {
    ParseTag(token, token ? static_cast<int>(std::strlen(token)) : 0, tagId, attributes,
             splitStyle);
}

namespace {

// Each attribute written looks for an earlier one of its name, so a tag with a
// huge number of them would take quadratic time. No real tag comes near the
// limit; a tag past it is refused like a tag without end.
constexpr int kMaxTagAttributes = 1000;
// Past this many attributes and style declarations a tag is read in one batch
// (cHTMLManyAttributes) instead of one attribute at a time.
constexpr int kFewAttributes = 32;

void Refuse(int32_t& tagId, cHTMLTagAttributes& attributes) {
    tagId = 0;
    attributes.RemoveAll();
}

// One attribute from p[i]: the spans of its name and value; i moves past it
// and the white space after it.
// The bytes that end an attribute's name.
struct cNameEndBytes {
    bool v[256];
    constexpr cNameEndBytes() : v() {
        for (unsigned char c : {' ', '\t', '='}) v[c] = true;
    }
};
constexpr cNameEndBytes kNameEnd{};

void ReadAttribute(const char* p, int n, int& i, int& nameStart, int& nameEnd, int& valueStart,
                   int& valueEnd) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    nameStart = i;
    while (i < n && !kNameEnd.v[u[i]]) ++i;
    nameEnd = i;
    SkipWhite(p, n, i);
    valueStart = valueEnd = i;
    if (i < n && p[i] == '=') {
        ++i;
        SkipWhite(p, n, i);
        valueStart = valueEnd = i;
        if (i < n) {
            char quote = p[i];
            if (quote == '\'' || quote == '"') {
                valueStart = ++i;
                const void* close = std::memchr(p + i, quote, static_cast<size_t>(n - i));
                i = close ? static_cast<int>(static_cast<const char*>(close) - p) : n;
            } else {
                while (i < n && !IsBlankOrTab(p[i])) ++i;
            }
            valueEnd = i;
            if (i < n) ++i;  // the delimiter after the value
            SkipWhite(p, n, i);
        }
    }
}

// One declaration of a style text from s[pos]; false when no ':' is left.
bool ReadDeclaration(const char* s, int len, int& pos, int& nameStart, int& nameEnd,
                     int& valueStart, int& valueEnd) {
    if (pos >= len) return false;
    const void* colon = std::memchr(s + pos, ':', static_cast<size_t>(len - pos));
    if (!colon) return false;
    int c = static_cast<int>(static_cast<const char*>(colon) - s);
    nameEnd = c;
    while (nameEnd > pos && IsWhite(static_cast<unsigned char>(s[nameEnd - 1]))) --nameEnd;
    nameStart = pos;
    pos = c + 1;
    SkipWhite(s, len, pos);
    const void* semi = std::memchr(s + pos, ';', static_cast<size_t>(len - pos));
    valueEnd = semi ? static_cast<int>(static_cast<const char*>(semi) - s) : len;
    valueStart = pos;
    pos = semi ? valueEnd + 1 : len;
    SkipWhite(s, len, pos);
    return true;
}

}  // namespace

// A tag with many attributes, read in one batch with the result of adding them
// one at a time (the tokenizer's names lower-cased, then the style
// declarations as written), but with the names looked up in hash tables: each
// addition that searches and cuts the set would make such a tag cost
// quadratic time.
struct cHTMLManyAttributes {
    static void Build(const char* p, int n, int i, bool splitStyle, int32_t& tagId,
                      cHTMLTagAttributes& set);
};

void cHTMLManyAttributes::Build(const char* p, int n, int i, bool splitStyle, int32_t& tagId,
                                cHTMLTagAttributes& set) {
    struct Op {
        const char* value = nullptr;
        int valueLength = 0;
        std::string lowered;      // the name as lookups compare it
        std::string_view stored;  // an unknown name as the pool holds it
        int32_t known = -1;       // known name id, or -1
        int nextSame = -1;        // the next attribute whose pool name is the same text
        bool alive = true;
    };
    // The attributes holding one pool name, in order (linked through nextSame);
    // the first of them is the one a new attribute of that name replaces.
    struct Holders {
        int front = -1;
        int back = -1;
    };
    std::deque<Op> ops;  // stable, so the keys below can point into it
    std::unordered_map<std::string_view, Holders> byName;
    byName.reserve(256);
    int knownAt[kHTMLKnownNameCount];
    for (int& k : knownAt) k = -1;

    // The effect of Add on the attributes so far: an attribute of the same
    // name (a known id, or the first pool name equal to the text or to its
    // lower-cased form) is replaced.
    auto add = [&](const char* name, int nameLength, const char* value, int valueLength,
                   bool lowerName) {
        const int index = static_cast<int>(ops.size());
        Op& op = ops.emplace_back();
        op.value = value;
        op.valueLength = valueLength;
        bool ascii = true;
        for (int k = 0; k < nameLength; ++k) ascii &= static_cast<unsigned char>(name[k]) < 0x80;
        if (ascii) {
            op.lowered.assign(name, static_cast<size_t>(nameLength));
            for (char& c : op.lowered)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        } else {
            cQString lowered;
            LowerHTMLName(name, nameLength, lowered);
            op.lowered.assign(lowered.GetData(), static_cast<size_t>(lowered.GetLength()));
        }
        // Known names are lower-case ASCII: a name with other bytes is never one.
        op.known = ascii ? FindHTMLKnownName(name, nameLength) : -1;
        if (op.known >= 0) {
            if (knownAt[op.known] >= 0) ops[knownAt[op.known]].alive = false;
            knownAt[op.known] = index;
            return;
        }
        op.stored = lowerName ? std::string_view(op.lowered)
                              : std::string_view(name, static_cast<size_t>(nameLength));
        Holders* replaced = nullptr;
        for (std::string_view key : {std::string_view(name, static_cast<size_t>(nameLength)),
                                     std::string_view(op.lowered)}) {
            auto it = byName.find(key);
            if (it == byName.end() || it->second.front < 0) continue;
            if (!replaced || it->second.front < replaced->front) replaced = &it->second;
        }
        if (replaced) {
            Op& old = ops[replaced->front];
            old.alive = false;
            replaced->front = old.nextSame;
            if (replaced->front < 0) replaced->back = -1;
        }
        Holders& same = byName[op.stored];
        if (same.back >= 0)
            ops[same.back].nextSame = index;
        else
            same.front = index;
        same.back = index;
    };

    int written = 0;
    while (i < n) {
        if (++written > kMaxTagAttributes) return Refuse(tagId, set);
        int nameStart, nameEnd, valueStart, valueEnd;
        ReadAttribute(p, n, i, nameStart, nameEnd, valueStart, valueEnd);
        add(p + nameStart, nameEnd - nameStart, p + valueStart, valueEnd - valueStart, true);
    }
    const int style = knownAt[kAttr_style];
    if (splitStyle && style >= 0 && ops[style].valueLength > 0) {
        ops[style].alive = false;
        knownAt[kAttr_style] = -1;
        const char* css = ops[style].value;
        const int length = ops[style].valueLength;
        int pos = 0, nameStart, nameEnd, valueStart, valueEnd;
        while (ReadDeclaration(css, length, pos, nameStart, nameEnd, valueStart, valueEnd)) {
            if (++written > kMaxTagAttributes) return Refuse(tagId, set);
            add(css + nameStart, nameEnd - nameStart, css + valueStart, valueEnd - valueStart,
                false);
        }
    }

    // The survivors, in order, with their pool texts in the same order as
    // adding them one at a time leaves them.
    set.RemoveAll();
    uint32_t poolLength = 0, alive = 0;
    for (Op& op : ops) {
        if (!op.alive) continue;
        ++alive;
        if (FindHTMLKnownValue(op.value, op.valueLength) < 0) poolLength += op.valueLength;
        if (op.known < 0) poolLength += static_cast<uint32_t>(op.stored.size());
    }
    set.Reserve(poolLength, alive);
    for (const Op& op : ops) {
        if (!op.alive) continue;
        int32_t valueId = FindHTMLKnownValue(op.value, op.valueLength);
        if (valueId < 0) valueId = cHTMLTagAttributes::kPoolMarker;
        if (op.known >= 0) {
            set.AddEntry(op.known, nullptr, 0, false, valueId, op.value, op.valueLength);
        } else {
            set.AddEntry(cHTMLTagAttributes::kPoolMarker, op.stored.data(),
                         static_cast<int>(op.stored.size()), false, valueId, op.value,
                         op.valueLength);
        }
    }
}

namespace {

// The attributes of a tag: p is the text after the '<' up to the tag's end
// ('>' or the '/' of "/>"), i where the name ends.
void ParseTagAttributes(const char* p, int n, int i, int32_t& tagId, cHTMLTagAttributes& attributes,
                        bool splitStyle) {
    while (i < n && IsBlankOrTab(p[i])) ++i;
    const int attributesStart = i;

    int written = 0;
    while (i < n) {
        if (++written > kFewAttributes)
            return cHTMLManyAttributes::Build(p, n, attributesStart, splitStyle, tagId, attributes);
        int nameStart, nameEnd, valueStart, valueEnd;
        ReadAttribute(p, n, i, nameStart, nameEnd, valueStart, valueEnd);
        attributes.AddLowered(p + nameStart, nameEnd - nameStart, p + valueStart,
                              valueEnd - valueStart);
    }

    if (!splitStyle) return;
    int style = -1;
    for (int k = 0; k < attributes.GetCount(); ++k)
        if (attributes.GetNameIdAt(k) == kAttr_style) style = k;
    if (style < 0) return;
    const char* text;
    int textLength;
    attributes.GetValueSpan(style, text, textLength);
    if (textLength == 0) return;
    // The declarations are read from a copy: removing the attribute cuts its
    // text out of the pool.
    thread_local std::string css;
    css.assign(text, static_cast<size_t>(textLength));
    attributes.RemoveAt(style);
    const char* s = css.data();
    const int len = static_cast<int>(css.size());
    int pos = 0, nameStart, nameEnd, valueStart, valueEnd;
    while (ReadDeclaration(s, len, pos, nameStart, nameEnd, valueStart, valueEnd)) {
        if (++written > kFewAttributes)
            return cHTMLManyAttributes::Build(p, n, attributesStart, splitStyle, tagId, attributes);
        attributes.AddText(s + nameStart, nameEnd - nameStart, s + valueStart,
                           valueEnd - valueStart);
    }
}

}  // namespace

void ParseTag(const char* token, int length, int32_t& tagId, cHTMLTagAttributes& attributes,
              bool splitStyle) {
    attributes.RemoveAll();
    tagId = 0;
    if (!token || length <= 0) return;
    if (token[0] != '<') {
        tagId = kTag_untagged_text;
        if (!cHTMLTextRunBuilder::Build(token, length, attributes)) Refuse(tagId, attributes);
        return;
    }
    int end = FindHTMLTagEnd(token, length);
    if (end < 0) return;  // no end (also a lone '<'): id 0, no attributes
    int nameEnd;
    tagId = TagIdOfCut(token + 1, end - 1, nameEnd);
    ParseTagAttributes(token + 1, end - 1, nameEnd, tagId, attributes, splitStyle);
}

void ParseCutTag(const char* token, int length, int32_t& tagId, cHTMLTagAttributes& attributes,
                 bool splitStyle) {
    attributes.RemoveAll();
    // The tag ends at its last byte, or at the '/' just before it.
    const int end = length >= 3 && token[length - 2] == '/' ? length - 2 : length - 1;
    const char* p = token + 1;
    const int n = end - 1;
    int nameEnd = 0;
    while (nameEnd < n && !IsBlankOrTab(p[nameEnd])) ++nameEnd;
    ParseTagAttributes(p, n, nameEnd, tagId, attributes, splitStyle);
}
