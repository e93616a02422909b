// The built-in HTML character entity tables behind Entities.cpp. The main
// table is generated into classlib/generated/EntityTables.cpp by
// scripts/gen_entity_tables.py.
#pragma once

// One named reference; names are ASCII and compared element by element with
// 8-bit or 16-bit text.
struct sEntityRow {
    const char* name;
    unsigned short code;
};

// HTML 4.01's entities less the five markup ones, plus apos; sorted by name.
inline constexpr int kEntityCount = 248;
extern const sEntityRow kEntities[kEntityCount];

// The references that spell markup characters and the no-break space, decoded
// only when asked (in this order).
inline constexpr int kMarkupEntityCount = 5;
inline constexpr sEntityRow kMarkupEntities[kMarkupEntityCount] = {
    {"amp", 38}, {"gt", 62}, {"lt", 60}, {"nbsp", 160}, {"quot", 34},
};

// Code point of the entity name held in name[0, length) (no '&', no ';'):
// 1 to 0x10FFFF, or 0 when unknown or not to be decoded (see Entities.h).
// Defined in Entities.cpp for char and unsigned short elements.
template <typename T>
unsigned int EntityNameToCodePoint(const T* name, int length, bool markup);
// The same for a name already known to hold no element above 0x7F; decoders
// that scan a whole text check that once for all its names.
template <typename T>
unsigned int AsciiEntityNameToCodePoint(const T* name, int length, bool markup);
// Whether name[0, length) is a reference as a whole (every element after "#"
// or "#x" a digit, or exactly a table name), as decoders of running text
// require: the lookup alone takes leading digits and markup names as prefixes.
template <typename T>
bool IsWholeEntityName(const T* name, int length);
