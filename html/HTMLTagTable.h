// The tag table: every element name the system knows has a fixed tag id (a
// closing tag is the negative id, 0 an unknown tag, 75 a run of plain text).
// The ids are written into books and switched on everywhere, so they never
// change (html/generated/HTMLIds.h names them).
//
// The lookups here also serve the attribute sets: known attribute names and
// values are found through the same kind of fixed hash table, built once.
#pragma once

#include <cstdint>

#include "html/generated/HTMLIds.h"

// The id of an element name; '-' reads as '_'; exact comparison (callers pass
// lower case). Unlisted names, "untagged_text" and the empty name give 0.
int32_t TagIdFromName(const char* name);
int32_t TagIdFromName(const char* name, int length);
// The name of ids 1 to 80; "UNKNOWN TAG" for any other id.
const char* TagNameFromId(int32_t id);
// Elements that never have contents (area, br, col, hr, img, input, keygen,
// meta, ls_attr, ls_sync).
bool IsVoidElement(int32_t id);

// TagIdFromName of the name lower-cased (ASCII capitals), without copying it:
// the tokenizer's lookup.
int32_t FindHTMLTagName(const char* name, int length);

// Table lookups for cHTMLTagAttributes. FindHTMLKnownName folds ASCII capitals
// while it compares (every known name is lower-case ASCII, so no other byte
// can match); FindHTMLKnownValue compares exactly. Both answer -1 when absent.
int32_t FindHTMLKnownName(const char* text, int length);
int32_t FindHTMLKnownValue(const char* text, int length);
