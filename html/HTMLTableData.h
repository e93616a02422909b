// The fixed name tables behind the tag ids and the known attribute names and
// values. The ids index these arrays and are stored in compiled books, so the
// arrays are generated (scripts/gen_html_tables.py) and never edited by hand.
#pragma once

#include <cstdint>

#include "html/generated/HTMLIds.h"

inline constexpr int kHTMLVoidTagCount = 10;

// Index = tag id; entry 0 is empty (the unknown tag), 75 is the text pseudo-element.
extern const char* const kHTMLTagNames[kHTMLTagCount];
// Index = known attribute-name id; entries 0 and 120 are empty.
extern const char* const kHTMLKnownNames[kHTMLKnownNameCount];
// Index = known attribute-value id; entry 0 is empty.
extern const char* const kHTMLKnownValues[kHTMLKnownValueCount];
extern const int32_t kHTMLVoidTagIds[kHTMLVoidTagCount];
