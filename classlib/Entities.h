// HTML character entity references: the built-in tables (HTML 4.01's named
// references plus apos), lookup of a name or a reference, decoding of 16-bit
// text and the reference that spells a character.
//
// The markup flag says whether the references that spell markup (&amp; &lt;
// &gt; &quot;, by name or by number) and &nbsp; are decoded; without it they
// stay as written, so no markup appears that the source had escaped.
// Names are ASCII: a name holding any element above 0x7F is unknown.
#pragma once

#include "classlib/QString.h"

// Code of an entity name given without its '&' ("eacute", "#233", "#xE9"); the
// name ends at the terminator or the first ';'. 0 when unknown, for numeric
// references of 0 or below or above 0xFFFF, and for the markup references
// without the markup flag. A name that merely begins with a markup name
// ("ampx") counts as that name.
unsigned short EntityNameToCode(const unsigned short* name, bool markup);

// Code point of the entity name held in name[0, length) (no '&', no ';'),
// 8-bit or 16-bit: 1 to 0x10FFFF, or 0 when unknown and for the markup
// references without the markup flag. Numeric references above 0xFFFF keep
// their value; as in EntityNameToCode, a name that merely begins with a
// markup name counts as that name. Defined for char and unsigned short.
template <typename T>
unsigned int EntityNameToCodePoint(const T* name, int length, bool markup);
// Whether name[0, length) is a reference as a whole (every element after "#"
// or "#x" a digit, or exactly a table name), as decoders of running text
// require: the lookup alone takes leading digits and markup names as prefixes.
template <typename T>
bool IsWholeEntityName(const T* name, int length);

// Code of a reference given from its '&' ("&eacute;"): EntityNameToCode of the
// text after the '&'. The 8-bit form reads UTF-8 text.
unsigned short EntityToCode(const char* reference, bool markup);
unsigned short EntityToCode(const unsigned short* reference, bool markup);

// Replaces every known reference from '&' to the next ';' by its character, in
// place; a numeric reference above 0xFFFF becomes a surrogate pair. A decoded
// '&' is never decoded again.
void DecodeEntities(cQString16& text, bool markup);
// The same for UTF-8 text: each reference becomes the UTF-8 of its code point.
void DecodeEntities(cQString& text, bool markup);

// The reference that spells code: "&" + its name + ";" or "&#x" + upper-case
// hexadecimal + ";". Codes below 128 have none: false and an empty out.
bool CodeToEntity(int code, cQString& out);
bool CodeToEntity(int code, cQString16& out);
