// cBkHTMLNodeStg ("NODE"): the book's parsed HTML. The builder stores the
// whole parse tree (the head's elements and every top-level element of the
// body with its subtree) in a compact byte form; a reader loads any top-level
// block by its number and gets back a tree of cHTMLTagElement nodes. Text is
// not stored here: each run of text is its offset in the text substorage,
// its text number, carried by the `$textat` attribute.
//
// Header (56 bytes, little-endian): number of top-level nodes; offset of the
// string table; the top-level index's group starts[4] and counts[4]; 1; head
// stored; text-number width; string-offset width (1 to 4, a stored 0 read as
// 3); 12 zero bytes.
//
// Stream: the header; when the head is stored, at 56 the sibling list of the
// head root's children followed by the child lists below it; for each
// top-level node of the body with children, its child list followed by the
// lists below it (each list followed at once by the lists of its nodes, depth
// first); the top-level nodes one after another; the packed index of their
// offsets; the string table (NUL-terminated UTF-8 texts).
//
// Sibling list: a count byte (1 to 254), or 255 and a u16 little-endian count
// (255 to 65,534); then the nodes. Node, big-endian fields: the kind byte
// (bit 7: a children field or attributes follow; bits 0-6 the tag id); with
// children a u32 (bit 31: attributes follow; bit 30 zero; bits 0-29 the child
// list's offset); then each attribute as a u16 (bit 15: another follows; bit
// 14 set; bits 7-13 the name id, 0 for a name in the string table; bits 0-6
// the value id: 1-126 known, 0 a text in the string table, 127 a signed
// 24-bit number), followed by the name's table offset (name id 0), then the
// value's table offset (id 0) or the number (id 127). `untagged_text` is
// written as the word's first byte and the text number (text-number width,
// top bit 0), which reads back as `$textat`.
//
// Known names and values cost 7 bits each; other texts are stored once in the
// string table (a text that ends an entry shares its bytes); widths follow
// the actual maxima.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bibleref/BibleReference.h"
#include "bookformat/BkCursor.h"
#include "bookformat/BkSubstorageSupport.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTagElement.h"

class cBkHTMLNodeStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 56;
    static constexpr int kMaxSiblings = 65534;
    // Deepest subtree a load accepts, as deep as the parser nests.
    static constexpr int kMaxDepth = cHTMLParseTree::kMaxNestingDepth;

    explicit cBkHTMLNodeStg(uint32_t tag = kBkTag("NODE"));
    ~cBkHTMLNodeStg();

    // The base read, then a width of 0 taken as 3; 107 (and an empty header)
    // for widths above 4, a string table or top-level index outside the
    // stream, or an index that does not hold one entry per top-level node.
    int ReadHeader() override;

    // Stores the head root's children and the body with their subtrees. The
    // body's text is folded first (an element whose only child is a text node
    // takes that node's `$textat` and `untagged_text`); the tree is left
    // folded and otherwise as it was. textLength is the
    // length of the text substorage, translation the book's translation (0
    // for none), under which `ls_sync` values are read as verses. False, with
    // nothing but the header written, for a negative length, a sibling list
    // of more than 65,534 nodes, a tag id outside 0-127, a child list past 30
    // bits of offset, a text number that would set the top bit of its field
    // or is not a number, or a string table past 32-bit offsets; false too
    // when a write fails or the tree was stored already.
    bool StoreTree(cHTMLParseTree& tree, int64_t textLength, int translation);
    bool StoreTree(cHTMLTagElement* headRoot, cHTMLTagElement* bodyRoot, int64_t textLength,
                   int translation);

    uint32_t GetNumTopLevelNodes() const { return HeaderField(0, 4); }
    void GetWidths(int* textNumberWidth, int* stringOffsetWidth) const;
    bool IsHeadStored() const { return m_record[41] != 0; }

    // Reads top-level node n with its whole subtree into *node (owned by the
    // caller; its nodes live in the storage's arena, which stays until the
    // last of them is deleted, so they may outlive the storage); n < 0 reads
    // the head's elements (a sibling chain; no node and 0 when no head is
    // stored). Every node gets n as its block number and a top-level node n
    // as its opening-tag start. `ls_sync` values stored as verses are
    // formatted in the language id under the translation. 103 when n is past
    // the last node; 107 for damage (a record cut short, an id past its
    // table, a string outside the table or without NUL, a child list outside
    // the stream or before the list that holds its node, nesting past
    // kMaxDepth, more nodes than stream bytes); nothing is kept on failure.
    int LoadTopLevelNode(int n, int translation, int languageId, cHTMLTagElement** node);

    // Gives every element of the tree (root included) that has no children,
    // is not a text node and has `$textat` a text-node child whose
    // `untagged_text` is that number's text, and removes the `$textat`.
    static void RestoreUntaggedText(cHTMLTagElement* root);

    // Deletes what LoadTopLevelNode gave: the node, or the head's sibling
    // chain, with every subtree.
    static void DeleteLoaded(cHTMLTagElement* first);

private:
    // The string table with its lookup (BkHTMLNodeStg.cpp).
    class cStringTable;
    struct cPending;
    // A node of the tree being stored, in document order (each root first,
    // with no bytes of its own): where its bytes start in m_bytes and its
    // string references in m_refs, the nodes of its subtree (itself
    // included), its children, and the offset of its child list.
    struct cNodeRecord {
        uint32_t bytes;
        uint32_t refs;
        uint32_t subtree;
        uint32_t children;
        uint32_t listAt;
    };
    // A string-table offset to put at `at` in m_bytes when the width is known.
    struct cStringRef {
        uint32_t at;
        uint32_t offset;
    };

    // Storing. The measuring pass walks each root's subtree once in document
    // order: it folds the body's text, collects the strings in the order the
    // table takes them and lays out every node's bytes; the child lists are
    // then placed, and the real pass writes lists and nodes from the layout.
    bool MeasureTree(cHTMLTagElement* root, bool fold);
    void FoldUntaggedText(cHTMLTagElement* element);
    bool WriteNode(const cHTMLTagElement& node);
    // The table offset of a text, added to the table when it is not there.
    int64_t CollectString(std::string_view text);
    uint64_t NodeSize(uint32_t index) const;
    uint64_t ListSize(uint32_t parent) const;
    bool WriteSubtrees();
    bool WriteSiblingList(uint32_t parent);
    bool WriteRecord(uint32_t index);
    // How an attribute value is stored: a known id, a number or a text.
    bool NumberValue(const cHTMLTagElement& node, int index, int32_t* number);
    bool SyncVerseNumber(std::string_view text, int32_t* number);
    bool ReadsAsVerse(int32_t number) const;
    bool Flush(bool all);
    void ReleaseLayout();

    // Reading.
    int LoadStream();
    cBkCursor StreamAt(uint64_t offset) const;
    uint32_t TopLevelOffset(uint32_t n, cBkCursor& in) const;
    bool ReadNode(cBkCursor& in, int n, int translation, int languageId, cHTMLTagElement** node,
                  uint32_t* childList);
    const char* TableString(uint32_t offset) const;
    cHTMLTagElement* NewNode(int32_t tag, int n);
    void SyncValueText(int32_t number, int translation, int languageId, cQString& out);
    static void DeleteSubtree(cHTMLTagElement* node);

    uint8_t m_record[kHeaderSize];

    // While storing.
    std::unique_ptr<cStringTable> m_strings;
    std::vector<cNodeRecord> m_nodes;
    std::vector<uint8_t> m_bytes;
    std::vector<cStringRef> m_refs;
    std::vector<uint32_t> m_open;  // records of the ancestors of the node being measured
    std::vector<uint8_t> m_out;
    std::string m_scratch;
    cBibleReference m_reference;
    int m_translation = 0;
    int m_textWidth = 3;
    int m_stringWidth = 3;
    uint32_t m_maxTextNumber = 0;
    uint64_t m_written = 0;
    bool m_stored = false;
    bool m_failed = false;

    // While reading: the whole stream, read by the first load, and the arena
    // the loaded nodes and their attributes live in (made by the first node;
    // released with the storage, freed when the last node it holds goes).
    std::unique_ptr<uint8_t[]> m_stream;
    cHTMLNodeArena* m_arena = nullptr;
    uint64_t m_streamSize = 0;
    cHTMLTagAttributes m_attributes;  // a node's attributes as they are read
    std::vector<cPending> m_pending;
    cQString m_text;
};
