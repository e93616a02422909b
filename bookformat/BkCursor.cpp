/*
 * Moves a cursor over bytes held in memory and brings in more when they run out. Reads work
 * straight from the held run; when it is too short they go through Want, which checks the data's
 * end and calls the virtual Load. The first failure sticks: it pulls the held end back to the read
 * position, so later reads reach Want again and are refused there.
 */
#include "bookformat/BkCursor.h"

#include <cstring>

// ---- cBkCursor -------------------------------------------------------------------------

int cBkCursor::Load(uint32_t, size_t) {
    return kBkErrPastEnd;
}

void cBkCursor::Restart(uint32_t at, uint64_t limit, bool keep) {
    m_damage = cBkDamage();
    m_bitIndex = -1;
    m_limit = limit;
    m_field = at;
    // Fail may have pulled m_end back to m_at, so the full held run has to be restored before it
    // is reused.
    m_end = m_filled;
    if (keep && m_buffer && at >= m_base && at - m_base < static_cast<size_t>(m_filled - m_buffer))
        m_at = m_buffer + (at - m_base);
    else
        SetLoaded(m_buffer, 0, at, at);
}

int cBkCursor::Fail(int code, cBkSite site) {
    if (code == kBkOK || !Ok()) return m_damage.code;
    m_damage.Record(code, m_field, site);
    m_end = m_at;  // every later read takes the slow path, which sees the failure
    m_bitIndex = -1;
    return code;
}

bool cBkCursor::Want(size_t need, const cBkSite& site) {
    if (!Ok()) return false;
    // The end of the data is tested before Load, which may assume that the bytes it is asked for
    // exist.
    if (Left() < need) {
        Fail(kBkErrPastEnd, site);
        return false;
    }
    if (int code = Load(Offset(), need)) {
        Fail(code, site);
        return false;
    }
    assert(static_cast<size_t>(m_end - m_at) >= need);
    return true;
}

bool cBkCursor::Bytes(void* out, size_t count, cBkSite site) {
    m_bitIndex = -1;
    MarkField();
    uint8_t* into = static_cast<uint8_t*>(out);
    // Checking the whole count first keeps a short read from copying part of it: Fail empties the
    // held run, so the first Want below refuses and the entire output is zeroed.
    if (Ok() && Left() < count) Fail(kBkErrPastEnd, site);
    while (count > 0) {
        if (m_at == m_end && !Want(1, site)) {
            memset(into, 0, count);
            return false;
        }
        size_t n = static_cast<size_t>(m_end - m_at);
        if (n > count) n = count;
        memcpy(into, m_at, n);
        m_at += n;
        into += n;
        count -= n;
    }
    return Ok();
}

bool cBkCursor::Skip(uint64_t count, cBkSite site) {
    m_bitIndex = -1;
    MarkField();
    if (!Ok()) return false;
    if (Left() < count) {
        Fail(kBkErrPastEnd, site);
        return false;
    }
    if (count <= static_cast<uint64_t>(m_end - m_at)) {
        m_at += count;
    } else {
        // Past the bytes held: the next read loads from there.
        const uint32_t to = static_cast<uint32_t>(Offset() + count);
        SetLoaded(m_buffer, 0, to, to);
    }
    return true;
}

template <typename Append>
bool cBkCursor::ReadCString(Append append, size_t limit, const cBkSite& site) {
    m_bitIndex = -1;
    MarkField();
    size_t taken = 0;
    for (;;) {
        if (m_at == m_end && !Want(1, site)) return false;
        const size_t held = static_cast<size_t>(m_end - m_at);
        const uint8_t* nul = static_cast<const uint8_t*>(memchr(m_at, 0, held));
        const size_t n = nul ? static_cast<size_t>(nul - m_at) : held;
        // The NUL is not counted, so with a limit of 5 a text of five characters passes and one of
        // six fails. Since taken never exceeds limit, the subtraction cannot wrap.
        if (n > limit - taken) {
            Fail(kBkErrPastEnd, site);
            return false;
        }
        append(m_at, n);
        taken += n;
        m_at += n;
        if (nul) {
            ++m_at;
            return true;
        }
    }
}

bool cBkCursor::CString(std::string& text, size_t limit, cBkSite site) {
    text.clear();
    bool ok = ReadCString(
        [&text](const uint8_t* p, size_t n) { text.append(reinterpret_cast<const char*>(p), n); },
        limit, site);
    if (!ok) text.clear();
    return ok;
}

bool cBkCursor::CString(cQString& text, size_t limit, cBkSite site) {
    text.MakeEmpty();
    bool ok = ReadCString(
        [&text](const uint8_t* p, size_t n) {
            text.Append(reinterpret_cast<const char*>(p), static_cast<int>(n));
        },
        limit, site);
    if (!ok) text.MakeEmpty();
    return ok;
}

// Whole runs of the held byte at a time.
uint32_t cBkCursor::Bits(int count, cBkSite site) {
    assert(count >= 0 && count <= 32);
    uint64_t v = 0;
    while (count > 0) {
        if (m_bitIndex < 0) {
            MarkField();
            if (m_at == m_end && !Want(1, site)) return 0;
            m_bitByte = *m_at++;
            m_bitIndex = 7;
        }
        const int take = count < m_bitIndex + 1 ? count : m_bitIndex + 1;
        const int shift = m_bitIndex + 1 - take;
        // Takes the top unread bits of the held byte. For a fresh byte 0xB4 (10110100) and a count
        // of 3, take is 3 and shift is 5, which gives 101, or 5, and leaves m_bitIndex at 4.
        v = v << take | ((m_bitByte >> shift) & ((1u << take) - 1));
        m_bitIndex -= take;
        count -= take;
    }
    return static_cast<uint32_t>(v);
}
