// Little-endian field access for the book format's byte records (stream
// headers, substorage headers, records). Widths are 0 to 4 bytes; a width of 0
// reads as 0 and writes nothing.
#pragma once

#include <cstdint>

inline uint32_t BkGetLE(const uint8_t* p, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

inline void BkPutLE(uint8_t* p, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        p[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// All ones of a field of the given width: the stored form of "none".
inline uint32_t BkAllOnes(int width) {
    return width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * width)) - 1;
}

// The smallest width (1 to 4) that holds the value.
inline int BkWidthOf(uint32_t value) {
    return value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x1000000 ? 3 : 4;
}
