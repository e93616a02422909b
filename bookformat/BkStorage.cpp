/*
 * Builds and reads a container file of numbered, optionally named streams. While writing, a
 * created stream lives in a scratch file of its own and an added file is only noted by its path;
 * Commit joins them behind chained 16-byte headers, and Abandon drops them. While reading,
 * LoadDirectory walks that chain into the stream table, and each stream is a range of one shared
 * file. Byte and bit calls find their entry in the table, settle bytes still held in memory, then
 * move the entry's position. The first failed write is remembered and makes Commit fail.
 */
#include "bookformat/BkStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "bookformat/BkBytes.h"
#include "bookformat/BkCursor.h"
#include "classlib/TemporaryFiles.h"

// A C library file with the position it is known to be at, so that runs of
// appends or reads at consecutive offsets need no seek (a seek on a stream
// being written flushes its buffer). Shared by reference count between a
// container and the containers nested in it.
struct cBkFile {
    // Closed by ReleaseFile, unless scratch or borrowed shows that another owner does it.
    FILE* fp = nullptr;
    int refs = 1;
    int64_t pos = -1;  // -1: unknown
    // The direction of the last positioning; PositionFor seeks again when the next operation goes
    // the other way.
    bool writing = false;
    bool borrowed = false;  // fp belongs to the book's safe output file
    std::unique_ptr<cScratchFile>
        scratch;  // a stream's staging file, removed with the last reference
};

namespace {

constexpr size_t kCopyChunk = 1 << 20;
constexpr size_t kFileBuffer = 1 << 16;

// Takes over fp: it is closed here when the record cannot be allocated, so the caller has nothing
// to clean up. A null fp gives null, which lets the result of a failed open be passed straight in.
cBkFile* WrapFile(FILE* fp) {
    if (!fp) return nullptr;
    cBkFile* f = new (std::nothrow) cBkFile;
    if (!f) {
        fclose(fp);
        return nullptr;
    }
    f->fp = fp;
    return f;
}

// A stream is staged in a private scratch file in the book's folder: made
// exclusively under a name of its own, so no file of the user's is touched.
cBkFile* CreateStagingFile(const char* folder) {
    std::unique_ptr<cScratchFile> scratch(new (std::nothrow) cScratchFile);
    if (!scratch || !scratch->Create(folder)) return nullptr;
    // The C library wants the buffer set before any other operation on the stream.
    setvbuf(scratch->File(), nullptr, _IOFBF, kFileBuffer);
    cBkFile* f = new (std::nothrow) cBkFile;
    if (!f) return nullptr;
    // The record uses the scratch object's stream and then takes the object itself, so deleting
    // the record disposes of both.
    f->fp = scratch->File();
    f->scratch = std::move(scratch);
    return f;
}

// Opens an existing regular file for reading; a FIFO or device is refused
// without blocking on it. *length gets the file's size.
FILE* OpenRegularFile(const char* path, uint64_t* length) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    // The checks use the open descriptor, so they concern the very file that will be read.
    // O_NONBLOCK served only the open and is cleared again before any reading.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* fp = fdopen(fd, "rb");
    if (!fp) {
        close(fd);
        return nullptr;
    }
    setvbuf(fp, nullptr, _IOFBF, kFileBuffer);
    if (length) *length = static_cast<uint64_t>(st.st_size);
    return fp;
}

// Drops one reference; the file is closed with the last (a staging file is
// removed, a borrowed one left to its owner).
void ReleaseFile(cBkFile*& f) {
    // The caller's pointer is cleared even while other references remain, so the same holder
    // cannot release it twice.
    if (f && --f->refs == 0) {
        if (!f->scratch && !f->borrowed) fclose(f->fp);
        delete f;
    }
    f = nullptr;
}

bool PositionFor(cBkFile* f, uint64_t offset, bool write) {
    // Switching between reading and writing needs a positioning call even in place.
    if (f->pos == static_cast<int64_t>(offset) && f->writing == write) return true;
    // An unknown position, -1, matches no offset, so it always leads here and the seek makes the
    // position known again.
    if (fseeko(f->fp, static_cast<off_t>(offset), SEEK_SET) != 0) {
        f->pos = -1;
        return false;
    }
    f->pos = static_cast<int64_t>(offset);
    f->writing = write;
    return true;
}

size_t FileRead(cBkFile* f, uint64_t offset, void* buffer, size_t length) {
    if (!PositionFor(f, offset, false)) return 0;
    size_t n = fread(buffer, 1, length, f->fp);
    if (n == length) {
        f->pos += static_cast<int64_t>(n);
    } else {
        // A short read leaves the end-of-file or error flag set and the position in doubt.
        // Clearing both makes the next call seek afresh instead of failing on the old flag.
        clearerr(f->fp);
        f->pos = -1;
    }
    return n;
}

bool FileWrite(cBkFile* f, uint64_t offset, const void* bytes, size_t length) {
    if (!PositionFor(f, offset, true)) return false;
    // Success means that the C library took the bytes; they may still be in its buffer.
    if (fwrite(bytes, 1, length, f->fp) != length) {
        clearerr(f->fp);
        f->pos = -1;
        return false;
    }
    f->pos += static_cast<int64_t>(length);
    return true;
}

char* DuplicateText(const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy) memcpy(copy, text, n);
    return copy;
}

// Four 32-bit little-endian fields in this order fill the 16 bytes; LoadDirectory reads them back
// in the same order.
void StoreHeader(uint8_t (&raw)[16], const cBkStreamHeader& h) {
    uint8_t* p = raw;
    for (uint32_t field : {h.id, h.dataStart, h.dataSize, h.nextHeader})
        BkPutLE(&p, raw + sizeof raw, field, 4);
}

}  // namespace

// ---- cBkStreamTable ---------------------------------------------------------------------

cBkStreamTable::cBkStreamTable(int capacity) : m_initialCapacity(capacity > 0 ? capacity : 0) {}

cBkStreamTable::~cBkStreamTable() {
    // Frees names and write states only. The files in the entries are released by the storage, in
    // Close or DiscardWritten.
    RemoveAll();
}

cBkStreamEntry* cBkStreamTable::GetAt(int index) {
    // The pointer lasts only until SetAt appends an entry, which may move the whole vector; the
    // same holds for FindById and FindByName.
    return index >= 0 && index < GetCount() ? &m_entries[index] : nullptr;
}

const cBkStreamEntry* cBkStreamTable::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? &m_entries[index] : nullptr;
}

// Runs of operations on one stream are the rule, so the last hit is kept.
cBkStreamEntry* cBkStreamTable::FindById(uint32_t id) {
    // The kept index cannot go stale: entries are not removed singly, and RemoveAll resets it to
    // -1.
    if (m_lastIndex >= 0 && m_entries[m_lastIndex].id == id) return &m_entries[m_lastIndex];
    auto it = m_byId.find(id);
    if (it == m_byId.end()) return nullptr;
    m_lastIndex = it->second;
    return &m_entries[it->second];
}

// FNV-1a over the bytes as the case-insensitive comparison folds them, so
// names equal ignoring case share a key.
uint64_t cBkStreamTable::NameKey(const char* name) {
    uint64_t h = 14695981039346656037ull;
    for (const char* p = name; *p; ++p) {
        h ^= static_cast<unsigned char>(cQString::FoldCase(*p));
        h *= 1099511628211ull;
    }
    return h;
}

cBkStreamEntry* cBkStreamTable::FindByName(const char* name) {
    if (!name) return nullptr;
    auto range = m_byName.equal_range(NameKey(name));
    // Different names may share a key, so the text is compared as well. When a container being
    // read holds a name twice, the lowest index wins, which is the earlier header.
    int best = -1;
    for (auto it = range.first; it != range.second; ++it) {
        const cBkStreamEntry& e = m_entries[it->second];
        if ((best < 0 || it->second < best) && e.name &&
            cQString::CompareChars(e.name, name, true) == 0)
            best = it->second;
    }
    return best < 0 ? nullptr : &m_entries[best];
}

void cBkStreamTable::FreeOwned(cBkStreamEntry& entry) {
    // DuplicateText allocates with malloc, hence free here, while the write state comes from new.
    free(entry.name);
    entry.name = nullptr;
    delete entry.write;
    entry.write = nullptr;
}

bool cBkStreamTable::SetAt(uint32_t id, const cBkStreamEntry& entry) {
    // Name and write state are copied before the table is touched, so a failed copy leaves the
    // table unchanged, and callers may pass a name or state from their own stack. The file pointer
    // is taken over as it is, without a new reference.
    cBkStreamEntry copy = entry;
    copy.id = id;
    copy.name = nullptr;
    copy.write = nullptr;
    if (entry.name && !(copy.name = DuplicateText(entry.name))) return false;
    if (entry.write) {
        copy.write = new (std::nothrow) cBkStreamWriteState(*entry.write);
        if (!copy.write) {
            free(copy.name);
            return false;
        }
    }
    auto it = m_byId.find(id);
    if (it != m_byId.end()) {
        cBkStreamEntry& old = m_entries[it->second];
        // The name's mapping must go while the old text still exists, since its key is computed
        // from it. Only the mapping to this index is erased, because another entry may share the
        // key.
        if (old.name) {
            auto range = m_byName.equal_range(NameKey(old.name));
            for (auto n = range.first; n != range.second; ++n) {
                if (n->second == it->second) {
                    m_byName.erase(n);
                    break;
                }
            }
        }
        FreeOwned(old);
        old = copy;
        if (copy.name) m_byName.emplace(NameKey(copy.name), it->second);
        return true;
    }
    if (m_entries.empty() && m_entries.capacity() < static_cast<size_t>(m_initialCapacity))
        m_entries.reserve(m_initialCapacity);
    int index = GetCount();
    m_entries.push_back(copy);
    m_byId.emplace(id, index);
    if (copy.name) m_byName.emplace(NameKey(copy.name), index);
    return true;
}

void cBkStreamTable::RemoveAll() {
    for (cBkStreamEntry& e : m_entries) FreeOwned(e);
    m_entries.clear();
    m_byId.clear();
    m_byName.clear();
    m_lastIndex = -1;
}

// ---- cBkStorage: opening and closing ---------------------------------------------------

cBkStorage::cBkStorage() : m_table(25) {}

cBkStorage::~cBkStorage() {
    // A container still being written is committed here, but its code reaches nobody; a caller who
    // needs the result calls Commit first.
    if (m_open && !m_readOnly)
        Commit();
    else
        Close();
}

int cBkStorage::Create(const char* path) {
    if (m_open) return kBkErrNotOpen;
    if (!path || !*path) return kBkErrNotOpen;
    if (!m_output.Create(path)) return kBkErrNotOpen;
    m_file = new (std::nothrow) cBkFile;
    if (!m_file) {
        m_output.Abandon();
        return kBkErrNoMemory;
    }
    // The output object keeps ownership of its stream; the record only adds position tracking, so
    // the join can use the same write path as the staging files.
    m_file->fp = m_output.File();
    m_file->borrowed = true;
    m_path = path;
    m_open = true;
    m_readOnly = false;
    m_nested = false;
    m_nextNamedId = 256;
    m_failure = kBkOK;
    // Entry 0 stands for the container itself. Its presence also makes CheckNewStream refuse id 0
    // for an unnamed stream.
    cBkStreamEntry zero;
    zero.file = m_file;
    if (!m_table.SetAt(0, zero)) {
        Abandon();
        return kBkErrNoMemory;
    }
    return kBkOK;
}

int cBkStorage::Open(const char* path) {
    if (m_open) return kBkErrNotOpen;
    if (!path) return kBkErrCannotOpen;
    uint64_t length = 0;
    FILE* fp = OpenRegularFile(path, &length);
    if (!fp) return kBkErrCannotOpen;
    m_file = WrapFile(fp);
    if (!m_file) return kBkErrNoMemory;
    // Set before the directory is read, so after a damage code the streams found up to that point
    // can still be used, and Close is needed before another Open. Container offsets have 32 bits,
    // so a longer file is treated as 4,294,967,295 bytes.
    m_open = true;
    m_readOnly = true;
    m_nested = false;
    return LoadDirectory(0, length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length));
}

int cBkStorage::OpenNested(cBkStorage* parent, uint32_t id) {
    // Only a container being read holds its streams in its own file.
    if (!parent || !parent->m_open || !parent->m_readOnly) return kBkErrNotOpen;
    if (id == 0) return kBkErrBadArgument;
    if (m_open) return kBkErrNotOpen;
    const cBkStreamEntry* stream = parent->m_table.FindById(id);
    if (!stream) return kBkErrBadArgument;
    // The base is already an offset in the outermost file, so containers nest to any depth. The
    // extra reference keeps the file open even if the parent is closed first.
    uint32_t base = stream->base, size = stream->size;
    m_file = parent->m_file;
    ++m_file->refs;
    m_open = true;
    m_readOnly = true;
    m_nested = true;
    return LoadDirectory(base, size);
}

void cBkStorage::Close() {
    if (!m_open) return;
    // Closing a container that is being written throws it away; only Commit or the destructor
    // keeps it.
    if (!m_readOnly) {
        Abandon();
        return;
    }
    // The entries share m_file without references of their own, so the single release below is
    // enough.
    m_table.RemoveAll();
    m_damage = cBkDamage();
    m_nextNamedId = 256;
    m_open = false;
    m_nested = false;
    ReleaseFile(m_file);
}

namespace {

// `length` bytes of a container at its offset `at` (the container begins at
// file offset `base`) read into buffer, and a cursor over them that reports
// container offsets; a short read fails it there (109), the buffer zeroed.
cBkCursor ReadContainerRecord(cBkFile* file, uint32_t base, uint32_t at, uint8_t* buffer,
                              size_t length, cBkSite site) {
    cBkCursor in(buffer, length, at);
    if (FileRead(file, uint64_t{base} + at, buffer, length) != length) {
        memset(buffer, 0, length);
        in.Fail(kBkErrShortRead, site);
    }
    return in;
}

}  // namespace

// The header chain, checked as it is walked: header 0 first and only first,
// each next header after the previous one, every stream and name inside the
// container (whose extent is `limit` bytes from `base` until header 0 gives it).
// The first damage is kept with the offset of its field in the container.
int cBkStorage::LoadDirectory(uint32_t base, uint32_t limit) {
    m_damage = cBkDamage();
    // Stream 0 is entered with a provisional size of 16 before anything is read, so it exists even
    // when header 0 turns out damaged. The real extent replaces it in the first round of the loop.
    cBkStreamEntry zero;
    zero.base = base;
    zero.size = 16;
    zero.file = m_file;
    if (!m_table.SetAt(0, zero)) return kBkErrNoMemory;

    // A nested container too short for header 0 is damaged; a file too short
    // for it shows as a short read, as any read past its end.
    if (m_nested && limit < 16) return m_damage.Record(kBkErrPastEnd, 0, "stream header");

    uint32_t total = limit;
    uint32_t h = 0;
    std::unique_ptr<char[]> name;
    for (bool first = true;; first = false) {
        uint8_t raw[16];
        cBkCursor in = ReadContainerRecord(m_file, base, h, raw, sizeof raw, "stream header");
        cBkStreamEntry e;
        e.file = m_file;
        e.id = in.LE(4, "stream id");
        if (first) {
            in.Check(e.id == 0, "stream id");
            in.Check(in.LE(4, "data start") == 0, "data start");
            e.size = in.LE(4, "container size");
            in.Check(e.size >= 16 && e.size <= limit, "container size");
            // From here on the container's own size bounds the chain: in a file of 500 bytes whose
            // header 0 says 400, no stream may reach past 400.
            total = e.size;
            e.base = base;
        } else {
            // A repeated id would make SetAt replace the earlier stream, so it counts as damage,
            // as does a second id 0.
            if (in.Ok() && (e.id == 0 || m_table.FindById(e.id)))
                in.Fail(kBkErrNoStream, "stream id");
            // The name lies between the header and the data. For a header at 16 and the name
            // "toc", nameStart is 32, dataStart is 36 and nameBytes is 4 with the NUL; dataStart
            // equal to nameStart means no name.
            const uint32_t nameStart = h + 16;
            const uint32_t dataStart = in.LE(4, "data start");
            in.Check(dataStart >= nameStart, "data start");
            // This wraps when dataStart lies before nameStart, but the check above has then
            // already failed the cursor, and the name is not read.
            const uint32_t nameBytes = dataStart - nameStart;
            in.Check(nameBytes <= kBkMaxStreamName + 1, "data start");  // the name's cap
            e.size = in.LE(4, "data size");
            in.Check(uint64_t{dataStart} + e.size <= total, "data size");
            // The cap checked above is also the size of the buffer, so it must hold before the
            // name is read. The buffer is allocated once, for the first named stream.
            if (in.Ok() && nameBytes > 0) {
                if (!name) name.reset(new (std::nothrow) char[kBkMaxStreamName + 1]);
                if (!name) return kBkErrNoMemory;
                cBkCursor names = ReadContainerRecord(m_file, base, nameStart,
                                                      reinterpret_cast<uint8_t*>(name.get()),
                                                      nameBytes, "stream name");
                names.Check(name[nameBytes - 1] == 0, "stream name");
                if (!names.Ok()) return m_damage.Record(names.Damage());
                e.name = name.get();
            }
            e.base = base + dataStart;
        }
        if (!in.Ok()) return m_damage.Record(in.Damage());
        // SetAt copies the name, so the buffer can serve the next header. The entry goes in before
        // the link is checked, so a stream stays listed when only its next-header field is
        // damaged.
        if (!m_table.SetAt(e.id, e)) return kBkErrNoMemory;
        // Zero ends the chain. Any other value must lie at least 16 bytes further on, so the walk
        // ends even when the links are damaged.
        const uint32_t next = in.LE(4, "next header");
        if (next == 0) return kBkOK;
        // The next header lies after this one and inside the container.
        if (!in.Check(next >= uint64_t{h} + 16 && uint64_t{next} + 16 <= total, "next header"))
            return m_damage.Record(in.Damage());
        h = next;
    }
}

// ---- cBkStorage: streams ------------------------------------------------------------------

int cBkStorage::CheckWritable() const {
    return m_open && !m_readOnly ? kBkOK : kBkErrNotOpen;
}

int cBkStorage::Fail(int code) {
    // Only the first failure is kept, and Commit returns it instead of joining, even if the caller
    // ignored the code at the time.
    if (m_failure == kBkOK) m_failure = code;
    return code;
}

int cBkStorage::CheckNewStream(uint32_t id, const char* name) {
    // With a name the id is not looked at, since a free one will be chosen. Names are compared
    // ignoring case, and kBkErrNoStream here means that the name or id is already taken.
    if (name) {
        if (strlen(name) > static_cast<size_t>(kBkMaxStreamName)) return kBkErrBadArgument;
        if (m_table.FindByName(name)) return kBkErrNoStream;
    } else if (m_table.FindById(id)) {
        return kBkErrNoStream;
    }
    return kBkOK;
}

uint32_t cBkStorage::NextNamedId() {
    // Unnamed streams may hold ids from 256 up, so taken ones are skipped: with 256 and 257 in use
    // the answer is 258. The counter itself moves only after the caller has stored the entry, so a
    // failed creation uses up no id.
    uint32_t id = m_nextNamedId;
    while (m_table.FindById(id)) ++id;
    return id;
}

cBkStreamEntry* cBkStorage::FindEntry(uint32_t id, int* code) {
    if (!m_open) {
        *code = kBkErrNotOpen;
        return nullptr;
    }
    cBkStreamEntry* e = m_table.FindById(id);
    *code = e ? kBkOK : kBkErrNoStream;
    return e;
}

int cBkStorage::CreateStream(uint32_t id, const char* name) {
    if (int code = CheckWritable()) return code;
    if (int code = CheckNewStream(id, name)) return code;
    if (name) id = NextNamedId();
    // The state on the stack and the caller's name are only lent to SetAt, which makes its own
    // copies. The staging file's one reference passes to the table, or is released here if SetAt
    // fails.
    cBkStreamWriteState state;
    cBkStreamEntry e;
    e.id = id;
    e.name = const_cast<char*>(name);
    e.write = &state;
    e.file = CreateStagingFile(FolderOfPath(m_path.GetData()).c_str());
    if (!e.file) return kBkErrNotOpen;
    if (!m_table.SetAt(id, e)) {
        ReleaseFile(e.file);
        return kBkErrNoMemory;
    }
    if (name) m_nextNamedId = id + 1;
    return kBkOK;
}

int cBkStorage::AddFileStream(uint32_t id, const char* path, const char* name) {
    if (int code = CheckWritable()) return code;
    if (!path) return kBkErrBadArgument;
    if (int code = CheckNewStream(id, name)) return code;
    // Only the size is taken now; the bytes are copied during the join, so a
    // container of thousands of files holds no descriptors open meanwhile.
    uint64_t length = 0;
    FILE* fp = OpenRegularFile(path, &length);
    if (!fp) return kBkErrNotOpen;
    fclose(fp);
    if (length > 0xFFFFFFFFu) return kBkErrPastEnd;
    if (name) id = NextNamedId();
    cBkStreamWriteState state;
    state.sourcePath = path;
    cBkStreamEntry e;
    e.id = id;
    // The size is fixed at this moment. The join copies exactly this many bytes, so a source that
    // has shrunk by then gives a short read, and bytes added later are left out.
    e.size = static_cast<uint32_t>(length);
    e.position = e.size;
    e.name = const_cast<char*>(name);
    e.write = &state;
    if (!m_table.SetAt(id, e)) return kBkErrNoMemory;
    if (name) m_nextNamedId = id + 1;
    return kBkOK;
}

// ---- cBkStorage: byte I/O -----------------------------------------------------------------

int cBkStorage::RawRead(cBkStreamEntry& e, uint32_t offset, uint32_t length, void* buffer) {
    // A stream added by path has no open file, so its source is opened for this one read and
    // closed again. Bounds, pending bytes and the stream's position are the caller's business.
    if (e.write && !e.write->sourcePath.IsEmpty()) {
        cBkFile* f = WrapFile(OpenRegularFile(e.write->sourcePath.GetData(), nullptr));
        if (!f) return kBkErrNotOpen;
        size_t n = FileRead(f, offset, buffer, length);
        ReleaseFile(f);
        return n == length ? kBkOK : kBkErrShortRead;
    }
    if (!e.file) return kBkErrNotOpen;
    return FileRead(e.file, uint64_t{e.base} + offset, buffer, length) == length ? kBkOK
                                                                                 : kBkErrShortRead;
}

int cBkStorage::RawWrite(cBkStreamEntry& e, uint32_t offset, uint32_t length, const void* bytes) {
    if (!FileWrite(e.file, uint64_t{e.base} + offset, bytes, length)) {
        return Fail(kBkErrWriteFailed);
    }
    return kBkOK;
}

int cBkStorage::FlushPendingRange(cBkStreamEntry& e, uint64_t from, uint64_t to) {
    cBkStreamWriteState* w = e.write;
    if (!w) return kBkOK;
    // Covers offsets from `from` up to but not including `to`. The bit byte goes out before the
    // header, so the header wins where both cover the same offset.
    if (w->bitPending && w->bitOffset >= from && w->bitOffset < to) {
        w->bitPending = false;
        if (int code = RawWrite(e, w->bitOffset, 1, &e.bitByte)) return code;
    }
    // A range that touches any part of the deferred header writes all of it: reading bytes 4 to 7
    // under a 56-byte header sends out all 56.
    if (w->headerLength > 0 && from < w->headerLength && to > from) {
        uint32_t n = w->headerLength;
        w->headerLength = 0;
        if (int code = RawWrite(e, 0, n, w->header)) return code;
    }
    return kBkOK;
}

int cBkStorage::FlushPending(cBkStreamEntry& e) {
    // The upper end lies beyond any 32-bit offset, so everything pending is written.
    return FlushPendingRange(e, 0, uint64_t{1} << 33);
}

int cBkStorage::FlushPendingBit(cBkStreamEntry& e) {
    cBkStreamWriteState* w = e.write;
    if (!w || !w->bitPending) return kBkOK;
    return FlushPendingRange(e, w->bitOffset, w->bitOffset + 1);
}

int cBkStorage::Write(uint32_t id, uint32_t length, const void* bytes) {
    if (int code = CheckWritable()) return code;
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    if (!e) return code;
    if (id == 0) return kBkErrBadArgument;  // the container's own bytes belong to the join
    if (!e->write->sourcePath.IsEmpty()) return kBkErrNotOpen;
    if (length == 0) return kBkOK;
    if (!bytes) return kBkErrBadArgument;
    // Stream sizes have 32 bits in the file. The sum is made in 64 bits, so it cannot wrap below
    // the limit.
    if (uint64_t{e->position} + length > 0xFFFFFFFFu) {
        return Fail(kBkErrPastEnd);
    }
    // Pending bytes under the new range must reach the file first; flushed later, they would
    // overwrite what is written now.
    if ((code = FlushPendingBit(*e))) return code;
    if ((code = FlushPendingRange(*e, e->position, uint64_t{e->position} + length))) return code;
    if ((code = RawWrite(*e, e->position, length, bytes))) return code;
    e->position += length;
    if (e->position > e->size) e->size = e->position;
    // Bit operations start again at a whole byte. After three bits in a new stream the position is
    // already 1, so these bytes begin at offset 1 and the five low bits of byte 0 stay zero.
    e->bitIndex = 7;
    e->bitByte = static_cast<const uint8_t*>(bytes)[length - 1];
    return kBkOK;
}

int cBkStorage::WriteHeaderDeferred(uint32_t id, uint32_t length, const void* bytes) {
    // A header too long for the buffer in the write state is written at once at offset 0.
    if (length > static_cast<uint32_t>(kBkMaxDeferredHeader)) return WriteAt(id, length, bytes, 0);
    if (int code = CheckWritable()) return code;
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    if (!e) return code;
    if (id == 0) return kBkErrBadArgument;
    if (!e->write->sourcePath.IsEmpty()) return kBkErrNotOpen;
    if (length == 0) return Seek(id, 0);
    if (!bytes) return kBkErrBadArgument;
    // A partial bit byte is written first so that the later header wins where they meet.
    if ((code = FlushPendingBit(*e))) return code;
    cBkStreamWriteState* w = e->write;
    memcpy(w->header, bytes, length);
    // The pending length only grows, so a shorter header does not drop the rest of a longer one:
    // after 56 bytes and then 10, the first 10 are new and the other 46 still wait to be written.
    if (length > w->headerLength) w->headerLength = length;
    // The position ends just after the header, as for a real write, so a caller who wants to
    // append must seek to the end first. The size counts these bytes although the file may not
    // hold them yet.
    e->position = length;
    if (e->position > e->size) e->size = e->position;
    e->bitIndex = 7;
    e->bitByte = static_cast<const uint8_t*>(bytes)[length - 1];
    return kBkOK;
}

int cBkStorage::Read(uint32_t id, uint32_t length, void* buffer) {
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    if (!e) return code;
    // The position never exceeds the size, so the subtraction cannot wrap. A request reaching past
    // the end is refused whole, with nothing read.
    if (length > e->size - e->position) return kBkErrPastEnd;
    if (length == 0) return kBkOK;
    if (!buffer) return kBkErrBadArgument;
    if ((code = FlushPendingBit(*e))) return code;
    if ((code = FlushPendingRange(*e, e->position, uint64_t{e->position} + length))) return code;
    if ((code = RawRead(*e, e->position, length, buffer))) return code;
    e->position += length;
    e->bitIndex = 7;
    e->bitByte = static_cast<const uint8_t*>(buffer)[length - 1];
    return kBkOK;
}

int cBkStorage::Seek(uint32_t id, uint32_t position) {
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    if (!e) return code;
    // The end itself is allowed, for appending. Anything beyond is refused, so a stream cannot get
    // a gap of unwritten bytes.
    if (position > e->size) return kBkErrPastEnd;
    // A seek to the current position changes nothing, the bit index included, so bits go on in the
    // byte already begun.
    if (position == e->position) return kBkOK;
    if ((code = FlushPendingBit(*e))) return code;
    e->position = position;
    e->bitIndex = 7;
    e->bitByte = 0;
    return kBkOK;
}

uint32_t cBkStorage::Tell(uint32_t id) {
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    // On failure the code itself comes back in place of the position; GetStreamSize answers in the
    // same way.
    return e ? e->position : static_cast<uint32_t>(code);
}

uint32_t cBkStorage::GetStreamSize(uint32_t id) {
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    return e ? e->size : static_cast<uint32_t>(code);
}

int cBkStorage::ReadAt(uint32_t id, uint32_t length, void* buffer, uint32_t offset) {
    // The stream's position moves with this: after success it stands at offset + length.
    if (int code = Seek(id, offset)) return code;
    return Read(id, length, buffer);
}

int cBkStorage::WriteAt(uint32_t id, uint32_t length, const void* bytes, uint32_t offset) {
    if (int code = Seek(id, offset)) return code;
    return Write(id, length, bytes);
}

int cBkStorage::WriteString(uint32_t id, const char* text, int charWidth) {
    if (charWidth != 1) return kBkErrBadArgument;
    // A null text is stored like an empty one, as a single NUL. The NUL counts in the length
    // written.
    if (!text) text = "";
    size_t n = strlen(text) + 1;
    if (n > 0xFFFFFFFFu) return kBkErrPastEnd;
    return Write(id, static_cast<uint32_t>(n), text);
}

int cBkStorage::WriteStringAt(uint32_t id, const char* text, int charWidth, uint32_t offset) {
    if (int code = Seek(id, offset)) return code;
    return WriteString(id, text, charWidth);
}

uint32_t cBkStorage::GetStringLength(uint32_t id, uint32_t offset, int* code) {
    int dummy;
    if (!code) code = &dummy;
    cBkStreamEntry* e = FindEntry(id, code);
    if (!e) return 0;
    if (offset > e->size) {
        *code = kBkErrPastEnd;
        return 0;
    }
    // RawRead sees only what is in the file, so everything pending from the offset to the end is
    // written before the search.
    if (e->write && (*code = FlushPendingRange(*e, offset, e->size))) return 0;
    char chunk[20];
    // Searches 20 bytes at a time without moving the stream's position. For offset 100 and a NUL
    // at 125, the second chunk starts at 120 and finds it at 5, so the length is 120 - 100 + 5 =
    // 25. Reaching the end without a NUL is an error.
    for (uint32_t at = offset; at < e->size;) {
        uint32_t n = e->size - at < sizeof chunk ? e->size - at : sizeof chunk;
        if ((*code = RawRead(*e, at, n, chunk))) return 0;
        if (const void* nul = memchr(chunk, 0, n)) {
            *code = kBkOK;
            return at - offset + static_cast<uint32_t>(static_cast<const char*>(nul) - chunk);
        }
        at += n;
    }
    *code = kBkErrPastEnd;
    return 0;
}

int cBkStorage::ReadString(uint32_t id, cQString& text, uint32_t offset) {
    // Emptied first, so a failure leaves an empty text and not the old one.
    text.MakeEmpty();
    int code;
    uint32_t length = GetStringLength(id, offset, &code);
    if (code) return code;
    if (length > 0x7FFFFFF0u) return kBkErrNoMemory;
    char small[256];
    std::unique_ptr<char[]> large;
    char* buffer = small;
    // Texts of up to 255 bytes fit the stack buffer with their NUL. The NUL is read too, which
    // leaves the position at the byte after the string.
    if (length + 1 > sizeof small) {
        large.reset(new (std::nothrow) char[length + 1]);
        if (!large) return kBkErrNoMemory;
        buffer = large.get();
    }
    if ((code = ReadAt(id, length + 1, buffer, offset))) return code;
    text.Append(buffer, static_cast<int>(length));
    return kBkOK;
}

// ---- cBkStorage: bits ---------------------------------------------------------------------

int cBkStorage::ReadBit(uint32_t id) {
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    if (!e) return code;
    // Index 7 means that no byte is begun, so the next one is fetched; Read leaves the index at 7.
    // Bits come from the top down: a byte of 0xA0 gives 1, 0, 1 and then zeros. A failed read
    // returns its code in place of the bit.
    if (e->bitIndex == 7) {
        uint8_t byte;
        if ((code = Read(id, 1, &byte))) return code;
    }
    int bit = (e->bitByte >> e->bitIndex) & 1;
    e->bitIndex = e->bitIndex == 0 ? 7 : e->bitIndex - 1;
    return bit;
}

// The byte being filled stays in memory until it is complete and something
// else touches the stream; appending a bit costs no file operation.
int cBkStorage::WriteBit(uint32_t id, int bit) {
    if (int code = CheckWritable()) return code;
    if (bit != 0 && bit != 1) return kBkErrBadArgument;
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    if (!e) return code;
    if (id == 0) return kBkErrBadArgument;
    cBkStreamWriteState* w = e->write;
    if (!w->sourcePath.IsEmpty()) return kBkErrNotOpen;
    if (e->bitIndex == 7) {
        // Only one bit byte can be held at a time, so the previous one is written before another
        // is begun.
        if ((code = FlushPendingBit(*e))) return code;
        // At the end of the stream a new zero byte is added. Elsewhere the byte in the file is
        // fetched first, so the bits not written again keep their values.
        if (e->position == e->size) {
            if (e->size == 0xFFFFFFFFu) {
                return Fail(kBkErrPastEnd);
            }
            ++e->size;
            e->bitByte = 0;
        } else {
            if ((code = FlushPendingRange(*e, e->position, uint64_t{e->position} + 1))) return code;
            if ((code = RawRead(*e, e->position, 1, &e->bitByte))) return code;
        }
        // The position moves once, when the byte is begun, which is why the pending byte lies at
        // position - 1 below.
        ++e->position;
    }
    // Filling runs from bit 7 down: writing 1, 0, 1 into a new byte makes it 0x80, 0x80 and then
    // 0xA0.
    uint8_t mask = static_cast<uint8_t>(1u << e->bitIndex);
    e->bitByte = bit ? (e->bitByte | mask) : (e->bitByte & ~mask);
    w->bitPending = true;
    w->bitOffset = e->position - 1;
    e->bitIndex = e->bitIndex == 0 ? 7 : e->bitIndex - 1;
    return kBkOK;
}

int cBkStorage::GetBitIndex(uint32_t id) {
    int code;
    cBkStreamEntry* e = FindEntry(id, &code);
    return e ? e->bitIndex : code;
}

// ---- cBkStorage: directory --------------------------------------------------------------

uint32_t cBkStorage::FindStream(const char* name) {
    // Zero can mean "not found" because id 0 belongs to the container itself, which has no name.
    if (!m_open) return 0;
    cBkStreamEntry* e = m_table.FindByName(name);
    return e ? e->id : 0;
}

const char* cBkStorage::GetStreamName(int index) {
    if (!m_open) return nullptr;
    // The index counts table entries, entry 0 included. Null is the answer both for an unnamed
    // stream and for an index out of range, and the table owns the text.
    const cBkStreamEntry* e = m_table.GetAt(index);
    return e ? e->name : nullptr;
}

int64_t cBkStorage::GetModificationTime() const {
    if (!m_open || !m_file) return 0;
    struct stat st;
    // For a nested container this is the time of the outermost file, whose handle it shares.
    if (fstat(fileno(m_file->fp), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtime);
}

// ---- cBkStorage: the join -----------------------------------------------------------------

// Writes the whole container to `out` in one sequential pass. The layout is
// computed first, so every header goes out once with its final fields; the
// bytes are those of writing provisional headers and patching them.
int cBkStorage::JoinInto(cBkFile* out) {
    int count = m_table.GetCount();
    // Pending bytes are flushed before the copy, and the sum uses 64 bits to notice a container
    // past the 32-bit limit. One 100-byte stream named "toc" gives 16 + 16 + 4 + 100 = 136.
    uint64_t total = 16;
    for (int i = 0; i < count; ++i) {
        cBkStreamEntry& e = *m_table.GetAt(i);
        if (e.id == 0) continue;
        if (int code = FlushPending(e)) return code;
        total += 16 + (e.name ? strlen(e.name) + 1 : 0) + e.size;
        if (total > 0xFFFFFFFFu) return kBkErrPastEnd;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyChunk]);
    if (!buffer) return kBkErrNoMemory;

    // The last stream must be known beforehand, because its next-header field is 0 and ends the
    // chain.
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (m_table.GetAt(i)->id != 0) last = i;

    uint8_t raw[16];
    StoreHeader(raw, {0, 0, static_cast<uint32_t>(total), last >= 0 ? 16u : 0u});
    uint64_t at = 0;
    if (!FileWrite(out, at, raw, 16)) return kBkErrWriteFailed;
    at += 16;
    for (int i = 0; i < count; ++i) {
        cBkStreamEntry& e = *m_table.GetAt(i);
        if (e.id == 0) continue;
        // With "toc" of 100 bytes as the first stream, its header is at 16, the name at 32 and the
        // data at 36, and the next header would be at 136.
        uint64_t nameBytes = e.name ? strlen(e.name) + 1 : 0;
        uint64_t start = at + 16 + nameBytes;
        uint64_t next = i == last ? 0 : start + e.size;
        StoreHeader(raw, {e.id, static_cast<uint32_t>(start), e.size, static_cast<uint32_t>(next)});
        if (!FileWrite(out, at, raw, 16)) return kBkErrWriteFailed;
        if (nameBytes && !FileWrite(out, at + 16, e.name, nameBytes)) return kBkErrWriteFailed;
        at = start;

        cBkFile* source = e.file;
        bool opened = false;
        uint64_t sourceBase = e.base;
        // Sources added by path are opened one after another, each closed before the next. Their
        // data starts at offset 0 of their own file.
        if (!e.write->sourcePath.IsEmpty()) {
            source = WrapFile(OpenRegularFile(e.write->sourcePath.GetData(), nullptr));
            if (!source) return kBkErrNotOpen;
            opened = true;
            sourceBase = 0;
        }
        int code = kBkOK;
        // A 2.5 MiB stream is copied as two chunks of 1 MiB and one of half that. An empty stream
        // copies nothing and has only its header and name.
        for (uint64_t done = 0; done < e.size && code == kBkOK;) {
            size_t n = e.size - done < kCopyChunk ? static_cast<size_t>(e.size - done) : kCopyChunk;
            if (FileRead(source, sourceBase + done, buffer.get(), n) != n) {
                code = kBkErrShortRead;
            } else if (!FileWrite(out, at + done, buffer.get(), n)) {
                code = kBkErrWriteFailed;
            }
            done += n;
        }
        // Only a file opened in this loop is released; a staging file stays with its table entry
        // until DiscardWritten.
        if (opened) ReleaseFile(source);
        if (code) return code;
        at += e.size;
    }
    return kBkOK;
}

// Closes and removes the temporary stream files and forgets the directory.
void cBkStorage::DiscardWritten() {
    for (int i = 0; i < m_table.GetCount(); ++i) {
        cBkStreamEntry& e = *m_table.GetAt(i);
        // Entry 0 is skipped because its file is m_file, whose single reference Commit and Abandon
        // have already released.
        if (e.id != 0) ReleaseFile(e.file);
    }
    m_table.RemoveAll();
    m_nextNamedId = 256;
    m_open = false;
    m_readOnly = false;
    m_nested = false;
}

int cBkStorage::Commit() {
    if (!m_open || m_readOnly) return kBkErrNotOpen;
    // After an earlier failure the join is skipped and that first code is returned.
    int code = m_failure;
    if (code == kBkOK) code = JoinInto(m_file);
    // The record only borrowed the output's stream, so this frees the record and leaves the stream
    // for m_output to finish.
    ReleaseFile(m_file);
    if (code == kBkOK && !m_output.Commit()) code = kBkErrWriteFailed;
    m_output.Abandon();
    // The container is closed whatever the code, and the staging files are gone, so a failed
    // commit cannot be repeated.
    DiscardWritten();
    m_failure = kBkOK;
    return code;
}

int cBkStorage::Abandon() {
    if (!m_open || m_readOnly) return kBkErrNotOpen;
    // The same teardown as in Commit but without the join; clearing the failure lets the object be
    // used for another Create.
    ReleaseFile(m_file);
    m_output.Abandon();
    DiscardWritten();
    m_failure = kBkOK;
    return kBkOK;
}
