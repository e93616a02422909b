// Fixed-size set of bits with cached counts and a cursor per bit value.
//
// Bit i lives in byte i / 8 under the mask 0x80 >> (i % 8). The array caches
// how many bits hold 0 and 1, and keeps for each value a cursor (position and
// ordinal of a bit with that value), so asking for the 0th, 1st, 2nd ... set
// bit in turn with GetNthBit costs one step per call. A concordance keeps one
// per word, with one bit per section of the book.
//
// The padding bits of the last byte are always 0, so the byte-wise operations
// (logical operators, equality, IsAnySet, Grow) see only real bits.
#pragma once

#include <cstdint>

class cQBitArray {
public:
    cQBitArray() = default;
    explicit cQBitArray(unsigned int bitCount) { Create(bitCount); }
    // Sets the bits named by a list of `valueCount` little-endian values of
    // `valueWidth` bytes (1 to 4); values at or past `bitCount` are ignored.
    // Nothing is created (IsValid is false) for a bad width, a null list, or
    // fewer bits than values. The list must hold valueCount * valueWidth bytes.
    cQBitArray(const unsigned char* values, int valueWidth, unsigned int valueCount,
               unsigned int bitCount);
    cQBitArray(const cQBitArray& other) { *this = other; }
    cQBitArray& operator=(const cQBitArray& other);
    ~cQBitArray();

    void Create(unsigned int bitCount);
    bool IsValid() const { return m_bytes != nullptr; }
    unsigned int GetBitCount() const { return m_bitCount; }
    // Raises the bit count (never lowers it); the new bits are 0.
    void Grow(unsigned int bitCount);

    // Bits past the end read as 0; changes past the end are ignored.
    int GetBit(unsigned int i) const {
        return i < m_bitCount ? (m_bytes[i >> 3] >> (7 - (i & 7))) & 1 : 0;
    }
    void SetBit(unsigned int i);
    void ClearBit(unsigned int i);
    void InvertBit(unsigned int i);
    // Combine bit i with a value and answer the new bit (0 past the end).
    int AndBit(int value, unsigned int i);
    int OrBit(int value, unsigned int i);
    int XorBit(int value, unsigned int i);

    void SetAll();
    void ClearAll();
    void InvertAll();
    // Inclusive ranges; last is clipped to the last bit.
    void SetRange(unsigned int first, unsigned int last);
    void ClearRange(unsigned int first, unsigned int last);
    void InvertRange(unsigned int first, unsigned int last);
    // Every set bit c becomes the range c - radius .. c + radius (clipped).
    void Widen(unsigned int radius);

    bool IsAnySet() const;
    bool IsAnySet(unsigned int first, unsigned int last) const;
    bool IsNoneSet() const { return !IsAnySet(); }
    bool IsNoneSet(unsigned int first, unsigned int last) const { return !IsAnySet(first, last); }

    int CountBits(int value);
    int CountBitsInRange(unsigned int first, unsigned int last, int value) const;
    // Next position after `position` (-1: from the start) whose bit is `value`; -1 when none.
    int FindNext(int position, int value) const;
    // Previous position before `position` (-1: from the end); -1 when none.
    int FindPrev(int position, int value) const;
    // Position of the n-th (0-based) bit with the value; -1 when there is none.
    int GetNthBit(int n, int value);
    void ResetCursor(int value);
    void ResetCursorToEnd(int value);

    // Byte-wise over the smaller of the two byte counts.
    cQBitArray& operator&=(const cQBitArray& other);
    cQBitArray& operator|=(const cQBitArray& other);
    cQBitArray& operator^=(const cQBitArray& other);
    void AndNot(const cQBitArray& other);

    // Equal byte counts and equal bytes.
    bool operator==(const cQBitArray& other) const;
    bool operator!=(const cQBitArray& other) const { return !(*this == other); }

private:
    void Forget();
    void ClearPadding();
    template <typename Op>
    void ApplyRange(unsigned int first, unsigned int last, Op op);
    template <typename Op>
    void Combine(const cQBitArray& other, Op op);

    unsigned char* m_bytes = nullptr;
    unsigned int m_bitCount = 0;
    unsigned int m_byteCount = 0;
    int m_cursorPos[2] = {-1, -1};
    int m_cursorOrd[2] = {-1, -1};
    int m_count[2] = {-1, -1};  // zeros, ones
};
