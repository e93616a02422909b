/*
 * Moves text bytes between callers and the container through two buffers: appends gather in
 * m_pending, and small reads are served from a window. The length in the header already counts the
 * gathered bytes, and Flush works out their place in the stream from it. ReadText flushes first,
 * so reads see what was appended. Since text is added only at the end, bytes in the window stay
 * valid while appends go on.
 */
#include "bookformat/BkTextStg.h"

#include <cstring>
#include <new>

#include "bookformat/BkBytes.h"

cBkTextStg::cBkTextStg() {
    InitSubstorage(kBkTag("TEXT"), m_record, kHeaderSize);
    SetHeaderField(0, kHeaderSize, 4);
}

int cBkTextStg::Open(cBkStorage* container) {
    // Bytes still gathered from before are dropped here, not written to the new container.
    m_pending.clear();
    m_window.reset();
    m_windowStart = 0;
    m_windowLength = 0;
    m_useWindow = true;
    return cBkSubstorageSupport::Open(container);
}

int cBkTextStg::ReadHeader() {
    int code = cBkSubstorageSupport::ReadHeader();
    if (code) return code;
    uint32_t length = GetTextLength();
    if (length >= kHeaderSize && length <= StreamSize()) return kBkOK;
    // An unusable length becomes 4, so the text reads as empty.
    SetHeaderField(0, kHeaderSize, 4);
    return BadHeader(0, "text length");
}

int cBkTextStg::AppendText(const void* bytes, uint32_t n) {
    // Summed in 64 bits, since a 32-bit sum could wrap and pass the check.
    if (uint64_t{GetTextLength()} + n > 0xFFFFFFFFu) return kBkErrPastEnd;
    if (!m_container || !m_container->IsOpen()) return kBkErrNotOpen;
    if (n == 0) return kBkOK;
    if (!bytes) return kBkErrBadArgument;
    const auto* b = static_cast<const uint8_t*>(bytes);
    m_pending.insert(m_pending.end(), b, b + n);
    SetHeaderField(0, GetTextLength() + n, 4);
    return m_pending.size() >= kFlushSize ? Flush() : kBkOK;
}

int cBkTextStg::Flush() {
    if (m_pending.empty()) return kBkOK;
    // With a text length of 14 and 10 gathered bytes, the write goes to offset 4.
    const uint32_t n = static_cast<uint32_t>(m_pending.size());
    // The bytes end where the header's length says; gathered bytes are tried
    // once, a failed write is not repeated.
    const uint32_t at = GetTextLength() - n;
    int code = !m_container || !m_container->IsOpen()
                   ? kBkErrNotOpen
                   : m_container->WriteAt(m_streamId, n, m_pending.data(), at);
    m_pending.clear();
    return code ? code : WriteHeader();
}

int cBkTextStg::AppendBigEndian(uint32_t value, int n) {
    if (n < 1 || n > 4) return kBkErrBadArgument;
    uint8_t bytes[4];
    // 0x1234 with n = 2 gives 0x12 (shift 8), then 0x34 (shift 0).
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
    return AppendText(bytes, static_cast<uint32_t>(n));
}

int cBkTextStg::ReadText(uint32_t offset, void* buffer, uint32_t* length) {
    if (!length) return kBkErrBadArgument;
    uint32_t n = *length;
    if (n == 0) return kBkOK;
    if (int code = Flush()) {
        *length = 0;
        return code;
    }
    if (!m_container) {
        *length = 0;
        return kBkErrNotOpen;
    }
    if (m_useWindow && m_window && offset >= m_windowStart &&
        uint64_t{offset} + n <= uint64_t{m_windowStart} + m_windowLength) {
        memcpy(buffer, m_window.get() + (offset - m_windowStart), n);
        return kBkOK;
    }
    if (m_useWindow && n < kWindowSize) {
        if (!m_window) {
            m_window.reset(new (std::nothrow) uint8_t[kWindowSize]);
            if (!m_window) {
                *length = 0;
                return kBkErrNoMemory;
            }
        }
        uint32_t textLength = GetTextLength();
        // At text length 200, offset 190 fills 10 bytes; a request for 20 there ends with *length
        // 0 and code 0.
        uint32_t fill = offset < textLength ? textLength - offset : 0;
        if (fill > kWindowSize) fill = kWindowSize;
        m_windowStart = offset;
        // Emptied before the read, so that a failure cannot leave the new start paired with old
        // bytes.
        m_windowLength = 0;
        int code = fill ? Result(ReadRecord(offset, m_window.get(), fill, "text")) : kBkOK;
        if (code == kBkOK) m_windowLength = fill;
        if (code == kBkOK && n <= m_windowLength) {
            memcpy(buffer, m_window.get(), n);
        } else {
            *length = 0;
        }
        return code;
    }
    int code = Result(ReadRecord(offset, static_cast<uint8_t*>(buffer), n, "text"));
    if (code) *length = 0;
    return code;
}
