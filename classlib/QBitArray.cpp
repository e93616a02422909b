/*
 * Keeps the bits in one heap buffer and guards the cached counts and cursors that describe it. An
 * edit that may move ordinals ends in Forget and then restores the counts if it can work them out
 * cheaply; otherwise CountBits recounts on the next request. Range edits run through ApplyRange
 * and the logical operators through Combine, each turning bit work into masked byte work. FindNext
 * and FindPrev are the scanners beneath Widen, the ranged IsAnySet and the cursor walk of
 * GetNthBit. The two counts are known or unknown (-1) together, so testing one is enough.
 */
#include "classlib/QBitArray.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// Eight bytes as one big-endian word: the first bit of the array is its top bit.
inline uint64_t LoadWord(const unsigned char* p) {
    // Copying through memcpy lets the word start at any byte offset, since the scans step from
    // arbitrary bytes.
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// Folds any nonzero value to 1, so the result can index the two-element count and cursor arrays.
inline int Bit(int value) {
    return value != 0 ? 1 : 0;
}

}  // namespace

cQBitArray::cQBitArray(const unsigned char* values, int valueWidth, unsigned int valueCount,
                       unsigned int bitCount) {
    // Returning here leaves the default members: no buffer, zero bits and unknown counts.
    if (valueWidth < 1 || valueWidth > 4 || values == nullptr || bitCount < valueCount) return;
    Create(bitCount);
    for (unsigned int k = 0; k < valueCount; k++) {
        // The product is formed in size_t, so a long list cannot wrap a 32-bit offset.
        const unsigned char* p = values + static_cast<size_t>(k) * valueWidth;
        uint32_t v = 0;
        // Reads from the highest byte down. With width 2 and bytes 34 12 (hex), v becomes 0x12 and
        // then 0x1234, which is bit 4660.
        for (int j = valueWidth - 1; j >= 0; j--) v = (v << 8) | p[j];
        SetBit(v);  // ignored at or past the bit count
    }
}

cQBitArray::~cQBitArray() {
    std::free(m_bytes);
}

cQBitArray& cQBitArray::operator=(const cQBitArray& other) {
    if (&other == this) return *this;
    // A buffer of the right byte size is reused. Otherwise the old one is freed and the byte count
    // zeroed before allocating, so a failed malloc leaves a consistent empty array.
    if (m_byteCount != other.m_byteCount) {
        std::free(m_bytes);
        m_bytes = nullptr;
        m_byteCount = 0;
        if (other.m_byteCount > 0) {
            m_bytes = static_cast<unsigned char*>(std::malloc(other.m_byteCount));
            if (m_bytes == nullptr) {
                m_bitCount = 0;
                Forget();
                return *this;
            }
            m_byteCount = other.m_byteCount;
        }
    }
    if (m_byteCount > 0) std::memcpy(m_bytes, other.m_bytes, m_byteCount);
    // Copied even when the byte counts match, because 9 and 16 bits both take two bytes.
    m_bitCount = other.m_bitCount;
    for (int v = 0; v < 2; v++) {
        m_cursorPos[v] = other.m_cursorPos[v];
        m_cursorOrd[v] = other.m_cursorOrd[v];
        m_count[v] = other.m_count[v];
    }
    return *this;
}

// Marks counts and cursors as unknown. Call it after changing bits, and read any count you want to
// keep before the call.
void cQBitArray::Forget() {
    for (int v = 0; v < 2; v++) m_cursorPos[v] = m_cursorOrd[v] = m_count[v] = -1;
}

void cQBitArray::ClearPadding() {
    unsigned int used = m_bitCount & 7;
    // With 10 bits, used is 2 and the mask 0xC0 keeps the top two bits of the second byte. An
    // empty array has used 0, so the index m_byteCount - 1 is never formed for it.
    if (used != 0) m_bytes[m_byteCount - 1] &= static_cast<unsigned char>(0xFF << (8 - used));
}

void cQBitArray::Create(unsigned int bitCount) {
    std::free(m_bytes);
    m_bytes = nullptr;
    m_bitCount = m_byteCount = 0;
    Forget();
    if (bitCount == 0) return;
    // The sum is taken in 64 bits so that a bit count near the 32-bit limit does not wrap. 10 bits
    // give 17 / 8 = 2 bytes.
    unsigned int bytes = static_cast<unsigned int>((static_cast<uint64_t>(bitCount) + 7) / 8);
    m_bytes = static_cast<unsigned char*>(std::calloc(bytes, 1));
    // The sizes are set only after the allocation succeeds, so failure leaves zero bits and the
    // bounds tests elsewhere keep the null buffer untouched.
    if (m_bytes == nullptr) return;
    m_bitCount = bitCount;
    m_byteCount = bytes;
    m_count[0] = static_cast<int>(bitCount);
    m_count[1] = 0;
}

// Cursors survive growth, because new bits are added after the existing ones and no ordinal
// changes. If realloc fails, the old buffer, sizes and content stay as they were.
void cQBitArray::Grow(unsigned int bitCount) {
    if (bitCount <= m_bitCount) return;
    unsigned int bytes = static_cast<unsigned int>((static_cast<uint64_t>(bitCount) + 7) / 8);
    if (bytes != m_byteCount) {
        auto* grown = static_cast<unsigned char*>(std::realloc(m_bytes, bytes));
        if (grown == nullptr) return;
        std::memset(grown + m_byteCount, 0, bytes - m_byteCount);
        m_bytes = grown;
        m_byteCount = bytes;
    }
    // The padding bits that become real bits are already 0.
    if (m_count[0] >= 0) m_count[0] += static_cast<int>(bitCount - m_bitCount);
    m_bitCount = bitCount;
}

void cQBitArray::SetBit(unsigned int i) {
    if (i >= m_bitCount) return;
    unsigned char mask = 0x80 >> (i & 7);
    // A bit that is already set returns early, which keeps the cursors usable. A real change
    // shifts the ordinals of later bits, so the cursors must go.
    if (m_bytes[i >> 3] & mask) return;
    m_bytes[i >> 3] |= mask;
    int zeros = m_count[0], ones = m_count[1];
    Forget();
    // One bit moves from the zeros to the ones, which spares a recount. If the counts were unknown
    // they stay unknown.
    if (zeros >= 0) m_count[0] = zeros - 1, m_count[1] = ones + 1;
}

void cQBitArray::ClearBit(unsigned int i) {
    if (i >= m_bitCount) return;
    unsigned char mask = 0x80 >> (i & 7);
    if (!(m_bytes[i >> 3] & mask)) return;
    m_bytes[i >> 3] &= static_cast<unsigned char>(~mask);
    int zeros = m_count[0], ones = m_count[1];
    Forget();
    if (zeros >= 0) m_count[0] = zeros + 1, m_count[1] = ones - 1;
}

void cQBitArray::InvertBit(unsigned int i) {
    if (i >= m_bitCount) return;
    // Going through ClearBit or SetBit keeps the cached counts in step.
    if (GetBit(i))
        ClearBit(i);
    else
        SetBit(i);
}

int cQBitArray::AndBit(int value, unsigned int i) {
    if (i >= m_bitCount) return 0;
    // AND with 1 leaves the bit alone, so only a zero value needs a write.
    if (!Bit(value)) ClearBit(i);
    return GetBit(i);
}

int cQBitArray::OrBit(int value, unsigned int i) {
    if (i >= m_bitCount) return 0;
    if (Bit(value)) SetBit(i);
    return GetBit(i);
}

int cQBitArray::XorBit(int value, unsigned int i) {
    if (i >= m_bitCount) return 0;
    if (Bit(value)) InvertBit(i);
    return GetBit(i);
}

void cQBitArray::SetAll() {
    if (m_byteCount == 0) return;
    std::memset(m_bytes, 0xFF, m_byteCount);
    // memset also set the padding bits, which must return to 0 before anything compares or scans
    // whole bytes.
    ClearPadding();
    Forget();
    m_count[0] = 0;
    m_count[1] = static_cast<int>(m_bitCount);
}

void cQBitArray::ClearAll() {
    if (m_byteCount == 0) return;
    std::memset(m_bytes, 0, m_byteCount);
    Forget();
    m_count[0] = static_cast<int>(m_bitCount);
    m_count[1] = 0;
}

void cQBitArray::InvertAll() {
    if (m_bitCount == 0) return;
    // Saved before InvertRange forgets them, then stored swapped: 7 zeros and 3 ones become 3
    // zeros and 7 ones. Unknown counts swap as -1 and stay unknown.
    int zeros = m_count[0], ones = m_count[1];
    InvertRange(0, m_bitCount - 1);
    m_count[0] = ones;
    m_count[1] = zeros;
}

template <typename Op>
void cQBitArray::ApplyRange(unsigned int first, unsigned int last, Op op) {
    if (last < first || first >= m_bitCount) return;
    if (last >= m_bitCount) last = m_bitCount - 1;
    unsigned int fb = first >> 3, lb = last >> 3;
    // head keeps the bits from first to the end of its byte, tail those from the start of its byte
    // to last. For 3..12, head is 0x1F on byte 0 and tail is 0xF8 on byte 1. Within one byte both
    // apply: 2..4 gives 0x3F & 0xF8 = 0x38.
    auto head = static_cast<unsigned char>(0xFF >> (first & 7));
    auto tail = static_cast<unsigned char>(0xFF << (7 - (last & 7)));
    if (fb == lb) {
        op(m_bytes[fb], static_cast<unsigned char>(head & tail));
    } else {
        op(m_bytes[fb], head);
        for (unsigned int b = fb + 1; b < lb; b++) op(m_bytes[b], static_cast<unsigned char>(0xFF));
        op(m_bytes[lb], tail);
    }
    Forget();
}

void cQBitArray::SetRange(unsigned int first, unsigned int last) {
    ApplyRange(first, last, [](unsigned char& b, unsigned char m) { b |= m; });
}

void cQBitArray::ClearRange(unsigned int first, unsigned int last) {
    ApplyRange(first, last, [](unsigned char& b, unsigned char m) { b &= ~m; });
}

void cQBitArray::InvertRange(unsigned int first, unsigned int last) {
    ApplyRange(first, last, [](unsigned char& b, unsigned char m) { b ^= m; });
}

void cQBitArray::Widen(unsigned int radius) {
    if (m_bitCount == 0) return;
    // Results go to a second array, because bits set in place would be found by FindNext and
    // widened again. If it cannot be allocated, this array stays unchanged.
    cQBitArray wide(m_bitCount);
    if (!wide.IsValid()) return;
    // Set bits come in ascending order, so each range starts after the part
    // already covered: the work is linear in the array, whatever the radius.
    long long covered = -1;
    for (int c = FindNext(-1, 1); c >= 0; c = FindNext(c, 1)) {
        // Signed 64-bit bounds let lo go below 0 and hi pass the end. Since covered starts at -1,
        // the next test also clips a negative lo to 0. With radius 2, bits 3 and 5 give the ranges
        // 1..5 and then 6..7.
        long long lo = static_cast<long long>(c) - radius;
        long long hi = static_cast<long long>(c) + radius;
        if (lo <= covered) lo = covered + 1;
        if (hi >= m_bitCount) hi = m_bitCount - 1;
        // Happens once an earlier range has reached the last bit, leaving nothing new to set.
        if (lo > hi) continue;
        wide.SetRange(static_cast<unsigned int>(lo), static_cast<unsigned int>(hi));
        covered = hi;
    }
    std::memcpy(m_bytes, wide.m_bytes, m_byteCount);
    Forget();
}

bool cQBitArray::IsAnySet() const {
    for (unsigned int b = 0; b < m_byteCount; b++) {
        if (m_bytes[b] != 0) return true;
    }
    return false;
}

bool cQBitArray::IsAnySet(unsigned int first, unsigned int last) const {
    if (last < first || first >= m_bitCount) return false;
    // Searching from first - 1 makes first itself the first candidate. FindNext stays inside the
    // array, so last needs no clipping.
    int p = FindNext(static_cast<int>(first) - 1, 1);
    return p >= 0 && static_cast<unsigned int>(p) <= last;
}

int cQBitArray::CountBits(int value) {
    int v = Bit(value);
    if (m_count[v] < 0) {
        // One pass fills both counts. The test for zero bits keeps m_bitCount - 1 from wrapping.
        int ones = m_bitCount == 0 ? 0 : CountBitsInRange(0, m_bitCount - 1, 1);
        m_count[1] = ones;
        m_count[0] = static_cast<int>(m_bitCount) - ones;
    }
    return m_count[v];
}

int cQBitArray::CountBitsInRange(unsigned int first, unsigned int last, int value) const {
    if (last < first || first >= m_bitCount) return 0;
    if (last >= m_bitCount) last = m_bitCount - 1;
    unsigned int fb = first >> 3, lb = last >> 3;
    auto head = static_cast<unsigned char>(0xFF >> (first & 7));
    auto tail = static_cast<unsigned char>(0xFF << (7 - (last & 7)));
    long long ones;
    if (fb == lb) {
        ones = std::popcount(static_cast<unsigned int>(m_bytes[fb] & head & tail));
    } else {
        ones = std::popcount(static_cast<unsigned int>(m_bytes[fb] & head)) +
               std::popcount(static_cast<unsigned int>(m_bytes[lb] & tail));
        unsigned int b = fb + 1;
        // Whole words stop short of lb, whose bits were already counted under tail. Byte order
        // does not matter to a popcount.
        for (; b + 8 <= lb; b += 8) {
            uint64_t w;
            std::memcpy(&w, m_bytes + b, 8);
            ones += std::popcount(w);
        }
        for (; b < lb; b++) ones += std::popcount(static_cast<unsigned int>(m_bytes[b]));
    }
    if (Bit(value)) return static_cast<int>(ones);
    // Zeros are the clipped length less the ones: 3..12 with 4 ones gives 10 - 4 = 6.
    return static_cast<int>(static_cast<long long>(last) - first + 1 - ones);
}

int cQBitArray::FindNext(int position, int value) const {
    long long q = position < -1 ? 0 : static_cast<long long>(position) + 1;
    if (q >= m_bitCount) return -1;
    // Looking for 0 is looking for 1 in the inverted bytes.
    const unsigned char flip = Bit(value) ? 0x00 : 0xFF;
    const uint64_t flipWord = Bit(value) ? 0 : ~uint64_t{0};
    const size_t lastByte = (m_bitCount - 1) >> 3;
    // Needed when looking for 0: the inverted padding reads as ones and would otherwise be
    // reported as positions past the end.
    const auto lastMask = static_cast<unsigned char>(0xFF << (7 - ((m_bitCount - 1) & 7)));
    size_t byte = static_cast<size_t>(q >> 3);
    auto b = static_cast<unsigned char>((m_bytes[byte] ^ flip) & (0xFF >> (q & 7)));
    for (;;) {
        if (byte == lastByte) b &= lastMask;
        // The highest set bit of b is the lowest position. Byte 1 with b = 0x20 has two leading
        // zeros, so the answer is 10.
        if (b != 0) return static_cast<int>(byte * 8 + std::countl_zero(b));
        if (byte == lastByte) return -1;
        // The word skip below never takes in the last byte, which must still go through lastMask.
        byte++;
        // Skip whole runs of bytes that hold only the other value.
        while (byte + 8 <= lastByte && LoadWord(m_bytes + byte) == flipWord) byte += 8;
        b = static_cast<unsigned char>(m_bytes[byte] ^ flip);
    }
}

int cQBitArray::FindPrev(int position, int value) const {
    // Nothing lies before position 0, and -1 is reserved for starting at the end.
    if (position == 0 || position < -1 || m_bitCount == 0) return -1;
    long long q = position == -1 || static_cast<unsigned int>(position) > m_bitCount
                      ? static_cast<long long>(m_bitCount) - 1
                      : static_cast<long long>(position) - 1;
    const unsigned char flip = Bit(value) ? 0x00 : 0xFF;
    const uint64_t flipWord = Bit(value) ? 0 : ~uint64_t{0};
    long long byte = q >> 3;
    // q never lies past the last bit, so the mask also drops the padding.
    auto b = static_cast<unsigned char>((m_bytes[byte] ^ flip) & (0xFF << (7 - (q & 7))));
    for (;;) {
        // Mirrors FindNext: the lowest set bit is the highest position. Byte 1 with b = 0x20 has
        // five trailing zeros, giving 8 + 7 - 5 = 10.
        if (b != 0) return static_cast<int>(byte * 8 + 7 - std::countr_zero(b));
        if (byte == 0) return -1;
        // Backward words cover byte - 7 to byte, and the bound of 8 keeps the index from falling
        // below 0.
        byte--;
        while (byte >= 8 && LoadWord(m_bytes + byte - 7) == flipWord) byte -= 8;
        b = static_cast<unsigned char>(m_bytes[byte] ^ flip);
    }
}

int cQBitArray::GetNthBit(int n, int value) {
    if (m_bitCount == 0) return -1;
    int v = Bit(value);
    int total = CountBits(v);
    // With n below the total, the walks below always find the bits they step to.
    if (n < 0 || n >= total) return -1;
    // References, so the walk's end point is saved as the start for the next call.
    int& pos = m_cursorPos[v];
    int& ord = m_cursorOrd[v];
    if (ord == n) return pos;
    if (ord < 0) {
        // A fresh walk starts at the nearer end.
        if (static_cast<unsigned int>(total - n) < static_cast<unsigned int>(n)) {
            // FindPrev reads -1 as the end, so ord starts one past the last ordinal. With total 10
            // and n 8, two steps back suffice.
            pos = -1;
            ord = total;
        } else {
            pos = -1;
            ord = -1;
        }
    }
    while (ord < n) {
        pos = FindNext(pos, v);
        ord++;
    }
    while (ord > n) {
        pos = FindPrev(pos, v);
        ord--;
    }
    return pos;
}

void cQBitArray::ResetCursor(int value) {
    int v = Bit(value);
    m_cursorPos[v] = FindNext(-1, v);
    // With no such bit the cursor stays stale rather than claiming ordinal 0.
    m_cursorOrd[v] = m_cursorPos[v] < 0 ? -1 : 0;
}

void cQBitArray::ResetCursorToEnd(int value) {
    int v = Bit(value);
    m_cursorPos[v] = FindPrev(-1, v);
    // The last such bit has ordinal count - 1, and CountBits may have to scan to learn it.
    m_cursorOrd[v] = m_cursorPos[v] < 0 ? -1 : CountBits(v) - 1;
}

template <typename Op>
void cQBitArray::Combine(const cQBitArray& other, Op op) {
    // Bytes of this array beyond the shorter length keep their value under every operator.
    unsigned int n = m_byteCount < other.m_byteCount ? m_byteCount : other.m_byteCount;
    for (unsigned int b = 0; b < n; b++) m_bytes[b] = op(m_bytes[b], other.m_bytes[b]);
    // A longer other array may have carried real bits into our padding.
    if (n == m_byteCount && m_byteCount > 0) ClearPadding();
    Forget();
}

cQBitArray& cQBitArray::operator&=(const cQBitArray& other) {
    Combine(other,
            [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a & b); });
    return *this;
}

cQBitArray& cQBitArray::operator|=(const cQBitArray& other) {
    Combine(other,
            [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a | b); });
    return *this;
}

cQBitArray& cQBitArray::operator^=(const cQBitArray& other) {
    Combine(other,
            [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a ^ b); });
    return *this;
}

void cQBitArray::AndNot(const cQBitArray& other) {
    Combine(other,
            [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a & ~b); });
}

bool cQBitArray::operator==(const cQBitArray& other) const {
    if (m_byteCount != other.m_byteCount) return false;
    // Bit counts are not compared, so arrays of 9 and 12 bits with the same two bytes are equal.
    return m_byteCount == 0 || std::memcmp(m_bytes, other.m_bytes, m_byteCount) == 0;
}
