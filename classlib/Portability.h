// Null-safe wrappers of the C library's memory, string and character calls.
// Every wrapper tolerates null pointers; the copy and concatenation helpers
// take the destination's size and never write past it (the result is always
// terminated when the size is above 0). The character tests and case mappings
// use the engine's own Latin-1 / UTF-16 tables, never the C locale.
#pragma once

#include <cstddef>

// memmove / memcpy; nothing is copied and the answer is null when either
// pointer is null.
void* MemMove(void* destination, const void* source, size_t count);
void* MemCopy(void* destination, const void* source, size_t count);
// memset of the byte; nothing for a null buffer.
void* MemSet(void* buffer, int byte, size_t count);
// Reverses n bytes in place.
void ReverseBytes(void* buffer, int n);

size_t SafeStrLen(const char* text);
// Copies source into destination (size bytes in all); null when either is null
// or the size is 0. The copy is cut to size - 1 bytes.
char* SafeStrCpy(char* destination, size_t size, const char* source);
// As SafeStrCpy, copying at most count bytes of the source.
char* SafeStrNCpy(char* destination, size_t size, const char* source, size_t count);
// Appends source to the text in destination (size bytes in all), cut to fit.
char* SafeStrCat(char* destination, size_t size, const char* source);
const char* SafeStrStr(const char* text, const char* find);
// atoi, clamped to the int range; 0 for a null text.
int SafeAtoi(const char* text);
// The comparisons: a null string sorts before any other, two nulls are equal.
// The case-insensitive one folds through the engine's Latin-1 table.
int SafeStrCmp(const char* a, const char* b);
int SafeStrCaseCmp(const char* a, const char* b);
int SafeStrNCmp(const char* a, const char* b, size_t count);

// Case mappings of a byte (a negative char is taken as its unsigned byte);
// the answer is a byte value 0..255.
int ToLowerChar(int c);
int ToUpperChar(int c);
// Tests of a character value: a byte (negative chars as their unsigned byte)
// is read as Latin-1, larger values as UTF-16 units.
bool IsLowerChar(int c);
bool IsUpperChar(int c);
// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsSpaceChar(int c);
bool IsPunctChar(int c);
// '0'-'9' only.
bool IsDigitChar(int c);
