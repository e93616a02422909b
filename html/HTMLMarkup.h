// The serialisers that turn parse trees back into tagged text: the markup of
// a subtree (the builder's table-of-contents titles) and the opening and
// closing tags of one element (the stored-section renderer).
//
// Text nodes hold decoded characters, so '&', '<' and '>' in text are written
// as "&amp;", "&lt;" and "&gt;"; a subtree's attribute values are written as
// stored (the builder's titles keep them so), an opening tag's with '"', '<'
// and '>' escaped. An element with neither children nor text of its own gets
// no closing tag.
#pragma once

#include <cstdint>

#include "classlib/QString.h"

class cHTMLParseTree;
class cHTMLTagElement;

// Appends the markup of node and, unless thisNodeOnly is set, of its following
// siblings, with their subtrees. Nothing is written for a root (a node without
// parent) or below a node of tag id 0. Text that a stored tree keeps in the
// book (`$textat`) is fetched through the tree's QueryTextAt with the language
// and right-to-left flag in effect, which an ls_lang element switches for its
// contents. The walk keeps no call stack, so any depth is safe.
void WriteSubtreeMarkup(cHTMLParseTree* tree, cHTMLTagElement* node, cQString& out,
                        uint16_t languageId, bool rightToLeft, bool thisNodeOnly);

// The opening tag of an element: '<', the name, each attribute as
// ` name="value"`, '>'. With skipInternal, attributes whose names begin with
// '$' and `untagged_text` are left out. Empty for text and tag id 0.
void OpenTagText(const cHTMLTagElement* element, bool skipInternal, cQString& out);
// An attribute value as an opening tag writes it: '"', '<' and '>' as
// references, '&' kept (values keep the references they were written with).
void AppendAttributeValue(cQString& out, const char* value, int length);
// "</name>"; empty for text and for an element with neither children nor
// `$textat`.
void CloseTagText(const cHTMLTagElement* element, cQString& out);
