#include "bookformat/BkStreamWindow.h"

#include <cstring>

cBkStreamWindow::cBkStreamWindow(cBkStorage* container, uint32_t streamId, bool keepBytes)
    : m_container(container), m_streamId(streamId), m_keepBytes(keepBytes) {}

int cBkStreamWindow::Start(uint32_t offset) {
    m_bitIndex = -1;
    m_code = kBkOK;
    if (m_keepBytes && m_filled > 0 && offset >= m_base && offset - m_base < m_filled) {
        m_at = offset - m_base;
        return kBkOK;
    }
    m_at = m_filled = 0;
    if (!m_container || !m_container->IsOpen()) return m_code = kBkErrNotOpen;
    if (!m_container->GetStreamTable().FindById(m_streamId)) return m_code = kBkErrNoStream;
    m_size = m_container->GetStreamSize(m_streamId);
    if (offset > m_size) return m_code = kBkErrPastEnd;
    m_base = offset;
    return kBkOK;
}

bool cBkStreamWindow::Refill() {
    if (m_code != kBkOK) return false;
    m_base += m_at;
    m_at = m_filled = 0;
    uint32_t left = m_size - m_base;
    if (left == 0) {
        m_code = kBkErrPastEnd;
        return false;
    }
    uint32_t n = left < kWindow ? left : kWindow;
    if (int code = m_container->ReadAt(m_streamId, n, m_buffer, m_base)) {
        m_code = code;
        return false;
    }
    m_filled = n;
    return true;
}

int cBkStreamWindow::ReadBytes(uint8_t* out, uint32_t count) {
    m_bitIndex = -1;
    while (count > 0) {
        if (m_at == m_filled && !Refill()) return m_code;
        uint32_t n = m_filled - m_at;
        if (n > count) n = count;
        memcpy(out, m_buffer + m_at, n);
        out += n;
        m_at += n;
        count -= n;
    }
    return kBkOK;
}

int cBkStreamWindow::Skip(uint32_t count) {
    m_bitIndex = -1;
    uint32_t inWindow = m_filled - m_at;
    if (count <= inWindow) {
        m_at += count;
        return kBkOK;
    }
    uint64_t target = uint64_t{m_base} + m_at + count;
    if (target > m_size) return m_code = kBkErrPastEnd;
    m_base = static_cast<uint32_t>(target);
    m_at = m_filled = 0;
    return kBkOK;
}

int64_t cBkStreamWindow::NextBits(int count) {
    int64_t v = 0;
    for (int i = 0; i < count; ++i) {
        int bit = NextBit();
        if (bit < 0) return -1;
        v = v << 1 | bit;
    }
    return v;
}
