/*
 * Keeps a record in one container stream: a fixed-size header at offset 0, mirrored in memory,
 * with data appended behind it. Creating makes the stream and writes the header before any data
 * can be appended; opening reads the header back. Record reads go through ReadRecord, whose cursor
 * carries a failure on to Result. Integer lists are packed into up to four groups, of 1- to 4-byte
 * entries, whose counts and starts are header fields. Changes to those fields reach the container
 * only through WriteHeader.
 */
#include "bookformat/BkSubstorageSupport.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>

#include "bookformat/BkBytes.h"

// Keeps the caller's pointer, not a copy, so the buffer must hold headerSize bytes and stay alive
// as long as this object uses it. Zeroing it also sets the packed group counts to 0, which
// WritePackedIndex relies on.
void cBkSubstorageSupport::InitSubstorage(uint32_t id, uint8_t* header, uint32_t headerSize) {
    m_container = nullptr;
    m_readOnly = 0;
    m_streamId = id;
    m_header = header;
    m_headerSize = headerSize;
    m_damage = cBkDamage();
    memset(m_header, 0, headerSize);
}

int cBkSubstorageSupport::WriteHeader() {
    if (!m_container) return kBkErrNotOpen;
    return m_container->WriteHeaderDeferred(m_streamId, m_headerSize, m_header);
}

int cBkSubstorageSupport::ReadHeader() {
    if (!m_container) return kBkErrNotOpen;
    uint8_t buffer[256];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* into = buffer;
    if (m_headerSize > sizeof buffer) {
        large.reset(new (std::nothrow) uint8_t[m_headerSize]);
        if (!large) return kBkErrNoMemory;
        into = large.get();
    }
    // Read aside so that a failed read leaves the record as it was.
    cBkCursor in = ReadRecord(0, into, m_headerSize, "header");
    if (in.Ok()) memcpy(m_header, into, m_headerSize);
    return Result(in);
}

int cBkSubstorageSupport::Create(cBkStorage* container) {
    if (m_container) return kBkErrNotOpen;
    if (!container) return kBkErrBadArgument;
    // Bound before the stream exists because WriteHeader works through m_container; a failure
    // below unbinds it again.
    m_container = container;
    m_readOnly = 0;
    int code = container->CreateStream(m_streamId, nullptr);
    if (code == kBkOK) code = WriteHeader();
    // A substorage whose stream could not be made must not write into a
    // stream of the same id that belongs to another one.
    if (code != kBkOK) m_container = nullptr;
    return code;
}

int cBkSubstorageSupport::CreateNamed(const char* name, cBkStorage* container) {
    if (m_container) return kBkErrNotOpen;
    if (!container || !name) return kBkErrBadArgument;
    m_container = container;
    m_readOnly = 0;
    int code = container->CreateStream(0, name);
    if (code == kBkOK) {
        // The container picks the id of a named stream, so it has to be looked up before the
        // header can go to the right stream.
        m_streamId = container->FindStream(name);
        code = WriteHeader();
    }
    if (code != kBkOK) m_container = nullptr;
    return code;
}

int cBkSubstorageSupport::Open(cBkStorage* container) {
    if (m_container) return kBkErrNotOpen;
    if (!container) return kBkErrBadArgument;
    m_container = container;
    m_readOnly = 1;
    return ReadHeader();
}

int cBkSubstorageSupport::OpenNamed(cBkStorage* container, const char* name) {
    if (!container) return kBkErrBadArgument;
    m_container = container;
    m_readOnly = 1;
    // A null name ends as id 0 and so as 106; m_streamId changes only once a stream has been
    // found.
    uint32_t id = name ? container->FindStream(name) : 0;
    if (id == 0) return kBkErrNoStream;
    m_streamId = id;
    return ReadHeader();
}

int cBkSubstorageSupport::AppendString(uint32_t* offset, const char* text, int charWidth) {
    if (!m_container) return kBkErrNotOpen;
    if (charWidth != 1) return kBkErrBadArgument;
    // The end is taken before the write, as that is where the text will begin. The caller's offset
    // is set even when a later step fails.
    uint32_t at = StreamSize();
    if (offset) *offset = at;
    if (int code = WriteHeader()) return code;
    return m_container->WriteStringAt(m_streamId, text, charWidth, at);
}

uint32_t cBkSubstorageSupport::HeaderField(int offset, int width) const {
    assert(offset >= 0 && static_cast<uint32_t>(offset) <= m_headerSize);
    const uint8_t* p = m_header + offset;
    uint32_t v = 0;
    bool fits = BkGetLE(&p, m_header + m_headerSize, width, &v);
    assert(fits);
    (void)fits;
    return v;
}

// Changes the header in memory only; the field must lie wholly inside m_headerSize.
void cBkSubstorageSupport::SetHeaderField(int offset, uint32_t value, int width) {
    assert(offset >= 0 && static_cast<uint32_t>(offset) <= m_headerSize);
    uint8_t* p = m_header + offset;
    bool fits = BkPutLE(&p, m_header + m_headerSize, value, width);
    assert(fits);
    (void)fits;
}

uint32_t cBkSubstorageSupport::StreamSize() {
    if (!m_container || !m_container->IsOpen()) return 0;
    return m_container->GetStreamSize(m_streamId);
}

int cBkSubstorageSupport::AppendBytes(const void* bytes, uint32_t length) {
    if (!m_container) return kBkErrNotOpen;
    if (!m_container->IsOpen()) return kBkErrNotOpen;
    // Without this check GetStreamSize would answer 106 for a missing stream, and the bytes would
    // be aimed at offset 106.
    if (!m_container->GetStreamTable().FindById(m_streamId)) return kBkErrNoStream;
    return m_container->WriteAt(m_streamId, length, bytes, StreamSize());
}

// The cursor returned reads from the caller's buffer, which must outlive it. The offset is 64 bits
// wide so that sums made from damaged header fields do not wrap: offset 0xFFFFFFFF with length 1
// reaches 0x100000000 and gives 107. A length of 0 reads nothing from the container.
cBkCursor cBkSubstorageSupport::ReadRecord(uint64_t offset, uint8_t* buffer, uint32_t length,
                                           cBkSite site) {
    const uint32_t at = offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(offset);
    int code = kBkOK;
    if (!m_container)
        code = kBkErrNotOpen;
    else if (offset + length > 0xFFFFFFFFu)
        code = kBkErrPastEnd;
    else if (length > 0)
        code = m_container->ReadAt(m_streamId, length, buffer, at);
    cBkCursor in(buffer, length, at);
    if (code != kBkOK) {
        // The buffer may be uninitialized or partly filled after a failure, so it is cleared.
        if (length > 0) memset(buffer, 0, length);
        in.Fail(code, site);
    }
    return in;
}

// The value is assigned whether or not the read succeeds; only the returned code tells the two
// apart.
int cBkSubstorageSupport::ReadField(uint64_t offset, int width, uint32_t* value, cBkSite site) {
    assert(width >= 0 && width <= 4);
    uint8_t raw[4];
    cBkCursor in = ReadRecord(offset, raw, static_cast<uint32_t>(width), site);
    *value = in.LE(width, site);
    return Result(in);
}

int cBkSubstorageSupport::WritePackedIndex(const cQInt64Array& values, int count, int countsAt,
                                           int startsAt) {
    if (count > values.GetSize()) count = values.GetSize();
    return WritePackedIndex(values.GetData(), count, countsAt, startsAt);
}

// The entries are packed in memory and appended in one write; each group's
// start is where its first entry lands, as when they are appended one by one.
int cBkSubstorageSupport::WritePackedIndex(const int64_t* values, int count, int countsAt,
                                           int startsAt) {
    if (!m_container) return kBkErrNotOpen;
    if (count < 0 || (count > 0 && !values)) return kBkErrBadArgument;
    // This pass finds the total size. The width never shrinks from one entry to the next, which
    // keeps each group contiguous and the entries in index order: 5, 300, 7 take 1, 2 and 2 bytes,
    // 5 in all. Only the low 32 bits of a value are stored.
    uint64_t bytes = 0;
    int w = 0;
    for (int i = 0; i < count; ++i) {
        int need = BkWidthOf(static_cast<uint32_t>(values[i]));
        if (need > w) w = need;
        bytes += w;
    }
    uint32_t size = StreamSize();
    // Tested before the header is touched, so the group starts set below fit their 32-bit fields.
    if (size + bytes > 0xFFFFFFFFu) return kBkErrPastEnd;
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (!packed) return kBkErrNoMemory;
    uint8_t* out = packed.get();
    const uint8_t* end = out + bytes;
    w = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t v = static_cast<uint32_t>(values[i]);
        int need = BkWidthOf(v);
        if (need > w) w = need;
        int countAt = countsAt + 4 * (w - 1);
        uint32_t groupCount = HeaderField(countAt, 4);
        // Only the first entry of a group sets its start, so the counts must be 0 on entry. With
        // the stream at 40 bytes, 5, 300, 7 give group 1 count 1 and start 40, group 2 count 2 and
        // start 41.
        if (groupCount == 0)
            SetHeaderField(startsAt + 4 * (w - 1), size + static_cast<uint32_t>(out - packed.get()),
                           4);
        SetHeaderField(countAt, groupCount + 1, 4);
        BkPutLE(&out, end, v, w);
    }
    assert(out == end);
    if (bytes > 0) {
        if (int code = AppendBytes(packed.get(), static_cast<uint32_t>(bytes))) return code;
    }
    // Written last, so that the header sent out describes entries already appended; when the
    // append fails, the new counts stay in memory only.
    return WriteHeader();
}

// Takes each group's count off i until i falls inside a group. With counts 1, 2, 0, 0 and starts
// 40 and 41, i = 2 becomes 1 in group 2 and is read as two bytes at 41 + 1 * 2 = 43. An index past
// the last entry gives kBkNone.
uint32_t cBkSubstorageSupport::ReadPackedIndex(uint32_t i, int countsAt, int startsAt) {
    for (int w = 1; w <= 4; ++w) {
        uint32_t n = HeaderField(countsAt + 4 * (w - 1), 4);
        if (i < n) {
            uint64_t at = uint64_t{HeaderField(startsAt + 4 * (w - 1), 4)} + uint64_t{i} * w;
            uint32_t value = 0;
            ReadField(at, w, &value, "index entry");
            return value;
        }
        i -= n;
    }
    return kBkNone;
}

// Visits the non-empty groups in width order, each only after its range is found to lie behind the
// header and within size; the first nonzero code ends the walk.
template <typename Visit>
int cBkSubstorageSupport::ForEachPackedGroup(int countsAt, int startsAt, uint64_t size,
                                             Visit visit) {
    for (int w = 1; w <= 4; ++w) {
        const uint64_t n = HeaderField(countsAt + 4 * (w - 1), 4);
        if (n == 0) continue;
        const int startField = startsAt + 4 * (w - 1);
        const uint64_t start = HeaderField(startField, 4);
        // The product needs 64 bits: 0x40000000 entries of width 4 make 0x100000000 bytes, which
        // would wrap to 0 in 32 bits and pass.
        if (start < m_headerSize || start + n * w > size)
            return BadHeader(startField, "index group");
        if (int code = visit(w, n, start)) return code;
    }
    return kBkOK;
}

// Checks the group ranges without reading the entries. The total is set only on success, and is 64
// bits wide because four 32-bit counts can add up to more than 32 bits hold.
int cBkSubstorageSupport::CheckPackedIndex(int countsAt, int startsAt, uint64_t* total) {
    uint64_t sum = 0;
    int code =
        ForEachPackedGroup(countsAt, startsAt, StreamSize(), [&](int, uint64_t n, uint64_t) -> int {
            sum += n;
            return kBkOK;
        });
    if (code) return code;
    if (total) *total = sum;
    return kBkOK;
}

// Width order is also index order, so values[i] matches ReadPackedIndex(i). On failure the vector
// may hold the entries decoded before it.
int cBkSubstorageSupport::LoadPackedIndex(int countsAt, int startsAt,
                                          std::vector<uint32_t>& values) {
    values.clear();
    if (!m_container || !m_container->IsOpen()) return kBkErrNotOpen;
    if (!m_container->GetStreamTable().FindById(m_streamId)) return kBkErrNoStream;
    std::vector<uint8_t> raw;
    return ForEachPackedGroup(countsAt, startsAt, m_container->GetStreamSize(m_streamId),
                              [&](int w, uint64_t n, uint64_t start) -> int {
                                  // The range check has already bounded n * w by the stream size,
                                  // so a damaged count cannot demand a larger buffer and the cast
                                  // to 32 bits loses nothing.
                                  raw.resize(n * w);
                                  cBkCursor in =
                                      ReadRecord(start, raw.data(), static_cast<uint32_t>(n * w),
                                                 "index group");
                                  for (uint64_t i = 0; i < n && in.Ok(); ++i)
                                      values.push_back(in.LE(w, "index entry"));
                                  return Result(in);
                              });
}
