// The display renderer: parse trees read back from a compiled book turned
// into the HTML of a reading view. Verse points become selectable verse spans
// with their numbers, Strong's markers become links, notes become footnotes
// that open and close, words of Christ and search hits are marked, images get
// their sizes and image maps, and a block whose class names ls_interlinear is
// laid out word by word, each word above the values of its word attributes
// (one row per interlinear row of the configuration's InterlinearRows).
//
// The configuration and the state may be null: no options, and no verse
// spans or special elements. The output of each call is well-formed: text
// and values from the book are escaped, every tag written is closed, a verse
// span never crosses an element boundary (it is closed before the element
// around it closes and reopened with the next inline content), and the span
// open at the end of a call is closed (reopened by the next call's content).
// Nesting deeper than the parser accepts is not rendered.
#pragma once

#include <cstdint>

#include "classlib/QString.h"

class cHTMLParseTree;
class cHTMLRenderConfiguration;
class cHTMLRenderState;
class cHTMLTagElement;

// Renders one top-level block (a child of the tree's body root), laying it
// out interlinearly first when its class asks for it, the state is given
// and word attributes are not hidden. The layout rebuilds the block in the
// tree and marks it "_interlinearified", so a block is laid out once.
void RenderBlockForDisplay(cHTMLParseTree* tree, cHTMLTagElement* node, cQString& out,
                           uint16_t languageId, bool rightToLeft,
                           const cHTMLRenderConfiguration* config, cHTMLRenderState* state);

// Appends the display HTML of the node, its following siblings and their
// subtrees.
void RenderForDisplay(cHTMLParseTree* tree, cHTMLTagElement* node, cQString& out,
                      uint16_t languageId, bool rightToLeft, const cHTMLRenderConfiguration* config,
                      cHTMLRenderState* state);

// "<span class=... data-verse-span="selVERSE">" for the state's verse (the
// selected class when the configuration selects it, after the state's span
// class outside interlinear blocks); nothing without a verse id. The span
// state becomes open.
void OpenVerseSpan(cQString& out, cHTMLRenderState* state, const cHTMLRenderConfiguration* config);

// Strong's markers (0x05 or 0x06, a letter, the number and at most one
// letter) as links: StrongsTagName's element, or the built-in sync: link.
// Two markers in a row are separated by "&nbsp;". A marker without a number
// is dropped.
void LinkStrongsMarkers(cQString& text, const cHTMLRenderConfiguration* config);
// Each search hit (0x01 ... 0x07) as <span class='_search'>; a 0x07 without
// an unused 0x01 before it, or with a tag between them, marks nothing. Every
// 0x01 and 0x07 is removed.
void MarkSearchHits(cQString& text);
// Each attribute group of a text (0x02 ... up to the next 0x02 or 0x03) as
// <span class='_inlinewordattribute'>; the bytes 0x03 and 0x04 are removed.
void MarkInlineWordAttributes(cQString& text);

// Fills in every stored text of the subtree (ls_lang switching the language
// for its contents).
void FetchStoredText(cHTMLParseTree* tree, cHTMLTagElement* node, uint16_t languageId,
                     const cHTMLRenderConfiguration* config);
// Rebuilds the subtree into word tables (see RenderBlockForDisplay).
void RenderInterlinearWords(cHTMLParseTree* tree, cHTMLTagElement* node, uint16_t languageId,
                            bool rightToLeft, const cHTMLRenderConfiguration* config,
                            cHTMLRenderState* state);
// FetchStoredText and RenderInterlinearWords on one node.
void PrepareInterlinear(cHTMLParseTree* tree, cHTMLTagElement* node, uint16_t languageId,
                        bool rightToLeft, const cHTMLRenderConfiguration* config,
                        cHTMLRenderState* state);

// Blocks laid out as they are (others are wrapped in a div first).
bool IsInterlinearBlock(int32_t tag);
// Where a word's inline ancestors stop.
bool IsBlockBoundary(int32_t tag);

// The number the next footnote gets; shared by every run of the process.
int32_t NextDisplayFootnoteNumber();

// Interlinear rows past this many are not laid out (a book's row numbers
// are outside input).
constexpr int kMaxInterlinearRows = 64;
