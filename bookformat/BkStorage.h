// cBkStorage: the book container. One file holds any number of streams, each a
// byte sequence with its own read/write position and bit cursor, known by a
// 32-bit id (a four-character tag such as 'TOFC', or 256 upward for named
// streams) and optionally a name.
//
// File layout (all numbers u32 little-endian): header 0 at offset 0 is
// {0, 0, total length, 16 or 0}; each stream follows in creation order as a
// 16-byte header {id, data start, data size, next header}, the name and its
// NUL when named, then the data. A nested container is a stream whose data is
// itself a complete container; its offsets count from the stream's data start.
//
// Writing: Create() starts the book as a safe output file (a private
// temporary file in the same folder) and each stream is staged in a private
// scratch file of its own there; nothing of the user's is opened or removed.
// Commit() joins everything into the book's temporary file and renames it over
// the real path, so a previous book survives until the new one is complete;
// Abandon() discards it all. The destructor of a container still open for
// writing commits.
// Substorage headers written with WriteHeaderDeferred() and bits written with
// WriteBit() are held in memory and reach the stream file only when something
// needs the bytes (a read of them, another write over them, the join).
//
// Reading: Open() / OpenNested() read the directory from the header chain and
// check it (chain strictly forward, streams inside the container, names capped
// and terminated, id 0 only first, ids unique); a damaged file gives a code,
// and GetDamage() says where the chain was first found damaged.
//
// Every operation returns 0 or one of the kBk* codes below. Tell(),
// GetStreamSize(), GetBitIndex() and ReadBit() return the code in place of the
// value; callers that must tell them apart check IsOpen() and FindStream first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "bookformat/BkDamage.h"
#include "classlib/QString.h"
#include "classlib/SafeOutputFile.h"

enum : int {
    kBkOK = 0,
    kBkErrCannotOpen = 101,  // the file cannot be opened for reading
    kBkErrNotOpen = 102,     // not open / read-only / already open / cannot create a file
    kBkErrBadArgument = 103,
    kBkErrWriteFailed = 105,  // a write to a file failed (disk full, I/O error)
    kBkErrNoStream = 106,     // no such stream, or it exists already when creating
    kBkErrPastEnd = 107,      // beyond the end of a stream, no NUL, or a damaged layout
    kBkErrNoMemory = 108,
    kBkErrShortRead = 109,  // the file yielded fewer bytes than asked
};

// "None" of a 32-bit field (all bits set).
constexpr uint32_t kBkNone = 0xFFFFFFFFu;
// Longest stream name accepted, without its NUL.
constexpr int kBkMaxStreamName = 4095;
// Headers up to this size are held in memory by WriteHeaderDeferred.
constexpr int kBkMaxDeferredHeader = 128;

// The 16-byte header that precedes every stream in the file.
struct cBkStreamHeader {
    uint32_t id = 0;
    uint32_t dataStart = 0;
    uint32_t dataSize = 0;
    uint32_t nextHeader = 0;
};

struct cBkFile;

// What a stream being written holds beyond the directory fields.
struct cBkStreamWriteState {
    cQString sourcePath;      // AddFileStream: the file, opened only when its bytes are needed
    bool bitPending = false;  // bitByte not yet written at bitOffset
    uint32_t bitOffset = 0;
    uint32_t headerLength = 0;  // bytes of header[] not yet written at offset 0
    uint8_t header[kBkMaxDeferredHeader] = {};
};

// One stream of the directory.
struct cBkStreamEntry {
    uint32_t id = 0;
    uint32_t base = 0;      // offset of the stream's byte 0 in its file
    uint32_t position = 0;  // relative to the stream
    uint32_t size = 0;
    uint8_t bitByte = 0;   // the byte last read or written
    int32_t bitIndex = 7;  // 7..0; 7: the next bit operation starts a fresh byte
    char* name = nullptr;  // owned by the table; null when unnamed
    cBkFile* file = nullptr;
    cBkStreamWriteState* write = nullptr;  // owned by the table; null when reading
};

// The in-memory directory of a container: entries in creation order, with
// lookups by id and by name (ignoring case) that do not scan.
class cBkStreamTable {
public:
    // capacity: entries reserved before the first (the vector grows itself).
    explicit cBkStreamTable(int capacity);
    ~cBkStreamTable();
    cBkStreamTable(const cBkStreamTable&) = delete;
    cBkStreamTable& operator=(const cBkStreamTable&) = delete;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    cBkStreamEntry* GetAt(int index);
    const cBkStreamEntry* GetAt(int index) const;
    cBkStreamEntry* FindById(uint32_t id);
    cBkStreamEntry* FindByName(const char* name);
    // Copies the entry over the one with the same id, else appends it. The
    // table keeps its own copies of the name and the write state. False only
    // when memory runs out.
    bool SetAt(uint32_t id, const cBkStreamEntry& entry);
    void RemoveAll();

private:
    static uint64_t NameKey(const char* name);
    static void FreeOwned(cBkStreamEntry& entry);

    std::vector<cBkStreamEntry> m_entries;
    int m_initialCapacity = 0;
    int m_lastIndex = -1;  // of the last FindById hit
    std::unordered_map<uint32_t, int> m_byId;
    std::unordered_multimap<uint64_t, int> m_byName;  // folded-name hash -> index
};

class cBkStorage {
public:
    cBkStorage();
    ~cBkStorage();
    cBkStorage(const cBkStorage&) = delete;
    cBkStorage& operator=(const cBkStorage&) = delete;

    int Create(const char* path);
    int Open(const char* path);
    int OpenNested(cBkStorage* parent, uint32_t id);
    // Forgets the directory. A container open for writing is abandoned.
    void Close();

    // Joins every stream into the book and moves it to the path given to
    // Create; the container is closed afterwards. On any failure the staged
    // file and the temporary stream files are removed, whatever stood at the
    // path is untouched, and the code is returned.
    int Commit();
    // Discards a container open for writing: temporary files removed, nothing
    // written at the path.
    int Abandon();

    int CreateStream(uint32_t id, const char* name);
    int AddFileStream(uint32_t id, const char* path, const char* name);

    int Write(uint32_t id, uint32_t length, const void* bytes);
    int Read(uint32_t id, uint32_t length, void* buffer);
    int Seek(uint32_t id, uint32_t position);
    uint32_t Tell(uint32_t id);
    uint32_t GetStreamSize(uint32_t id);
    int ReadAt(uint32_t id, uint32_t length, void* buffer, uint32_t offset);
    int WriteAt(uint32_t id, uint32_t length, const void* bytes, uint32_t offset);
    // As WriteAt(id, length, bytes, 0), the bytes held in memory until needed.
    int WriteHeaderDeferred(uint32_t id, uint32_t length, const void* bytes);

    int WriteString(uint32_t id, const char* text, int charWidth);
    int WriteStringAt(uint32_t id, const char* text, int charWidth, uint32_t offset);
    uint32_t GetStringLength(uint32_t id, uint32_t offset, int* code);
    int ReadString(uint32_t id, cQString& text, uint32_t offset);

    int ReadBit(uint32_t id);
    int WriteBit(uint32_t id, int bit);
    int GetBitIndex(uint32_t id);

    uint32_t FindStream(const char* name);
    const char* GetStreamName(int index);

    bool IsOpen() const { return m_open; }
    bool IsReadOnly() const { return m_readOnly; }
    cBkStreamTable& GetStreamTable() { return m_table; }
    int64_t GetModificationTime() const;
    // Where the last Open or OpenNested found the header chain damaged (code 0
    // while it found none): the code it gave, and the field's offset in the
    // container.
    const cBkDamage& GetDamage() const { return m_damage; }

    // Records the first failure that keeps the book from being committed
    // (Commit answers it); answers the code. A substorage calls it when it
    // refuses data that the book then lacks.
    int Fail(int code);

protected:
    int LoadDirectory(uint32_t base, uint32_t limit);

private:
    int CheckWritable() const;
    // 0 when a new stream may take the name (not too long, not in use) or,
    // unnamed, the id; else the code to give.
    int CheckNewStream(uint32_t id, const char* name);
    // The first free id from the next named stream's.
    uint32_t NextNamedId();
    cBkStreamEntry* FindEntry(uint32_t id, int* code);
    // Writes out what the entry holds in memory (deferred header, partial bit byte).
    int FlushPending(cBkStreamEntry& entry);
    int FlushPendingRange(cBkStreamEntry& entry, uint64_t from, uint64_t to);
    // Writes out the partial bit byte, when one is held.
    int FlushPendingBit(cBkStreamEntry& entry);
    int RawRead(cBkStreamEntry& entry, uint32_t offset, uint32_t length, void* buffer);
    int RawWrite(cBkStreamEntry& entry, uint32_t offset, uint32_t length, const void* bytes);
    int JoinInto(cBkFile* out);
    void DiscardWritten();
    void ReleaseFiles();

    cBkFile* m_file = nullptr;
    uint32_t m_nextNamedId = 256;
    cQString m_path;
    cSafeOutputFile m_output;  // the book while it is written
    bool m_readOnly = false;
    bool m_open = false;
    bool m_nested = false;
    int m_failure = kBkOK;  // first failed write or overflow: the book cannot be committed
    cBkDamage m_damage;     // of the header chain, when it was read
    cBkStreamTable m_table;
};
