// Fixed-width field access for the book format's byte records: unsigned
// integers of 0 to 4 bytes, little-endian (stream headers, substorage headers
// and records) or big-endian (the text token stream, node fields). Each takes
// the end of the bytes with the pointer: a field that does not fit before the
// end is neither read nor written, and the pointer moves past a field only
// when it fits. A width of 0 reads as 0 and writes nothing.
//
// Widths come from code or from a header the decoder has checked; debug builds
// assert that they are 0 to 4. Decoders of stored data read through cBkCursor
// (BkCursor.h), which is built on these.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

inline bool BkFits(const uint8_t* p, const uint8_t* end, int width) {
    assert(width >= 0 && width <= 4);
    assert(p <= end);
    return width >= 0 && width <= 4 && end - p >= width;
}

// Reads a little-endian field at *p and moves *p past it; false (nothing
// moved, *value 0) when it does not fit.
inline bool BkGetLE(const uint8_t** p, const uint8_t* end, int width, uint32_t* value) {
    *value = 0;
    if (!BkFits(*p, end, width)) return false;
    if (width == 0) return true;  // (*p may be null)
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | (*p)[i];
    *value = v;
    *p += width;
    return true;
}

inline bool BkGetBE(const uint8_t** p, const uint8_t* end, int width, uint32_t* value) {
    *value = 0;
    if (!BkFits(*p, end, width)) return false;
    if (width == 0) return true;  // (*p may be null)
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | (*p)[i];
    *value = v;
    *p += width;
    return true;
}

// Writes the low `width` bytes of value at *p and moves *p past them; false
// (nothing written) when they do not fit.
inline bool BkPutLE(uint8_t** p, const uint8_t* end, uint32_t value, int width) {
    if (!BkFits(*p, end, width)) return false;
    if (width == 0) return true;
    for (int i = 0; i < width; ++i) {
        (*p)[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
    *p += width;
    return true;
}

inline bool BkPutBE(uint8_t** p, const uint8_t* end, uint32_t value, int width) {
    if (!BkFits(*p, end, width)) return false;
    if (width == 0) return true;
    for (int i = width - 1; i >= 0; --i) {
        (*p)[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
    *p += width;
    return true;
}

// All ones of a field of the given width: the stored form of "none".
inline uint32_t BkAllOnes(int width) {
    return width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * width)) - 1;
}

// The smallest width (1 to 4) that holds the value.
inline int BkWidthOf(uint32_t value) {
    return value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x1000000 ? 3 : 4;
}
