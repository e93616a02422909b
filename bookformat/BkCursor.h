// cBkCursor: bounded reading of stored data. A cursor walks bytes that know
// their end, and every read checks it. A read that does not fit, or a check
// that the decoder makes on what it read, fails the cursor once and for all:
// the first failure is kept with where it was found (a cBkDamage: the stream
// offset of the field, the decoder's file and line, and an optional short
// name of the field), and every later read answers 0 and moves nothing. So a
// decoder reads all the fields of a record and tests Ok() once, before it uses
// them; a loop over a count read from the file tests Ok() as it goes.
//
//     cBkCursor in(record, sizeof record, offset);
//     const uint32_t count = in.LE(countWidth, "row count");
//     const uint32_t first = in.LE(valueWidth, "first value");
//     in.Check(count <= limit, "row count");
//     if (!in.Ok()) return Result(in);
//
// Fields are unsigned integers of 0 to 4 bytes, little-endian (LE) or
// big-endian (BE); a width of 0 reads 0 and takes no bytes. Bytes, Skip and
// CString move over byte runs (a CString ends at its NUL, which it takes).
// Bit and Bits read bits most significant first; any byte read ends a partly
// read byte, and the next bit starts a fresh one. cBkStreamWindow
// (BkStreamWindow.h) is the same cursor over a stream of a container,
// refilled from the stream as it is read.
//
// A cursor reads what its bytes hold; widths and lengths that come from a
// file are checked by the decoder before it reads with them (debug builds
// assert that a width is 0 to 4).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bookformat/BkBytes.h"
#include "bookformat/BkDamage.h"
#include "bookformat/BkStorage.h"
#include "classlib/QString.h"

class cBkCursor {
public:
    // The bytes [begin, begin + size), whose first byte is at stream offset
    // `offset` (so that damage is reported where it is in the stream).
    // Inline: a decoder may make one per record in its hot loop.
    cBkCursor(const uint8_t* begin, size_t size, uint32_t offset = 0) {
        assert(begin || size == 0);
        SetLoaded(begin, begin ? size : 0, offset, offset);
        m_limit = uint64_t{offset} + (begin ? size : 0);
        m_field = offset;
    }
    virtual ~cBkCursor() = default;
    cBkCursor(const cBkCursor&) = default;
    cBkCursor& operator=(const cBkCursor&) = default;

    uint8_t U8(cBkSite site = {}) { return static_cast<uint8_t>(LE(1, site)); }
    uint32_t LE(int width, cBkSite site = {}) {
        uint32_t v = 0;
        if (Field(width, site)) BkGetLE(&m_at, m_end, width, &v);
        return v;
    }
    uint32_t BE(int width, cBkSite site = {}) {
        uint32_t v = 0;
        if (Field(width, site)) BkGetBE(&m_at, m_end, width, &v);
        return v;
    }
    // Copies count bytes out; zeros, and nothing moved, when they are not
    // all there (or the cursor has failed before).
    bool Bytes(void* out, size_t count, cBkSite site = {});
    bool Skip(uint64_t count, cBkSite site = {});
    // The bytes before the next NUL, which is taken too: at most `limit` of
    // them; a longer run, or no NUL before the end, fails the cursor and
    // leaves the text empty.
    bool CString(std::string& text, size_t limit, cBkSite site = {});
    bool CString(cQString& text, size_t limit, cBkSite site = {});

    // The next bit (0 once the cursor has failed).
    int Bit(cBkSite site = {}) {
        if (m_bitIndex < 0) {
            MarkField();
            if (m_at == m_end && !Want(1, site)) return 0;
            m_bitByte = *m_at++;
            m_bitIndex = 7;
        }
        return (m_bitByte >> m_bitIndex--) & 1;
    }
    // The next count (0 to 32) bits as a number, most significant first.
    uint32_t Bits(int count, cBkSite site = {});

    // A decoder's check of what it read: false fails the cursor (107, a
    // damaged layout) at the field read last. Answers ok.
    bool Check(bool ok, cBkSite site = {}) {
        if (!ok) Fail(kBkErrPastEnd, site);
        return ok;
    }
    // Fails the cursor with a code of its own (a failed read of the
    // container, say) at the field read last, unless it failed before;
    // answers the code the cursor keeps.
    int Fail(int code, cBkSite site = {});

    bool Ok() const { return !m_damage.IsDamaged(); }
    int Code() const { return m_damage.code; }
    const cBkDamage& Damage() const { return m_damage; }
    // Stream offset of the next byte, and the bytes left before the end.
    uint32_t Offset() const { return m_base + static_cast<uint32_t>(m_at - m_buffer); }
    uint64_t Left() const { return m_limit - Offset(); }

protected:
    // A cursor whose bytes the subclass loads (Load).
    cBkCursor() = default;

    // Makes the bytes from stream offset `at` readable, at least `need` of
    // them (the data holds them: the caller checked Left()), through
    // SetLoaded; answers 0 or the code of a failed read. The base holds all
    // its bytes and never loads.
    virtual int Load(uint32_t at, size_t need);

    // Starts reading afresh at stream offset `at` of data that ends at
    // `limit` (no failure, no partly read bit byte). The bytes held are used
    // again when `keep` is set and they hold `at`; else none are held.
    void Restart(uint32_t at, uint64_t limit, bool keep);
    // The bytes held are buffer[0, filled), from stream offset `base`;
    // reading goes on at stream offset `at` among them.
    void SetLoaded(const uint8_t* buffer, size_t filled, uint32_t base, uint32_t at) {
        assert(at >= base && at - base <= filled);
        m_buffer = buffer;
        m_filled = buffer + filled;
        m_end = m_filled;
        m_base = base;
        m_at = buffer + (at - base);
    }

private:
    // Prepares a field of `width` bytes at the cursor: true when it can be
    // read at m_at, false when the cursor has failed.
    bool Field(int width, const cBkSite& site) {
        assert(width >= 0 && width <= 4);
        m_bitIndex = -1;
        MarkField();
        if (width < 0 || width > 4) {
            Fail(kBkErrBadArgument, site);
            return false;
        }
        return m_end - m_at >= width || Want(static_cast<size_t>(width), site);
    }
    void MarkField() { m_field = Offset(); }
    // Loads `need` bytes at the cursor, or fails it.
    bool Want(size_t need, const cBkSite& site);
    template <typename Append>
    bool ReadCString(Append append, size_t limit, const cBkSite& site);

    const uint8_t* m_buffer = nullptr;  // the bytes held, from stream offset m_base
    const uint8_t* m_filled = nullptr;  // the end of the bytes held
    const uint8_t* m_at = nullptr;
    const uint8_t* m_end = nullptr;  // m_filled, or m_at once the cursor has failed
    uint32_t m_base = 0;
    uint64_t m_limit = 0;  // stream offset of the end of the data
    uint32_t m_field = 0;  // stream offset of the field read last
    int m_bitIndex = -1;   // of m_bitByte's next bit; -1: the next bit starts a byte
    uint8_t m_bitByte = 0;
    cBkDamage m_damage;
};
