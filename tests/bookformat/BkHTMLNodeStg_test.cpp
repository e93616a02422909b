/*
 * Checks that element trees written by cBkHTMLNodeStg come back with the same content, that the
 * bytes have the expected layout, and that damaged streams end in error codes. A test builds a
 * tree by hand or parses a source, passes it to StoreBook, and then loads it through StoredNodes
 * or LoadAll or looks at the raw stream. Trees are compared as text: PrintNode with stored = false
 * applies the storage's own conversions to the tree that went in, so that it can equal the print
 * of the loaded tree. StoreTree folds text nodes into their parents in the caller's tree, so these
 * expected prints have to be taken after storing. The damage tests skip StoreTree and write edited
 * or hand-made bytes straight into the stream.
 */
#include "bookformat/BkHTMLNodeStg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"
#include "tests/bookformat/BkTestFiles.h"
#include "tests/bookformat/BookStreams.h"
#include "tests/support/Corpus.h"
#include "tests/support/ParsedSource.h"

namespace {

// The tests use this tag to read and replace the stream's bytes directly, while a
// default-constructed cBkHTMLNodeStg goes through its own interface to the same stream.
const uint32_t kNode = kBkTag("NODE");
// The same translation has to be given when storing and when loading, because it decides which
// book a verse's name number belongs to.
constexpr int kKJV = 1;

// An unchecked downcast: it holds because the trees walked here consist of cHTMLTagElement nodes.
// Null stays null.
cHTMLTagElement* Elem(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

// ---- building trees by hand ----------------------------------------------------

// An attribute: a known name id or a name text, with a known value id or a
// value text.
struct Attr {
    // An id of -1 means "not given", so id 0 stays usable. The constructors set one form of the
    // name and one form of the value, and E picks the matching call from them.
    int nameId = -1;
    // Borrowed, not copied: the name's characters must live until E has run. The value is held in
    // a std::string and may come from a temporary.
    const char* name = nullptr;
    int valueId = -1;
    std::string value;
    Attr(int n, int v) : nameId(n), valueId(v) {}
    Attr(int n, const char* v) : nameId(n), value(v) {}
    Attr(int n, const std::string& v) : nameId(n), value(v) {}
    Attr(const char* n, const char* v) : name(n), value(v) {}
    Attr(const char* n, int v) : name(n), valueId(v) {}
};

// Builds one element on the heap and hands over its children, so a whole tree can be written as
// one nested expression. Attributes are added in the order given, and that order shows in the
// stored words, in the string table and in the printed form. The caller owns the result until it
// is appended to a parent.
cHTMLTagElement* E(int tag, std::vector<Attr> attrs = {}, std::vector<cHTMLTagElement*> kids = {}) {
    auto* e = new cHTMLTagElement;
    e->SetTagId(tag);
    cHTMLTagAttributes& a = e->GetAttributes();
    for (const Attr& at : attrs) {
        // A name text takes precedence over a name id, and a value id of 0 or more over a value
        // text. An Attr made with an empty value has valueId -1 and so reaches the text branches,
        // which add an empty value.
        if (at.name && at.valueId >= 0)
            a.Add(at.name, at.valueId);
        else if (at.name)
            a.Add(at.name, at.value.c_str());
        else if (at.valueId >= 0)
            a.Add(at.nameId, at.valueId);
        else
            a.AddText(at.nameId, at.value.data(), static_cast<int>(at.value.size()));
    }
    for (cHTMLTagElement* k : kids) e->AppendChild(k);
    return e;
}

// Makes a text node. A negative number leaves `$textat` out, which the storage treats as text
// number 0; number 0 itself is written as an attribute.
cHTMLTagElement* Text(int64_t number, const char* content, bool blank = false) {
    std::vector<Attr> attrs;
    if (blank) attrs.emplace_back(kAttr_is_whitespace, kValue_yes);
    if (number >= 0) attrs.emplace_back(kAttr_Dollar_textat, std::to_string(number));
    attrs.emplace_back(kAttr_untagged_text, content);
    return E(kTag_untagged_text, attrs);
}

// Two roots holding a head and a body, deleted with everything below.
struct Roots {
    // The roots are plain members while their descendants come from new in E. The destructor body
    // runs before the members are destroyed, so the children are freed while their roots still
    // exist.
    cHTMLTagElement head, body;
    ~Roots() {
        head.DeleteChildren();
        body.DeleteChildren();
    }
};

// The tree of tests/data/bookformat/make_golden.py (node_example): the
// storage's worked examples, stored with a text length of 20,000 in a book
// of translation 1.
void MakeExampleTree(Roots& r) {
    // "Title" has no text number. A text node's content does not go into the stream, so this one
    // comes back as number 0 and its text is absent from the string table.
    r.head.AppendChild(
        E(kTag_head, {},
          {E(kTag_meta, {{kAttr_name, kValue_ls_title}, {kAttr_content, "King James Version"}}),
           E(kTag_title, {}, {Text(-1, "Title")})}));
    r.body.AppendChild(E(kTag_p, {}, {Text(5000, "In the beginning")}));
    // The two syncs differ on purpose: "Genesis 1:1" is a single verse and is stored as a number,
    // while "Genesis 1:1-3" is a range and has to stay text.
    r.body.AppendChild(
        E(kTag_p, {{kAttr_class, "intro"}, {kAttr_width, "100"}},
          {Text(6000, "a "), E(kTag_b, {}, {Text(6001, "bold")}),
           E(kTag_ls_sync, {{kAttr_type, kValue_verse}, {kAttr_value, "Genesis 1:1"}}),
           E(kTag_ls_sync, {{kAttr_type, kValue_verse}, {kAttr_value, "Genesis 1:1-3"}}),
           Text(6010, " ", true)}));
    // The values cover the corner cases of both encodings: "007" is stored as the number 7, "-1"
    // as a negative number, and "-0" as text because a number would lose its sign. "eater" is a
    // suffix of "anteater" and shares its bytes; "ant" is a prefix and cannot.
    r.body.AppendChild(
        E(kTag_div,
          {{"data-note", "anteater"}, {"data-n", "007"}, {kAttr_width, "-1"}, {"data-z", "-0"}},
          {E(kTag_i, {{"data-note", "eater"}}, {Text(7000, "x")}),
           E(kTag_i, {{"data-note", "ant"}})}));
    std::vector<cHTMLTagElement*> items;
    // 300 items are more than a one-byte list count can hold (254 at most), so this list is
    // written with the long form of the count.
    for (int i = 0; i < 300; ++i) items.push_back(E(kTag_li));
    r.body.AppendChild(E(kTag_ul, {}, items));
    r.body.AppendChild(E(kTag_hr));
}

// ---- printing trees ---------------------------------------------------------------

std::string Quoted(const char* text, int length) {
    // Newlines are escaped to keep one node on one line. Backslashes are escaped as well, so that
    // a real newline (`\n`) and a backslash followed by n (`\\n`) print differently. The length
    // decides where the text ends, not a NUL.
    std::string out = "<";
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\\')
            out += "\\\\";
        else if (text[i] == '\n')
            out += "\\n";
        else
            out += text[i];
    }
    return out + ">";
}

// An ls_sync value that parses as one verse, in the form the decoder prints
// stored verses; empty otherwise.
std::string VerseForm(const std::string& value, int translation) {
    cBibleReference ref;
    ref.SetTranslation(translation);
    int position = 0;
    // A parse error, a result without ranges or a range of several verses means the value was
    // stored as text, so the caller falls through to its number and text forms.
    if (ref.ParseRefList(value.c_str(), position) != 0 || !ref.HasRanges() || ref.IsMultiVerse())
        return "";
    int nameNumber, chapter, verse;
    // A start verse of 0 names no single verse. Otherwise the three parts are joined, giving for
    // example "verse:1.1.1" for book 1, chapter 1, verse 1.
    if (!ref.GetStartVerse(nameNumber, chapter, verse) || verse == 0) return "";
    return "verse:" + std::to_string(nameNumber) + "." + std::to_string(chapter) + "." +
           std::to_string(verse);
}

// A whole decimal integer of 24 bits, as the storage reads numbers.
bool IsNumber24(const std::string& text) {
    cQString s(text.c_str());
    if (!s.IsInteger()) return false;
    // The range is that of a signed 24-bit number: -8388608 to 8388607 inclusive. Values outside
    // it are kept as text by the storage.
    const int64_t v = s.ToInt64();
    return v >= -(1 << 23) && v < (1 << 23);
}

// One line per node, as tests/bookformat/node_decode.py prints them. For a
// tree before storing (stored = false) `$textat` is shown where the
// untagged_text form carries it, and numbers in their decimal form.
void PrintNode(const cHTMLTagElement* node, int depth, bool stored, int translation,
               std::string& out) {
    out.append(2 * depth, ' ');
    out += std::to_string(node->GetTagId());
    const cHTMLTagAttributes& a = node->GetAttributes();
    // The index of `$textat` is looked up first because the untagged_text attribute needs its
    // number whichever of the two comes first in the element. It is -1 if the element has none.
    const int textAt = [&] {
        for (int i = 0; i < a.GetCount(); ++i)
            if (a.GetNameIdAt(i) == kAttr_Dollar_textat) return i;
        return -1;
    }();
    for (int i = 0; i < a.GetCount(); ++i) {
        const int32_t name = a.GetNameIdAt(i);
        const char* text;
        int length;
        // The number is printed with the untagged_text attribute below, so printing it here too
        // would show it twice.
        if (!stored && (name == kAttr_Dollar_textat || name == kAttr_Dollar_contents)) continue;
        // Mirrors what storing does to text: the content is dropped and the number takes its
        // place. Text(6000, "a ") prints as `75 n3=<6000>`, the same as the loaded node, whose
        // `$textat` has name id 3.
        if (!stored && name == kAttr_untagged_text) {
            std::string number = "0";
            if (textAt >= 0) number = a.GetValueAt(textAt).GetData();
            out += " n3=<" + number + ">";
            continue;
        }
        out += " ";
        if (name >= 0) {
            out += "n" + std::to_string(name);
        } else {
            a.GetNameSpan(i, text, length);
            out += Quoted(text, length);
        }
        out += "=";
        // A value with a known id is printed by that id alone; its text is not looked at, so such
        // a value cannot be mistaken for a number or a verse.
        const int32_t value = a.GetValueIdAt(i);
        if (value >= 0) {
            out += "v" + std::to_string(value);
            continue;
        }
        a.GetValueSpan(i, text, length);
        std::string v(text, static_cast<size_t>(length));
        std::string verse;
        // The verse test comes before the number test and applies to both kinds of tree: a loaded
        // sync holds "Ge 1:1" where the original held "Genesis 1:1", and both must print as the
        // same verse.
        if (node->GetTagId() == kTag_ls_sync && name == kAttr_value &&
            !(verse = VerseForm(v, translation)).empty()) {
            out += verse;
        } else if (!stored && IsNumber24(v)) {
            // Going through an integer drops leading zeros, so "007" prints as <7>, the text a
            // loaded tree gives back.
            out += "<" + std::to_string(cQString(v.c_str()).ToInt64()) + ">";
        } else {
            out += Quoted(text, length);
        }
    }
    out += "\n";
    // Children are printed in sibling order, two spaces deeper. The recursion goes as deep as the
    // tree.
    for (cHTMLParseTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        PrintNode(Elem(c), depth + 1, stored, translation, out);
}

// Prints the given node and the siblings after it. To print one block of a body, call PrintNode
// instead, or the following blocks come along. A null first node gives an empty string.
std::string PrintChain(const cHTMLTagElement* first, bool stored, int translation) {
    std::string out;
    for (const cHTMLParseTreeItem* c = first; c; c = c->GetNextSibling())
        PrintNode(static_cast<const cHTMLTagElement*>(c), 0, stored, translation, out);
    return out;
}

// ---- books -------------------------------------------------------------------------

// Stores the roots into a fresh book; false when StoreTree refuses.
bool StoreBook(const std::string& path, cHTMLTagElement* head, cHTMLTagElement* body,
               int64_t textLength, int translation) {
    // A failed ASSERT_EQ inside the lambda leaves only the lambda. The result then stays false,
    // and the caller's own check reports that nothing was stored.
    bool stored = false;
    BuildBook(path, [&](cBkStorage& book) {
        cBkHTMLNodeStg nodes;
        ASSERT_EQ(nodes.Create(&book), 0);
        stored = nodes.StoreTree(head, body, textLength, translation);
    });
    return stored;
}

// A committed book's node storage opened for reading. The trees it loads
// are its own and go with it.
struct StoredNodes {
    // Declared before the storage that reads from it, so the storage is destroyed first and the
    // book after it.
    cBkStorage book;
    cBkHTMLNodeStg nodes;
    std::vector<cHTMLTagElement*> loaded;

    // The checks are EXPECT and not ASSERT because ASSERT returns from the function, which a
    // constructor does not allow. Load has the same limit, since it returns a pointer.
    explicit StoredNodes(const std::string& path) {
        EXPECT_EQ(book.Open(path.c_str()), 0);
        EXPECT_EQ(nodes.Open(&book), 0);
    }
    ~StoredNodes() {
        // The list can hold nulls, for instance from a book without a head, so DeleteLoaded has to
        // accept null.
        for (cHTMLTagElement* tree : loaded) cBkHTMLNodeStg::DeleteLoaded(tree);
    }
    // Top-level node n (n < 0: the head's elements); null when the load fails.
    cHTMLTagElement* Load(int n, int translation = 0, int languageId = 1033) {
        cHTMLTagElement* tree = nullptr;
        EXPECT_EQ(nodes.LoadTopLevelNode(n, translation, languageId, &tree), 0) << n;
        loaded.push_back(tree);
        return tree;
    }
};

// Every stored tree of a book as node_decode.py prints them, from
// LoadTopLevelNode.
std::string LoadAll(const std::string& path, int translation, int* code = nullptr) {
    cBkStorage book;
    EXPECT_EQ(book.Open(path.c_str()), 0);
    cBkHTMLNodeStg nodes;
    int c = nodes.Open(&book);
    std::string out;
    // The head is loaded as node -1 and printed under its own heading. A failure here leaves a
    // non-zero code, which also keeps the loop over the body from starting.
    if (c == 0 && nodes.IsHeadStored()) {
        cHTMLTagElement* head = nullptr;
        c = nodes.LoadTopLevelNode(-1, translation, 1033, &head);
        out += "head\n" + PrintChain(head, true, translation);
        cBkHTMLNodeStg::DeleteLoaded(head);
    }
    for (uint32_t i = 0; c == 0 && i < nodes.GetNumTopLevelNodes(); ++i) {
        cHTMLTagElement* top = nullptr;
        c = nodes.LoadTopLevelNode(static_cast<int>(i), translation, 1033, &top);
        // Stops at the first block that fails; the blocks printed before it remain in the result.
        if (c) break;
        out += "top " + std::to_string(i) + "\n" + PrintChain(top, true, translation);
        cBkHTMLNodeStg::DeleteLoaded(top);
    }
    if (code) *code = c;
    return out;
}

std::string PythonDecode(const std::string& path) {
    // The quotes keep a path with spaces together as one argument of the shell command.
    const std::string command = std::string("python3 '") + VF_SOURCE_DIR +
                                "/tests/bookformat/node_decode.py' '" + path + "'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // A failing decoder leaves this mark in its output, so the comparison with our own print
        // fails instead of passing on partial text. If the process cannot be started, the result
        // is empty and fails likewise.
        if (pclose(p) != 0) out += "(the decoder failed)";
    }
    return out;
}

bool HavePython() {
    // Runs a trivial import rather than looking for a file, so an interpreter that is present but
    // does not work counts as missing.
    return std::system("python3 -c 'import struct' >/dev/null 2>&1") == 0;
}

// ---- tests -------------------------------------------------------------------------

TEST(BkHTMLNodeStg, StoresTheWorkedExamplesByteForByte) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    Roots r;
    MakeExampleTree(r);
    ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 20000, kKJV));
    EXPECT_EQ(ReadFileBytes(path), Golden("node-example.cvm"));
    // The storage folds the body's text: the first paragraph lost its child.
    EXPECT_EQ(r.body.GetFirstChild()->GetFirstChild(), nullptr);
}

TEST(BkHTMLNodeStg, ReadsTheWorkedExamplesBack) {
    cBkStorage book;
    ASSERT_EQ(book.Open((std::string(VF_TEST_DATA_DIR) + "/bookformat/node-example.cvm").c_str()),
              0);
    cBkHTMLNodeStg nodes;
    ASSERT_EQ(nodes.Open(&book), 0);
    // The valid indices are therefore 0 to 4 for the body's nodes, and -1 for the head.
    EXPECT_EQ(nodes.GetNumTopLevelNodes(), 5u);
    int tw = 0, sw = 0;
    nodes.GetWidths(&tw, &sw);
    // A text length of 20,000 needs two bytes (the one-byte form ends at a length of 126), and the
    // string table of 79 bytes can be addressed with one.
    EXPECT_EQ(tw, 2);
    EXPECT_EQ(sw, 1);

    auto load = [&](int n) {
        cHTMLTagElement* top = nullptr;
        EXPECT_EQ(nodes.LoadTopLevelNode(n, kKJV, 1033, &top), 0) << n;
        return top;
    };
    // The paragraph of text 5000: a p with `$textat` and no children.
    cHTMLTagElement* p = load(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTagId(), kTag_p);
    EXPECT_EQ(p->GetFirstChild(), nullptr);
    EXPECT_EQ(p->GetAttributes().GetCount(), 1);
    EXPECT_STREQ(p->GetAttributes().GetValue(kAttr_Dollar_textat).GetData(), "5000");
    int32_t start, end, elementEnd;
    p->GetSourcePositions(start, end, elementEnd);
    // Loaded nodes carry the index of their top-level node as their start position, so it is 0
    // here and 1 for the next block. The block number holds the same index, in nested elements
    // too, as the sync below shows.
    EXPECT_EQ(start, 0);
    cBkHTMLNodeStg::DeleteLoaded(p);

    cHTMLTagElement* second = load(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetBlockNumber(), 1u);
    second->GetSourcePositions(start, end, elementEnd);
    EXPECT_EQ(start, 1);
    EXPECT_STREQ(second->GetAttributes().GetValue(kAttr_width).GetData(), "100");
    EXPECT_STREQ(second->GetAttributes().GetValue(kAttr_class).GetData(), "intro");
    // The children are text, b, sync, sync and text, so two steps from the first child reach the
    // single-verse sync.
    cHTMLTagElement* sync = Elem(second->GetFirstChild()->GetNextSibling()->GetNextSibling());
    EXPECT_EQ(sync->GetTagId(), kTag_ls_sync);
    EXPECT_EQ(sync->GetBlockNumber(), 1u);
    // Stored as the verse number, given back as reference text.
    EXPECT_STREQ(sync->GetAttributes().GetValue(kAttr_value).GetData(), "Ge 1:1");
    EXPECT_STREQ(Elem(sync->GetNextSibling())->GetAttributes().GetValue(kAttr_value).GetData(),
                 "Genesis 1:1-3");
    cBkHTMLNodeStg::DeleteLoaded(second);

    cHTMLTagElement* div = load(2);
    ASSERT_NE(div, nullptr);
    const cHTMLTagAttributes& a = div->GetAttributes();
    EXPECT_STREQ(a.GetValue("data-n").GetData(), "7");
    EXPECT_STREQ(a.GetValue(kAttr_width).GetData(), "-1");
    EXPECT_STREQ(a.GetValue("data-z").GetData(), "-0");
    EXPECT_STREQ(a.GetValue("data-note").GetData(), "anteater");
    EXPECT_STREQ(Elem(div->GetFirstChild())->GetAttributes().GetValue("data-note").GetData(),
                 "eater");
    cBkHTMLNodeStg::DeleteLoaded(div);

    cHTMLTagElement* list = load(3);
    ASSERT_NE(list, nullptr);
    int items = 0;
    for (cHTMLParseTreeItem* c = list->GetFirstChild(); c; c = c->GetNextSibling()) ++items;
    EXPECT_EQ(items, 300);
    cBkHTMLNodeStg::DeleteLoaded(list);

    // The pointer starts as a non-null value that is not dereferenced, so finding null afterwards
    // proves that the failing call reset it. Index 5 is the first one past the five nodes.
    cHTMLTagElement* out = reinterpret_cast<cHTMLTagElement*>(1);
    EXPECT_EQ(nodes.LoadTopLevelNode(5, kKJV, 1033, &out), kBkErrBadArgument);
    EXPECT_EQ(out, nullptr);

    // The head's elements: one head with its meta and title.
    cHTMLTagElement* head = nullptr;
    ASSERT_EQ(nodes.LoadTopLevelNode(-1, kKJV, 1033, &head), 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTagId(), kTag_head);
    EXPECT_EQ(head->GetParent(), nullptr);
    EXPECT_EQ(head->GetNextSibling(), nullptr);
    EXPECT_STREQ(Elem(head->GetFirstChild())->GetAttributes().GetValue(kAttr_content).GetData(),
                 "King James Version");
    cBkHTMLNodeStg::DeleteLoaded(head);
}

// Loaded trees live in one arena of the storage, attribute blocks included,
// and stay whole after the storage and its book are gone.
TEST(BkHTMLNodeStg, LoadedTreesOutliveTheStorage) {
    const std::string path = std::string(VF_TEST_DATA_DIR) + "/bookformat/node-example.cvm";
    const std::string expected = LoadAll(path, kKJV);
    std::vector<cHTMLTagElement*> trees;
    {
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        cBkHTMLNodeStg nodes;
        ASSERT_EQ(nodes.Open(&book), 0);
        // Starting at -1 puts the head at trees[0] and shifts the rest by one: trees[i] is
        // top-level node i - 1, as the printing below assumes.
        for (int n = -1; n < static_cast<int>(nodes.GetNumTopLevelNodes()); ++n) {
            cHTMLTagElement* tree = nullptr;
            ASSERT_EQ(nodes.LoadTopLevelNode(n, kKJV, 1033, &tree), 0) << n;
            trees.push_back(tree);
        }
        const cHTMLNodeArena* arena = cHTMLNodeArena::Of(trees.back());
        ASSERT_NE(arena, nullptr);
        for (cHTMLTagElement* tree : trees) EXPECT_EQ(cHTMLNodeArena::Of(tree), arena);
        // 5 top-level trees, 300 list items among them: more slots than nodes
        // of the first levels alone.
        EXPECT_GT(arena->GetLiveSlots(), 300u);
    }
    // The storage and the book were destroyed at the end of the block above, so printing now reads
    // names and values from the arena alone. The text is put together in the same format LoadAll
    // uses.
    std::string after = "head\n" + PrintChain(trees[0], true, kKJV);
    for (size_t i = 1; i < trees.size(); ++i)
        after += "top " + std::to_string(i - 1) + "\n" + PrintChain(trees[i], true, kKJV);
    EXPECT_EQ(after, expected);
    for (cHTMLTagElement* tree : trees) cBkHTMLNodeStg::DeleteLoaded(tree);
}

// An element that has `$textat` but no children gets a text node as its child. The number moves
// there and becomes the value of untagged_text (name id 112): `46 n3=<5000>` turns into `46` with
// a child `75 n112=<5000>`.
TEST(BkHTMLNodeStg, RestoreUntaggedTextGivesFoldedElementsTheirTextNodeBack) {
    Roots r;
    r.body.AppendChild(E(kTag_p, {{kAttr_class, "c"}, {kAttr_Dollar_textat, "5000"}}));
    r.body.AppendChild(E(kTag_p, {{kAttr_Dollar_textat, "1"}},
                         {E(kTag_b, {{kAttr_Dollar_textat, "6000"}}), Text(7, "t")}));
    r.body.AppendChild(E(kTag_p, {{kAttr_Dollar_textat, "2"}}));
    // One call covers the element and its descendants but not its siblings, so the first two
    // paragraphs need a call of their own.
    cBkHTMLNodeStg::RestoreUntaggedText(Elem(r.body.GetFirstChild()));
    cBkHTMLNodeStg::RestoreUntaggedText(Elem(r.body.GetFirstChild()->GetNextSibling()));
    // The third paragraph was not walked; an element with children keeps its
    // `$textat`, as does a text node.
    EXPECT_EQ(PrintChain(Elem(r.body.GetFirstChild()), true, 0),
              "46 n28=<c>\n"
              "  75 n112=<5000>\n"
              "46 n3=<1>\n"
              "  3\n"
              "    75 n112=<6000>\n"
              "  75 n3=<7> n112=<t>\n"
              "46 n3=<2>\n");
}

TEST(BkHTMLNodeStg, StringTableSharesSuffixesAndStoresEachTextOnce) {
    // The table of the example holds each custom text once: "data-note" on
    // three nodes, "eater" inside "anteater"; "ant" is no suffix of it.
    const Bytes stream =
        StreamBytes(std::string(VF_TEST_DATA_DIR) + "/bookformat/node-example.cvm", kNode);
    // The header's u32 at offset 4 holds where the string table starts. The table is the last part
    // of the stream and runs to its end.
    const uint32_t tableAt = LEAt(stream, 4, 4);
    const std::string table(stream.begin() + tableAt, stream.end());
    static const char kTable[] =
        "King James Version\0intro\0Genesis 1:1-3\0data-note\0anteater\0data-n\0data-z\0-0\0ant";
    // sizeof counts the NUL that ends the literal, and that is the NUL the last entry, "ant",
    // needs. "anteater" starts at offset 49, so "eater" is found at 52 without an entry of its
    // own.
    EXPECT_EQ(table, std::string(kTable, sizeof kTable));
}

// Random short texts over a small alphabet share suffixes often: the table
// must be what a plain substring search for each text and its NUL builds, in
// the order the texts are met, and every value must read back.
TEST(BkHTMLNodeStg, StringTableAgreesWithASubstringSearch) {
    // A fixed seed gives the same texts on each run, so a failing round can be repeated. The high
    // bits are used because the low bits of such a generator repeat after a short period.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Roots r;
        std::vector<std::string> values;
        std::vector<cHTMLTagElement*> kids;
        for (int i = 0; i < 200; ++i) {
            std::string v;
            // Even rounds use lengths 0 to 6 over "xy", odd rounds 0 to 11 over "xyz". Short texts
            // over two letters give many duplicates and shared suffixes, and length 0 covers the
            // empty value.
            const int length = static_cast<int>(next() % (round % 2 ? 12 : 7));
            for (int k = 0; k < length; ++k)
                v += "xyz"[next() % (2 + round % 2)];  // no known value
            values.push_back(v);
            kids.push_back(E(kTag_i, {{"data-v", v.c_str()}}));
        }
        r.body.AppendChild(E(kTag_div, {}, kids));
        std::string model;
        auto intern = [&model](const std::string& text) {
            // With the NUL included, a match can only be a whole text or the tail of one. After
            // "xyz", "yz" adds nothing; in the opposite order both are added. An empty text is a
            // lone NUL and matches the end of an earlier entry.
            const std::string entry = text + std::string(1, '\0');
            if (model.find(entry) == std::string::npos) model += entry;
        };
        for (const std::string& v : values) {
            // The name goes in before the value, as in the stream. After the first node it is
            // found again and adds nothing.
            intern("data-v");
            intern(v);
        }
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 10, 0));
        const Bytes stream = StreamBytes(path, kNode);
        EXPECT_EQ(std::string(stream.begin() + LEAt(stream, 4, 4), stream.end()), model);
        StoredNodes stored(path);
        cHTMLTagElement* div = stored.Load(0);
        ASSERT_NE(div, nullptr);
        size_t i = 0;
        for (cHTMLParseTreeItem* c = div->GetFirstChild(); c; c = c->GetNextSibling(), ++i)
            EXPECT_EQ(std::string(Elem(c)->GetAttributes().GetValue("data-v").GetData()),
                      values.at(i));
        // Catches a list that came back too short. One that is too long is caught in the loop,
        // where values.at throws instead of reading past the end.
        EXPECT_EQ(i, values.size());
    }
}

// The trees a Python decoder written from the byte layout reads from streams
// our writer made equal those LoadTopLevelNode gives.
TEST(BkHTMLNodeStg, AnIndependentDecoderReadsWhatWeWrite) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
    ScratchDir dir;
    // The worked examples.
    const std::string example = std::string(VF_TEST_DATA_DIR) + "/bookformat/node-example.cvm";
    EXPECT_EQ(PythonDecode(example), LoadAll(example, kKJV));
    // A whole book of the Bible through the parser.
    vftest::ParsedSource jude(
        vftest::ReadWholeFile(std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm"));
    ASSERT_EQ(jude.error, "");
    // Numbering has to come before storing: the text nodes are stored by these numbers, and the
    // returned length decides how many bytes a number gets.
    const int64_t judeLength = jude.NumberTexts();
    const std::string path = dir / "Jude.cvm";
    ASSERT_TRUE(
        StoreBook(path, jude.tree.GetHeadRoot(), jude.tree.GetBodyRoot(), judeLength, kKJV));
    const std::string ours = LoadAll(path, kKJV);
    // Rules out that the comparisons below pass on two empty or nearly empty prints.
    EXPECT_GT(ours.size(), 10000u);
    EXPECT_EQ(PythonDecode(path), ours);
    // What went in: the folded tree with text numbers and numbers in their
    // decimal form.
    std::string original =
        "head\n" + PrintChain(Elem(jude.tree.GetHeadRoot()->GetFirstChild()), false, kKJV);
    int i = 0;
    for (cHTMLParseTreeItem* c = jude.tree.GetBodyRoot()->GetFirstChild(); c;
         c = c->GetNextSibling(), ++i) {
        original += "top " + std::to_string(i) + "\n";
        // Prints one block at a time, because LoadAll puts a "top" line before each block.
        PrintNode(Elem(c), 0, false, kKJV, original);
    }
    EXPECT_EQ(ours, original);
}

TEST(BkHTMLNodeStg, NumbersAndTheirLimits) {
    struct Case {
        std::string value;
        bool number;        // stored as a 24-bit number
        const char* reads;  // the value read back
    } cases[] = {
        {"100", true, "100"},
        {"-1", true, "-1"},
        {"007", true, "7"},
        {"-007", true, "-7"},
        {"0", true, "0"},
        {"-0", false, "-0"},
        {"-00", false, "-00"},
        {"8388607", true, "8388607"},
        {"8388608", false, "8388608"},
        {"-8388608", true, "-8388608"},
        {"-8388609", false, "-8388609"},
        {"99999999999999999999999", false, "99999999999999999999999"},
        {"+5", false, "+5"},
        {" 5", false, " 5"},
        {"5a", false, "5a"},
        {"-", false, "-"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.value + "\"");
        // The oracle for what counts as a whole integer.
        if (c.number) {
            EXPECT_TRUE(cQString(c.value.c_str()).IsInteger());
        }
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        Roots r;
        // An img without children is written straight after the 56-byte header, so its kind byte
        // is at 56 and its attribute word at 57 and 58.
        r.body.AppendChild(E(kTag_img, {{kAttr_width, c.value}}));
        ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 10, 0));
        const Bytes stream = StreamBytes(path, kNode);
        // Kind, then the word: value id 127 for a number, 0 for a table text.
        ASSERT_GE(stream.size(), 59u);
        EXPECT_EQ(stream[56], 0x80 | kTag_img);
        // The low seven bits of the word's second byte are the value id.
        EXPECT_EQ(stream[58] & 0x7F, c.number ? 127 : 0);
        StoredNodes stored(path);
        cHTMLTagElement* img = stored.Load(0);
        ASSERT_NE(img, nullptr);
        EXPECT_STREQ(img->GetAttributes().GetValue(kAttr_width).GetData(), c.reads);
    }
}

// ls_sync values are stored as verse numbers only where they read back as
// what was written.
TEST(BkHTMLNodeStg, SyncValuesAsVerses) {
    struct Case {
        const char* value;
        int translation;
        bool number;
        const char* reads;
    } cases[] = {
        // Given back as the formatter writes a single verse.
        {"Genesis 1:1", kKJV, true, "Ge 1:1"},
        {"John 3:16", kKJV, true, "Jn 3:16"},
        {"Jn 3:16", kKJV, true, "Jn 3:16"},
        {"Genesis 1:1", 0, true, "Ge 1:1"},
        // A lettered verse keeps its letter as text.
        {"Genesis 1:1b", kKJV, false, "Genesis 1:1b"},
        {"Genesis 1:1-3", kKJV, false, "Genesis 1:1-3"},
        {"Genesis 1", kKJV, false, "Genesis 1"},
        {"Genesis 1:1; 2:3", kKJV, false, "Genesis 1:1; 2:3"},
        {"Genesis 1:1x", kKJV, false, "Genesis 1:1x"},
        {"not a verse", kKJV, false, "not a verse"},
        // A plain number of a word sync is stored as a number unless a reader
        // would take it for a verse (verse byte and a book for its name
        // number): 300 has verse byte 44 and name number 0, which translation
        // 0 gives to a book number of its own.
        {"17", kKJV, true, "17"},
        {"300", 0, false, "300"},
        {"65793", kKJV, false, "65793"},
        {"256", kKJV, true, "256"},
    };
    // The plain numbers turn on what their bytes would mean as a verse. 65793 is 0x010101 and
    // would read back as Genesis 1:1, so it stays text. 256 is 0x000100, whose verse byte is 0, so
    // it can be stored as a number.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " in " + std::to_string(c.translation));
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        Roots r;
        // The type comes first, so the value is the second attribute word: the list's count is at
        // 56, the kind at 57, the type word at 58 and 59, and the value word at 60 and 61. The
        // paragraph itself is written after its child list.
        r.body.AppendChild(
            E(kTag_p, {}, {E(kTag_ls_sync, {{kAttr_type, kValue_word}, {kAttr_value, c.value}})}));
        ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 10, c.translation));
        const Bytes stream = StreamBytes(path, kNode);
        // The list at 56: count, kind, the type word, the value word.
        EXPECT_EQ(stream.at(57), 0x80 | kTag_ls_sync);
        EXPECT_EQ(stream.at(61) & 0x7F, c.number ? 127 : 0);
        StoredNodes stored(path);
        cHTMLTagElement* p = stored.Load(0, c.translation);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(Elem(p->GetFirstChild())->GetAttributes().GetValue(kAttr_value).GetData(),
                     c.reads);
    }
}

// A verse is stored as a number without a language, and its text is made at load time in the
// language the reader asks for. The language is accordingly an argument of loading and not of
// storing.
TEST(BkHTMLNodeStg, SyncVersesFormatInTheReadersLanguage) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    Roots r;
    r.body.AppendChild(E(kTag_ls_sync, {{kAttr_value, "Genesis 1:1"}}));
    ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 10, kKJV));
    StoredNodes stored(path);
    cHTMLTagElement* sync = stored.Load(0, kKJV, 10);
    ASSERT_NE(sync, nullptr);
    cBibleReference spanish;
    spanish.SetLanguage(10);
    // One byte each for book, chapter and verse: 0x010101 is Genesis 1:1.
    spanish.SetSingleRef(0x010101);
    EXPECT_STREQ(sync->GetAttributes().GetValue(kAttr_value).GetData(),
                 spanish.GetText().GetData());
    EXPECT_STRNE(spanish.GetText().GetData(), "Genesis 1:1");
}

// A field of w bytes holds numbers up to 2^(8w-1) - 1, for example 127 for one byte and 32767 for
// two. The width is chosen from the text length given to StoreTree, and a length of 127 already
// takes two bytes.
TEST(BkHTMLNodeStg, TextNumberWidthsFollowTheTextLength) {
    struct Case {
        int64_t length;
        int width;
        uint32_t largest;  // the largest text number that fits
    } cases[] = {
        {0, 1, 127},         {126, 1, 127},         {127, 2, 32767},          {32766, 2, 32767},
        {32767, 3, 8388607}, {8388606, 3, 8388607}, {8388607, 4, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Tries the largest number that fits and the one after it. The number is held against the
        // width and not against the length: with a length of 0 the number 127 is still accepted,
        // while 128 makes StoreTree refuse the whole tree.
        for (uint32_t number : {c.largest, c.largest + 1}) {
            ScratchDir dir;
            const std::string path = dir / "Book.cvm";
            Roots r;
            r.body.AppendChild(E(kTag_p, {}, {Text(number, "t")}));
            const bool fits = number == c.largest;
            EXPECT_EQ(StoreBook(path, &r.head, &r.body, c.length, 0), fits) << number;
            if (!fits) continue;
            StoredNodes stored(path);
            int tw = 0, sw = 0;
            stored.nodes.GetWidths(&tw, &sw);
            EXPECT_EQ(tw, c.width);
            cHTMLTagElement* p = stored.Load(0);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->GetAttributes().GetValue(kAttr_Dollar_textat).ToInt64(), number);
        }
    }
}

// Widths of 0 read as 3, and a value of 70,000 bytes makes the string
// offsets three bytes wide.
TEST(BkHTMLNodeStg, ZeroWidthsReadAsThree) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    const std::string path0 = dir / "Zero.cvm";
    Roots r;
    // This value and its NUL fill table offsets 0 to 70000, so "data-x" starts at 70001, which is
    // beyond two bytes.
    const std::string longValue(70000, 'w');
    r.body.AppendChild(
        E(kTag_p, {{kAttr_title, longValue}, {"data-x", "y"}}, {Text(40000, "t"), E(kTag_b)}));
    ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 100000, 0));
    Bytes stream = StreamBytes(path, kNode);
    // Byte 42 of the header is the width of text numbers, here 3 because of the text length of
    // 100,000. Byte 43 is the width of string offsets.
    EXPECT_EQ(stream.at(42), 3);
    EXPECT_EQ(stream.at(43), 3);
    // The nodes still hold three-byte fields and only the header changes, so the second book reads
    // correctly only if a width of 0 is taken as 3.
    stream[42] = stream[43] = 0;
    BuildBook(path0, [&](cBkStorage& book) {
        ASSERT_EQ(book.CreateStream(kNode, nullptr), 0);
        ASSERT_EQ(book.Write(kNode, static_cast<uint32_t>(stream.size()), stream.data()), 0);
    });
    const std::string expected = "top 0\n" + PrintChain(Elem(r.body.GetFirstChild()), false, 0);
    EXPECT_EQ(LoadAll(path, 0), expected);
    EXPECT_EQ(LoadAll(path0, 0), expected);
}

// Counts up to 254 take one byte. The value 255 is an escape that announces a two-byte count, so a
// list of exactly 255 nodes already needs the long form. At 65535 StoreTree refuses.
TEST(BkHTMLNodeStg, SiblingListsUpTo65534) {
    for (int count : {254, 255, 65534, 65535}) {
        SCOPED_TRACE(count);
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        Roots r;
        cHTMLTagElement* ul = E(kTag_ul);
        for (int i = 0; i < count; ++i) ul->AppendChild(E(kTag_li));
        r.body.AppendChild(ul);
        const bool fits = count <= cBkHTMLNodeStg::kMaxSiblings;
        EXPECT_EQ(StoreBook(path, &r.head, &r.body, 10, 0), fits);
        // The stream exists even after a refusal, because Create has already written the header.
        const Bytes stream = StreamBytes(path, kNode);
        if (!fits) {
            // Nothing but the header was written, and it holds no node.
            EXPECT_EQ(stream.size(), cBkHTMLNodeStg::kHeaderSize);
            EXPECT_EQ(LEAt(stream, 0, 4), 0u);
            continue;
        }
        if (count < 255) {
            EXPECT_EQ(stream.at(56), count);
        } else {
            EXPECT_EQ(stream.at(56), 255);
            EXPECT_EQ(LEAt(stream, 57, 2), static_cast<uint32_t>(count));
        }
        StoredNodes stored(path);
        cHTMLTagElement* top = stored.Load(0);
        ASSERT_NE(top, nullptr);
        int n = 0;
        for (cHTMLParseTreeItem* c = top->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
        EXPECT_EQ(n, count);
    }
}

// Loading the head gives a chain of siblings without the head root, so the elements have no
// parent. A book without a head is no error: the load succeeds and gives null, and
// StoredNodes::Load checks that code.
TEST(BkHTMLNodeStg, HeadPresentAndAbsent) {
    ScratchDir dir;
    for (bool withHead : {false, true}) {
        SCOPED_TRACE(withHead);
        const std::string path = dir / (withHead ? "Head.cvm" : "NoHead.cvm");
        Roots r;
        if (withHead) {
            // Two elements in the head's list.
            r.head.AppendChild(E(kTag_title, {{kAttr_lang, "en"}}));
            r.head.AppendChild(E(kTag_meta, {{kAttr_name, "x"}}));
        }
        r.body.AppendChild(E(kTag_p, {}, {Text(5, "t")}));
        ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 10, 0));
        StoredNodes stored(path);
        EXPECT_EQ(stored.nodes.IsHeadStored(), withHead);
        cHTMLTagElement* head = stored.Load(-1);
        if (!withHead) {
            EXPECT_EQ(head, nullptr);
            continue;
        }
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->GetTagId(), kTag_title);
        ASSERT_NE(head->GetNextSibling(), nullptr);
        EXPECT_EQ(Elem(head->GetNextSibling())->GetTagId(), kTag_meta);
        EXPECT_EQ(head->GetNextSibling()->GetParent(), nullptr);
    }
}

// Nodes longer than the reader's window are read across its refills.
TEST(BkHTMLNodeStg, LongNodesReadAcrossTheWindow) {
    for (int attributes : {40, 120, 700}) {
        SCOPED_TRACE(attributes);
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        Roots r;
        std::vector<Attr> attrs;
        std::vector<std::string> names;
        // The names are completed before their c_str() pointers are taken. Growing the vector in
        // between could move the strings and leave an Attr with a dangling name.
        for (int i = 0; i < attributes; ++i) names.push_back("data-" + std::to_string(i));
        for (int i = 0; i < attributes; ++i)
            attrs.emplace_back(names[i].c_str(), i % 2 ? std::to_string(i * 1000).c_str() : "t");
        // The long node sits between two short siblings. If the reader lost its place while
        // refilling, the node after it would come out wrong. The attributes alternate between a
        // table text and a number of up to 699000, so their encoded forms differ.
        r.body.AppendChild(E(kTag_p, {}, {E(kTag_b), E(kTag_div, attrs), E(kTag_i)}));
        ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 10, 0));
        const std::string expected = "top 0\n" + PrintChain(Elem(r.body.GetFirstChild()), false, 0);
        EXPECT_EQ(LoadAll(path, 0), expected);
    }
}

// Every block of the whole KJV stored and loaded again gives the tree that
// went in, up to the folded text and the number forms; the loaded trees then
// feed the parser's stored-node mode.
TEST(BkHTMLNodeStg, WholeKJVRoundTrip) {
    const std::string source = vftest::KjvSourcePath();
    if (source.empty()) GTEST_SKIP() << "needs libsword-utils and sword-text-kjv";
    vftest::ParsedSource kjv(vftest::ReadWholeFile(source));
    ASSERT_EQ(kjv.error, "");
    const int64_t kjvLength = kjv.NumberTexts();
    ScratchDir dir;
    const std::string path = dir / "KJV.cvm";
    ASSERT_TRUE(StoreBook(path, kjv.tree.GetHeadRoot(), kjv.tree.GetBodyRoot(), kjvLength, kKJV));

    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkHTMLNodeStg nodes;
    ASSERT_EQ(nodes.Open(&book), 0);
    // One top-level node for each of the 66 books, 1189 chapters and 31102 verses, 32357 together.
    ASSERT_EQ(nodes.GetNumTopLevelNodes(), 66u + 1189 + 31102);
    cHTMLTagElement* head = nullptr;
    ASSERT_EQ(nodes.LoadTopLevelNode(-1, kKJV, 1033, &head), 0);
    EXPECT_EQ(PrintChain(head, true, kKJV),
              PrintChain(Elem(kjv.tree.GetHeadRoot()->GetFirstChild()), false, kKJV));
    cBkHTMLNodeStg::DeleteLoaded(head);
    int index = 0, differ = 0;
    for (cHTMLParseTreeItem* c = kjv.tree.GetBodyRoot()->GetFirstChild(); c;
         c = c->GetNextSibling(), ++index) {
        cHTMLTagElement* top = nullptr;
        ASSERT_EQ(nodes.LoadTopLevelNode(index, kKJV, 1033, &top), 0) << index;
        std::string want, got;
        PrintNode(Elem(c), 0, false, kKJV, want);
        PrintNode(top, 0, true, kKJV, got);
        // The counter goes up for each differing block, but only the first three are printed in
        // full, so a general fault does not flood the log.
        if (want != got && ++differ < 4) {
            EXPECT_EQ(got, want) << "block " << index;
        }
        cBkHTMLNodeStg::DeleteLoaded(top);
    }
    EXPECT_EQ(differ, 0);
    // The independent decoder reads the same trees.
    if (HavePython()) {
        // EXPECT_TRUE keeps both texts out of the failure message; EXPECT_EQ would print the whole
        // Bible twice.
        EXPECT_TRUE(PythonDecode(path) == LoadAll(path, kKJV)) << "the decoders differ";
    }

    // The parser in stored-node mode over the book.
    struct cStore final : cHTMLNodeStore {
        explicit cStore(cBkHTMLNodeStg& n) : nodes(n) {}
        cBkHTMLNodeStg& nodes;
        int served = 0;
        bool LoadBlock(int32_t index, cHTMLTagElement*& tree) override {
            // The cast turns a negative index into a very large one, so it is turned down here.
            // Otherwise an index of -1 would load the head as if it were a block.
            if (static_cast<uint32_t>(index) >= nodes.GetNumTopLevelNodes()) return false;
            return Load(index, tree);
        }
        bool LoadHead(cHTMLTagElement*& tree) override { return Load(-1, tree); }
        // This store has no text, so both text queries are declined.
        bool QueryTextAt(int32_t, const cHTMLQueryTextAtBlock&) override { return false; }
        bool QuerySourceText(const char*, void*) override { return false; }
        bool Load(int32_t index, cHTMLTagElement*& tree) {
            // Counts the loads that are attempted. A request past the last block returns in
            // LoadBlock and is not counted, which the total checked below depends on.
            ++served;
            return nodes.LoadTopLevelNode(index, kKJV, 1033, &tree) == 0;
        }
    } store(nodes);
    // Declared after the store, so the parser is destroyed while the store it points to still
    // exists. The store has to be set before the first block is parsed.
    cHTMLParseTree tree;
    tree.SetNodeStore(&store);
    ASSERT_TRUE(tree.ParseFirstBlock());
    ASSERT_NE(tree.GetHeadRoot()->GetFirstChild(), nullptr);
    int blocks = 1;
    cHTMLTagElement* block = nullptr;
    while (tree.ParseNextBlock(&block)) {
        ++blocks;
        // Keep a small window, as the dump does.
        cHTMLTagElement* first = Elem(tree.GetBodyRoot()->GetFirstChild());
        if (first != block) {
            // The block is unlinked before it is deleted, so the body root is not left pointing at
            // freed memory. This keeps the current block in the tree and lets go of the one before
            // it.
            first->DeleteChildren();
            first->Unlink();
            delete first;
        }
    }
    EXPECT_EQ(blocks, 66 + 1189 + 31102);
    // Checked before SeekBlock, which can ask the store for blocks again.
    EXPECT_EQ(store.served, blocks + 1);  // the head and every block
    ASSERT_TRUE(tree.SeekBlock(3));
    int32_t textAt = -1;
    cHTMLTagElement* verse = Elem(tree.GetBodyRoot()->GetFirstChild());
    EXPECT_TRUE(tree.FindTextAtForward(verse, &textAt, true));
    EXPECT_GT(textAt, 0);
}

// ---- damaged input -----------------------------------------------------------------

// The example's stream with one change; the code of loading every node.
int LoadDamaged(const std::function<void(Bytes&)>& damage, int* openCode = nullptr,
                std::string* site = nullptr) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    Bytes stream =
        StreamBytes(std::string(VF_TEST_DATA_DIR) + "/bookformat/node-example.cvm", kNode);
    damage(stream);
    BuildBook(path, [&](cBkStorage& book) {
        ASSERT_EQ(book.CreateStream(kNode, nullptr), 0);
        ASSERT_EQ(book.Write(kNode, static_cast<uint32_t>(stream.size()), stream.data()), 0);
    });
    cBkStorage book;
    EXPECT_EQ(book.Open(path.c_str()), 0);
    cBkHTMLNodeStg nodes;
    const int open = nodes.Open(&book);
    if (openCode) *openCode = open;
    auto note = [&] {
        // A null text means no damage was recorded and is turned into an empty string, as the
        // intact case expects.
        if (site) site->assign(nodes.GetDamage().what ? nodes.GetDamage().what : "");
    };
    if (open) {
        note();
        return open;
    }
    // Loading goes on after a failure, so the remaining nodes are tried as well, while the code
    // returned is that of the first failure. The damage site is read after the last load, so a
    // later node that loads well must not clear it.
    int first = 0;
    for (int n = -1; n < static_cast<int>(nodes.GetNumTopLevelNodes()); ++n) {
        // Non-null on purpose: on failure the call has to set the pointer to null itself, and
        // DeleteLoaded below relies on that.
        cHTMLTagElement* top = reinterpret_cast<cHTMLTagElement*>(1);
        const int code = nodes.LoadTopLevelNode(n, kKJV, 1033, &top);
        if (code) {
            EXPECT_EQ(top, nullptr);
            if (!first) first = code;
        }
        cBkHTMLNodeStg::DeleteLoaded(top);
    }
    note();
    return first;
}

// Offsets in the example's stream.
constexpr uint32_t kTop1 = 0x1CD - 0x20;  // the second top-level node

// Each damage gives its code at open or at load, with the site the reader
// names for it.
TEST(BkHTMLNodeStg, DamagedStreamsGiveCodesNeverCrashes) {
    // Header fields are little-endian, unlike a node's child list offset, which has its high byte
    // first.
    auto put32le = [](Bytes& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The second top-level node at kTop1 has its kind at +0, its child list offset at +1 to +4 and
    // its first attribute word from +5, followed by the offset byte of the class value at +7. The
    // cases change one of these bytes or a header field. When open is not 0 there is nothing to
    // load, and the load column is not checked.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int open, load;
        const char* site;
    } cases[] = {
        {"intact", [](Bytes&) {}, 0, 0, ""},
        {"cut inside the string table", [](Bytes& s) { s.erase(s.end() - 3, s.end()); }, 0,
         kBkErrPastEnd, "value offset"},
        {"cut inside the nodes", [](Bytes& s) { s.erase(s.begin() + kTop1 + 3, s.end()); },
         kBkErrPastEnd, 0, "index group"},
        {"a text-number width of 5", [](Bytes& s) { s[42] = 5; }, kBkErrPastEnd, 0,
         "text-number width"},
        {"a tag id past the table", [](Bytes& s) { s[kTop1] = 0x80 | 81; }, 0, kBkErrPastEnd,
         "tag id"},
        {"a name id past the table", [](Bytes& s) { s[kTop1 + 5] = 0x7F; }, 0, kBkErrPastEnd,
         "name id"},
        {"a word without bit 14", [](Bytes& s) { s[kTop1 + 5] &= ~0x40; }, 0, kBkErrPastEnd,
         "attribute"},
        // The class value of the second paragraph: its offset byte.
        {"a string offset past the table", [](Bytes& s) { s[kTop1 + 7] = 0xF0; }, 0, kBkErrPastEnd,
         "value offset"},
        {"a string without its NUL", [](Bytes& s) { s.back() = 'x'; }, 0, kBkErrPastEnd,
         "value offset"},
        {"the string table past the stream", [&](Bytes& s) { put32le(s, 4, 0x10000); },
         kBkErrPastEnd, 0, "string table"},
        {"more top-level nodes than the index holds", [&](Bytes& s) { put32le(s, 0, 6); },
         kBkErrPastEnd, 0, "number of top-level nodes"},
        {"a top-level offset into the header",
         [](Bytes& s) {
             const uint32_t entries = LEAt(s, 12, 4);  // the two-byte group
             // The first entry of the group becomes 3, an offset inside the 56-byte header, where
             // no node can start.
             s[entries] = 3;
             s[entries + 1] = 0;
         },
         0, kBkErrPastEnd, "top-level node"},
        {"a top-level node's list anywhere in the stream (the head's)",
         [](Bytes& s) { s[kTop1 + 4] = 0x38; }, 0, 0, ""},
        // The head element at 57 points at the head's own list at 56.
        {"a child list before the end of the list holding its node", [](Bytes& s) { s[61] = 0x38; },
         0, kBkErrPastEnd, "child list"},
        {"a child list past the stream", [](Bytes& s) { s[kTop1 + 2] = 0x10; }, 0, kBkErrPastEnd,
         "child list"},
        {"the head flag without a head list",
         [&](Bytes& s) {
             // Leaves a bare header: no top-level nodes, an empty string table at 56, which is
             // also the end of the stream, and the head flag set. The head's list would have to
             // start at 56, where no count byte is left to read.
             s.erase(s.begin() + 56, s.end());
             memset(&s[0], 0, 56);
             s[4] = 56;
             s[40] = 1;
             s[41] = 1;
         },
         0, kBkErrPastEnd, "list count"},
    };
    for (const Case& c : cases) {
        int open = -1;
        std::string site;
        const int load = LoadDamaged(c.damage, &open, &site);
        EXPECT_EQ(open, c.open) << c.what;
        if (open == 0) {
            EXPECT_EQ(load, c.load) << c.what;
        }
        EXPECT_EQ(site, c.site) << c.what;
    }
}

// Hand-made streams: a header, then nodes and lists at chosen offsets.
struct RawNodes {
    // Starts as a zeroed header. Byte 41, the head flag, stays 0, and the widths at 42 and 43 are
    // set to 1.
    Bytes s = Bytes(56, 0);
    RawNodes() {
        s[40] = 1;
        s[42] = 1;
        s[43] = 1;
    }
    // The offset the next appended byte will get. It has to be read before appending when a node
    // or list is to be pointed at.
    uint32_t At() const { return static_cast<uint32_t>(s.size()); }
    void Bytes_(std::initializer_list<uint8_t> b) { s.insert(s.end(), b); }
    // A node with children: kind, then the u32 field.
    void Parent(int tag, uint32_t childList) {
        // Takes five bytes: the kind with its high bit set, then the offset of the child list with
        // the high byte first. The tests count on this size when they point past a node they are
        // about to write.
        s.push_back(static_cast<uint8_t>(0x80 | tag));
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<uint8_t>(childList >> (8 * i)));
    }
    // Finishes with one top-level node at `top`: index and an empty table.
    Bytes Finish(uint32_t top) {
        // Works on a copy, so the builder keeps its nodes. The index entry has two bytes, so the
        // top node has to start below 65536.
        Bytes out = s;
        const uint32_t indexAt = static_cast<uint32_t>(out.size());
        out.push_back(static_cast<uint8_t>(top));
        out.push_back(static_cast<uint8_t>(top >> 8));
        out.push_back(0);  // the table: one empty text
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(0, 1);
        put(4, indexAt + 2);
        // The header keeps four group offsets from 8 and four group counts from 24, so the second
        // group has its offset at 12 and its count at 28.
        put(8 + 4, indexAt);  // group 2 (two-byte entries)
        put(24 + 4, 1);
        return out;
    }
};

int LoadRaw(const Bytes& stream) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    BuildBook(path, [&](cBkStorage& book) {
        ASSERT_EQ(book.CreateStream(kNode, nullptr), 0);
        ASSERT_EQ(book.Write(kNode, static_cast<uint32_t>(stream.size()), stream.data()), 0);
    });
    cBkStorage book;
    EXPECT_EQ(book.Open(path.c_str()), 0);
    cBkHTMLNodeStg nodes;
    // A code from Open is returned as it is, so the caller cannot tell whether opening or loading
    // refused the stream.
    if (int code = nodes.Open(&book)) return code;
    cHTMLTagElement* top = nullptr;
    const int code = nodes.LoadTopLevelNode(0, 0, 1033, &top);
    if (code) {
        EXPECT_EQ(top, nullptr);
    }
    cBkHTMLNodeStg::DeleteLoaded(top);
    return code;
}

TEST(BkHTMLNodeStg, CyclesSharedListsAndDepthAreBounded) {
    {
        // A list whose node points back at the list itself.
        RawNodes r;
        // The list lands at 56 and its one node at 57, with 56 as its child list. A nested node's
        // list may not start before the end of the list that holds the node, and that rule breaks
        // the loop.
        const uint32_t list = r.At();
        r.Bytes_({1});
        r.Parent(kTag_div, list);
        const uint32_t top = r.At();
        r.Parent(kTag_div, list);
        EXPECT_EQ(LoadRaw(r.Finish(top)), kBkErrPastEnd) << "cycle";
    }
    {
        // Forty levels of two nodes sharing the next level's list: 2^40 nodes
        // if followed; the budget of one node per byte stops it.
        RawNodes r;
        std::vector<uint32_t> lists;
        const int levels = 40;
        for (int i = 0; i < levels; ++i) {
            lists.push_back(r.At());
            r.Bytes_({2});
            // Skips the two five-byte nodes written next, so it is where the following level's
            // count byte will be. The lists run strictly forward and the ordering rule does not
            // stop them; the stream is just 496 bytes long, and the node budget follows from that.
            const uint32_t next = r.At() + 10;
            if (i + 1 < levels) {
                r.Parent(kTag_div, next);
                r.Parent(kTag_div, next);
            } else {
                r.Bytes_({kTag_br, kTag_br});
            }
        }
        const uint32_t top = r.At();
        r.Parent(kTag_div, lists[0]);
        EXPECT_EQ(LoadRaw(r.Finish(top)), kBkErrPastEnd) << "shared lists";
    }
    for (int depth : {cBkHTMLNodeStg::kMaxDepth, cBkHTMLNodeStg::kMaxDepth + 1}) {
        // A chain of single-node lists, each pointing at the next.
        RawNodes r;
        const uint32_t first = r.At();
        // The top node is level 1, so the lists start at level 2 and there are depth - 1 of them.
        // The last holds a childless br. The pair of depths shows that the limit itself still
        // loads and one more is refused.
        for (int i = 2; i <= depth; ++i) {
            r.Bytes_({1});
            if (i < depth)
                r.Parent(kTag_div, r.At() + 5);
            else
                r.Bytes_({kTag_br});
        }
        const uint32_t top = r.At();
        r.Parent(kTag_div, first);
        EXPECT_EQ(LoadRaw(r.Finish(top)), depth <= cBkHTMLNodeStg::kMaxDepth ? 0 : kBkErrPastEnd)
            << "depth " << depth;
    }
}

TEST(BkHTMLNodeStg, RefusesWhatItCannotStore) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    {
        Roots r;
        r.body.AppendChild(E(kTag_p));
        EXPECT_FALSE(StoreBook(path, &r.head, &r.body, -1, 0)) << "negative text length";
    }
    {
        Roots r;
        // A negative tag id marks a closing tag, which has no place in a tree of nodes.
        r.body.AppendChild(E(-kTag_p));
        EXPECT_FALSE(StoreBook(path, &r.head, &r.body, 10, 0)) << "a closing tag";
    }
    {
        Roots r;
        r.body.AppendChild(E(kTag_p, {{kAttr_Dollar_textat, "12x"}, {kAttr_untagged_text, "t"}}));
        EXPECT_FALSE(StoreBook(path, &r.head, &r.body, 100, 0)) << "a text number not a number";
    }
    {
        // A node with nothing but its text number writes its kind alone.
        Roots r;
        r.body.AppendChild(E(kTag_p, {{kAttr_Dollar_textat, "12"}}));
        r.body.AppendChild(E(kTag_p, {{kAttr_class, "c"}}));
        ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 100, 0));
        const Bytes stream = StreamBytes(path, kNode);
        // The high bit is clear: neither attribute words nor a child list follow the kind, so the
        // next node starts at 57. Loading node 1 below confirms that the index points there.
        EXPECT_EQ(stream.at(56), kTag_p);
        StoredNodes stored(path);
        cHTMLTagElement* p = stored.Load(1);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->GetAttributes().GetValue(kAttr_class).GetData(), "c");
    }
    {
        // Stored once: a second call is refused.
        bool second = true;
        Roots r;
        r.body.AppendChild(E(kTag_p));
        // `second` starts as true, so if the lambda returns early at its ASSERT the check after it
        // fails instead of passing by default.
        BuildBook(path, [&](cBkStorage& book) {
            cBkHTMLNodeStg nodes;
            ASSERT_EQ(nodes.Create(&book), 0);
            EXPECT_TRUE(nodes.StoreTree(&r.head, &r.body, 10, 0));
            second = nodes.StoreTree(&r.head, &r.body, 10, 0);
        });
        EXPECT_FALSE(second);
    }
    {
        // Neither Create nor Open was called, so there is no stream to work on. StoreTree answers
        // with false, and loading gives a code of its own for this state.
        cBkHTMLNodeStg detached;
        Roots r;
        EXPECT_FALSE(detached.StoreTree(&r.head, &r.body, 10, 0));
        cHTMLTagElement* none = nullptr;
        EXPECT_EQ(detached.LoadTopLevelNode(0, 0, 1033, &none), kBkErrNotOpen);
    }
}

TEST(BkHTMLNodeStg, EmptyTreesAndStorages) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    Roots r;
    // Two roots without children are a valid tree, even with a text length of 0. The book opens,
    // holds no nodes and has no head.
    ASSERT_TRUE(StoreBook(path, &r.head, &r.body, 0, 0));
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkHTMLNodeStg nodes;
    ASSERT_EQ(nodes.Open(&book), 0);
    EXPECT_EQ(nodes.GetNumTopLevelNodes(), 0u);
    cHTMLTagElement* out = nullptr;
    EXPECT_EQ(nodes.LoadTopLevelNode(-1, 0, 1033, &out), 0);
    EXPECT_EQ(out, nullptr);
    // With no nodes stored, index 0 is already past the end, while -1 above stays a valid request.
    EXPECT_EQ(nodes.LoadTopLevelNode(0, 0, 1033, &out), kBkErrBadArgument);
    // A book without the stream.
    cBkHTMLNodeStg missing(kBkTag("NOPE"));
    // The same open book serves a storage made for a different stream tag. Its absence is reported
    // with its own code rather than as damage.
    EXPECT_EQ(missing.Open(&book), kBkErrNoStream);
}

}  // namespace
