// The stored-section renderer: the book's stored HTML trees, read back one
// block at a time through one process-wide parse tree in stored-node mode,
// written as HTML for a range of blocks and text positions (a section or a
// page). Bible verse syncs become verse numbers with spans (web layout) or
// divisions (extended layout) around each verse's text; translator's notes
// become linked notes collected for the page's end; images, maps and links
// are adjusted for a web reader. The dump's section and page texts are its
// users (tools/PageText.h).
//
// Only one book is rendered at a time: OpenStoredTree points the shared tree
// at a reader, and every rendering after it reads that book.
//
// The output is well-formed whatever the book holds: text from the book is
// written with every character past ASCII as a character reference and no
// control character but the decoder's markers, attribute values are escaped,
// a close tag is written only for an open tag that was, and a verse span or
// division is closed before any element around it closes (and reopened with
// the next inline content), so spans never cross element boundaries.
#pragma once

#include <cstdint>

#include "classlib/QString.h"

class cBkBookReader;
class cHTMLParseTree;
class cHTMLTagElement;
class cHTMLRenderConfiguration;
class cHTMLRenderState;

// What the renderer needs to know of the open book, read by OpenStoredTree.
struct cStoredBookFacts {
    int publisherID = 0;
    int bookID = 0;
    bool isABible = false;
    bool hideVerseNumbers = false;
    uint16_t language = 1033;
    // The translation the book's stored verse syncs are read in: the one its
    // Abbreviation starts with, for a Bible; 0 otherwise (as the builder
    // stored them).
    int translation = 0;
    cQString abbreviation;
};

// The stored-node source of the shared tree; userData is the reader.
// Commands: n >= 0 the stored tree of block n; -7 the verse-sync record of
// the packed verse in *outNumber (true when found); -5 the number of
// sections into *outNumber; -2 the text of a node (argument: its text
// position, block: a cHTMLQueryTextAtBlock of the element, the language, the
// right-to-left flag and the configuration) decoded into its
// `untagged_text`. Anything else, or no reader, answers false.
bool StoredNodeCallback(void* userData, int command, void* argument, void* nodeOrBlock, void* extra,
                        int32_t* outNumber);

// A bound on the text the callback decodes, for one writer's pass over a
// book: bytes of the text stream read plus bytes of text made, summed over
// every node (0: no bound, the default). A sound book decodes each stretch
// of its text once per pass; a damaged one can point any number of nodes
// into one stretch without an end code, and the bound keeps that from
// growing as nodes times text. Once spent, no node gets text. Setting it
// starts the count afresh.
void SetStoredTextBudget(uint64_t bytes);
bool StoredTextBudgetSpent();
// The budget of one pass over the book: 64 times its text stream, and as
// much again for 64 KiB so that a small book is not pinched.
uint64_t StoredTextBudgetOf(cBkBookReader& reader);

// The process-wide tree, made on first use and kept for the process.
cHTMLParseTree& StoredNodeTree();
// The reader last opened through the tree (null before the first).
cBkBookReader* StoredTreeReader();
const cStoredBookFacts& StoredBookFacts();

// Points the shared tree at the reader (remembered, not owned) and parses the
// first block; false when the reader is null or has no stored trees.
bool OpenStoredTree(cBkBookReader* reader);
// Parses the block afresh; its node, or null when there is none.
cHTMLTagElement* SeekStoredBlock(int32_t blockNumber);
// Parses the block after the last one in the tree; the caller moves on to
// node's next sibling.
bool NextStoredBlock(cHTMLTagElement* node);

// Renders first, its following siblings and their subtrees into out
// (appended), limited to the blocks firstBlock..endBlock and the text
// positions start..end (all unsigned; an end of 0xFFFFFFFF covers all text).
// Entities must be on: the text mode without them is not built.
bool RenderSectionHTML(cHTMLTagElement* first, cQString& out, uint32_t firstBlock, uint32_t start,
                       uint32_t endBlock, uint32_t end, uint16_t language, bool entities,
                       cHTMLRenderState& state, const cHTMLRenderConfiguration& config);

// Whether the node has text in [low, high]: its own text position, one of a
// descendant, or else the nearest one after it (searched on into the
// following blocks).
bool HasTextInWindow(cHTMLTagElement* node, uint32_t low, uint32_t high);

// "<span class=... id=VERSEtextN>" and "<div class="vrs" id=...>" with the
// counter stepped; the state marks them open.
void OpenVerseSpan(cQString& out, cHTMLRenderState& state);
void OpenVerseDivision(cQString& out, cHTMLRenderState& state);

// The UTF-8 character that ends at byte index (walking back over
// continuation bytes to a lead byte whose length matches); its length, the
// code point in *codePoint. A byte that ends no such sequence is one
// character of its own value. At index 0 or below: 1, *codePoint unchanged.
int DecodeUTF8CharEndingAt(const char* text, int index, int* codePoint);

// Appends HTML text as the renderer writes it: ASCII as it is, every other
// character as its named or numeric reference (one reference for a
// character past U+FFFF, "&#xFFFD;" for a surrogate or a value past
// U+10FFFF, the Latin-1 character for a byte that starts no valid sequence),
// and no control character except tab, line feed, carriage return and the
// decoder's markers 0x01, 0x05 and 0x06.
void AppendTextAsEntities(cQString& out, const char* text, int length);
