// The parser against trees recorded before its node storage was rewritten
// (tests/data/html/README.md): stitched hostile documents, parsed whole and
// folded, must give the same trees, attribute sets, pools, block numbers,
// positions, answers and messages as they did then, and so must the whole
// KJV source.
//
// VF_RECORD_PARSE_DIGESTS=FILE writes the digests of this build instead of
// checking them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"
#include "tests/support/Corpus.h"

namespace {

// VF_TEST_DATA_DIR has to be a string literal from the build, since it is joined to the file name
// at compile time.
const char* const kDigestFile = VF_TEST_DATA_DIR "/html/parse-digests.txt";

// Xors each byte in first and multiplies after, the same steps Dump takes. Bytes go in as
// unsigned, so 0xC3 counts as 195 whether or not char is signed on the machine. An empty string
// gives the start value. The KJV source digest on file comes from here, so changing either
// constant makes it useless.
uint64_t Fnv(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Always 16 digits, padded with zeros on the left: 255 becomes 00000000000000ff. The KJV test cuts
// its recorded line at fixed columns and depends on that width. The buffer holds the 16 digits and
// the terminating zero.
std::string Hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// splitmix64: the documents must be the same on every machine and library.
struct Random {
    // The whole generator is this one number, so equal seeds give equal sequences. Pass the struct
    // by reference: a copy would repeat the same draws and leave the caller's sequence where it
    // was.
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 and uses up one draw even when n is 1. n must not be 0, as the remainder
    // would divide by it. The remainder favours small results by a trace, which does not matter
    // for picking test pieces.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
};

// What a parse shows, hashed as it is written; kept as text only where a
// failure should show it (the whole KJV's would be hundreds of megabytes).
struct Dump {
    // Runs on across all appends, so only the bytes and their order count, not how they were
    // split: adding "ab" and then "c" gives the same hash as adding "abc".
    uint64_t hash = 1469598103934665603ull;
    // Must be set before the first append, because text from before is not recovered. It has no
    // effect on the hash, so digests recorded without text can be compared with dumps that keep
    // it.
    bool keep = true;
    std::string text;

    // The other appends end up here, which keeps hash and text in step. The length is passed in,
    // so zero bytes inside the range are hashed like any others.
    void Add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            hash ^= static_cast<unsigned char>(p[i]);
            hash *= 1099511628211ull;
        }
        if (keep) text.append(p, n);
    }
    Dump& operator+=(const std::string& s) {
        Add(s.data(), s.size());
        return *this;
    }
    // For literals: the length is measured up to the first zero byte, so text that may contain one
    // has to go through Add or the std::string overload.
    Dump& operator+=(const char* s) {
        Add(s, std::char_traits<char>::length(s));
        return *this;
    }
    Dump& operator+=(char c) {
        Add(&c, 1);
        return *this;
    }
};

// The quotes make an empty text visible as "" and mark where one text ends and the next begins.
// Quotes inside the text are not escaped, as the dump is only compared and never read back. The
// length comes from the string itself, not from a search for a terminating zero.
void AppendText(Dump& out, const cQString& text) {
    out += '"';
    out.Add(text.GetData(), static_cast<size_t>(text.GetLength()));
    out += '"';
}

// Every number and text a node shows through its accessors, one line per
// node, children indented, in document order. Iterative: trees may be deep.
void DumpTree(const cHTMLTagElement* root, Dump& out) {
    // A stack of nodes still to be written, each with its indentation. Children are pushed from
    // last to first, so the first one is on top. With children A and B, B is pushed and then A; A
    // is popped, its own children land above B, and the whole subtree of A is written before B.
    // The root itself gets no line, and a root without children writes nothing.
    std::vector<std::pair<const cHTMLParseTreeItem*, int>> pending;
    for (const cHTMLParseTreeItem* c = root->GetLastChild(); c; c = c->GetPrevSibling())
        pending.push_back({c, 0});
    while (!pending.empty()) {
        auto [item, depth] = pending.back();
        pending.pop_back();
        // The cast is unchecked: it relies on every item below the root being a cHTMLTagElement.
        const auto* node = static_cast<const cHTMLTagElement*>(item);
        int32_t start, end, elementEnd;
        node->GetSourcePositions(start, end, elementEnd);
        out += std::string(static_cast<size_t>(depth), ' ');
        // A line starts with the tag id, "b" and the block number, then "@" and the three source
        // positions. A node with tag id 7 in block 2 with positions 10, 13 and 40 begins "7 b2
        // @10,13,40". Any change to this layout changes every recorded digest with a node in it.
        out += std::to_string(node->GetTagId()) + " b" + std::to_string(node->GetBlockNumber()) +
               " @" + std::to_string(start) + "," + std::to_string(end) + "," +
               std::to_string(elementEnd);
        const cHTMLTagAttributes& a = node->GetAttributes();
        // Attributes are written in index order, so the same set stored in another order counts as
        // a difference. Ids and texts both go in, which catches a name that still reads the same
        // but got another id.
        for (int i = 0; i < a.GetCount(); ++i) {
            out += " [" + std::to_string(a.GetNameIdAt(i)) + "=" +
                   std::to_string(a.GetValueIdAt(i)) + " ";
            AppendText(out, a.GetNameAt(i));
            out += "=";
            AppendText(out, a.GetValueAt(i));
            out += "]";
        }
        out += " pool";
        // The pool is written besides the values, so a change in it fails the test even when every
        // name and value still matches.
        AppendText(out, a.GetPool());
        out += '\n';
        // Pushed only after the node's own line is written, one level deeper. For a node without
        // children nothing is pushed, and the loop goes on with whatever was waiting below it.
        for (const cHTMLParseTreeItem* c = item->GetLastChild(); c; c = c->GetPrevSibling())
            pending.push_back({c, depth + 1});
    }
}

// Called after each parse step, successful or not, so a message that appears too early or stays
// too long changes the digest as much as a wrong one.
void DumpError(const cHTMLParseTree& tree, Dump& out) {
    out += "msg";
    AppendText(out, tree.GetErrorMessage());
    out += " " + std::to_string(tree.GetErrorStart()) + "," + std::to_string(tree.GetErrorEnd());
    AppendText(out, tree.GetErrorContext());
    out += '\n';
}

// Parses a whole document as the builder does, then folds its text runs, and
// writes down everything the tree and the source show on the way. The tree
// reads the token source through its typed interface or, as the system's
// callback, through the adapter.
Dump ParseAndDump(const std::string& doc, bool withCondition, size_t blockLimit, bool keep,
                  bool throughCallback) {
    // X is the one condition word that the pieces and the builder ask for, here with an empty
    // value. The source is given a pointer to this map, so the map is declared first and destroyed
    // after it.
    cQMapStringToString words;
    words.SetValue("X", "");
    cHTMLTokenSource source;
    source.GetSourceText() = doc.c_str();
    source.SetReportLevel(10);
    // Without this call the same conditional tags are parsed with no words set. The callers
    // alternate between the two by document number, so both cases are covered.
    if (withCondition) source.SetConditionWords(&words);
    cHTMLParseTree tree;
    // Both routes have to write the same dump: the recording goes through the callback, and the
    // tests hold the typed interface to the same digests.
    if (throughCallback) {
        tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
    } else {
        tree.SetTokenProvider(&source);
    }
    Dump out;
    out.keep = keep;
    // The first block has its own call and comes before the loop. If it answers false the loop
    // does not run at all, but the messages and whatever the trees hold by then are still dumped.
    bool more = tree.ParseFirstBlock();
    out += more ? "T" : "F";
    DumpError(tree, out);
    // The limit ends the loop even if the parser goes on answering true, so a parser that stops
    // making progress shows up as a wrong digest and not as a test that hangs.
    for (size_t n = 0; more && n < blockLimit; ++n) {
        // Reset to null for each round, so a call that hands out no block adds no tag id, rather
        // than the id of the block before it.
        cHTMLTagElement* block = nullptr;
        more = tree.ParseNextBlock(&block);
        // The answer is written before the messages and for the last call too, so the digest also
        // fixes how many blocks were read and which call ended the document.
        out += more ? "T" : "F";
        if (block) out += std::to_string(block->GetTagId());
        DumpError(tree, out);
    }
    out += "source";
    AppendText(out, source.GetErrorText());
    out += std::to_string(source.GetErrorPosition()) + "\nhead\n";
    DumpTree(tree.GetHeadRoot(), out);
    out += "body\n";
    DumpTree(tree.GetBodyRoot(), out);
    // This changes the tree in place, so the unfolded body has to be dumped first. The head is not
    // dumped again.
    tree.MergeTextNodes(nullptr);
    out += "merged\n";
    DumpTree(tree.GetBodyRoot(), out);
    return out;
}

// Picks go by index modulo the number of entries, so adding, removing or moving one changes the
// generated documents and calls for a new recording. The empty entry stands for a single zero
// byte, which a C string cannot hold; both users of the table replace it. The lone \xC3 is the
// first half of a two-byte UTF-8 character, so it is invalid unless a fitting byte happens to
// follow.
const char* const kPieces[] = {"<",
                               ">",
                               "\"",
                               "'",
                               "=",
                               "/>",
                               ";",
                               "&#",
                               "&amp;",
                               "&lt;",
                               "&#65;",
                               "&#x263A;",
                               "&bogus;",
                               "&nbsp;",
                               " ",
                               "  ",
                               "\n",
                               "\t",
                               "a",
                               "I",
                               "yes",
                               "In the beginning",
                               "\xC3\xA9",
                               "\xC3",
                               "\xF0\x9F\x98\x80",
                               "",
                               "<!-- c -->",
                               "<!--",
                               "-->",
                               "<!DOCTYPE html>",
                               "<!if X>",
                               "<!ifn X>",
                               "<!else>",
                               "<!endif>",
                               "<ls_if condition=\"X\">",
                               "<ls_if condition=\"-X\">",
                               "<ls_else>",
                               "<ls_endif>",
                               "</ls_endif>",
                               "<html>",
                               "</html>",
                               "<head>",
                               "</head>",
                               "<title>",
                               "</title>",
                               "<meta name=\"ls_title\" content=\"T\">",
                               "<style>",
                               "</style>",
                               "<basefont>",
                               "</basefont>",
                               "<body>",
                               "</body>",
                               "<p>",
                               "</p>",
                               "<P CLASS=Verse>",
                               "<p style=\"color: red; font-size:2\">",
                               "<h1>",
                               "</h1>",
                               "<h2 ls_toc=\"x\">",
                               "</h2>",
                               "<ls_relhdg>",
                               "</ls_relhdg>",
                               "<hr>",
                               "<bgsound>",
                               "<br>",
                               "<br/>",
                               "<img src=\"i\">",
                               "<b>",
                               "</b>",
                               "<i>",
                               "</i>",
                               "<u>",
                               "</u>",
                               "<s>",
                               "<small>",
                               "<big>",
                               "<sub>",
                               "</sub>",
                               "<sup>",
                               "<nobr>",
                               "</nobr>",
                               "<font color=red>",
                               "</font>",
                               "<a href=\"x\">",
                               "</a>",
                               "<ls_link href=\"bible:Jn 3:16\">",
                               "</ls_link>",
                               "<ls_note>",
                               "</ls_note>",
                               "<ls_woc>",
                               "</ls_woc>",
                               "<ls_lang lang=\"he\">",
                               "</ls_lang>",
                               "<ls_context>",
                               "</ls_context>",
                               "<ls_nolinks>",
                               "</ls_nolinks>",
                               "<ls_noconc>",
                               "</ls_noconc>",
                               "<ls_vlskip>",
                               "</ls_vlskip>",
                               "<ls_attr name=\"strongsgreek\" value=\"25\">",
                               "<ls_attr name=\"n\" value=\"v\" prefix=\"p\">",
                               "<ls_sync type=\"verse\" value=\"John 1:1\">",
                               "<ul>",
                               "</ul>",
                               "<ol>",
                               "</ol>",
                               "<li>",
                               "</li>",
                               "<dir>",
                               "</dir>",
                               "<menu>",
                               "</menu>",
                               "<dl>",
                               "</dl>",
                               "<dt>",
                               "</dt>",
                               "<dd>",
                               "</dd>",
                               "<blockquote>",
                               "</blockquote>",
                               "<pre>",
                               "</pre>",
                               "<table>",
                               "</table>",
                               "<caption>",
                               "</caption>",
                               "<colgroup>",
                               "<col>",
                               "<thead>",
                               "<tbody>",
                               "<tfoot>",
                               "<tr>",
                               "</tr>",
                               "<td colspan=2 nowrap>",
                               "</td>",
                               "<th>",
                               "</th>",
                               "<form>",
                               "</form>",
                               "<input type=text>",
                               "<keygen>",
                               "<label>",
                               "</label>",
                               "<select>",
                               "</select>",
                               "<option>",
                               "<optgroup label=g>",
                               "</optgroup>",
                               "<textarea>",
                               "</textarea>",
                               "<fieldset>",
                               "</fieldset>",
                               "<legend>",
                               "</legend>",
                               "<map name=m>",
                               "<area href=a>",
                               "</map>",
                               "<div>",
                               "</div>",
                               "<foo bar>",
                               "</foo>"};

// Random source pieces, stitched: mostly documents that fail early, with
// every kind of token in every place.
std::string StitchedPieces(Random& rng) {
    std::string doc;
    // The inner draw chooses the range: three documents in four get 1 to 40 pieces, the fourth
    // gets 1 to 200. It has to come first, as its result is the bound of the outer one.
    const size_t pieces = 1 + rng.Below(rng.Below(4) == 0 ? 200 : 40);
    for (size_t k = 0; k < pieces; ++k) {
        const char* piece = kPieces[rng.Below(sizeof kPieces / sizeof kPieces[0])];
        doc += *piece ? std::string(piece) : std::string(1, '\0');
    }
    return doc;
}

// A document that is mostly well formed, so the grammar goes deep, as a list
// of tokens that the mutations below then damage.
struct Builder {
    // A reference, so building a document moves the caller's generator forward and the next
    // document comes out different.
    Random& rng;
    // The unit of damage. An entry is often one tag, but some hold several, such as a whole select
    // element, and those are dropped, repeated or swapped as a whole.
    std::vector<std::string> tokens;

    void Add(const char* t) { tokens.emplace_back(t); }
    // True once in inOf draws on average: Chance(4) holds when the draw from 0 to 3 is 0.
    bool Chance(size_t inOf) { return rng.Below(inOf) == 0; }
    // One draw, each entry equally likely; the list must not be empty. The list itself ends with
    // the call, but the pointers returned lead to string literals, which last for the whole run.
    const char* Pick(std::initializer_list<const char*> list) {
        return list.begin()[rng.Below(list.size())];
    }

    void Text() {
        Add(Pick({"In the beginning", " God ", "a", "I", "\n", "  ", " ", "x&amp;y", "&lt;",
                  "caf\xC3\xA9", "&#x263A;", "yes", "&bogus; z", "\xF0\x9F\x98\x80"}));
    }
    // Writes one to four items. Up to depth 4, nine of the 14 cases are plain text, so nesting
    // stays moderate. Deeper than that the case is fixed at 0 without a draw, which leaves only
    // text and ends the recursion, also when it came round through Flow.
    void Inline(int depth) {
        const size_t items = 1 + rng.Below(4);
        for (size_t k = 0; k < items; ++k) {
            switch (depth > 4 ? 0 : rng.Below(14)) {
                case 0:
                case 1:
                case 2:
                    Text();
                    break;
                case 3:
                    Add(Pick({"<ls_attr name=\"strongsgreek\" value=\"25\">",
                              "<ls_attr name=\"n\" value=\"v\" suffix=\"s\">",
                              "<ls_sync type=\"verse\" value=\"John 1:1\">", "<br>",
                              "<img src=\"i\">"}));
                    break;
                // The tag is kept in a variable because the closing tag needs the same name; a
                // second Pick would usually give another one.
                case 4: {
                    const char* tag = Pick({"b", "i", "u", "s", "sub", "sup", "big", "small",
                                            "font", "nobr", "ls_woc", "ls_lang", "ls_context",
                                            "ls_nolinks", "ls_noconc", "ls_vlskip"});
                    Open(tag);
                    Inline(depth + 1);
                    Close(tag);
                    break;
                }
                case 5:
                    Add(Pick({"<a href=\"x\">", "<a name=n>"}));
                    Inline(depth + 1);
                    Add("</a>");
                    break;
                case 6:
                    Add("<ls_link href=\"bible:Jn 3:16\">");
                    // Only text goes in here, while the anchor above takes any inline content and
                    // can therefore contain further links.
                    Text();
                    Add("</ls_link>");
                    break;
                case 7:
                    Add("<ls_note>");
                    // From here inline content leads back to flow content. It still ends: Flow
                    // beyond depth 3 writes only a paragraph, and Inline beyond depth 4 only text.
                    // A note met at depth 4 gives Flow(5), a paragraph, Inline(6) and then text.
                    Flow(depth + 1);
                    Add("</ls_note>");
                    break;
                default:
                    Text();
                    break;
            }
        }
    }
    // An element whose closing tag is its name's.
    void Open(const char* name, const char* attributes = "") {
        // Nothing is put between name and attributes, so these must bring their own leading space:
        // "td" with " colspan=2 nowrap" gives "<td colspan=2 nowrap>".
        tokens.push_back("<" + std::string(name) + attributes + ">");
    }
    void Close(const char* name) { tokens.push_back("</" + std::string(name) + ">"); }

    // Opens the list but leaves closing it to the caller. Half the items get no closing tag, so
    // the parser has to end them at the next item or at the end of the list.
    void Items(const char* list, const char* item, int depth) {
        Open(list);
        const size_t n = 1 + rng.Below(3);
        for (size_t k = 0; k < n; ++k) {
            Add(item);
            if (Chance(2)) {
                Flow(depth + 1);
            } else {
                Inline(depth + 1);
            }
            if (Chance(2)) Add("</li>");
        }
    }
    // Writes one block. Of the 14 cases, paragraphs, lists and bare inline content have two each
    // and the other kinds one. Beyond depth 3 the case is fixed at 0, so only a paragraph is left
    // and nested blocks come to an end.
    void Flow(int depth) {
        switch (depth > 3 ? 0 : rng.Below(14)) {
            case 0:
            case 1:
                // The block index needs the paragraph closed inside other elements.
                Add(Pick({"<p>", "<P CLASS=Verse>", "<p style=\"color: red; font-size:2\">"}));
                Inline(depth + 1);
                if (depth > 0 || Chance(2)) Add("</p>");
                break;
            case 2: {
                const char* heading = Pick({"h1", "h2", "h9", "ls_relhdg"});
                Open(heading, Chance(2) ? " ls_toc=\"x\"" : "");
                Inline(depth + 1);
                Close(heading);
                break;
            }
            case 3:
            case 4: {
                const char* list = Pick({"ul", "ol", "dir", "menu"});
                Items(list, "<li>", depth);
                Close(list);
                break;
            }
            case 5: {
                Add("<dl>");
                const size_t n = 1 + rng.Below(3);
                for (size_t k = 0; k < n; ++k) {
                    Add("<dt>");
                    Inline(depth + 1);
                    // One term in four has no definition, so a dt may be followed directly by
                    // another dt or by the end of the list. Neither dt nor dd is ever closed here.
                    if (!Chance(4)) {
                        Add("<dd>");
                        Flow(depth + 1);
                    }
                }
                Add("</dl>");
                break;
            }
            case 6:
                Add("<blockquote>");
                Flow(depth + 1);
                Add("</blockquote>");
                break;
            case 7: {
                Add("<table>");
                if (Chance(3)) {
                    Add("<caption>");
                    Inline(depth + 1);
                    Add("</caption>");
                }
                if (Chance(3)) Add("<colgroup><col><col>");
                // Drawn before the section tag below, although it is used after it. The order of
                // the draws is part of what was recorded: exchanging these two lines would change
                // this document and those after it.
                const size_t rows = 1 + rng.Below(3);
                // At most one section is opened and it is never closed, so its end has to follow
                // from the end of the table.
                if (Chance(3)) Add(Pick({"<thead>", "<tbody>", "<tfoot>"}));
                for (size_t r = 0; r < rows; ++r) {
                    Add("<tr>");
                    const size_t cells = 1 + rng.Below(3);
                    for (size_t c = 0; c < cells; ++c) {
                        const char* cell = Pick({"td", "th"});
                        Open(cell, Chance(2) ? " colspan=2 nowrap" : "");
                        if (Chance(2)) {
                            Flow(depth + 1);
                        } else {
                            Inline(depth + 1);
                        }
                        // Cells and rows each lose their closing tag half the time, so a cell can
                        // be ended by the next cell, by a row or by the table.
                        if (Chance(2)) Close(cell);
                    }
                    if (Chance(2)) Add("</tr>");
                }
                Add("</table>");
                break;
            }
            case 8:
                Add("<pre>");
                // Starts with runs of spaces, a line break or an element, as white space matters
                // inside pre.
                Add(Pick({"a  b\n", " x ", "<b>c</b>"}));
                Inline(depth + 1);
                Add("</pre>");
                break;
            case 9:
                Add("<form>");
                Add(Pick({"<input type=text>", "<keygen>", "<label><input>x</label>",
                          "<select><option>o<optgroup label=g><option>p</optgroup></select>",
                          "<textarea>t</textarea>",
                          "<fieldset><legend>l</legend><input></fieldset>"}));
                if (Chance(2)) Flow(depth + 1);
                Add("</form>");
                break;
            case 10:
                // A map stands only where a whole flow item may.
                Add(depth == 0 ? "<map name=m><area href=a><area href=b></map>" : "<hr>");
                break;
            case 11:
                Add(Pick({"<hr>", "<bgsound>", "<basefont>", "</basefont>"}));
                break;
            default:
                Inline(depth + 1);
                break;
        }
    }

    // To be called once per Builder: the tokens are not cleared, so a second call would add to the
    // first document and damage it again. The html, head and body tags are drawn separately, so
    // the closing body tag can appear without an opening one.
    std::string Document() {
        if (Chance(2)) Add("<html>");
        if (Chance(2)) {
            Add("<head>");
            Add("<title>");
            Text();
            Add("</title>");
            if (Chance(2)) Add("<meta name=\"ls_title\" content=\"T\">");
            if (Chance(3)) Add("<style>p { }</style>");
            Add("</head>");
        }
        if (Chance(2)) Add("<body>");
        const size_t blocks = 1 + rng.Below(8);
        for (size_t k = 0; k < blocks; ++k) {
            // Condition start, else and end are three separate draws, so unmatched and repeated
            // ones are common, and a condition can stay open to the end of the document.
            if (Chance(8)) Add(Pick({"<!if X>", "<!ifn X>", "<ls_if condition=\"-X\">"}));
            Flow(0);
            if (Chance(8)) Add(Pick({"<!else>", "<ls_else>"}));
            if (Chance(8)) Add(Pick({"<!endif>", "<ls_endif>"}));
            if (Chance(6)) Add(Pick({"\n", "<!-- c -->", "\n\n"}));
        }
        if (Chance(2)) Add("</body></html>\n");
        // Damage: drop, repeat or swap tokens, or put a random piece in.
        const size_t damage = Chance(3) ? 0 : 1 + rng.Below(3);
        // The check for an empty list guards the draw below, which cannot take 0 as its bound.
        // Dropping the only token of a short document would lead to that.
        for (size_t k = 0; k < damage && !tokens.empty(); ++k) {
            const size_t at = rng.Below(tokens.size());
            switch (rng.Below(4)) {
                case 0:
                    tokens.erase(tokens.begin() + static_cast<long>(at));
                    break;
                case 1:
                    // The inserted element comes from the same vector, which std::vector allows
                    // for insert even when it has to move its storage.
                    tokens.insert(tokens.begin() + static_cast<long>(at), tokens[at]);
                    break;
                case 2:
                    // The second index may equal the first, and the swap then leaves the document
                    // as it was.
                    std::swap(tokens[at], tokens[rng.Below(tokens.size())]);
                    break;
                default: {
                    const char* piece = kPieces[rng.Below(sizeof kPieces / sizeof kPieces[0])];
                    tokens.insert(tokens.begin() + static_cast<long>(at),
                                  *piece ? std::string(piece) : std::string(1, '\0'));
                    break;
                }
            }
        }
        std::string doc;
        // Joined with nothing in between, so text tokens can run together and a damaged spot can
        // form new markup with its neighbours.
        for (const std::string& t : tokens) doc += t;
        return doc;
    }
};

// One document in four is stitched, the rest are built. How many draws a document takes depends on
// the draws themselves, so document 17 can only be made again by making the ones before it from
// the same seed.
std::string Document(Random& rng) {
    if (rng.Below(4) == 0) return StitchedPieces(rng);
    // A new Builder each time starts with no tokens but goes on with the shared generator.
    Builder b{rng, {}};
    return b.Document();
}

// Keeps the order of the file, so entry i belongs to document i. Blank lines and those starting
// with # are left out. A file that cannot be opened gives an empty list, which both tests then
// report with the file's name.
std::vector<std::string> RecordedDigests() {
    std::vector<std::string> digests;
    std::ifstream in(kDigestFile);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') digests.push_back(line);
    return digests;
}

// Recorder and check share this count. The check asks for at least this many lines, not exactly
// this many, because the KJV line may follow.
constexpr int kDocuments = 4000;

// Digest lines: one per stitched document, then "kjv SOURCE TREE".
std::vector<std::string> CurrentDigests(bool withKjv) {
    std::vector<std::string> digests;
    // Seed, count, block limit and the choice of odd documents for condition words must match the
    // stitched test below, or recorded line and document no longer belong together.
    Random rng{20240615};
    for (int i = 0; i < kDocuments; ++i) {
        const std::string doc = Document(rng);
        digests.push_back(Hex(ParseAndDump(doc, i % 2 == 1, 1000, false, true).hash));
    }
    if (withKjv) {
        const std::string path = vftest::KjvSourcePath();
        // Without the KJV source the line is simply left out. A file recorded that way makes the
        // KJV test fail on any machine that does have the source.
        if (!path.empty()) {
            const std::string doc = vftest::ReadWholeFile(path);
            digests.push_back("kjv " + Hex(Fnv(doc)) + " " +
                              Hex(ParseAndDump(doc, false, 1000000, false, true).hash));
        }
    }
    return digests;
}

TEST(HTMLParseTreeRecorded, StitchedDocumentsGiveTheRecordedTrees) {
    // Setting the variable is enough to record. The test then ends as skipped, so a recording run
    // cannot be mistaken for a passed check.
    if (const char* out = std::getenv("VF_RECORD_PARSE_DIGESTS")) {
        std::ofstream file(out);
        file << "# Digests of the parse of stitched documents and the KJV source "
                "(tests/data/html/README.md)\n";
        for (const std::string& d : CurrentDigests(true)) file << d << '\n';
        GTEST_SKIP() << "digests written to " << out;
    }
    const std::vector<std::string> recorded = RecordedDigests();
    ASSERT_GE(recorded.size(), static_cast<size_t>(kDocuments)) << kDigestFile;
    Random rng{20240615};
    for (int i = 0; i < kDocuments; ++i) {
        // Made once per number, outside the inner loop, so both routes parse the same text and the
        // generator moves on exactly as it did when recording.
        const std::string doc = Document(rng);
        for (bool throughCallback : {true, false}) {
            // The text is kept here, unlike when recording, so that a failure can print the tree.
            // Each dump is dropped before the next, which keeps the memory use small.
            const Dump dump = ParseAndDump(doc, i % 2 == 1, 1000, true, throughCallback);
            // Stops at the first mismatch, since a single parser change can alter thousands of
            // documents and each message carries a full tree.
            ASSERT_EQ(Hex(dump.hash), recorded[static_cast<size_t>(i)])
                << "document " << i << " (conditions " << (i % 2) << ", "
                << (throughCallback ? "callback" : "provider") << "):\n"
                << doc << "\nparse now:\n"
                << dump.text;
        }
    }
}

TEST(HTMLParseTreeRecorded, WholeKJVGivesTheRecordedTree) {
    const std::string path = vftest::KjvSourcePath();
    if (path.empty()) GTEST_SKIP() << "needs libsword-utils and sword-text-kjv";
    const std::vector<std::string> recorded = RecordedDigests();
    std::string line;
    // Matches only at the start of the line. Should there be several such lines, the last one
    // counts.
    for (const std::string& d : recorded)
        if (d.rfind("kjv ", 0) == 0) line = d;
    ASSERT_FALSE(line.empty()) << kDigestFile;
    const std::string doc = vftest::ReadWholeFile(path);
    // The line is "kjv ", 16 digits, a space and 16 digits again, so the source digest starts at
    // column 4 and the tree digest at 4 + 16 + 1 = 21.
    const std::string sourceDigest = line.substr(4, 16);
    // A tree digest only means something for the text it was recorded from, so another text skips
    // the test instead of failing it.
    if (Hex(Fnv(doc)) != sourceDigest)
        GTEST_SKIP() << "the KJV source differs from the recorded one (another sword-text-kjv)";
    // Same arguments as when recording: no condition words and a limit of a million blocks. The
    // checks do not stop the test, so if the callback route differs, the typed one is still tried
    // and shows whether both are affected.
    EXPECT_EQ(Hex(ParseAndDump(doc, false, 1000000, false, true).hash), line.substr(21, 16));
    EXPECT_EQ(Hex(ParseAndDump(doc, false, 1000000, false, false).hash), line.substr(21, 16));
}

}  // namespace
