// cBkStreamWindow: forward reads of one stream of a cBkStorage through a small
// buffer, for decoders whose records reveal their length only as they are read
// (front-coded words, Golomb-coded bit strings). One container read fills the
// window instead of one per byte or bit; reads never pass the stream's end.
// A window over a stream that no longer changes (a book opened for reading)
// may keep its bytes between Starts, so that neighbouring records are read
// from memory.
#pragma once

#include <cstdint>

#include "bookformat/BkStorage.h"

class cBkStreamWindow {
public:
    // keepBytes: a Start inside the bytes already read uses them again; only
    // for a stream that is not being written.
    cBkStreamWindow(cBkStorage* container, uint32_t streamId, bool keepBytes = false);
    cBkStreamWindow(const cBkStreamWindow&) = delete;
    cBkStreamWindow& operator=(const cBkStreamWindow&) = delete;

    // Positions the window at a stream offset (nothing is read yet).
    int Start(uint32_t offset);
    // The next byte, or a negative value at the end of the stream or on a
    // failed read (Code() tells which).
    int NextByte() {
        if (m_at < m_filled) return m_buffer[m_at++];
        return Refill() ? m_buffer[m_at++] : -1;
    }
    int ReadBytes(uint8_t* out, uint32_t count);
    int Skip(uint32_t count);
    // Bits most significant first, starting at a fresh byte after Start or any
    // byte read; 0 or 1, negative at the end or on failure.
    int NextBit() {
        if (m_bitIndex < 0) {
            int b = NextByte();
            if (b < 0) return -1;
            m_bitByte = static_cast<uint8_t>(b);
            m_bitIndex = 7;
        }
        return (m_bitByte >> m_bitIndex--) & 1;
    }
    // The next `count` bits (at most 32) as a number, most significant first.
    int64_t NextBits(int count);

    uint32_t Offset() const { return m_base + m_at; }
    // 0, or the code of what ended the reads (107 at the end of the stream).
    int Code() const { return m_code; }

private:
    bool Refill();

    static constexpr uint32_t kWindow = 1024;

    cBkStorage* m_container;
    uint32_t m_streamId;
    bool m_keepBytes;
    uint32_t m_size = 0;  // stream size, read by Start
    uint32_t m_base = 0;  // stream offset of m_buffer[0]
    uint32_t m_at = 0;
    uint32_t m_filled = 0;
    int m_code = kBkOK;
    int m_bitIndex = -1;
    uint8_t m_bitByte = 0;
    uint8_t m_buffer[kWindow];
};
