/*
 * Decides where a page of a book starts, renders a range of sections from the stored tree, and
 * turns such text into plain words or into HTML for the web. The configuration objects hold the
 * options for the renderer that RenderSectionRange drives block by block. MakePlainSectionText
 * strips the tags and uses NextWordBoundary to clear punctuation around words, while MakePageHTML
 * rewrites links, links Strong's markers and escapes the result. The text passes work in place:
 * they read a cQString through a view, build the new text in a std::string and assign it when
 * done.
 */
#include "tools/PageText.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bibleref/BibleReference.h"
#include "bookformat/BkBookReader.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTextUtilities.h"

namespace {

// Stands for a block, offset or section that has no value. As the greatest uint32_t it also serves
// as an end that a block number does not pass.
constexpr uint32_t kNone = 0xFFFFFFFF;

void Put(std::string& out, const cQString& text) {
    out.append(text.GetData(), static_cast<size_t>(text.GetLength()));
}
void PutNumber(std::string& out, int64_t value) {
    out += std::to_string(value);
}

// Takes over a built text.
void Assign(cQString& text, const std::string& built) {
    // The old characters go here, so a view into text made by View must not be used after this
    // call.
    text.MakeEmpty();
    text.AppendRaw(built.data(), static_cast<int>(built.size()));
}

std::string_view View(const cQString& text) {
    return std::string_view(text.GetData(), static_cast<size_t>(text.GetLength()));
}

// The code point of the UTF-8 character at p (lenient: a byte that starts no
// whole sequence is one character of its own value) and its length.
int CharAt(const unsigned char* p, const unsigned char* end, int* length) {
    const unsigned lead = *p;
    // The lead byte gives the length; a stray continuation byte and 0xF8 or above count as one. A
    // sequence that would run past end also falls back to one byte, so the loop below stays inside
    // the text.
    int n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (n > end - p) n = 1;
    // 0x7F >> n keeps the value bits of the lead byte. For C3 A9, n is 2, 0xC3 & 0x1F is 3, and 3
    // << 6 | 0x29 gives 0xE9.
    int value = n == 1 ? static_cast<int>(lead) : static_cast<int>(lead & (0x7F >> n));
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *length = 1;
            return static_cast<int>(lead);
        }
        value = value << 6 | (p[i] & 0x3F);
    }
    *length = n;
    return value;
}

// Combining marks count as letters, which keeps an accent written as its own character inside its
// word. Characters above U+FFFF belong to no class here, so NextWordBoundary handles them in its
// last branch.
bool IsLetterOrDigit(int c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c > 0xFFFF) return false;
    return cQString16::IsAlpha(c) || cQString16::IsDigit(c) || cQString16::IsCombiningMark(c);
}
bool IsDigit(int c) {
    return c <= 0xFFFF && cQString16::IsDigit(c);
}
bool IsLetter(int c) {
    return c <= 0xFFFF && (cQString16::IsAlpha(c) || cQString16::IsCombiningMark(c)) &&
           !cQString16::IsDigit(c);
}
// Punctuation, symbols and controls: what the plain text turns into blanks.
bool IsPunctOrControl(int c) {
    if (c > 0xFFFF) return false;
    return cQString16::IsPunct(c) || cQString16::IsControl(c) || (c < 0x20 && c != '\t');
}

}  // namespace

// ---- pages -----------------------------------------------------------------------------

cPageRule::cPageRule(cBkBookReader& reader) : reader_(reader) {
    cBkGenInfoStg& info = reader.GetGenInfo();
    bible_ = info.IsABible();
    if (bible_) {
        uint8_t key[4] = {};
        uint32_t data = 0;
        // Primes the comparison in StartsPage with entry 1, so a first call for section 1 finds
        // the same key and answers false.
        reader.GetVerseSync().GetEntry(1, key, &data);
        lastBook_ = key[2];
        lastChapter_ = key[1];
    } else if (info.GetSyncType() == 3 && reader.GetDateSync()) {
        dated_ = true;
        cBkDateSyncStg& dates = *reader.GetDateSync();
        const uint32_t count = dates.GetNumDates();
        // The count is read from the book, so the reservation is capped at 1,048,576 entries; the
        // vector still grows beyond that when the dates are there.
        dayStarts_.reserve(std::min<uint32_t>(count, 1u << 20));
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t first = dates.GetDate(i);
            if (first == kNone) break;
            dayStarts_.push_back(first);
        }
        // StartsPage looks sections up with binary_search, which needs ascending order.
        std::sort(dayStarts_.begin(), dayStarts_.end());
    }
}

// For a Bible the answer depends on the call before, since each call stores its key as the last
// one: ask for the sections in ascending order, once each. Asking again for a section that began a
// page answers false. The other two rules keep no state between calls.
bool cPageRule::StartsPage(uint32_t n) {
    if (bible_) {
        uint8_t key[4] = {};
        uint32_t data = 0;
        reader_.GetVerseSync().GetEntry(n, key, &data);
        const bool starts = key[2] != lastBook_ || key[1] != lastChapter_;
        lastBook_ = key[2];
        lastChapter_ = key[1];
        return starts;
    }
    if (dated_) return std::binary_search(dayStarts_.begin(), dayStarts_.end(), n);
    cBkTOCStg& toc = reader_.GetTOC();
    cQString title;
    int level = 0, previousLevel = 0;
    toc.ReadEntry(static_cast<int>(n), &level, title);
    uint32_t block = 0, previousBlock = 0, offset = 0;
    // Section 1 has no predecessor: both blocks and previousLevel stay 0, so it starts a page only
    // at level 0 or below.
    if (n > 1) {
        toc.ReadEntry(static_cast<int>(n - 1), &previousLevel, title);
        reader_.GetSections().GetSection(n, &block, &offset);
        reader_.GetSections().GetSection(n - 1, &previousBlock, &offset);
    }
    // A page goes on only when the level is deeper than the previous one and the section lies in
    // the same or the next block. Level 3 after level 2 continues from block 10 to 11 but starts a
    // page from block 10 to 12. The subtraction is unsigned, so a block number lower than the
    // previous one wraps to a large value and starts a page too.
    return level <= previousLevel || block - previousBlock > 1;
}

// ---- configurations --------------------------------------------------------------------

cSectionTextConfiguration::cSectionTextConfiguration(uint16_t bookLanguage)
    : language(bookLanguage) {
    config.IgnoreHideVerseNumbers = &on;
    config.ShowVerseNumbers = &on;
    config.WordsOfChristInColor = &off;
    config.WordsOfChristInBold = &off;
    config.ShowNotes = &off;
    // config receives the address of this object's own member, so the object must live as long as
    // config is used for rendering.
    config.Language = &language;
    config.LayoutVariant = 0;
    // Plain words only: no Strong's numbers or attribute values among them.
    config.HideWordAttributes = &on;
    config.OptionsChanged();
}

cPageTextConfiguration::cPageTextConfiguration(uint16_t bookLanguage, int variant, int publisherID,
                                               int bookID, bool hide)
    : hideStrongs(hide),
      language(bookLanguage),
      imageExtension(publisherID == 101 && bookID == 56 ? ".jpg" : ".gif") {
    config.IgnoreHideVerseNumbers = &on;
    config.ShowVerseNumbers = &on;
    config.WordsOfChristInColor = &off;
    config.WordsOfChristInBold = &off;
    // Unlike the section text above, a page shows its notes and keeps its links, which
    // RewriteLinksForWeb can then turn into web links.
    config.ShowNotes = &on;
    config.KeepLinks = &on;
    config.Language = &language;
    // Only the plain variant replaces the texts around a verse marker; the others keep what config
    // starts with.
    if (variant == kPageTextPlain) {
        config.VerseMarkerPrefix = &empty;
        config.VerseMarkerSuffix = &empty;
    }
    config.ImageExtension = &imageExtension;
    config.LayoutVariant = static_cast<uint32_t>(variant);
    // No attribute values in a page; Strong's numbers only where they link.
    config.HiddenAttributeIndexes.Add(-1);
    if (hideStrongs) config.HideWordAttributes = &on;
    config.OptionsChanged();
}

// ---- rendering a range -----------------------------------------------------------------

bool RenderSectionRange(cBkBookReader& reader, uint32_t first, uint32_t last,
                        cHTMLRenderState& state, const cHTMLRenderConfiguration& config,
                        cQString& out) {
    // Renders sections first to last, both included; the end is found as the start of section last
    // + 1. On a false answer out may already hold the blocks rendered before the failure.
    if (!OpenStoredTree(&reader)) return false;
    cBkSectionStg& sections = reader.GetSections();
    uint32_t startBlock = kNone, startOffset = 0, endBlock = kNone, endOffset = kNone;
    if (sections.GetSection(first, &startBlock, &startOffset) != 0 || startBlock == kNone)
        return false;
    // When last + 1 reaches the number of sections, endBlock stays kNone and the loop below runs
    // until the tree has no further sibling.
    if (last + 1 < sections.GetNumSections() &&
        sections.GetSection(last + 1, &endBlock, &endOffset) != 0)
        return false;
    const uint32_t high = endOffset == kNone ? kNone : endOffset - 1;
    const uint16_t language = StoredBookFacts().language;
    cHTMLTagElement* node = SeekStoredBlock(static_cast<int32_t>(startBlock));
    if (!node) return false;
    for (uint32_t block = startBlock; node && block <= endBlock; ++block) {
        RenderSectionHTML(node, out, startBlock, startOffset, endBlock, high, language, true, state,
                          config);
        if (block == endBlock) break;
        // NextStoredBlock has to succeed before the sibling is taken. A null sibling then ends the
        // loop through its condition and still counts as success.
        if (!NextStoredBlock(node)) return false;
        node = static_cast<cHTMLTagElement*>(node->GetNextSibling());
    }
    return true;
}

// ---- plain text ------------------------------------------------------------------------

bool NextWordBoundary(const char* text, int length, int* position) {
    // Moves position over one word and what trails it. From 0 in "cat, dog" the comma marks the
    // word as ended, the blank is taken and the scan stops at 5, on the d. A null pointer or a
    // position outside the text answers false and leaves position alone.
    if (!text || !position || *position >= length || *position < 0) return false;
    const auto* base = reinterpret_cast<const unsigned char*>(text);
    const auto* end = base + length;
    int p = *position;
    // begun: the word has its first character. pendingEnd: the word is over, and the next letter
    // or digit stops the scan in front of itself. markerOpened: the word began with 0x05 or 0x06
    // and takes letters and digits only. apostropheTaken: the one apostrophe allowed inside a word
    // is used up.
    bool begun = false, pendingEnd = false, markerOpened = false, apostropheTaken = false;
    int firstChar = -1, previous = -1;
    auto charAt = [&](int at, int* n) { return at < length ? CharAt(base + at, end, n) : -1; };
    while (p < length) {
        int n = 1;
        const int c = CharAt(base + p, end, &n);
        int nextLength = 1;
        const int next = charAt(p + n, &nextLength);
        bool stop = false;
        if (c == ' ') {
            if (markerOpened) {
                stop = true;
            } else if (length - p >= 7 && std::strncmp(text + p + 1, "&#769;", 6) == 0) {
                // A blank before the entity of the combining acute accent does not end the word:
                // all seven bytes are stepped over and the scan goes on.
                p += 7;
                previous = c;
                continue;
            } else {
                p += n;
                stop = true;
            }
        } else if (c == '\'') {
            if (markerOpened) {
                stop = true;
            } else {
                // One apostrophe between letters stays in the word, a second one ends it. In
                // rock'n'roll the scan passes rock'n', and the r of roll stops it. Before a word
                // has begun an apostrophe is just stepped over, unless it is the last character.
                if (apostropheTaken || next < 0) {
                    pendingEnd = true;
                } else if (begun && !pendingEnd) {
                    if (IsLetter(next))
                        apostropheTaken = true;
                    else
                        pendingEnd = true;
                }
                p += n;
            }
        } else if (c == ',') {
            if (markerOpened) {
                stop = true;
            } else {
                bool inNumber = false;
                // A comma stays inside a number when three digits follow: 12,345 is one word. In
                // 3,16 only two follow, so the word ends and the next one starts at 16.
                if (begun && !pendingEnd && IsDigit(firstChar) && IsDigit(previous)) {
                    int at = p + n, digits = 0;
                    for (; digits < 3; ++digits) {
                        int m = 1;
                        const int d = charAt(at, &m);
                        if (d < 0 || !IsDigit(d)) break;
                        at += m;
                    }
                    inNumber = digits == 3;
                }
                if (!inNumber) pendingEnd = true;
                p += n;
            }
        } else if (c == '-') {
            if (markerOpened) {
                stop = true;
            } else {
                // A hyphen joins only letters on both sides: well-known is one word, while 10-12
                // breaks behind the hyphen.
                if (!(IsLetter(previous) && next >= 0 && IsLetter(next))) pendingEnd = true;
                p += n;
            }
        } else if (IsLetterOrDigit(c)) {
            if (pendingEnd) {
                stop = true;
            } else {
                if (firstChar < 0) firstChar = c;
                begun = true;
                p += n;
            }
        } else if (c == 5 || c == 6) {
            // A marker begins a word of its own, so a word already begun stops in front of it.
            if (begun) {
                stop = true;
            } else {
                markerOpened = begun = true;
                firstChar = c;
                p += n;
            }
        } else if (c == 1) {
            // 0x01 also stops a begun word in front of itself, but ahead of a word it is passed
            // over without starting one.
            if (begun)
                stop = true;
            else
                p += n;
        } else {
            if (begun) pendingEnd = true;
            // A marker word stops in front of any other character; an ordinary word takes it along
            // as part of its trailing run.
            if (markerOpened)
                stop = true;
            else
                p += n;
        }
        if (stop) break;
        previous = c;
    }
    *position = p;
    return true;
}

void MakePlainSectionText(cQString& text, bool bible) {
    // Has to come before StripTags, because highlights are recognised by their span tags. For a
    // Bible the text outside highlights is gone after this.
    if (bible) KeepHighlightSpans(text);
    StripTags(text, 4, true);
    // One blank at each end; line breaks, tabs and no-break spaces blanks.
    std::string t;
    t.reserve(static_cast<size_t>(text.GetLength()) + 2);
    t += ' ';
    const std::string_view source = View(text);
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n' || c == '\r' || c == '\t') {
            t += ' ';
        } else if (c == '\xC2' && i + 1 < source.size() && source[i + 1] == '\xA0') {
            // C2 A0 is the UTF-8 form of the no-break space; both bytes together give one blank.
            t += ' ';
            ++i;
        } else {
            t += c;
        }
    }
    t += ' ';
    // Punctuation pass: outside words each punctuation, symbol or control
    // character is a blank; a word keeps what it holds but its trailing run
    // of such characters.
    std::string out;
    out.reserve(t.size());
    const auto* base = reinterpret_cast<const unsigned char*>(t.data());
    const auto* end = base + t.size();
    const int length = static_cast<int>(t.size());
    int p = 0;
    while (p < length) {
        int n = 1;
        const int c = CharAt(base + p, end, &n);
        if (IsPunctOrControl(c)) {
            out += ' ';
            p += n;
            continue;
        }
        if (c == ' ') {
            out += ' ';
            ++p;
            continue;
        }
        int q = p;
        // The boundary lies behind the trailing characters of the word, so the loop below walks
        // back from it. For "cat, dog" q is 5, keep goes back to 3, and out gets cat and two
        // blanks, one for each character removed.
        NextWordBoundary(t.data(), length, &q);
        if (q <= p) q = p + n;  // always forward
        // The word's trailing blanks, punctuation and controls.
        int keep = q;
        int trailing = 0;
        while (keep > p) {
            int code = 0;
            const int m = DecodeUTF8CharEndingAt(t.data(), keep - 1, &code);
            // A character that would begin before p is left alone, so keep does not fall below the
            // start of the word.
            if (m > keep - p) break;
            if (code != ' ' && code != '\t' && !IsPunctOrControl(code)) break;
            keep -= m;
            ++trailing;
        }
        out.append(t, static_cast<size_t>(p), static_cast<size_t>(keep - p));
        out.append(static_cast<size_t>(trailing), ' ');
        p = q;
    }
    // Blanks collapsed, apostrophes doubled.
    std::string plain;
    plain.reserve(out.size() + out.size() / 8);
    for (const char c : out) {
        // Also merges the blanks added at both ends with those next to them; a text of nothing but
        // punctuation ends up as a single blank. Apostrophes are doubled only here, after the word
        // pass, since NextWordBoundary would take a doubled one as the end of the word.
        if (c == ' ' && !plain.empty() && plain.back() == ' ') continue;
        plain += c;
        if (c == '\'') plain += '\'';
    }
    Assign(text, plain);
}

// ---- pages for the web -----------------------------------------------------------------

namespace {

// A rewritten link is prefix, query and suffix in place of the old href value. The suffix closes
// the href and opens a class attribute, which the closing quote still standing in the text then
// ends. Prefix and suffix therefore have to be used as a pair.
struct cLinkForms {
    const char* biblePrefix;
    const char* bibleSuffix;
    const char* bookPrefix;
    const char* bookSuffix;
};

const cLinkForms& Forms(int variant) {
    static const cLinkForms forms[2] = {
        {"javascript: loadPage('bible.asp", "','content');\" class=\"biblelink",
         "javascript: loadPage('book.asp", "','content');\" class=\"booklink"},
        {"bible.asp", "\" class=\"bbllnk", "book.asp", "\" class=\"bklnk"},
    };
    return forms[variant == kPageTextPlain ? 1 : 0];
}

int HexValue(char c) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The leading decimal number of a text (0 without digits).
int64_t LeadingNumber(std::string_view text) {
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stopping at the limit inside the loop keeps value from overflowing however many digits
        // follow: 9999999999 gives 2147483647.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return value;
}

void AppendEncoded(std::string& out, std::string_view text) {
    cQString piece;
    piece.AppendRaw(text.data(), static_cast<int>(text.size()));
    URLEncode(piece);
    Put(out, piece);
}

// One rewriting pass: every href value that `matches` (given the text from
// the value's start) is replaced by what `rewrite` appends. False when a
// matching value has no closing quote: the text keeps the rewrites before it.
template <typename Match, typename Rewrite>
bool RewritePass(cQString& text, Match matches, Rewrite rewrite) {
    const std::string_view t = View(text);
    std::string out;
    size_t copied = 0;
    bool changed = false, closed = true;
    for (size_t at = t.find("href=\""); at != std::string_view::npos; at = t.find("href=\"", at)) {
        const size_t value = at + 6;
        at = value;
        if (!matches(t.substr(value))) continue;
        const size_t quote = t.find('"', value);
        if (quote == std::string_view::npos) {
            closed = false;
            break;
        }
        if (!changed) out.reserve(t.size() + 64);
        changed = true;
        // copied is the first byte of t not yet in out. It moves to the closing quote rather than
        // behind it, so the quote goes out with the next piece.
        out.append(t.substr(copied, value - copied));
        rewrite(t.substr(value, quote - value), out);
        copied = quote;
        at = quote;
    }
    // Without a match the text is left as it is.
    if (changed) {
        out.append(t.substr(copied));
        Assign(text, out);
    }
    return closed;
}

bool StartsWith(std::string_view v, std::string_view head) {
    return v.size() >= head.size() && v.substr(0, head.size()) == head;
}

}  // namespace

void RewriteLinksForWeb(const cStoredBookFacts& book, cQString& text, int variant) {
    // The order of the four passes matters: the third also matches values that start with sync:,
    // so the second must have taken those with two backslashes before it. Rewritten values start
    // with javascript: or a page name and match no later pass. A pass that meets an unclosed value
    // ends the rewriting, and the changes made until then stay.
    if (text.Find("<a ") < 0) return;
    const cLinkForms& forms = Forms(variant);
    // bible: links, packed or written as text.
    const bool closed = RewritePass(
        text, [](std::string_view v) { return StartsWith(v, "bible:"); },
        [&](std::string_view v, std::string& out) {
            v.remove_prefix(6);
            out += forms.biblePrefix;
            if (!v.empty() && (v[0] == '#' || v[0] == '-')) {
                int values[4] = {};
                // The packed form is one marker character and four bytes of two hex digits each,
                // so at least nine characters. #01280510 becomes ?t=1&b=40&c=5&v=16.
                bool whole = v.size() >= 9;
                for (int i = 0; whole && i < 4; ++i) {
                    const int high = HexValue(v[1 + 2 * i]), low = HexValue(v[2 + 2 * i]);
                    // A bad digit is treated like a value cut short: values[i] holds nonsense for
                    // the moment, but the fill below clears all four.
                    if (high < 0 || low < 0) whole = false;
                    values[i] = high * 16 + low;
                }
                // A value cut short reads as no reference.
                if (!whole) std::fill(values, values + 4, 0);
                out += "?t=";
                PutNumber(out, values[0]);
                out += "&b=";
                PutNumber(out, values[1]);
                out += "&c=";
                PutNumber(out, values[2]);
                out += "&v=";
                PutNumber(out, values[3]);
            } else {
                cBibleReference reference;
                if (book.isABible) reference.SetTranslationByAbbrev(book.abbreviation.GetData());
                // Taken before the link text is parsed, so t= does not depend on what the text
                // says.
                const uint32_t translation = reference.GetTranslation();
                reference.SetLanguage(book.language);
                // ParseRefList gets a null-terminated string, while v is a view that ends in the
                // middle of the page, so a copy is needed.
                const std::string written(v);
                int position = 0;
                reference.ParseRefList(written.c_str(), position);
                int name = 0, chapter = 0, verse = 0;
                // Only the start verse goes into the link; a text without a usable reference gives
                // 0 for name, chapter and verse.
                if (!reference.HasRanges() || !reference.GetStartVerse(name, chapter, verse))
                    name = chapter = verse = 0;
                out += "?t=";
                PutNumber(out, translation);
                out += "&bn=";
                PutNumber(out, name);
                out += "&c=";
                PutNumber(out, chapter);
                out += "&v=";
                PutNumber(out, verse);
            }
            out += forms.bibleSuffix;
        });
    if (!closed) return;
    // sync:\\ links into this book.
    if (!RewritePass(
            text, [](std::string_view v) { return StartsWith(v, "sync:\\\\"); },
            [&](std::string_view v, std::string& out) {
                out += forms.bookPrefix;
                out += "?pid=";
                PutNumber(out, book.publisherID);
                out += "&bid=";
                PutNumber(out, book.bookID);
                out += "&sync=";
                // The prefix sync: with its two backslashes is seven characters long; only what
                // follows is encoded.
                AppendEncoded(out, v.substr(7));
                out += forms.bookSuffix;
            }))
        return;
    // book: and sync: links naming their book.
    if (!RewritePass(
            text,
            [](std::string_view v) { return StartsWith(v, "book:") || StartsWith(v, "sync:"); },
            [&](std::string_view v, std::string& out) {
                // Has to be read before the prefix is cut off; both prefixes are five characters
                // long.
                const bool isBook = v[0] == 'b';
                v.remove_prefix(5);
                int64_t ids[2] = {0, 0};
                // Each number ends at a backslash: book:12\7\Intro gives pid=12, bid=7 and
                // path=Intro. When no backslash is left, the remaining ids stay 0 and the whole
                // rest becomes the path or sync value.
                for (int64_t& id : ids) {
                    const size_t slash = v.find('\\');
                    if (slash == std::string_view::npos) break;
                    id = LeadingNumber(v.substr(0, slash));
                    v.remove_prefix(slash + 1);
                }
                out += forms.bookPrefix;
                out += "?pid=";
                PutNumber(out, ids[0]);
                out += "&bid=";
                PutNumber(out, ids[1]);
                out += isBook ? "&path=" : "&sync=";
                AppendEncoded(out, v);
                out += forms.bookSuffix;
            }))
        return;
    // Section numbers of this book.
    RewritePass(
        text, [](std::string_view v) { return !v.empty() && v[0] >= '0' && v[0] <= '9'; },
        [&](std::string_view v, std::string& out) {
            out += forms.bookPrefix;
            out += "?pid=";
            PutNumber(out, book.publisherID);
            out += "&bid=";
            PutNumber(out, book.bookID);
            out += "&sec=";
            out.append(v);
            out += forms.bookSuffix;
        });
}

void URLEncode(cQString& text) {
    static const char kEscaped[] = "!*'();:@&=+$,/?%#[] \"<>{}|^~`";
    static const char kHex[] = "0123456789ABCDEF";
    const std::string_view t = View(text);
    std::string out;
    out.reserve(t.size() * 3);
    for (const char ch : t) {
        const auto c = static_cast<unsigned char>(ch);
        // Works byte by byte, so a UTF-8 character gives one escape per byte: C3 A9 becomes
        // %C3%A9. The percent sign is in the list as well, so encoding a text twice changes it
        // again.
        if (c < 32 || c >= 127 || (c != 0 && std::strchr(kEscaped, c))) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c == '\\') {
            // The backslash is neither copied nor percent-coded but doubled; inside a script
            // string two of them stand for one.
            out += "\\\\";
        } else {
            out += ch;
        }
    }
    Assign(text, out);
}

// Keeps only what stands inside spans whose class begins with HL_ and drops the tags of those
// spans. A text without such a span becomes empty.
void KeepHighlightSpans(cQString& text) {
    const std::string_view t = View(text);
    std::string out;
    // One entry per open span, true for a highlight, so that a closing tag is matched with the
    // span it closes. kept counts the true entries, which lets highlights nest or hold other
    // spans.
    std::vector<bool> open;
    int kept = 0;  // open HL_ spans
    size_t at = 0;
    while (at < t.size()) {
        const size_t tag = t.find("<", at);
        const size_t next = tag == std::string_view::npos ? t.size() : tag;
        if (kept > 0) out.append(t.substr(at, next - at));
        if (next == t.size()) break;
        const std::string_view rest = t.substr(next);
        const bool opens = StartsWith(rest, "<span");
        const bool closes = StartsWith(rest, "</span>");
        if (!opens && !closes) {
            // For any other tag only the bracket is added here; the rest of it follows as ordinary
            // text on the next turn.
            if (kept > 0) out += '<';
            at = next + 1;
            continue;
        }
        size_t tagEnd = t.find('>', next);
        // A tag that is not closed runs to the end of the text.
        tagEnd = tagEnd == std::string_view::npos ? t.size() : tagEnd + 1;
        const std::string_view whole = t.substr(next, tagEnd - next);
        if (opens) {
            const bool highlight = StartsWith(rest, "<span class=\"HL_");
            open.push_back(highlight);
            if (highlight)
                ++kept;
            else if (kept > 0)
                out.append(whole);
        } else if (!open.empty()) {
            // The closing tag of a highlight is dropped like its opening one. A closing tag with
            // no span open does not get here and is dropped too.
            const bool highlight = open.back();
            open.pop_back();
            if (highlight)
                --kept;
            else if (kept > 0)
                out.append(whole);
        }
        at = tagEnd;
    }
    Assign(text, out);
}

bool MakeStrongsLinks(cBkBookReader& reader, int variant, cStrongsLinks& out) {
    int greekPub = 0, greekBook = 0, hebrewPub = 0, hebrewBook = 0;
    reader.GetGenInfo().GetStrongsGrkDict(&greekPub, &greekBook);
    reader.GetGenInfo().GetStrongsHebDict(&hebrewPub, &hebrewBook);
    // False, with out left as it was, when all four numbers are 0, that is when the book names no
    // dictionary.
    if (!greekPub && !greekBook && !hebrewPub && !hebrewBook) return false;
    // Each link stops right after &sync=, where LinkStrongs adds the number and the closing part.
    // Only the plain variant uses cls.
    auto make = [variant](cQString& link, const char* cls, int pub, int book) {
        link = variant == kPageTextPlain
                   ? (cQString("<a class=\"") + cls + "\" href=\"book.asp?pid=")
                   : cQString("<a href=\"javascript: loadPage('book.asp?pid=");
        link.FormatInteger(static_cast<int64_t>(pub), 10, true);
        link += "&bid=";
        link.FormatInteger(static_cast<int64_t>(book), 10, true);
        link += "&sync=";
    };
    make(out.greek, "sgk", greekPub, greekBook);
    make(out.hebrew, "shb", hebrewPub, hebrewBook);
    return true;
}

namespace {

// Links every Strong's marker (0x05 Greek, 0x06 Hebrew, its letter, digits and
// at most one lower-case letter) to the dictionary; one pass.
void LinkStrongs(std::string& page, int variant, const cStrongsLinks& links) {
    if (page.find_first_of("\x05\x06") == std::string::npos) return;
    std::string out;
    out.reserve(page.size() + page.size() / 4);
    // Completes the links begun by MakeStrongsLinks, so both calls need the same variant.
    const char* close = variant == kPageTextPlain ? "\">" : "','content');\">";
    size_t i = 0;
    while (i < page.size()) {
        const char c = page[i];
        if (c != '\x05' && c != '\x06') {
            out += c;
            ++i;
            continue;
        }
        Put(out, c == '\x05' ? links.greek : links.hebrew);
        size_t j = i + 1;
        if (j < page.size()) ++j;  // the letter
        while (j < page.size() && page[j] >= '0' && page[j] <= '9') ++j;
        if (j < page.size() && page[j] >= 'a' && page[j] <= 'z') ++j;
        // The number without its marker, used both as the link's sync value and as its visible
        // text: 0x05 followed by G2316a links and shows G2316a.
        const std::string_view number(page.data() + i + 1, j - i - 1);
        out.append(number);
        out += close;
        out.append(number);
        out += "</a>";
        i = j;
        // A blank between two markers becomes a no-break space. Only one blank is looked at, so
        // runs of blanks must have been collapsed before, as MakePageHTML does.
        if (i + 1 < page.size() && (page[i] == ' ' || page[i] == '\t') &&
            (page[i + 1] == '\x05' || page[i + 1] == '\x06')) {
            out += "&nbsp;";
            ++i;
        }
    }
    page.swap(out);
}

// Quotes escaped for the row: '"' as \" and "'" doubled; word-start markers
// left out.
void EscapeForRow(std::string_view text, std::string& out) {
    for (const char c : text) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\'')
            out += "''";
        else if (c != '\x01')
            out += c;
    }
}

}  // namespace

void MakePageHTML(const cStoredBookFacts& book, cQString& page, const cQString& notes, int variant,
                  const cStrongsLinks* strongs) {
    // The links come first, while their quotes are still plain, because RewritePass searches for
    // the unescaped href. Strong's links are added before EscapeForRow, so their own quotes and
    // apostrophes are escaped with the rest.
    RewriteLinksForWeb(book, page, variant);
    // Line breaks and tabs blanks, blanks collapsed.
    std::string p;
    p.reserve(static_cast<size_t>(page.GetLength()));
    for (char c : View(page)) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (c == ' ' && !p.empty() && p.back() == ' ') continue;
        p += c;
    }
    if (strongs) LinkStrongs(p, variant, *strongs);
    std::string row;
    row.reserve(p.size() + p.size() / 16);
    EscapeForRow(p, row);
    if (!notes.IsEmpty()) {
        // The caller's notes are const, so their links are rewritten in a copy.
        cQString rewritten(notes);
        RewriteLinksForWeb(book, rewritten, variant);
        row += "<hr>";
        EscapeForRow(View(rewritten), row);
    }
    Assign(page, row);
}
