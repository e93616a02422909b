/*
 * Owns one container of named streams, either created to be filled with files or opened inside
 * another container to be read. Each call first checks that a container is held, and reads find a
 * stream by name before fetching its bytes into the caller's block.
 */
#include "bookformat/BkFileStg.h"

#include <new>

cBkFileStg::~cBkFileStg() {
    delete m_storage;
}

int cBkFileStg::Create(const char* path) {
    if (m_storage) return -1;
    m_storage = new (std::nothrow) cBkStorage;
    if (!m_storage) return -1;
    return m_storage->Create(path) == kBkOK ? 0 : -1;
}

int cBkFileStg::AddFile(const char* path, const char* name) {
    if (!m_storage) return -1;
    return m_storage->AddFileStream(0, path, name ? name : path);
}

int cBkFileStg::Commit() {
    return m_storage ? m_storage->Commit() : kBkErrNotOpen;
}

int cBkFileStg::Abandon() {
    return m_storage ? m_storage->Abandon() : kBkErrNotOpen;
}

int cBkFileStg::OpenNested(cBkStorage* parent, uint32_t id) {
    if (!parent) return kBkErrNotOpen;
    // A container already held is used again for the new stream; only an empty holder allocates
    // one.
    if (!m_storage) {
        m_storage = new (std::nothrow) cBkStorage;
        if (!m_storage) return kBkErrNoMemory;
    }
    return m_storage->OpenNested(parent, id);
}

int cBkFileStg::ReadFile(const char* name, cPlatformMemPtr& block) {
    if (!m_storage) return kBkErrNotOpen;
    uint32_t id = m_storage->FindStream(name);
    if (id == 0) return kBkErrNoStream;
    uint32_t size = m_storage->GetStreamSize(id);
    // An empty stream has no bytes to allocate for, so the block is released and the seek supplies
    // the result code.
    if (size == 0) {
        block.Free();
        return m_storage->Seek(id, 0);
    }
    if (size > 0x7FFFFFFFu || !block.Alloc(static_cast<int>(size))) return kBkErrNoMemory;
    int code = m_storage->ReadAt(id, size, block.GetPtr(), 0);
    if (code) block.Free();
    return code;
}

int cBkFileStg::ReadFileRange(const char* name, uint32_t offset, uint32_t length,
                              cPlatformMemPtr& block) {
    if (!m_storage) return kBkErrNotOpen;
    uint32_t id = m_storage->FindStream(name);
    if (id == 0) return kBkErrNoStream;
    uint32_t size = m_storage->GetStreamSize(id);
    // The sum is made in 64 bits because offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in
    // 32. With a size of 100, offset 90 and length 20 are clipped to 10 bytes.
    if (uint64_t{offset} + length > size) {
        if (offset >= size) return kBkErrPastEnd;
        length = size - offset;
    }
    if (length == 0) return m_storage->Seek(id, offset);
    if (length > 0x7FFFFFFFu) return kBkErrNoMemory;
    // Repeated reads of one length keep the same block and skip the allocation.
    if (block.GetSize() != static_cast<int>(length) || !block.GetPtr()) {
        if (!block.Alloc(static_cast<int>(length))) return kBkErrNoMemory;
    }
    return m_storage->ReadAt(id, length, block.GetPtr(), offset);
}
