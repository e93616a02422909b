/*
 * Turns a book's stored nodes into section HTML, fetching each text when it is about to be
 * written. OpenStoredTree points one shared parse tree at a reader, and the tree then asks
 * StoredNodeCallback for nodes by number and for texts by position. RenderSectionHTML has
 * cRenderer walk a chain of siblings, with cChainIndex telling which nodes lie in the wanted text
 * window. Open verse spans and divisions are tracked in the caller's cHTMLRenderState, so they can
 * be closed and reopened around element boundaries. Tree, book facts and text budget are one
 * shared set: OpenStoredTree must run before rendering, and opening another book replaces them.
 */
#include "tools/StoredSectionRenderer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "bookformat/BkBookReader.h"
#include "classlib/ColorValue.h"
#include "classlib/Entities.h"
#include "classlib/FontEncoding.h"
#include "classlib/LanguageId.h"
#include "html/HTMLMarkup.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLRenderConfiguration.h"
#include "html/HTMLRenderState.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTagTable.h"
#include "html/HTMLTextUtilities.h"
#include "html/generated/HTMLIds.h"

namespace {

// The largest 32-bit value serves three ends here: a verse-sync record that means no match, an
// open upper end for a note's text window, and the cap for the decoder's limit.
constexpr uint32_t kAllText = 0xFFFFFFFF;

// The cast is unchecked, so it relies on the tree holding nothing but cHTMLTagElement items. A
// null item stays null, which ends the sibling loops.
cHTMLTagElement* AsElement(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

void Put(cQString& out, const char* text, int length) {
    out.AppendRaw(text, length);
}
void Put(cQString& out, const char* text) {
    out.AppendRaw(text, static_cast<int>(std::strlen(text)));
}
void Put(cQString& out, const cQString& text) {
    out.AppendRaw(text.GetData(), text.GetLength());
}
// With a positive width the number is padded with zeros but never cut: 43 at width 3 gives 043,
// and 1234 would stay 1234. The 24 bytes hold the longest 64-bit number with its sign and
// terminator; a much larger width would not fit.
void PutNumber(cQString& out, int64_t value, int width = -1) {
    char digits[24];
    const int n =
        width > 0
            ? std::snprintf(digits, sizeof digits, "%0*lld", width, static_cast<long long>(value))
            : std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    Put(out, digits, n);
}

// The shared tree with the reader it reads and that book's facts.
struct cSharedTree {
    cHTMLParseTree tree;
    cBkBookReader* reader = nullptr;
    cStoredBookFacts facts;
    // Kept between calls so that each text query reuses the same buffer. Its contents last only
    // until the next query.
    cQString decoded;  // the callback's decoding buffer
    // The text budget (0: none): bytes read and made by the decoder so far.
    uint64_t budget = 0;
    // Counted only while a budget is set, and put back to zero by SetStoredTextBudget.
    uint64_t used = 0;
};

cSharedTree& Shared() {
    static cSharedTree shared;
    return shared;
}

// The facts are reset first, so a null reader leaves plain defaults rather than those of the book
// before. The translation is looked up only for a Bible and keeps its default when the
// abbreviation is not recognized.
void ReadFacts(cBkBookReader* reader, cStoredBookFacts& facts) {
    facts = cStoredBookFacts();
    if (!reader) return;
    cBkGenInfoStg& info = reader->GetGenInfo();
    int edition = 0, revision = 0;
    info.GetIDs(&facts.publisherID, &facts.bookID, &edition, &revision);
    facts.isABible = info.IsABible();
    facts.hideVerseNumbers = info.GetHideVerseNumbers();
    facts.language = static_cast<uint16_t>(info.GetBookLanguage());
    info.GetAbbreviation(facts.abbreviation);
    if (facts.isABible) {
        cBibleReference reference;
        if (reference.SetTranslationByAbbrev(facts.abbreviation.GetData()))
            facts.translation = static_cast<int>(reference.GetTranslation());
    }
}

bool IsVoid(const cHTMLTagElement* node) {
    return cHTMLTagElement::IsVoidElement(node);
}

}  // namespace

// ---- the shared tree -------------------------------------------------------------------

bool StoredNodeCallback(void* userData, int command, void* argument, void* nodeOrBlock,
                        void* /*extra*/, int32_t* outNumber) {
    // The user data is the reader that OpenStoredTree gave to the tree. A command of zero or more
    // is the number of a top-level node to load; negative commands are queries, and unknown ones
    // are refused.
    auto* reader = static_cast<cBkBookReader*>(userData);
    if (!reader) return false;
    cSharedTree& shared = Shared();
    if (command >= 0) {
        cBkHTMLNodeStg* nodes = reader->GetNodes();
        if (!nodes || static_cast<uint32_t>(command) >= nodes->GetNumTopLevelNodes() ||
            !nodeOrBlock)
            return false;
        // The shared facts belong to the reader opened last. A call for another reader gets its
        // own facts, so its nodes are not loaded with the wrong translation or language.
        cStoredBookFacts own;
        const cStoredBookFacts* facts = &shared.facts;
        if (reader != shared.reader) {
            ReadFacts(reader, own);
            facts = &own;
        }
        auto** out = static_cast<cHTMLTagElement**>(nodeOrBlock);
        *out = nullptr;
        // The loader reports success as 0, which is turned round into true here. The out pointer
        // was cleared beforehand, so a refused load does not leave an old node in it.
        return nodes->LoadTopLevelNode(command, facts->translation, facts->language, out) == 0;
    }
    switch (command) {
        case -7: {
            // The number goes both ways: the caller puts in the value to look up and gets back the
            // record. It is overwritten even when nothing matches, so only the return value tells
            // whether the record is usable.
            if (!outNumber) return false;
            uint32_t record = 0, data = 0;
            reader->GetVerseSync().FindEntry(static_cast<uint32_t>(*outNumber), &record, &data);
            *outNumber = static_cast<int32_t>(record);
            return record != 0 && record != kAllText;
        }
        case -5:
            if (outNumber)
                *outNumber = static_cast<int32_t>(reader->GetSections().GetNumSections());
            return true;
        case -2: {
            // The argument holds the text position, and the block names the element that is to
            // receive the text, together with the language, the direction and the configuration
            // for decoding.
            auto* textAt = static_cast<int32_t*>(argument);
            auto* block = static_cast<cHTMLQueryTextAtBlock*>(nodeOrBlock);
            if (!textAt || !block || !block->element) return false;
            const auto* config = static_cast<const cHTMLRenderConfiguration*>(block->data);
            DecodeTextOptions options;
            // The decoder may use only what is left of the budget: with 1000 allowed and 400 used,
            // its limit is 600. The cap keeps a large remainder within 32 bits. Once nothing is
            // left the query fails before any decoding.
            if (shared.budget != 0) {
                if (shared.used >= shared.budget) return false;
                options.Limit = static_cast<uint32_t>(
                    std::min<uint64_t>(shared.budget - shared.used, kAllText - 1));
            }
            const uint32_t from = static_cast<uint32_t>(*textAt);
            const int result = reader->DecodeSectionText(from, block->first, block->second != 0,
                                                         config, shared.decoded, &options);
            // The cost is the bytes read plus the bytes made, so a short text that expands greatly
            // is charged for its result. It is added before the result is tested, so failed
            // decodes use up the budget too.
            if (shared.budget != 0) {
                shared.used += uint64_t{reader->GetLastDecodeEnd() - from} +
                               static_cast<uint64_t>(shared.decoded.GetLength());
            }
            if (result != 0) return false;
            // The text becomes an attribute of the element. FetchText looks for that attribute and
            // does not ask again for an element that has it.
            block->element->GetAttributes().AddText(kAttr_untagged_text, shared.decoded.GetData(),
                                                    shared.decoded.GetLength());
            return true;
        }
        default:
            return false;
    }
}

// Setting a budget also starts the count afresh, so it should be set once before a piece of work
// and not between its sections. Zero removes the limit.
void SetStoredTextBudget(uint64_t bytes) {
    Shared().budget = bytes;
    Shared().used = 0;
}
uint64_t StoredTextBudgetOf(cBkBookReader& reader) {
    // The allowance is 64 times the text length plus 64 KB. A text of 1,000,000 bytes gets 64 *
    // 1,065,536 = 68,194,304, and even an empty one gets 4,194,304. The sum is made in 64 bits so
    // that a long text cannot overflow it.
    return 64 * (uint64_t{reader.GetText().GetTextLength()} + (64 << 10));
}
bool StoredTextBudgetSpent() {
    const cSharedTree& shared = Shared();
    return shared.budget != 0 && shared.used >= shared.budget;
}

cHTMLParseTree& StoredNodeTree() {
    return Shared().tree;
}
cBkBookReader* StoredTreeReader() {
    return Shared().reader;
}
const cStoredBookFacts& StoredBookFacts() {
    return Shared().facts;
}

// The reader and its facts are stored before the tree gets its source, so callbacks for this
// reader find the shared facts ready. On false the shared state has already been switched, and the
// book opened before is no longer current.
bool OpenStoredTree(cBkBookReader* reader) {
    cSharedTree& shared = Shared();
    shared.reader = reader;
    ReadFacts(reader, shared.facts);
    shared.tree.SetNodeStoreSource(StoredNodeCallback, reader);
    if (!reader || !reader->GetNodes()) return false;
    // The callback keeps no head, so this parses nothing; it leaves the tree
    // empty and at its start.
    shared.tree.ParseFirstBlock();
    return true;
}

// Returns the first node under the body root after the seek, and null when the block cannot be
// reached or the body is empty.
cHTMLTagElement* SeekStoredBlock(int32_t blockNumber) {
    cHTMLParseTree& tree = Shared().tree;
    if (!tree.SeekBlock(blockNumber) || !tree.GetBodyRoot()) return nullptr;
    return AsElement(tree.GetBodyRoot()->GetFirstChild());
}

// Advances the shared tree by one block from where it stands; the node passed in has no influence.
bool NextStoredBlock(cHTMLTagElement* /*node*/) {
    return Shared().tree.ParseNextBlock(nullptr);
}

// ---- text --------------------------------------------------------------------------

int DecodeUTF8CharEndingAt(const char* text, int index, int* codePoint) {
    // Null text or an index of zero or less gives a length of 1 and leaves the code point unset,
    // so a caller must not read it in that case.
    if (index <= 0 || !text) return 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Steps back over at most three continuation bytes to the lead byte. The sequence counts only
    // if the length named by the lead ends exactly at index; otherwise the byte at index stands
    // for itself. For C3 A9 with index on A9, the lead gives 3 and the result is 3 << 6 | 0x29 =
    // 0xE9, length 2.
    int start = index;
    while (start > 0 && index - start < 3 && (bytes[start] & 0xC0) == 0x80) --start;
    const unsigned lead = bytes[start];
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == index - start + 1 && length > 1) {
        int value = static_cast<int>(lead & (0x7F >> length));
        for (int i = start + 1; i <= index; ++i) value = value << 6 | (bytes[i] & 0x3F);
        if (codePoint) *codePoint = value;
        return length;
    }
    if (codePoint) *codePoint = bytes[index];
    return 1;
}

namespace {

// The code point of the UTF-8 sequence at p (valid and shortest form), its
// length in *length; -1 for a byte that starts none.
int DecodeAt(const unsigned char* p, const unsigned char* end, int* length) {
    // The caller must make sure that p is before end. On -1 the length is left untouched, so
    // callers choose their own step. Leads C0 and C1 could only start overlong forms, and F5 and
    // above would pass 0x10FFFF, so they are refused at once.
    const unsigned lead = *p;
    int n, value;
    if (lead < 0x80) {
        *length = 1;
        return static_cast<int>(lead);
    } else if (lead >= 0xC2 && lead < 0xE0) {
        n = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        n = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        n = 4;
        value = lead & 0x07;
    } else {
        return -1;
    }
    if (end - p < n) return -1;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return -1;
        value = value << 6 | (p[i] & 0x3F);
    }
    // The least value for each sequence length rejects overlong forms: E0 80 AF yields 0x2F, below
    // the 0x800 that three bytes need. Surrogates are let through on purpose, because
    // AppendTextAsEntities joins pairs of them.
    static constexpr int kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[n] || value > 0x10FFFF) return -1;
    *length = n;
    return value;
}

// Prefers a named entity and falls back to a hexadecimal reference, so 0x1F600, being above
// 0xFFFF, becomes &#x1F600;. A surrogate that reaches this point has no partner and is replaced by
// 0xFFFD, since a reference to it would not be valid HTML.
void PutReference(cQString& out, int code) {
    static cQString entity;
    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
    if (code <= 0xFFFF && CodeToEntity(code, entity)) {
        Put(out, entity);
        return;
    }
    char text[16];
    Put(out, text, std::snprintf(text, sizeof text, "&#x%X;", static_cast<unsigned>(code)));
}

// These control bytes pass through to the output unchanged; AppendTextAsEntities drops the other
// ones below 0x20.
bool IsKeptControl(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == 0x01 || c == 0x05 || c == 0x06;
}

}  // namespace

// Makes the output pure ASCII. Printable ASCII is copied in runs as it stands, including < and &,
// so markup and references already in the text keep working; a caller with raw text must escape
// those itself. The pending run is flushed whenever another kind of byte turns up, and once more
// at the end.
void AppendTextAsEntities(cQString& out, const char* text, int length) {
    if (!text || length <= 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    const unsigned char* run = p;
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x7F) {
            ++p;
            continue;
        }
        Put(out, reinterpret_cast<const char*>(run), static_cast<int>(p - run));
        if (c < 0x80) {
            if (IsKeptControl(c)) Put(out, reinterpret_cast<const char*>(p), 1);
            ++p;
        } else {
            int n = 1;
            int code = DecodeAt(p, end, &n);
            // A byte that starts no valid sequence is taken alone and the walk moves on by one, so
            // the bytes after it still get their chance. A lone E9 comes out as the reference for
            // 0xE9, while a lone 93 falls into the control range below and disappears.
            if (code < 0) {
                code = c;  // Latin-1
                n = 1;
            } else if (code >= 0xD800 && code < 0xDC00 && end - p >= 6) {
                // A pair written as two three-byte sequences: one character.
                int m = 0;
                // The bytes ED A0 BD ED B8 80 give 0xD83D and 0xDE00, which join to 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600 and use up six bytes. When no low half follows,
                // the high half stays alone and PutReference replaces it.
                const int low = DecodeAt(p + n, end, &m);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    n += m;
                }
            }
            if (code == 0x7F || (code >= 0x80 && code < 0xA0)) {
                // C1 controls are left out like C0 ones.
            } else {
                PutReference(out, code);
            }
            p += n;
        }
        run = p;
    }
    Put(out, reinterpret_cast<const char*>(run), static_cast<int>(p - run));
}

// ---- verse spans -----------------------------------------------------------------------

void OpenVerseSpan(cQString& out, cHTMLRenderState& state) {
    // The id is the verse id, the word text and the counter. The counter advances after each
    // opening, so a verse whose span is closed and reopened several times does not repeat an id.
    Put(out, "<span class=\"");
    Put(out, state.spanClass);
    Put(out, "\" id=\"");
    Put(out, state.verseId);
    Put(out, "text");
    Put(out, state.spanCounter);
    Put(out, "\">");
    NextBase36(state.spanCounter);
    state.spanState = cHTMLRenderState::kOpen;
}

// Uses the counter without advancing it; that is left to the span opened next. This writes the
// divisions that are reopened later in a verse, while RenderSync writes the first one itself with
// the bare verse reference as its id.
void OpenVerseDivision(cQString& out, cHTMLRenderState& state) {
    Put(out, "<div class=\"vrs\" id=\"");
    Put(out, state.verseId);
    Put(out, state.spanCounter);
    Put(out, "\">");
    state.divisionState = cHTMLRenderState::kOpen;
}

// ---- the window test -------------------------------------------------------------------

namespace {

// Gives the position stored on the node itself, not on its children. Without one the value stays
// as it was, so callers test the result or set a default first.
bool OwnTextAt(const cHTMLTagElement* node, uint32_t* value) {
    const cHTMLTagAttributes& a = node->GetAttributes();
    const int i = a.Find("$textat");
    if (i < 0) return false;
    *value = static_cast<uint32_t>(a.GetValueAt(i).ToInt(10));
    return true;
}

bool InRange(uint32_t value, uint32_t low, uint32_t high) {
    return value >= low && value <= high;
}

}  // namespace

// True when the node's subtree has a text position from low to high, both included, or when its
// text runs on to the next position and that one is in the window. This is the one-node form of
// the question that cChainIndex answers for a whole chain.
bool HasTextInWindow(cHTMLTagElement* node, uint32_t low, uint32_t high) {
    if (!node) return false;
    // The subtree in document order; the last node of it tells whether text
    // follows inside the subtree or must be looked for after it.
    std::vector<cHTMLTagElement*> pending{node};
    cHTMLTagElement* last = node;
    while (!pending.empty()) {
        cHTMLTagElement* n = pending.back();
        pending.pop_back();
        last = n;
        uint32_t at;
        if (OwnTextAt(n, &at) && InRange(at, low, high)) return true;
        // Children are pushed last to first so that the first is popped first. The walk must
        // follow document order, or the last node visited would not be the end of the subtree.
        for (auto* c = AsElement(n->GetLastChild()); c; c = AsElement(c->GetPrevSibling()))
            pending.push_back(c);
    }
    uint32_t at;
    // A subtree that ends in a node with its own position has been judged completely, and the
    // positions after it belong to others. Only an open end justifies the search forward.
    if (OwnTextAt(last, &at)) return false;
    int32_t next = -1;
    return StoredNodeTree().FindTextAtForward(last, &next, true) &&
           InRange(static_cast<uint32_t>(next), low, high);
}

// ---- the renderer ----------------------------------------------------------------------

namespace {

// The nodes of one sibling chain with their subtrees in document order, with
// what the window test needs of each: the renderer walks the chain by index,
// so each node's test is two lookups and the search past the chain (the one
// that parses further blocks) runs at most once.
struct cChainIndex {
    std::vector<cHTMLTagElement*> nodes;
    std::vector<uint32_t> ends;      // one past the node's subtree
    std::vector<uint8_t> hasText;    // the node has its own text position
    std::vector<uint32_t> inWindow;  // text positions in the window before each node
    std::vector<int64_t> nextText;   // the first text position at or after; -1 none in chain
    int64_t after = -2;              // the first after the chain (-2 not yet searched, -1 none)
    uint32_t low = 0, high = 0;

    // Lists the given node, its later siblings and their subtrees. For A with children B and C,
    // followed by D, the nodes are A B C D and the ends are 3, 2, 3, 4. The vectors are cleared
    // but not freed, so later builds reuse their memory.
    void Build(cHTMLTagElement* first, uint32_t lo, uint32_t hi) {
        low = lo;
        high = hi;
        after = -2;
        nodes.clear();
        ends.clear();
        hasText.clear();
        inWindow.clear();
        nextText.clear();
        // Preorder, iteratively: the open ancestors on a stack; a node's end
        // is fixed when the walk leaves its subtree.
        std::vector<uint32_t>& open = scratch;
        open.clear();
        for (cHTMLTagElement* n = first; n;) {
            const uint32_t index = static_cast<uint32_t>(nodes.size());
            nodes.push_back(n);
            ends.push_back(index + 1);
            uint32_t at = 0;
            const bool own = OwnTextAt(n, &at);
            hasText.push_back(own);
            nextText.push_back(own ? int64_t{at} : -1);
            // At the nesting limit a node is treated as a leaf: its children get no entry in the
            // index, and the stack of ancestors stays bounded.
            if (n->GetFirstChild() && open.size() < cHTMLParseTree::kMaxNestingDepth) {
                open.push_back(index);
                n = AsElement(n->GetFirstChild());
                continue;
            }
            for (;;) {
                if (n->GetNextSibling()) {
                    n = AsElement(n->GetNextSibling());
                    break;
                }
                if (open.empty()) {
                    n = nullptr;
                    break;
                }
                // The last child is done, so the parent's subtree ends at the current count. The
                // walk then goes on from the parent and looks for its next sibling, climbing
                // further if there is none.
                const uint32_t parent = open.back();
                open.pop_back();
                ends[parent] = static_cast<uint32_t>(nodes.size());
                n = nodes[parent];
            }
        }
        const size_t count = nodes.size();
        // Running counts with one extra entry, so the positions in the window within a subtree are
        // a difference of two entries. With B at 100, D at 250 and the window 90 to 120, the
        // counts for A B C D are 0 0 1 1 1.
        inWindow.assign(count + 1, 0);
        for (size_t i = 0; i < count; ++i)
            inWindow[i + 1] =
                inWindow[i] +
                (hasText[i] && InRange(static_cast<uint32_t>(nextText[i]), low, high));
        // Filling backwards gives each node without a position the next one in the chain: with B
        // at 100 and D at 250, the row for A B C D becomes 100 100 250 250. The hasText flags
        // still tell which nodes own theirs.
        for (size_t i = count; i-- > 1;)
            if (nextText[i - 1] < 0) nextText[i - 1] = nextText[i];
    }

    // In the example with B at 100, D at 250 and the window 90 to 120, A is inside because its
    // counts differ, 1 against 0. C has equal counts and no position of its own, so the next one,
    // 250, decides and it is outside.
    bool InWindow(uint32_t i, cHTMLParseTree& tree) {
        const uint32_t end = ends[i];
        if (inWindow[end] != inWindow[i]) return true;
        if (hasText[end - 1]) return false;
        int64_t next = end < nodes.size() ? nextText[end] : -1;
        if (next < 0) {
            // The answer is the same for every node whose text runs past the chain, so it is kept
            // until the next Build. Positions are widened through unsigned, which keeps large ones
            // positive and leaves -1 free to mean none.
            if (after == -2) {
                int32_t found = -1;
                after = tree.FindTextAtForward(nodes.back(), &found, true)
                            ? int64_t{static_cast<uint32_t>(found)}
                            : -1;
            }
            next = after;
        }
        return next >= 0 && InRange(static_cast<uint32_t>(next), low, high);
    }

    std::vector<uint32_t> scratch;
};

// The configuration's optional pointers resolved once into plain values. Of the font modes, -1
// writes a font tag for the language and 1 writes the language element itself; other values write
// no tag for it.
struct cOptions {
    bool showVerseNumbers, ignoreHide, showNotes, keepLinks, wocColor, wocBold;
    int32_t fontMode;  // -2 when not set
    uint32_t variant;
};

class cRenderer {
public:
    cRenderer(cQString& out, cHTMLRenderState& state, const cHTMLRenderConfiguration& config,
              int level)
        : out_(out),
          state_(state),
          config_(config),
          level_(level),
          tree_(StoredNodeTree()),
          facts_(StoredBookFacts()) {
        using C = cHTMLRenderConfiguration;
        options_ = {C::IsOn(config.ShowVerseNumbers),
                    C::IsOn(config.IgnoreHideVerseNumbers),
                    C::IsOn(config.ShowNotes),
                    C::IsOn(config.KeepLinks),
                    C::IsOn(config.WordsOfChristInColor),
                    C::IsOn(config.WordsOfChristInBold),
                    config.LanguageFontMode ? *config.LanguageFontMode : -2,
                    config.LayoutVariant};
    }

    // A node is written only if it passes both limits, blocks firstBlock to endBlock and text
    // positions start to end, with all four ends included. The index must be built before the
    // walk, which knows nodes only by their number in it.
    void Render(cHTMLTagElement* first, uint32_t firstBlock, uint32_t start, uint32_t endBlock,
                uint32_t end, uint16_t language) {
        firstBlock_ = firstBlock;
        endBlock_ = endBlock;
        language_ = language;
        rightToLeft_ = IsRightToLeftLanguage(language);
        index_ = &Index(level_);
        index_->Build(first, start, end);
        RenderRange(0, static_cast<uint32_t>(index_->nodes.size()), 0);
    }

private:
    // One index per nesting level of renderings (a note's content is one).
    static cChainIndex& Index(int level) {
        // A note is rendered while the outer walk is still in the middle of its own index, so each
        // level needs a separate one. They are held by pointer because the outer renderer keeps
        // the address while the pool grows. Two renderings at the same level must not overlap.
        static std::vector<std::unique_ptr<cChainIndex>> pool;
        while (pool.size() <= static_cast<size_t>(level))
            pool.push_back(std::make_unique<cChainIndex>());
        return *pool[static_cast<size_t>(level)];
    }

    // An element whose open tag was written: where it stands in out and its
    // close text, so that a verse container around it can be unwound.
    struct cOpenElement {
        // An offset and not a pointer, because the output buffer may move as it grows. CloseVerse
        // updates it when the tag is written again.
        int openAt = 0;
        int openLength = 0;
        cQString close;
    };

    void RenderRange(uint32_t first, uint32_t stop, int depth) {
        // Stepping to the end of each subtree visits siblings only; RenderNode takes care of the
        // children.
        for (uint32_t i = first; i < stop; i = index_->ends[i]) RenderNode(i, depth);
    }

    void Reopen() {
        // The division goes first because the span belongs inside it. Only containers waiting to
        // be reopened are touched; closed ones stay closed until the next verse sync.
        if (options_.variant == 1 && state_.divisionState == cHTMLRenderState::kReopen)
            OpenDivision();
        if (state_.spanState == cHTMLRenderState::kReopen) OpenSpan();
    }
    void OpenSpan() {
        OpenVerseSpan(out_, state_);
        // The depth is the number of elements open around the span. CloseVerse compares it with
        // later depths to find out what was opened inside the span.
        state_.spanDepth = Depth();
        state_.spanInsideDivision = state_.divisionState == cHTMLRenderState::kOpen;
    }
    void OpenDivision() {
        OpenVerseDivision(out_, state_);
        MarkDivisionOpen();
    }
    void MarkDivisionOpen() {
        state_.divisionState = cHTMLRenderState::kOpen;
        state_.divisionDepth = Depth();
        state_.spanInsideDivision = false;
    }
    int Depth() const { return static_cast<int>(used_); }

    // Closes the open verse span and division (their state becomes `to`).
    // Elements opened inside one of them are closed first and opened again
    // after it, so the tags nest.
    void CloseVerse(int to, int minimumDepth) {
        // Only containers opened at minimumDepth or deeper are closed, so 0 takes both. With a
        // span at depth 1 and a <b> opened inside it, the output gets </b></span>, and then <b>
        // again because that element is still open.
        bool span = state_.spanState == cHTMLRenderState::kOpen && state_.spanDepth >= minimumDepth;
        bool division =
            state_.divisionState == cHTMLRenderState::kOpen && state_.divisionDepth >= minimumDepth;
        if (!span && !division) return;
        // The inner container first: the deeper one, or at one depth the one
        // opened last.
        const bool spanFirst =
            !division ||
            (span && (state_.spanDepth > state_.divisionDepth ||
                      (state_.spanDepth == state_.divisionDepth && state_.spanInsideDivision)));
        const int depth = Depth();
        int d = depth;
        for (int pass = 0; pass < 2; ++pass) {
            const bool isSpan = (pass == 0) == spanFirst;
            if (isSpan ? !span : !division) continue;
            // The recorded depth is the number of elements outside the container, so those above
            // it are closed first, innermost first. The minimum keeps the index within the
            // elements this renderer has open.
            const int at = std::min(isSpan ? state_.spanDepth : state_.divisionDepth, depth);
            for (; d > at; --d) Put(out_, open_[static_cast<size_t>(d - 1)].close);
            Put(out_, isSpan ? "</span>" : "</div>");
            (isSpan ? state_.spanState : state_.divisionState) = to;
        }
        // The open tags are copied back from the output, outermost first. The copy goes through
        // scratch_ because appending may move the buffer that is being read.
        for (; d < depth; ++d) {
            cOpenElement& e = open_[static_cast<size_t>(d)];
            scratch_.MakeEmpty();
            scratch_.AppendRaw(out_.GetData() + e.openAt, e.openLength);
            e.openAt = out_.GetLength();
            Put(out_, scratch_);
        }
    }

    // Writes an open tag and, for an element that is closed, remembers it.
    void WriteOpen(const cQString& open, const cQString& close) {
        const int at = out_.GetLength();
        Put(out_, open);
        // Tags without a close text, such as br, are written but not remembered, since there is
        // nothing to unwind.
        if (close.IsEmpty()) return;
        if (used_ == open_.size()) open_.emplace_back();
        cOpenElement& e = open_[used_++];
        e.openAt = at;
        e.openLength = open.GetLength();
        e.close = close;
    }

    // A verse container opened inside the element is closed before it.
    void WriteClose() {
        // Depth still counts the element being closed, so this catches exactly the containers
        // opened inside it. If it were popped first, a container opened just before the element
        // would be closed as well.
        CloseVerse(cHTMLRenderState::kReopen, Depth());
        Put(out_, open_[--used_].close);
    }

    void RenderNode(uint32_t i, int depth);
    bool RenderLsElement(cHTMLTagElement* node, bool inWindow, cQString& open, cQString& close);
    void RenderSync(cHTMLTagElement* node, bool inWindow);
    void RenderNote(cHTMLTagElement* node);
    void RenderImage(cHTMLTagElement* node);
    void WriteText(const cHTMLTagElement* node);
    // The node's text, fetched from the book when missing.
    void FetchText(cHTMLTagElement* node);

    cQString& out_;
    // Shared with the renderers of notes and owned by the caller, so verse ids, note ids and open
    // containers outlast this object.
    cHTMLRenderState& state_;
    const cHTMLRenderConfiguration& config_;
    int level_;
    cHTMLParseTree& tree_;
    const cStoredBookFacts& facts_;
    cOptions options_;
    cChainIndex* index_ = nullptr;
    uint32_t firstBlock_ = 0, endBlock_ = 0;
    uint16_t language_ = 1033;
    bool rightToLeft_ = false;
    std::vector<cOpenElement> open_;  // entries past used_ are spares
    size_t used_ = 0;
    cQString scratch_;
};

// Elements written with their tags when in the window, reopening the verse
// span first (inline) or not (block).
bool IsInlineKept(int32_t tag) {
    switch (tag) {
        case kTag_b:
        case kTag_big:
        case kTag_br:
        case kTag_font:
        case kTag_i:
        case kTag_nobr:
        case kTag_pre:
        case kTag_s:
        case kTag_small:
        case kTag_sub:
        case kTag_sup:
        case kTag_u:
            return true;
        default:
            return false;
    }
}

// The levels h7 to h9 are not listed, because RenderNode tests for them separately and writes them
// under another name.
bool IsBlockKept(int32_t tag) {
    switch (tag) {
        case kTag_blockquote:
        case kTag_caption:
        case kTag_col:
        case kTag_colgroup:
        case kTag_dd:
        case kTag_dir:
        case kTag_dl:
        case kTag_dt:
        case kTag_h1:
        case kTag_h2:
        case kTag_h3:
        case kTag_h4:
        case kTag_h5:
        case kTag_h6:
        case kTag_hr:
        case kTag_li:
        case kTag_ol:
        case kTag_p:
        case kTag_table:
        case kTag_tbody:
        case kTag_td:
        case kTag_tfoot:
        case kTag_th:
        case kTag_thead:
        case kTag_tr:
        case kTag_ul:
            return true;
        default:
            return false;
    }
}

// A void element gets an empty close text, which is also the sign for WriteOpen and RenderNode not
// to track it.
void CloseTextOf(const cHTMLTagElement* node, cQString& close) {
    close.MakeEmpty();
    if (IsVoid(node)) return;
    close = "</";
    close += TagNameFromId(node->GetTagId());
    close += ">";
}

void cRenderer::FetchText(cHTMLTagElement* node) {
    const cHTMLTagAttributes& a = node->GetAttributes();
    if (a.Has(kAttr_untagged_text) || !a.Has(kAttr_Dollar_textat)) return;
    // The tree passes this on to StoredNodeCallback, which stores the text on the node. If it
    // refuses, for example with the budget spent, the node stays without text and WriteText writes
    // nothing. The callback only reads the configuration, which is why the const can be cast away.
    tree_.QueryTextAt(node, language_, rightToLeft_ ? 1 : 0,
                      const_cast<cHTMLRenderConfiguration*>(&config_));
}

void cRenderer::WriteText(const cHTMLTagElement* node) {
    const char* text;
    int length;
    const cHTMLTagAttributes& a = node->GetAttributes();
    // Leaves before Reopen when there is nothing to write, so an empty text does not produce an
    // empty verse span.
    if (!a.GetValueSpan(a.Find("untagged_text"), text, length) || length == 0) return;
    Reopen();
    AppendTextAsEntities(out_, text, length);
}

void cRenderer::RenderNode(uint32_t i, int depth) {
    cHTMLTagElement* node = index_->nodes[i];
    const int32_t tag = node->GetTagId();
    const bool inWindow = index_->InWindow(i, tree_);
    const uint32_t block = node->GetBlockNumber();
    if (block < firstBlock_ || block > endBlock_) return;
    // Top-level nodes are the blocks directly under the body root. The parent is tested first
    // because a node without one would otherwise match a missing root.
    const bool topLevel = node->GetParent() && node->GetParent() == tree_.GetBodyRoot();

    if (topLevel && !state_.isABible && options_.variant == 1) {
        // Several sections may start in one block, and each gets its hidden marker. With
        // firstSection 10 and starts 5, 5, 7, block 5 gets _s10 and _s11. The markers come before
        // the block's own tag.
        for (int s = 0, n = state_.sectionStarts.GetSize(); s < n; ++s) {
            if (static_cast<uint32_t>(state_.sectionStarts[s]) != block) continue;
            Put(out_, "<div class=\"sectionnum\" style=\"display:none\" id=\"_s");
            PutNumber(out_, int64_t{s} + state_.firstSection);
            Put(out_, "\"></div>");
        }
    }

    cQString open, close;
    // Becomes true when RenderLsElement has written the subtree or decided to leave it out; the
    // children and the node's text are then skipped.
    bool write = false, fullyHandled = false;
    if (tag == kTag_a) {
        // With links turned off only the tag is dropped; the link's words are still rendered below
        // as ordinary content.
        if (inWindow && options_.keepLinks) {
            Reopen();
            write = true;
        }
    } else if (tag == kTag_area) {
        write = options_.keepLinks;
    } else if (IsInlineKept(tag)) {
        if (inWindow) {
            Reopen();
            write = true;
        }
    } else if (tag == kTag_h7 || tag == kTag_h8 || tag == kTag_h9 || IsBlockKept(tag)) {
        write = inWindow;
    } else if (tag == kTag_img) {
        if (inWindow) RenderImage(node);
    } else if (tag == kTag_map) {
        if (options_.keepLinks) {
            // Name and id become the block number because RenderImage points a picture at its map
            // by number, as # and the digits.
            scratch_.MakeEmpty();
            scratch_.FormatInteger(static_cast<int64_t>(block));
            node->GetAttributes().Add(kAttr_name, scratch_.GetData());
            node->GetAttributes().Add(kAttr_id, scratch_.GetData());
            write = true;
        }
    } else if (tag != kTag_untagged_text) {
        fullyHandled = RenderLsElement(node, inWindow, open, close);
    }
    if (write) {
        OpenTagText(node, true, open);
        CloseTextOf(node, close);
        if (tag == kTag_h7 || tag == kTag_h8 || tag == kTag_h9) {
            // The tag's name only; the attributes stay as they are.
            open.Delete(1, 2);
            open.Insert(1, "h6");
            close = "</h6>";
        }
    }
    if (!open.IsEmpty()) WriteOpen(open, close);
    // Must match the condition under which WriteOpen remembers an element; otherwise WriteClose
    // would pop the entry of an outer one.
    const bool closes = !open.IsEmpty() && !close.IsEmpty();

    if (!fullyHandled) {
        if (node->GetFirstChild()) {
            RenderRange(i + 1, index_->ends[i], depth + 1);
        } else if (inWindow && tag != kTag_img && tag != kTag_area) {
            FetchText(node);
            WriteText(node);
        }
    }
    if (closes) WriteClose();
    // A block's end closes its verse containers for good measure: they are
    // reopened with the next block's content.
    if (topLevel) CloseVerse(cHTMLRenderState::kReopen, 0);
}

void cRenderer::RenderImage(cHTMLTagElement* node) {
    Reopen();
    cHTMLTagAttributes& a = node->GetAttributes();
    // The stored-node source knows no picture sizes: without "width", 0.
    const int width = a.Has(kAttr_width) ? a.GetValue(kAttr_width).ToInt(10) : 0;
    if (width > state_.largestImageWidth) state_.largestImageWidth = width;
    cQString src = a.GetValue(kAttr_src);
    if (src.Find("logo100x24.bmp") >= 0) {
        src.Replace("logo100x24.bmp", "images/logo100x24.gif");
    } else {
        const char* extension = config_.ImageExtension ? config_.ImageExtension->GetData() : ".gif";
        // For publisher 3, book 12 and the default extension, MAP1.BMP becomes
        // images/3/12/MAP1.gif. The logo file is handled above because it does not belong to a
        // book's own folder.
        src.ReplaceNoCase(".bmp", extension);
        cQString path("images/");
        path.FormatInteger(static_cast<int64_t>(facts_.publisherID), 10, true);
        path += "/";
        path.FormatInteger(static_cast<int64_t>(facts_.bookID), 10, true);
        path += "/";
        path += src;
        src = path;
    }
    a.Add(kAttr_src, src.GetData());
    if (a.Has(kAttr_usemap)) {
        cQString usemap = a.GetValue(kAttr_usemap);
        // The number names the block that holds the map. It is noted once in the state, however
        // many pictures use it, and written as a fragment that matches the name given to the map
        // in RenderNode.
        const int32_t map = usemap.ToInt(10);
        if (state_.pendingMapBlocks.Find(map) < 0) state_.pendingMapBlocks.Add(map);
        usemap.Insert(0, "#");
        a.Add(kAttr_usemap, usemap.GetData());
    }
    cQString open;
    OpenTagText(node, true, open);
    Put(out_, open);
}

// True means that the subtree is finished and RenderNode must not enter it; false means that the
// children follow. Text put into open and close is written by RenderNode around those children.
bool cRenderer::RenderLsElement(cHTMLTagElement* node, bool inWindow, cQString& open,
                                cQString& close) {
    switch (node->GetTagId()) {
        case kTag_ls_lang: {
            if (!inWindow) return false;
            Reopen();
            if (options_.fontMode == -1) {
                const unsigned short id =
                    LanguageIdFromName(node->GetAttributes().GetValue(kAttr_value).GetData());
                cQString font;
                GetFontNameForLanguage(font, id);
                if (font.IsEmpty()) GetAltFontNameForLanguage(font, id);
                cQString value(font);
                cHTMLTagElement tagged;
                tagged.SetTagId(kTag_font);
                tagged.GetAttributes().Add(kAttr_face, value.GetData());
                OpenTagText(&tagged, true, open);
                close = "</font>";
            } else if (options_.fontMode == 1) {
                OpenTagText(node, true, open);
                CloseTextOf(node, close);
            }
            return false;
        }
        case kTag_ls_link: {
            if (!inWindow) return true;
            Reopen();
            // The link's text: every text of its subtree, in order.
            scratch_.MakeEmpty();
            // The texts are joined before anything is done with them, because a tag inside the
            // link text may begin in one node and end in another. Children are pushed in reverse
            // to come out in document order.
            std::vector<cHTMLTagElement*> pending{node};
            while (!pending.empty()) {
                cHTMLTagElement* n = pending.back();
                pending.pop_back();
                if (!n->GetFirstChild()) {
                    FetchText(n);
                    Put(scratch_, n->GetAttributes().GetValue(kAttr_untagged_text));
                }
                for (auto* c = AsElement(n->GetLastChild()); c; c = AsElement(c->GetPrevSibling()))
                    pending.push_back(c);
            }
            // Without links the tags go; references stay references.
            if (!options_.keepLinks) StripTags(scratch_, 4, false);
            AppendTextAsEntities(out_, scratch_.GetData(), scratch_.GetLength());
            return true;
        }
        case kTag_ls_nolinks:
            Reopen();
            return false;
        case kTag_ls_noconc:
            if (state_.spanState == cHTMLRenderState::kReopen) OpenSpan();
            return false;
        case kTag_ls_woc: {
            if (!inWindow) return false;
            Reopen();
            if (options_.wocColor) {
                open = "<font color=\"";
                if (config_.WordsOfChristColor) {
                    char hex[8];
                    // The masks keep each part to two digits, so # and six digits with the
                    // terminator fill the eight bytes exactly.
                    const cColorValue& c = *config_.WordsOfChristColor;
                    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.GetRed() & 0xFF,
                                  c.GetGreen() & 0xFF, c.GetBlue() & 0xFF);
                    open += hex;
                } else {
                    open += "red";
                }
                open += "\">";
                close = "</font>";
            } else {
                open = "<span class=\"woc\">";
                close = "</span>";
            }
            // Both tags share one entry among the open elements, so their closing tags must come
            // in reverse: <font ...><b> is closed by </b></font>.
            if (options_.wocBold) {
                open += "<b>";
                close.Insert(0, "</b>");
            }
            return false;
        }
        case kTag_ls_note:
            if (!inWindow) return true;
            RenderNote(node);
            return true;
        case kTag_ls_sync:
            RenderSync(node, inWindow);
            return false;
        default:
            return false;
    }
}

void cRenderer::RenderNote(cHTMLTagElement* node) {
    if (options_.variant == 1 && state_.divisionState == cHTMLRenderState::kReopen) OpenDivision();
    if (state_.spanState == cHTMLRenderState::kReopen) OpenSpan();
    // With notes off the content is dropped and the note id does not advance, but verse containers
    // waiting to be reopened have been opened by now.
    if (!options_.showNotes) return;
    const cQString id(state_.noteId);
    const bool extended = options_.variant == 1;
    // In layout 1 the note stands in the text, and state_.notes is only a buffer for it, emptied
    // before and after. Otherwise the notes gather there for the caller, linked both ways: for the
    // id a, the mark links to notea and the note links back to backa.
    if (extended) {
        Put(out_, "<div class=\"tnote\" id=\"tnote.");
        Put(out_, id);
        Put(out_, "\">");
        state_.notes.MakeEmpty();
    } else {
        Put(out_, "<a href=\"#note");
        Put(out_, id);
        Put(out_, "\" id=\"back");
        Put(out_, id);
        Put(out_, "\" class=\"translatorsnotelink\">");
        Put(out_, id);
        Put(out_, "</a>");
        Put(state_.notes, "<p class=\"translatorsnote\" id=\"note");
        Put(state_.notes, id);
        Put(state_.notes, "\"><a href=\"#back");
        Put(state_.notes, id);
        Put(state_.notes, "\" class=\"translatorsnotelinkback\">Back</a>&nbsp;");
        Put(state_.notes, id);
        Put(state_.notes, ".&nbsp;");
    }
    // The note's own content leaves the verse containers of the text alone.
    const int spanState = state_.spanState, divisionState = state_.divisionState;
    // Marked closed, the containers are ignored by Reopen and CloseVerse. The inner renderer
    // counts its depth from zero, so the recorded depths would be wrong for it. Both states are
    // put back after the content.
    state_.spanState = state_.divisionState = cHTMLRenderState::kClosed;
    if (node->GetFirstChild()) {
        // The window starts at the note's own position, or at 0 if it has none, and is open at the
        // top. What confines the rendering to the note is its chain of children and its single
        // block.
        uint32_t at = 0;
        OwnTextAt(node, &at);
        const uint16_t language = config_.Language ? *config_.Language : language_;
        cRenderer inner(state_.notes, state_, config_, level_ + 1);
        inner.Render(AsElement(node->GetFirstChild()), node->GetBlockNumber(), at,
                     node->GetBlockNumber(), kAllText, language);
        // The inner rendering searched its own chain; ours is as it was.
    } else {
        FetchText(node);
        const char* text;
        int length;
        const cHTMLTagAttributes& a = node->GetAttributes();
        if (a.GetValueSpan(a.Find("untagged_text"), text, length))
            AppendTextAsEntities(state_.notes, text, length);
    }
    state_.spanState = spanState;
    state_.divisionState = divisionState;
    if (extended) {
        Put(out_, state_.notes);
        Put(out_, "</div>");
        state_.notes.MakeEmpty();
    } else {
        Put(state_.notes, "</p>");
    }
    // Advanced only after the note is complete, so the mark, the note and the link back share one
    // id.
    NextLetterId(state_.noteId);
}

void cRenderer::RenderSync(cHTMLTagElement* node, bool inWindow) {
    const cHTMLTagAttributes& a = node->GetAttributes();
    if (inWindow && facts_.isABible && a.Has(kAttr_value) &&
        a.GetValue(kAttr_type).CompareNoCase("verse") == 0) {
        cBibleReference reference;
        if (!facts_.abbreviation.IsEmpty())
            reference.SetTranslationByAbbrev(facts_.abbreviation.GetData());
        reference.SetLanguage(facts_.language);
        const cQString value = a.GetValue(kAttr_value);
        int position = 0;
        reference.ParseRefList(value.GetData(), position);
        // Book, chapter and verse are packed one byte each: 0x2B0310 is book 43, chapter 3, verse
        // 16. A value that yields no reference counts as 0, which makes all three zero.
        const uint32_t packed = reference.HasRanges() ? reference.GetPackedStart() : 0;
        const int book = static_cast<int>(packed >> 16 & 0xFF);
        const int chapter = static_cast<int>(packed >> 8 & 0xFF);
        const int verse = static_cast<int>(packed & 0xFF);

        // The verse before ends for good, so its containers become closed and not waiting to be
        // reopened. Elements still open around the sync are closed and written again by
        // CloseVerse.
        CloseVerse(cHTMLRenderState::kClosed, 0);
        const bool extended = options_.variant == 1;
        // Every verse sync starts the verse's containers; "now" decides
        // only whether its number is shown.
        state_.spanCounter.MakeEmpty();
        state_.verseId.MakeEmpty();
        // Book 43, chapter 3, verse 16 has the id 43.3.16 in layout 1 and 043003016 in the other
        // one, where the fixed width keeps the digits unambiguous.
        if (extended) {
            PutNumber(state_.verseId, book);
            Put(state_.verseId, ".");
            PutNumber(state_.verseId, chapter);
            Put(state_.verseId, ".");
            PutNumber(state_.verseId, verse);
            state_.spanClass = "vrshglt";
        } else {
            PutNumber(state_.verseId, book, 3);
            PutNumber(state_.verseId, chapter, 3);
            PutNumber(state_.verseId, verse, 3);
            state_.spanClass = "HL_none";
        }
        const bool now = a.GetValue(kAttr_display).CompareNoCase("now") == 0;
        const bool number =
            now && (!facts_.hideVerseNumbers || options_.ignoreHide) && options_.showVerseNumbers;
        cQString bcv;
        PutNumber(bcv, book);
        Put(bcv, ".");
        PutNumber(bcv, chapter);
        Put(bcv, ".");
        PutNumber(bcv, verse);
        if (extended) {
            Put(out_, "<div id=\"");
            Put(out_, bcv);
            Put(out_, "\" class=\"vrs\">");
            MarkDivisionOpen();
            // The dot is added only after the verse's first division has been written. The ids of
            // its spans and reopened divisions carry the dot and so differ from that of the verse
            // itself.
            Put(state_.verseId, ".");
        }
        if (number) {
            uint32_t flags = kRefUTF8;
            // Shows only as much of the reference as is new: chapter 1 verse 1 in full, 3:1
            // without the book, and 3:16 as the verse alone.
            if (!(chapter == 1 && verse == 1))
                flags |= (verse != 1 || IsSingleChapterBook(book)) ? kRefVerseOnly : kRefNoBook;
            reference.FormatRefList(flags);
            if (extended) {
                Put(out_, "<div class=\"vrsno\">");
            } else {
                Put(out_, "<a href=\"javascript: loadPage('versemenu.asp?t=");
                PutNumber(out_, facts_.translation);
                Put(out_, "&b=");
                PutNumber(out_, book);
                Put(out_, "&c=");
                PutNumber(out_, chapter);
                Put(out_, "&v=");
                PutNumber(out_, verse);
                Put(out_, "','content');\" class=\"versemarker\" id=\"");
                Put(out_, state_.verseId);
                Put(out_, "\">");
            }
            const cQString *prefix = nullptr, *suffix = nullptr;
            // A prefix and suffix count only as a pair, so a lone one is ignored and the markup
            // stays balanced. The verse number pair comes before the verse marker pair, and bold
            // is the fallback. They are written unescaped and may contain tags.
            if (config_.VerseNumberPrefix && config_.VerseNumberSuffix) {
                prefix = config_.VerseNumberPrefix;
                suffix = config_.VerseNumberSuffix;
            } else if (config_.VerseMarkerPrefix && config_.VerseMarkerSuffix) {
                prefix = config_.VerseMarkerPrefix;
                suffix = config_.VerseMarkerSuffix;
            }
            if (prefix)
                Put(out_, *prefix);
            else
                Put(out_, "<b>");
            AppendTextAsEntities(out_, reference.GetText().GetData(),
                                 reference.GetText().GetLength());
            if (suffix)
                Put(out_, *suffix);
            else
                Put(out_, "</b>");
            if (extended) {
                Put(out_, "</div><div id=\"");
                Put(out_, bcv);
                Put(out_, ".bkmk\" class=\"vrsbkmk\"></div>");
            } else {
                Put(out_, "<!-- NOTEMARKER ");
                Put(out_, state_.verseId);
                Put(out_, " --></a>");
            }
            Put(out_, "&nbsp;");
        }
        // Opened last, so that the number and the blank after it stay outside the verse's text
        // span.
        OpenSpan();
    }
    // Reached with a waiting span only when the sync started no new verse; after a new verse the
    // span is already open.
    if (state_.spanState == cHTMLRenderState::kReopen) OpenSpan();
}

}  // namespace

bool RenderSectionHTML(cHTMLTagElement* first, cQString& out, uint32_t firstBlock, uint32_t start,
                       uint32_t endBlock, uint32_t end, uint16_t language, bool /*entities*/,
                       cHTMLRenderState& state, const cHTMLRenderConfiguration& config) {
    // A null first node is an empty section: nothing is appended and the result is still true.
    // Output is added to what out already holds, and the nodes must come from the shared tree,
    // whose facts the renderer uses.
    if (!first) return true;
    cRenderer renderer(out, state, config, 0);
    renderer.Render(first, firstBlock, start, endBlock, end, language);
    return true;
}
