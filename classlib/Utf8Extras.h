// UTF-8 helpers beside the string class's own conversions: completeness of a
// sequence, decoding without the continuation check, entity decoding of
// Latin-1 text into UTF-8, the numeric reference of one sequence, and the
// UTF-8 form of any code point (the class's own encoder takes 16-bit units).
//
// Each takes the number of readable elements and reads no further; -1 reads up
// to the terminator (a 0 element ends every sequence).
#pragma once

#include "classlib/QString.h"

// The 1 to 4 UTF-8 bytes of a code point up to U+10FFFF; answers the count.
int EncodeUTF8CodePoint(unsigned int value, char* out);

// True when the sequence starting at bytes is whole: a byte below 0xC0 stands
// alone, a lead from 0xC0 needs all its continuation bytes. A lead from 0xF8
// starts no sequence: a dump of up to ten bytes ("DumpBuffer:") goes to stderr
// and the answer is false.
bool IsCompleteUTF8Sequence(const unsigned char* bytes, int available = -1);
// The same for UTF-8 held one byte per 16-bit element (the first four
// elements, cut to bytes).
bool IsCompleteUTF8Sequence(const unsigned short* elements, int available = -1);

// DecodeUTF8Char without the check that the following bytes are continuation
// bytes; a sequence cut short by the terminator or the end of what is readable
// decodes as its lead byte alone (1 byte used). Answers the elements used (0
// when nothing is readable).
int DecodeUTF8CharUnchecked(const unsigned char* bytes, unsigned int* value, int available = -1);
int DecodeUTF8CharUnchecked(const unsigned short* elements, unsigned int* value,
                            int available = -1);

// Copies Latin-1 text into out as UTF-8, replacing each known reference from
// '&' to the next ';' (with at least four bytes left from the '&') by its
// character; every other byte is a Latin-1 character. As in DecodeEntities only
// a whole reference is replaced, and the markup flag works the same way.
void DecodeEntitiesToUTF8(const char* latin1, cQString& out, bool markup, int length = -1);

// out becomes "&#" + the decimal value + ";" of the whole UTF-8 sequence of two
// or more bytes at bytes; answers its length. A single byte, an incomplete
// sequence or nothing readable answers 0 and leaves out empty.
int UTF8SequenceToEntity(const unsigned char* bytes, cQString& out, int available = -1);
