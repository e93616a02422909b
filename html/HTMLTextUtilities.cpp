/*
 * Works on tagged text byte by byte, with no parse tree: one path removes tags by a table of keep
 * levels, one cuts out whole elements by counting nesting depth, and one turns non-ASCII
 * characters into references. A quick search first decides whether a new string is built at all.
 * If so, a pointer marks the first source byte not yet copied, runs of untouched text are flushed
 * into the new string, and that string is swapped in at the end. The pointers reach into the
 * source string, so it must not change before the swap.
 */
#include "html/HTMLTextUtilities.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "classlib/Entities.h"

namespace {

// ---- tag classes --------------------------------------------------------------

// The three forms a tag beginning can take in the tables: "<name>", "<name "
// and "</name>".
enum eTagForm { kOpenClosed, kOpenBlank, kClose, kFormCount };

// Below every mode, so the test level >= mode in ProcessTags turns down an unlisted form without a
// check of its own.
constexpr int8_t kNone = -1;

// A name's keep level in each form (kNone: that beginning is not listed) and
// the forms on the break list.
struct sTagClass {
    const char* name;
    // Indexed by eTagForm, so the three entries in each table row must stay in that enum's order:
    // {3, kNone, 3} lists "<b>" and "</b>" but not "<b ".
    int8_t level[kFormCount];
    bool breaks[kFormCount];
};

// Sorted by name. The keep levels and the break list are the system's: level
// 0 is never kept, as no mode keeps below level 1.
constexpr sTagClass kTagClasses[] = {
    {"a", {kNone, 2, 2}, {}},
    {"area", {kNone, 2, kNone}, {}},
    {"b", {3, kNone, 3}, {}},
    {"big", {3, kNone, 3}, {}},
    {"blockquote", {2, kNone, 2}, {false, false, true}},
    {"body", {0, 0, 0}, {}},
    {"br", {2, 2, kNone}, {true, true, false}},
    {"center", {2, kNone, 2}, {}},
    {"cite", {3, kNone, 3}, {}},
    {"code", {3, kNone, 3}, {}},
    {"dfn", {3, kNone, 3}, {}},
    {"dir", {0, 0, 0}, {}},
    {"dl", {0, 0, 0}, {}},
    {"em", {3, kNone, 3}, {}},
    {"font", {kNone, 2, 2}, {}},
    {"form", {1, 1, 1}, {}},
    {"h1", {2, 2, 2}, {false, false, true}},
    {"h2", {2, 2, 2}, {false, false, true}},
    {"h3", {2, 2, 2}, {false, false, true}},
    {"h4", {2, 2, 2}, {false, false, true}},
    {"h5", {2, 2, 2}, {false, false, true}},
    {"h6", {2, 2, 2}, {false, false, true}},
    {"h7", {kNone, kNone, kNone}, {false, false, true}},
    {"h8", {kNone, kNone, kNone}, {false, false, true}},
    {"h9", {kNone, kNone, kNone}, {false, false, true}},
    {"head", {0, kNone, 0}, {}},
    {"hr", {2, 2, kNone}, {}},
    {"html", {0, 0, 0}, {}},
    {"i", {3, kNone, 3}, {}},
    {"img", {kNone, 2, kNone}, {}},
    {"input", {kNone, 1, kNone}, {}},
    {"kbd", {3, kNone, 3}, {}},
    {"li", {2, 2, 2}, {false, false, true}},
    {"map", {kNone, 2, 2}, {}},
    {"menu", {0, 0, 0}, {}},
    {"ol", {2, 2, 2}, {false, false, true}},
    {"option", {1, 1, 1}, {}},
    {"p", {2, 2, 2}, {false, false, true}},
    {"s", {3, kNone, 3}, {}},
    {"samp", {3, kNone, 3}, {}},
    {"select", {1, 1, 1}, {}},
    {"small", {3, kNone, 3}, {}},
    {"strike", {3, kNone, 3}, {}},
    {"strong", {3, kNone, 3}, {}},
    {"sub", {3, kNone, 3}, {}},
    {"sup", {3, kNone, 3}, {}},
    {"table", {2, 2, 2}, {}},
    {"td", {2, 2, 2}, {false, false, true}},
    {"textarea", {1, 1, 1}, {}},
    {"th", {2, 2, 2}, {false, false, true}},
    {"tr", {2, 2, 2}, {}},
    {"tt", {3, kNone, 3}, {}},
    {"u", {3, kNone, 3}, {}},
    {"ul", {2, 2, 2}, {false, false, true}},
    {"var", {3, kNone, 3}, {}},
};
// Sizes the buffer in ClassifyTag and ends its scan, so a longer name added to the table needs a
// larger value here or it would never be found.
constexpr int kLongestTagName = 10;  // blockquote

// What a tag is kept or replaced as: the listed beginning it starts with, if
// any. The beginnings are "<", an optional '/', a name, then '>' (or a blank
// for the opening forms), so a tag starts with one exactly when its name is
// followed by that character.
const sTagClass* ClassifyTag(const char* tag, const char* end, eTagForm& form) {
    const char* p = tag + 1;
    const bool closing = p < end && *p == '/';
    if (closing) ++p;
    char name[kLongestTagName + 1];
    int n = 0;
    // The loop may store an eleventh character, which still fits the buffer; n is then 11 and the
    // name is refused below. That leaves room for the final zero whenever n is at most 10.
    for (; p < end && n <= kLongestTagName; ++p, ++n) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') {
            name[n] = static_cast<char>(c + 0x20);
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name[n] = static_cast<char>(c);
        } else {
            break;
        }
    }
    if (n == 0 || n > kLongestTagName || p >= end) return nullptr;
    if (*p == '>') {
        form = closing ? kClose : kOpenClosed;
    } else if (*p == ' ' && !closing) {
        form = kOpenBlank;
    } else {
        // A blank after a closing name fits no form: "</p >" is unlisted, as is "<br/>" with its
        // slash.
        return nullptr;
    }
    name[n] = 0;
    const sTagClass* first = std::begin(kTagClasses);
    const sTagClass* last = std::end(kTagClasses);
    // The binary search compares with strcmp, so the table must stay in that byte order: "h1"
    // stands before "head", and "th" before "tr".
    const sTagClass* found = std::lower_bound(
        first, last, name,
        [](const sTagClass& c, const char* s) { return std::strcmp(c.name, s) < 0; });
    return found != last && std::strcmp(found->name, name) == 0 ? found : nullptr;
}

// Modes 1 to 5: one pass over the tags into out.
void ProcessTags(const cQString& text, int mode, cQString& out) {
    const char* s = text.GetData();
    const char* end = s + text.GetLength();
    out.Reserve(text.GetLength() + 1);
    const char* copied = s;
    for (const char* p = s;;) {
        const char* open = static_cast<const char*>(std::memchr(p, '<', end - p));
        if (!open) break;
        const char* close = static_cast<const char*>(std::memchr(open, '>', end - open));
        if (!close) break;
        const char* tagEnd = close + 1;
        p = tagEnd;
        eTagForm form = kOpenClosed;
        const sTagClass* c = ClassifyTag(open, tagEnd, form);
        // A kept tag only moves p: it stays in the run that starts at copied and goes out with the
        // next flush. In mode 2 "</p>" (level 2) stays; in mode 3 it fails this test, is cut out,
        // and its break mark puts one blank in its place.
        if (mode <= 3 && c && c->level[form] >= mode) continue;
        out.Append(copied, static_cast<int>(open - copied));
        copied = tagEnd;
        if (mode >= 3 && c && c->breaks[form]) {
            if (mode == 5) {
                out.Append("\r\n", 2);
            } else {
                out.Append(" ", 1);
            }
        }
    }
    out.Append(copied, static_cast<int>(end - copied));
}

// ---- elements -----------------------------------------------------------------

bool MatchesNoCase(const char* text, const char* end, const cQString& lowered) {
    // Only the text side is folded, so lowered must already be lower case. The length test comes
    // first to keep the loop inside the text.
    const int n = lowered.GetLength();
    if (end - text < n) return false;
    for (int i = 0; i < n; ++i)
        if (cQString::FoldCase(text[i]) != lowered.GetData()[i]) return false;
    return true;
}

// ---- UTF-8 ----------------------------------------------------------------------

constexpr bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at p (2 to 4 bytes) with its value,
// or 0 when none starts there.
int ValidSequence(const unsigned char* p, const unsigned char* end, unsigned& value) {
    // The lead ranges leave out C0 and C1, which could only begin overlong two-byte forms, and F5
    // and above, which lie past U+10FFFF. minimum catches the longer overlong forms: E0 80 80
    // gives 0, below 0x800. E2 82 AC gives 2, then 0x82, then 0x20AC.
    const unsigned lead = p[0];
    int n;
    unsigned minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (end - p < n) return 0;
    for (int k = 1; k < n; ++k) {
        if (!IsContinuation(p[k])) return 0;
        value = value << 6 | (p[k] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

void StripTags(cQString& text, int mode, bool decodeEntities) {
    if (mode < 1 || mode > 6) return;
    if (mode <= 5 && text.Find('<') >= 0) {
        cQString out;
        ProcessTags(text, mode, out);
        text.Swap(out);
    }
    // Decoding comes after the tags are gone; the other way round, a decoded "&lt;b&gt;" would be
    // read as a tag and removed.
    if (decodeEntities) DecodeEntities(text, mode == 4 || mode == 5);
}

void RemoveElements(cQString& text, const char* name) {
    if (!name) return;
    cQString lowered(name);
    lowered.MakeLower();
    const char* s = text.GetData();
    const char* end = s + text.GetLength();
    // Find the first opening tag before building anything: most texts have none.
    auto isOpening = [&](const char* p) {
        if (!MatchesNoCase(p + 1, end, lowered)) return false;
        const char* after = p + 1 + lowered.GetLength();
        return after < end && (*after == '>' || *after == ' ');
    };
    auto closingEnd = [&](const char* p) -> const char* {
        if (p + 1 >= end || p[1] != '/' || !MatchesNoCase(p + 2, end, lowered)) return nullptr;
        const char* after = p + 2 + lowered.GetLength();
        return after < end && *after == '>' ? after + 1 : nullptr;
    };
    cQString out;
    bool changed = false;
    const char* copied = s;
    int depth = 0;
    const char* elementStart = nullptr;
    for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '<', end - p)));) {
        if (isOpening(p)) {
            // Only the outermost opening sets the start. In "a<x>b<x>c</x>d</x>e" with the name x
            // the depth goes 1, 2, 1, 0, and one cut from the first "<x>" to the last "</x>"
            // leaves "ae".
            if (depth++ == 0) elementStart = p;
            p += 1 + lowered.GetLength();
            continue;
        }
        // Closing tags count only inside an open element, so a stray one before it stays in the
        // text.
        const char* after = depth > 0 ? closingEnd(p) : nullptr;
        if (!after) {
            ++p;
            continue;
        }
        if (--depth == 0) {
            if (!changed) {
                out.Reserve(text.GetLength() + 1);  // the result is never longer
                changed = true;
            }
            out.AppendRaw(copied, static_cast<int>(elementStart - copied));
            copied = after;
        }
        p = after;
    }
    if (!changed) return;
    // An element left open keeps its text from its opening tag on.
    out.AppendRaw(copied, static_cast<int>(end - copied));
    text.Swap(out);
}

void EncodeNonASCII(cQString& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.GetData());
    const auto* end = s + text.GetLength();
    const auto* high = s;
    while (high < end && *high < 0x80) ++high;
    if (high == end) return;
    cQString out;
    out.Reserve(text.GetLength() + text.GetLength() / 4 + 1);
    cQString reference;
    const auto* copied = s;
    for (const auto* p = high; p < end;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        out.Append(reinterpret_cast<const char*>(copied), static_cast<int>(p - copied));
        unsigned value = 0;
        int n = ValidSequence(p, end, value);
        if (n == 0) {
            // A stray byte stands for its own code and only that byte is used up, so the byte
            // after it is examined afresh: 0xE9 before a letter becomes U+00E9.
            value = *p;
            n = 1;
        }
        CodeToEntity(static_cast<int>(value), reference);
        out.Append(reference.GetData(), reference.GetLength());
        p += n;
        copied = p;
    }
    out.Append(reinterpret_cast<const char*>(copied), static_cast<int>(end - copied));
    text.Swap(out);
}
