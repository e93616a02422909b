/*
 * Checks three in-place text edits: stripping tags with optional decoding of references, removing
 * whole elements by name, and turning non-ASCII text into 7-bit references. Small wrappers copy a
 * std::string into a cQString, run the edit and copy the result out. Fixed tables pin chosen
 * cases; random texts then compare stripping and removal with slower models written here on
 * std::string. Where a model differs by design the round is skipped, and a minimum count of
 * compared rounds keeps those skips from emptying the test. Encoding is compared with reference
 * data read from a file and is also decoded back through the stripping code.
 */
#include "html/HTMLTextUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text passes through c_str(), so it ends at the first NUL; the inputs used here hold none.
std::string Strip(const std::string& text, int mode, bool decode) {
    cQString s(text.c_str());
    StripTags(s, mode, decode);
    return s.GetData();
}

std::string Remove(const std::string& text, const char* name) {
    cQString s(text.c_str());
    RemoveElements(s, name);
    return s.GetData();
}

// The result is taken by its length, not up to a terminator, so a wrong length after the edit
// would show in the comparison.
std::string Encode(const std::string& text) {
    cQString s(text.c_str());
    EncodeNonASCII(s);
    return std::string(s.GetData(), s.GetLength());
}

// ---- StripTags ----------------------------------------------------------------

TEST(StripTags, HeadingsParagraphsAndBold) {
    struct Case {
        const char* text;
        // Modes 1 to 3 keep a shrinking set of tags, 4 drops all tags and puts blanks for breaks,
        // 5 does the same with CR LF, and 6 leaves tags alone. Other values return the text
        // untouched, even when decoding is asked for.
        int mode;
        bool decode;
        const char* expected;
    } cases[] = {
        // A paragraph end between two letters is one blank; bold tags go
        // without one.
        {"<p>a</p><p><b>b</b>c</p>", 4, false, "a bc "},
        {"<p>a</p><p><b>b</b>c</p>", 5, false, "a\r\nbc\r\n"},
        {"<h2 ls_toc=\"yes\">A <b>B</b><br>C</h2>", 4, false, "A B C "},
        {"x<br />y", 4, false, "x y"},
        // No blank form is listed for "<br/>".
        {"x<br/>y", 4, false, "xy"},
        // Tags compare ignoring case.
        {"a</P>b<BR>c</Td>d", 4, false, "a b c d"},
        // A '<' with no '>' after it ends the tag processing.
        {"<b>x</b> 1 < 2", 4, false, "x 1 < 2"},
        {"a<p", 4, false, "a<p"},
        {"", 4, true, ""},
        {"plain", 4, true, "plain"},
        // Decoding: markup references only in modes 4 and 5.
        {"<p>&amp;</p>", 4, true, "& "},
        {"<p>&amp;</p>", 4, false, "&amp; "},
        {"a &lt;b&gt; &quot;c&quot; &nbsp;d", 5, true,
         "a <b> \"c\" \xC2\xA0"
         "d"},
        {"&eacute;&#233;&#xE9;&#XE9;", 4, true, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"<b>&amp;&eacute;</b>", 6, true, "<b>&amp;\xC3\xA9</b>"},
        {"<b>&amp;&eacute;</b>", 6, false, "<b>&amp;&eacute;</b>"},
        {"&#38;&#60;&#160;", 6, true, "&#38;&#60;\xC2\xA0"},
        {"&#38;&#60;", 4, true, "&<"},
        // A decoded '&' is not decoded again.
        {"&amp;lt;", 4, true, "&lt;"},
        // Only a whole name decodes (the prefix rule made "&amp b;" '&').
        {"&amp b;", 4, true, "&amp b;"},
        {"&ampx;&lt;", 4, true, "&ampx;<"},
        {"&#38x;&#x26;", 4, true, "&#38x;&"},
        {"&#;&#x;&bogus;&;", 4, true, "&#;&#x;&bogus;&;"},
        {"&amp", 4, true, "&amp"},
        {"& &amp;", 4, true, "& &"},
        // Above U+FFFF: the four-byte sequence.
        {"&#x1F600;&#128512;", 4, true, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {"&#x110000;", 4, true, "&#x110000;"},
        {"&#0;", 4, true, "&#0;"},
        // Mode 0 does nothing at all; mode 6 only decodes.
        {"<p>&amp;</p>", 0, true, "<p>&amp;</p>"},
        {"<p>&eacute;</p>", 6, false, "<p>&eacute;</p>"},
        {"<p>x</p>", 7, true, "<p>x</p>"},
        {"<p>x</p>", -1, true, "<p>x</p>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strip(c.text, c.mode, c.decode), c.expected)
            << "mode " << c.mode << " " << c.text;
}

// One row per keep level and tag form: which modes keep the tag, and what the
// modes that do not keep it put in its place.
TEST(StripTags, KeepLevelsAndBreakTags) {
    struct Case {
        const char* tag;
        // Levels 0 and -1 give the same result, since modes start at 1; 0 marks a tag that the
        // keep table lists at a level no mode reaches.
        int level;     // kept in modes 1 to level; -1: never kept
        bool isBreak;  // a blank in modes 3 and 4, a line break in mode 5
    } cases[] = {
        {"<html>", 0, false},
        {"<body class=\"x\">", 0, false},
        {"</dl>", 0, false},
        {"<head>", 0, false},
        {"<head x>", -1, false},
        {"<form>", 1, false},
        {"<input name=\"a\">", 1, false},
        {"<input>", -1, false},
        {"</textarea>", 1, false},
        {"<blockquote>", 2, false},
        {"</blockquote>", 2, true},
        {"<blockquote x>", -1, false},
        {"<br>", 2, true},
        {"<br clear=\"all\">", 2, true},
        {"<center>", 2, false},
        {"<h1>", 2, false},
        {"<h6 id=\"a\">", 2, false},
        {"</h6>", 2, true},
        {"<h7>", -1, false},
        {"</h7>", -1, true},
        {"</h9>", -1, true},
        {"<hr>", 2, false},
        {"<hr />", 2, false},
        {"</hr>", -1, false},
        {"<p>", 2, false},
        {"<p class=\"x\">", 2, false},
        {"</p>", 2, true},
        {"<a href=\"#x\">", 2, false},
        {"<a>", -1, false},
        {"</a>", 2, false},
        {"<table border=\"1\">", 2, false},
        {"</tr>", 2, false},
        {"</td>", 2, true},
        {"</th>", 2, true},
        {"</ul>", 2, true},
        {"</ol>", 2, true},
        {"</li>", 2, true},
        {"<li>", 2, false},
        {"<font color=\"red\">", 2, false},
        {"<font>", -1, false},
        {"<img src=\"a.png\">", 2, false},
        {"<map name=\"m\">", 2, false},
        {"<area shape=\"rect\">", 2, false},
        {"<b>", 3, false},
        {"</STRONG>", 3, false},
        {"<b class=\"x\">", -1, false},
        {"<var>", 3, false},
        {"<span>", -1, false},
        {"<ls_note>", -1, false},
        {"<p\tclass=\"x\">", -1, false},
        {"</p >", -1, false},
        {"<!-- c -->", -1, false},
    };
    for (const Case& c : cases) {
        // A letter on each side makes the replacement visible, be it nothing, a blank or a line
        // break.
        const std::string text = std::string("a") + c.tag + "b";
        for (int mode = 1; mode <= 5; ++mode) {
            std::string expected;
            // Keeping is decided before breaking. For "</p>" at level 2, modes 1 and 2 leave the
            // tag, 3 and 4 give "a b" and 5 gives a line break. For "</h7>", which is never kept,
            // modes 1 and 2 give plain "ab".
            if (mode <= 3 && mode <= c.level) {
                expected = text;
            } else if (mode >= 3 && c.isBreak) {
                expected = mode == 5 ? "a\r\nb" : "a b";
            } else {
                expected = "ab";
            }
            EXPECT_EQ(Strip(text, mode, false), expected) << c.tag << " mode " << mode;
        }
        // Mode 6 touches no tag, and these texts hold no references, so decoding changes nothing
        // either.
        EXPECT_EQ(Strip(text, 6, true), text) << c.tag;
    }
}

// The names and codes of Python's html.entities (HTML 4.01 plus apos).
const std::map<std::string, unsigned>& PythonEntities() {
    // Built on the first call and then held for the whole run, so the returned reference and
    // iterators into the map stay valid.
    static const std::map<std::string, unsigned> table = [] {
        std::map<std::string, unsigned> t;
        std::ifstream in(std::string(VF_TEST_DATA_DIR) + "/html_entities_python.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string name, code;
            fields >> name >> code;
            // A "-" in the code column marks a name without a code; it stays out of the map and so
            // counts as unknown.
            if (code != "-") t[name] = static_cast<unsigned>(std::stoul(code));
        }
        return t;
    }();
    return table;
}

std::string UTF8(unsigned v) {
    // Shifts bind tighter than & and |, so no extra parentheses are needed. For 0xE9 the two-byte
    // branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    std::string s;
    if (v < 0x80) {
        s += static_cast<char>(v);
    } else if (v < 0x800) {
        s += static_cast<char>(0xC0 | v >> 6);
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        s += static_cast<char>(0xE0 | v >> 12);
        s += static_cast<char>(0x80 | (v >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        // For 0x1F600 the four parts are 0, 0x1F, 0x18 and 0, giving the bytes F0 9F 98 80.
        s += static_cast<char>(0xF0 | v >> 18);
        s += static_cast<char>(0x80 | (v >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (v >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    }
    return s;
}

// Only the text is lowered, so the prefix must already be in lower case. The cast to unsigned char
// is needed because tolower is undefined for negative values other than EOF.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The keep table and the break list as the system lists them.
std::vector<std::pair<std::string, int>> KeepTable() {
    // An entry ending in '>' matches just the bare tag, and one ending in a blank matches the tag
    // with attributes. A tag with a tab after its name matches neither, so it is dropped.
    std::vector<std::pair<std::string, int>> t;
    // With level 0 these pass no test of level against mode, because the lowest mode is 1.
    for (const char* e :
         {"<head>", "</head>", "<html>", "<html ", "</html>", "<body>", "<body ", "</body>",
          "<dir>", "<dir ", "</dir>", "<dl>", "<dl ", "</dl>", "<menu>", "<menu ", "</menu>"})
        t.emplace_back(e, 0);
    // "<input " has no bare form, so "<input>" is dropped in mode 1 while "<input name=...>"
    // stays.
    for (const char* e :
         {"<form>", "<form ", "</form>", "<input ", "<select>", "<select ", "</select>", "<option>",
          "<option ", "</option>", "<textarea>", "<textarea ", "</textarea>"})
        t.emplace_back(e, 1);
    for (const char* e : {"<blockquote>", "</blockquote>", "<br ", "<br>", "<center>", "</center>",
                          "<hr>", "<hr ", "<p>", "<p ", "</p>", "<a ", "</a>", "<font ", "</font>",
                          "<img ", "<map ", "</map>", "<area "})
        t.emplace_back(e, 2);
    // Headings stop at h6 here although the break list runs to h9, so "</h7>" is never kept but
    // still leaves a blank or line break.
    for (const char* h :
         {"h1", "h2", "h3", "h4", "h5", "h6", "table", "tr", "td", "th", "ul", "ol", "li"}) {
        t.emplace_back(std::string("<") + h + ">", 2);
        t.emplace_back(std::string("<") + h + " ", 2);
        t.emplace_back(std::string("</") + h + ">", 2);
    }
    // These have no form with a blank, so "<b>" survives mode 3 but "<b class=...>" does not.
    for (const char* p : {"b", "big", "i", "s", "small", "strike", "sub", "sup", "tt", "u", "cite",
                          "code", "dfn", "em", "kbd", "samp", "strong", "var"}) {
        t.emplace_back(std::string("<") + p + ">", 3);
        t.emplace_back(std::string("</") + p + ">", 3);
    }
    return t;
}

std::vector<std::string> BreakList() {
    // Both forms of br are listed, but "<br/>" matches neither and vanishes without a blank.
    std::vector<std::string> b = {"</blockquote>", "<br ",  "<br>",  "</p>", "</td>",
                                  "</th>",         "</ul>", "</ol>", "</li>"};
    for (int h = 1; h <= 9; ++h) b.push_back("</h" + std::to_string(h) + ">");
    return b;
}

// The reference named text[0, n) decodes to, or 0; `mended` is set when the
// name decodes only under the whole-name rule or above U+FFFF (cases where
// the step-by-step form, which takes a name's beginning and 16 bits only,
// answers differently by design).
unsigned ModelReference(const std::string& name, bool markup, bool& mended) {
    if (name.empty()) return 0;
    // A byte above 0x7F rules the reference out before anything else is tried, so such a name
    // never sets `mended` and the round is still compared.
    for (unsigned char c : name)
        if (c > 0x7F) return 0;
    unsigned value = 0;
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        // Digits start after "#" or "#x". For "#38" that is index 1, for "#x26" index 2.
        const size_t first = hex ? 2 : 1;
        size_t i = first;
        for (; i < name.size(); ++i) {
            const int c = std::tolower(static_cast<unsigned char>(name[i]));
            int digit = std::isdigit(c)                 ? c - '0'
                        : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                        : -1;
            if (digit < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
            // Testing after each digit keeps the value from overflowing however long the number
            // is: the largest value carried on, 0x10FFFF, times 16 still fits in 32 bits.
            if (value > 0x10FFFF) return 0;
        }
        // "#" and "#x" alone hold no digit and are left as they stand.
        if (i == first) return 0;
        if (i < name.size()) {  // leading digits only
            // For "#38x" the step-by-step form would take the leading 38, so the round cannot be
            // compared.
            mended = true;
            return 0;
        }
        // Outside modes 4 and 5 a number that stands for a markup character stays a reference, or
        // it would turn into live markup. 160 is not in this list, so "&#160;" decodes in mode 6.
        if (!markup && (value == '&' || value == '<' || value == '>' || value == '"')) return 0;
        if (value > 0xFFFF) mended = true;
        return value;
    }
    auto it = PythonEntities().find(name);
    if (it == PythonEntities().end()) {
        // The prefix rule would take a name that begins with a markup name.
        for (const char* m : {"amp", "lt", "gt", "quot", "nbsp"})
            if (name.rfind(m, 0) == 0) mended = true;
        return 0;
    }
    const bool isMarkup =
        name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "nbsp";
    // Here nbsp counts as markup, unlike its number: in mode 6 "&nbsp;" stays while "&#160;" is
    // decoded.
    return isMarkup && !markup ? 0 : it->second;
}

// StripTags step by step as the system describes it: each tag found, compared
// with every listed beginning and edited in place; then each '&' to the next
// ';' looked up and replaced.
std::string ModelStripTags(std::string t, int mode, bool decode, bool& mended) {
    if (mode < 1 || mode > 6) return t;
    if (mode <= 5) {
        // Static, so the lists are built once and not again for each random text.
        static const auto keep = KeepTable();
        static const auto breaks = BreakList();
        size_t pos = 0;
        for (;;) {
            const size_t lt = t.find('<', pos);
            if (lt == std::string::npos) break;
            // The tag runs to the next '>' whatever lies between, quotes or another '<' included:
            // in "1 < 2 <b>" the tag is "< 2 <b>".
            const size_t gt = t.find('>', lt);
            if (gt == std::string::npos) break;
            const std::string tag = t.substr(lt, gt - lt + 1);
            bool kept = false;
            for (const auto& [entry, level] : keep)
                if (mode <= 3 && level >= mode && StartsWithNoCase(tag, entry)) kept = true;
            if (kept) {
                pos = gt + 1;
                continue;
            }
            bool isBreak = false;
            for (const auto& entry : breaks)
                if (mode >= 3 && StartsWithNoCase(tag, entry)) isBreak = true;
            const std::string replacement = isBreak ? (mode == 5 ? "\r\n" : " ") : "";
            t.replace(lt, tag.size(), replacement);
            // Goes on behind the replacement; when that is empty, this is the character that moved
            // up into the tag's place.
            pos = lt + replacement.size();
        }
    }
    // Decoding must follow the tag pass. In the other order "&lt;b&gt;" would become "<b>" and
    // then be stripped as a tag.
    if (decode) {
        size_t pos = 0;
        for (;;) {
            const size_t amp = t.find('&', pos);
            if (amp == std::string::npos) break;
            const size_t semi = t.find(';', amp);
            if (semi == std::string::npos) break;
            const unsigned code =
                ModelReference(t.substr(amp + 1, semi - amp - 1), mode == 4 || mode == 5, mended);
            if (code == 0) {
                // Steps over the '&' alone, not to the ';', so a later '&' before the same ';'
                // gets its turn: in "& &amp;" the first fails and the second decodes.
                pos = amp + 1;
                continue;
            }
            const std::string c = UTF8(code);
            t.replace(amp, semi - amp + 1, c);
            // Skips the character just written, so "&amp;lt;" ends as "&lt;" and not as "<".
            pos = amp + c.size();
        }
    }
    return t;
}

std::string RandomText(std::mt19937& random, const std::vector<std::string>& pieces) {
    std::string s;
    // Gives 0 to 23 pieces, so the empty text turns up as well.
    const int n = static_cast<int>(random() % 24);
    for (int i = 0; i < n; ++i) s += pieces[random() % pieces.size()];
    return s;
}

TEST(StripTags, AgreesWithTheStepByStepForm) {
    // Loose characters and bare names build broken or odd tags and references, while the whole
    // ones at the end make sure that well-formed input is common too.
    const std::vector<std::string> pieces = {
        "<",      ">",        "&",    ";",          "/",         " ",    "p",     "P",   "br",
        "b",      "h1",       "h7",   "td",         "li",        "a",    "html",  "x",   "X",
        "#",      "3",        "8",    "6",          "0",         "1",    "amp",   "lt",  "nbsp",
        "eacute", "\xC3\xA9", "\r",   "blockquote", "font",      "area", "input", "sub", "=\"v\"",
        "<p>",    "</p>",     "<br>", "&amp;",      "&#x1F600;", "&#60;"};
    // The standard fixes the output of mt19937 for a given seed, so a failing round comes back on
    // each run as long as the order of the draws stays the same.
    std::mt19937 random(3);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomText(random, pieces);
        // Draws 0 to 7, which takes in the values just outside the valid modes 1 to 6.
        const int mode = static_cast<int>(random() % 8);
        const bool decode = random() % 2;
        // The model only ever sets this flag, so it has to start false in each round.
        bool mended = false;
        const std::string expected = ModelStripTags(text, mode, decode, mended);
        if (mended) continue;
        ++compared;
        ASSERT_EQ(Strip(text, mode, decode), expected)
            << "mode " << mode << " decode " << decode << " text \"" << text << "\"";
    }
    // Guards the test itself: if nearly all rounds were skipped, the comparison above would prove
    // nothing.
    EXPECT_GT(compared, 10000);
}

// ---- RemoveElements ------------------------------------------------------------

TEST(RemoveElements, Cases) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Title<ls_note>a note</ls_note> end", "Title end"},
        {"T<LS_NOTE>x</Ls_Note>!", "T!"},
        {"T<ls_note id=\"n\">x <b>y</b></ls_note>!", "T!"},
        {"a<ls_note>1</ls_note>b<ls_note>2</ls_note>c", "abc"},
        // Never closed: left in place, with everything after it.
        {"T<ls_note>open", "T<ls_note>open"},
        {"a<ls_note>1</ls_note>b<ls_note>2", "ab<ls_note>2"},
        // A nested note goes with its outer one (the first closing tag used
        // to end the outer note early).
        {"T<ls_note>a<ls_note>b</ls_note>c</ls_note>!", "T!"},
        {"T<ls_note>a<ls_note>b</ls_note>c", "T<ls_note>a<ls_note>b</ls_note>c"},
        // The first opening tag of either form starts the removal.
        {"a<ls_note x>1</ls_note>b<ls_note>2</ls_note>c", "abc"},
        // Other names and stray closing tags stay.
        {"a<ls_notes>1</ls_notes></ls_note>b", "a<ls_notes>1</ls_notes></ls_note>b"},
        {"a<ls_note\t>1</ls_note>", "a<ls_note\t>1</ls_note>"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(Remove(c.text, "ls_note"), c.expected) << c.text;
    // The name passed in is matched ignoring case too, so "B" also finds the closing "</b>".
    EXPECT_EQ(Remove("a<B>x</b>c", "B"), "ac");
    // A null name removes nothing.
    EXPECT_EQ(Remove("a<b>x</b>c", nullptr), "a<b>x</b>c");
}

// RemoveElements step by step as the system describes it.
std::string ModelRemove(std::string t, std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    auto find = [&](const std::string& what, size_t from) {
        // Searching works on a lowered copy made afresh for each call, as erasing changes the
        // text. Lowering goes byte by byte and keeps the length, so positions found in the copy
        // are valid in the text, whose own case is preserved.
        std::string lower = t;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        return lower.find(what, from);
    };
    size_t from = 0;
    for (;;) {
        size_t open = find("<" + name + ">", from);
        // A plain opening tag wins wherever it stands; the form with attributes is looked for only
        // when no plain one is left.
        if (open == std::string::npos) open = find("<" + name + " ", from);
        if (open == std::string::npos) return t;
        const size_t close = find("</" + name + ">", open);
        if (close == std::string::npos) return t;
        // The closing tag is three characters longer than the name: for ls_note, 7 + 3 = 10
        // characters are erased along with all that lies before them from the opening tag on.
        t.erase(open, close + name.size() + 3 - open);
        // The search never goes back before the cut, so a tag formed by joining the text on either
        // side of it is not found.
        from = open;
    }
}

// Whether the text holds a case the one-pass form mends: an opening tag inside
// another element of the name, or an opening tag with attributes ahead of a
// plain one.
bool IsMendedRemoveCase(const std::string& text, const std::string& name) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    int depth = 0;
    // Stays set after the element is closed, because the model passes over such a tag for a later
    // plain one. From "a<ls_note x>1</ls_note>b<ls_note>2</ls_note>c" it cuts the second note,
    // goes on from there and never returns to the first.
    bool blankOpening = false;
    for (size_t i = 0; i < lower.size(); ++i) {
        // Near the end of the text compare uses the shorter rest, which cannot equal the whole
        // tag, so nothing is read past the end.
        if (lower.compare(i, name.size() + 2, "<" + name + ">") == 0 ||
            lower.compare(i, name.size() + 2, "<" + name + " ") == 0) {
            if (depth > 0) return true;
            // This is the last character of the matched tag beginning, either '>' or a blank, so
            // the index is in range.
            if (lower[i + name.size() + 1] == ' ')
                blankOpening = true;
            else if (blankOpening)
                return true;
            // An opening tag that is never closed keeps the depth above 0, so a second one after
            // it also counts as nested.
            ++depth;
        } else if (lower.compare(i, name.size() + 3, "</" + name + ">") == 0 && depth > 0) {
            --depth;
        }
    }
    return false;
}

TEST(RemoveElements, AgreesWithTheStepByStepForm) {
    const std::vector<std::string> pieces = {"<ls_note>",  "<LS_NOTE>",  "<ls_note ", "</ls_note>",
                                             "</Ls_Note>", "<ls_notex>", "<",         ">",
                                             "a",          " ",          "/",         "ls_note",
                                             "<b>",        "</b>",       "\xC3\xA9"};
    std::mt19937 random(5);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomText(random, pieces);
        if (IsMendedRemoveCase(text, "ls_note")) continue;
        ++compared;
        ASSERT_EQ(Remove(text, "ls_note"), ModelRemove(text, "ls_note")) << text;
    }
    // Nested and mixed openings are frequent among these pieces, so the lower bound is smaller
    // than for stripping.
    EXPECT_GT(compared, 5000);
}

// ---- EncodeNonASCII -------------------------------------------------------------

TEST(EncodeNonASCII, Cases) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"caf\xC3\xA9", "caf&eacute;"},
        {"\xE2\x80\xA6 and \xC2\xB6", "&hellip; and &para;"},
        {"\xC2\xA0", "&nbsp;"},
        {"\xD7\x90", "&#x5D0;"},
        {"\xF0\x9F\x98\x80!", "&#x1F600;!"},
        {"\xF4\x8F\xBF\xBF", "&#x10FFFF;"},
        {"plain <b>&amp;</b>", "plain <b>&amp;</b>"},
        {"", ""},
        // Bytes that begin no valid sequence are Latin-1 characters.
        {"a\x80z", "a&#x80;z"},
        {"\xA9", "&copy;"},
        {"\xC3", "&Atilde;"},
        {"\xC3z", "&Atilde;z"},
        {"\xE2\x80", "&acirc;&#x80;"},
        {"\xC0\xAF", "&Agrave;&macr;"},                     // overlong '/'
        {"\xE0\x80\xAF", "&agrave;&#x80;&macr;"},           // overlong '/'
        {"\xED\xA0\x80", "&iacute;&nbsp;&#x80;"},           // a surrogate
        {"\xF4\x90\x80\x80", "&ocirc;&#x90;&#x80;&#x80;"},  // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", "&oslash;&#x88;&#x80;&#x80;&#x80;"},
        {"\xFF\xFE", "&yuml;&thorn;"},
        {"\xC3\xA9\xC3", "&eacute;&Atilde;"},
    };
    for (const Case& c : cases) {
        const std::string out = Encode(c.text);
        EXPECT_EQ(out, c.expected) << c.text;
        // Checked apart from the expected text, so a non-ASCII byte slipped into the table by
        // mistake would fail as well.
        for (unsigned char ch : out) EXPECT_LT(ch, 0x80);
    }
}

// Python's html.entities.codepoint2name, with the upper-case hexadecimal
// reference for a character it has no name for.
TEST(EncodeNonASCII, AgreesWithPython) {
    std::ifstream in(std::string(VF_TEST_DATA_DIR) + "/encode_nonascii_python.txt");
    // Stops at once when the data cannot be opened, with a message that says why.
    ASSERT_TRUE(in) << "tests/data/encode_nonascii_python.txt is missing";
    std::string line, text, expected;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string hex, reference;
        fields >> hex >> reference;
        const unsigned code = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
        // Each character is encoded alone and again as part of one long text. The '|' keeps
        // neighbours apart, so a byte taken into the wrong sequence would show.
        text += UTF8(code) + "|";
        expected += reference + "|";
        EXPECT_EQ(Encode(UTF8(code)), reference) << hex;
        ++count;
    }
    EXPECT_GT(count, 1000);
    EXPECT_EQ(Encode(text), expected);
}

// Random bytes always come out 7-bit, and valid UTF-8 comes back whole when
// the references are decoded again.
TEST(EncodeNonASCII, AlwaysSevenBitAndReversible) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int n = static_cast<int>(random() % 16);
        // Draws 1 to 255 and never 0, since a NUL would cut the text short on its way into the
        // cQString.
        for (int i = 0; i < n; ++i) bytes += static_cast<char>(1 + random() % 255);
        for (unsigned char c : Encode(bytes)) ASSERT_LT(c, 0x80) << bytes;

        std::string valid;
        for (int i = 0; i < n; ++i) {
            unsigned v = 1 + random() % 0x10FFFF;
            // Surrogates have no valid UTF-8 form, so they are swapped for 0xE9, which needs
            // encoding too.
            if (v >= 0xD800 && v <= 0xDFFF) v = 0xE9;
            // A bare '&' passes through encoding unchanged and could form a reference with what
            // follows, which decoding would then replace.
            if (v == '&') v = 'a';
            valid += UTF8(v);
        }
        cQString s(valid.c_str());
        EncodeNonASCII(s);
        // Mode 6 decodes without looking at tags; modes 1 to 5 would take a random '<' with a
        // later '>' for a tag and remove it.
        StripTags(s, 6, true);
        ASSERT_EQ(std::string(s.GetData(), s.GetLength()), valid);
    }
}

}  // namespace
