// cBkFileStg: holder of one container of whole files (the images of a book,
// the exported Bible reference tables), each file one named stream. The
// builder fills one and stores the joined file in the book as a named stream
// ("IMAGES", "BIBLEREF"); the reader opens that stream in place as a nested
// container and reads files out of it by name. Destroying the holder destroys
// the container, which commits it when it was being written.
#pragma once

#include <cstdint>

#include "bookformat/BkStorage.h"
#include "classlib/PlatformMemPtr.h"

class cBkFileStg {
public:
    cBkFileStg() = default;
    ~cBkFileStg();
    cBkFileStg(const cBkFileStg&) = delete;
    cBkFileStg& operator=(const cBkFileStg&) = delete;

    // 0, or -1 when a container is already held or creating it fails.
    int Create(const char* path);
    // Adds the file as a stream named `name` (the path when null); -1 when
    // no container is held, else the container's code.
    int AddFile(const char* path, const char* name);
    // Commits or abandons the held container (see cBkStorage).
    int Commit();
    int Abandon();

    int OpenNested(cBkStorage* parent, uint32_t id);
    // The whole stream of that name in a zero-filled block of its size.
    int ReadFile(const char* name, cPlatformMemPtr& block);
    // length bytes from offset (clipped to the stream's end) into the block,
    // reused when it has that size already.
    int ReadFileRange(const char* name, uint32_t offset, uint32_t length, cPlatformMemPtr& block);

    bool IsOpen() const { return m_storage != nullptr; }
    cBkStorage* GetStorage() const { return m_storage; }

private:
    cBkStorage* m_storage = nullptr;
};
