// Operations on tagged text held in plain UTF-8 strings, edited in place:
// removing tags by class (with blanks or line breaks where block tags stood)
// and decoding character references, removing whole elements of one name,
// and replacing non-ASCII characters by character references.
//
// Each builds its result in one pass into a buffer of its own and then takes
// it over, so the cost is linear in the text.
#pragma once

#include "classlib/QString.h"

// Removes tags by class, then, when asked, decodes character references.
// Mode 0 does nothing. Modes 1 to 3 keep the tags whose level in the keep
// table is at least the mode (level 3 phrase tags, 2 block and link tags, 1
// form tags); mode 3 turns the other block ends (paragraphs, cells, list items,
// headings, br) into one blank. Mode 4 removes every tag, block ends becoming
// blanks; mode 5 the same with carriage return and line feed. Mode 6 leaves
// the tags and only decodes. A tag runs from '<' to the next '>'; a '<' with
// no '>' after it ends the tag processing.
//
// A reference is decoded only when its whole name up to the ';' is a known
// name or a whole numeric reference (U+10000 and above become four bytes). The
// references that spell markup ("&amp;", "&lt;", "&gt;", "&quot;", their
// numeric forms, "&nbsp;") are decoded only in modes 4 and 5, where no tag is
// left for them to fake.
void StripTags(cQString& text, int mode, bool decodeEntities);

// Removes every element of the given name with its contents: from "<name>" or
// "<name " through the matching "</name>", ignoring case. An element of the
// same name inside goes with its outer one. An element never closed, and
// everything after it, is left as it is.
void RemoveElements(cQString& text, const char* name);

// Replaces every non-ASCII character by its named reference or, without a
// name, "&#x" + upper-case hexadecimal + ";". A byte that starts no valid
// UTF-8 sequence (a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate, a value past U+10FFFF) is taken as the Latin-1 character
// of that byte, so the result is always 7-bit.
void EncodeNonASCII(cQString& text);
