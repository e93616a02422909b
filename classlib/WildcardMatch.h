// Wildcard patterns for word searches. A pattern matches a prefix of the text
// that ends a word (the text's end or a blank). Inside a pattern:
//   *        any run of characters within the current word
//   ?        one character that is not a blank or a combining mark, with the
//            combining marks after it
//   _        a run of combining marks
//   blank    one or more blanks
//   [a|b-z|"text"|!x]
//            alternatives: a list of characters and ranges (one character), a
//            quoted text, either negated by '!'; the longest match wins
//   -        at the start: matches exactly when the rest does not
// Without the case-sensitive flag characters compare by their lower-case
// forms. The 8-bit forms take UTF-8 text and convert it first.
#pragma once

#include "classlib/QString.h"

bool WildcardMatch(const unsigned short* pattern, int patternLength, const unsigned short* text,
                   int textLength, bool caseSensitive);
bool WildcardMatch(const cQString16& pattern, const cQString16& text, bool caseSensitive);
bool WildcardMatch(const cQString& pattern, const cQString& text, bool caseSensitive);
bool WildcardMatch(const char* pattern, const char* text, bool caseSensitive);

// The text holds one of "*?_[" or begins with '-'.
bool HasWildcards(const cQString16& text);
bool HasWildcards(const cQString& text);
