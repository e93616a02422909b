// ParseTag: the one tokenizer of the system. It turns the text of one source
// token into a tag id and an attribute set:
//  - a tag (from '<' to its '>'): the element's id (negative for a closing tag,
//    0 when unknown or when the tag has no end) with its attributes; a `style`
//    attribute is split into one attribute per declaration unless asked not to;
//  - any other token, a run of text: id 75 with the text as the value of
//    `untagged_text` (white-space runs folded to one blank, character
//    references decoded), preceded by `is_whitespace` = "yes" when the text is
//    nothing but white space.
// A tag with more than 1,000 attributes and style declarations is refused
// (id 0, no attributes), and so is a text run whose folded text could pass an
// attribute set's pool (INT_MAX - 2 bytes). The token is scanned in place; the attribute set is
// emptied first (it keeps its storage, so one set reused per token allocates nothing once grown).
#pragma once

#include <cstdint>

#include "classlib/QString.h"
#include "html/HTMLTagAttributes.h"

void ParseTag(const char* token, int32_t& tagId, cHTMLTagAttributes& attributes,
              bool splitStyle = true);
void ParseTag(const char* token, int length, int32_t& tagId, cHTMLTagAttributes& attributes,
              bool splitStyle = true);
inline void ParseTag(const cQString& token, int32_t& tagId, cHTMLTagAttributes& attributes,
                     bool splitStyle = true) {
    ParseTag(token.GetData(), token.GetLength(), tagId, attributes, splitStyle);
}

// ParseTag of a tag token that is already cut at its end (FindHTMLTagEnd's
// rule, as the token source cuts tags) and whose id is known: tagId comes in
// as the tag's id and goes out as ParseTag's (0 for a refused tag).
void ParseCutTag(const char* token, int length, int32_t& tagId, cHTMLTagAttributes& attributes,
                 bool splitStyle = true);

// Where a tag ends: the index, in the text from its '<', of the first '>' or of
// the '/' of the first "/>" outside a quoted stretch (a stretch opens at a
// double or single quote and closes at the next of the same quote); -1 when
// there is none. The token source cuts tag tokens with the same rule.
int FindHTMLTagEnd(const char* text, int length);

// The tag id ParseTag gives for a token, without building its attributes.
int32_t ParseTagId(const char* token, int length);
// The same for a tag token already cut at its end (FindHTMLTagEnd's rule), as
// the token source cuts them: the end need not be searched again.
int32_t ParseTagIdOfCutTag(const char* token, int length);

// Whether ParseTag would mark a text run `is_whitespace`: nothing in it but
// blanks, tabs, carriage returns and line feeds.
bool IsHTMLWhiteSpaceText(const char* text, int length);
