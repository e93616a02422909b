// cBkSubstorageSupport: base of every substorage of a book. A substorage owns
// one stream of a cBkStorage, keeps a fixed little-endian header record (a
// byte array member of the subclass) in memory and at offset 0 of the stream,
// and appends its data after it. The base attaches to a container for writing
// (Create, CreateNamed) or reading (Open, OpenNamed), writes and reads the
// header, appends strings, and writes and reads the packed index: unsigned
// values stored at the end of the stream in runs by byte width (1, 2, 3, then
// 4), described by two u32[4] arrays of the header (group starts and counts).
//
// Header writes go through cBkStorage::WriteHeaderDeferred, so setters may
// rewrite the header after every change at no cost; the container writes the
// last version out before anything reads it and before the join.
//
// Reading goes through cBkCursor: a substorage decodes its header and records
// with cursors and keeps the first damage any of them found (GetDamage), so a
// caller that got 107 can say where the stream is damaged.
//
// A substorage is destroyed through its own class (the destructor is not
// virtual: declare concrete substorages final) and before its container:
// subclasses that own an index write it in their destructor. Attaching twice
// gives 102.
#pragma once

#include <cstdint>
#include <vector>

#include "bookformat/BkCursor.h"
#include "bookformat/BkStorage.h"
#include "classlib/QIntArray.h"

class cBkSubstorageSupport {
public:
    // Slot 0: writes the header record at offset 0 of the stream.
    virtual int WriteHeader();
    // Slot 1: attaches for reading by the own id.
    virtual int Open(cBkStorage* container);
    // Slot 2: attaches for reading by stream name (ignoring case).
    virtual int OpenNamed(cBkStorage* container, const char* name);
    // Slot 3: reads the header record from offset 0 of the stream.
    virtual int ReadHeader();

    int Create(cBkStorage* container);
    int CreateNamed(const char* name, cBkStorage* container);
    // Appends the text and its NUL at the end of the stream; *offset gets where.
    int AppendString(uint32_t* offset, const char* text, int charWidth);
    // Appends the low 32 bits of count values as a packed index whose group
    // counts and starts live at the given byte offsets of the header, then
    // rewrites the header.
    int WritePackedIndex(const cQInt64Array& values, int count, int countsAt, int startsAt);
    int WritePackedIndex(const int64_t* values, int count, int countsAt, int startsAt);
    // Entry i of a packed index; kBkNone past the end, 0 when the read fails.
    uint32_t ReadPackedIndex(uint32_t i, int countsAt, int startsAt);

    uint32_t GetStreamId() const { return m_streamId; }
    cBkStorage* GetContainer() const { return m_container; }
    bool IsAttachedForWriting() const { return m_container && !m_readOnly; }
    bool IsAttachedForReading() const { return m_container && m_readOnly; }
    // The first failure found reading the stream (code 0 while none): its
    // code, stream offset and the decoder's site.
    const cBkDamage& GetDamage() const { return m_damage; }

protected:
    cBkSubstorageSupport() = default;
    ~cBkSubstorageSupport() = default;
    cBkSubstorageSupport(const cBkSubstorageSupport&) = delete;
    cBkSubstorageSupport& operator=(const cBkSubstorageSupport&) = delete;

    // Sets up the members as every subclass constructor does (record cleared).
    void InitSubstorage(uint32_t id, uint8_t* header, uint32_t headerSize);

    // A field of the header record at a fixed offset (the record's layout is
    // the subclass's own: debug builds assert that the field lies inside it).
    uint32_t HeaderField(int offset, int width) const;
    void SetHeaderField(int offset, uint32_t value, int width);

    // Byte access to the own stream; the codes are the container's.
    int AppendBytes(const void* bytes, uint32_t length);
    // Reads `length` bytes at a stream offset into buffer and answers a cursor
    // over them; a failed read (107 past the end of the stream) fails the
    // cursor at that offset, the buffer zero-filled.
    cBkCursor ReadRecord(uint64_t offset, uint8_t* buffer, uint32_t length, cBkSite site = {});
    // Reads a little-endian field of 0 to 4 bytes, zero-extended; 0 on failure.
    int ReadField(uint64_t offset, int width, uint32_t* value, cBkSite site = {});
    uint32_t StreamSize();

    // 0 when the cursor read all it was asked; else its damage becomes the
    // stream's (the first one kept) and its code is answered.
    int Result(const cBkCursor& in) { return m_damage.Record(in.Damage()); }
    // A header whose field at `field` cannot describe the stream: records the
    // damage there and answers 107.
    int BadHeader(int field, cBkSite site = {}) {
        return m_damage.Record(kBkErrPastEnd, static_cast<uint32_t>(field), site);
    }

    // Checks the packed index described by the header against the stream: each
    // non-empty group lies after the header and inside the stream. 0 or 107;
    // *total gets the number of entries.
    int CheckPackedIndex(int countsAt, int startsAt, uint64_t* total);
    // Reads the whole packed index into memory, each group checked as
    // CheckPackedIndex does: 0 or the container's code (107 for a group
    // outside the stream).
    int LoadPackedIndex(int countsAt, int startsAt, std::vector<uint32_t>& values);

    // Binary search over entries 0 to count - 1 in ascending order: the last i
    // for which atOrBelow(i) holds, -1 when none. Entries out of order (a
    // damaged file) still end the search in log n steps.
    template <typename AtOrBelow>
    static int LastWhere(uint32_t count, AtOrBelow atOrBelow) {
        int64_t lo = 0, hi = count;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (atOrBelow(static_cast<uint32_t>(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return static_cast<int>(lo - 1);
    }

    // Calls visit(width, count, start) for each non-empty group of a packed
    // index after checking it against a stream of `size` bytes: 107 at the
    // first group outside it, else 0 or the first code visit gives.
    template <typename Visit>
    int ForEachPackedGroup(int countsAt, int startsAt, uint64_t size, Visit visit);

    cBkStorage* m_container = nullptr;
    uint32_t m_readOnly = 0;
    uint32_t m_streamId = 0;
    uint8_t* m_header = nullptr;
    uint32_t m_headerSize = 0;
    cBkDamage m_damage;
};

// A four-character stream tag as a u32 whose bytes, in file order, spell it:
// kBkTag("TOFC") is stored as T, O, F, C.
constexpr uint32_t kBkTag(const char (&tag)[5]) {
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 |
           uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
}
