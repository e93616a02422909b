// Private temporary files and folders: made by the system for its own use and
// never mistaken for a file of the user's.
//
// - CreatePrivateFile makes a new file in a folder under a private name: a
//   fixed prefix and a random part (".vf-" + 12 letters and digits + ".tmp",
//   20 bytes whatever the folder), created exclusively (O_CREAT | O_EXCL |
//   O_NOFOLLOW, mode 0600). A name that is taken, by a file or a symbolic link,
//   is never opened: another is drawn.
// - cScratchFile is such a file, open for reading and writing, removed by
//   Remove or its destructor; cScratchFolder is a private folder (mode 0700)
//   removed whole with what was put in it.
// - Every live one is registered in a process-wide table that
//   RemoveRegisteredTemporaries walks from a signal handler. Removal, there and
//   everywhere else, checks that the name still leads to the file or folder
//   that was made (same device and inode): nothing deletes what it did not
//   create.
//
// cSafeOutputFile (SafeOutputFile.h) builds on these for the files the user
// keeps.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// Fills bytes from the kernel's random source; should it refuse (early boot,
// a seccomp filter), from a mix of the clock, the process id and a counter.
// Good for names that need only differ, never for secrets.
void SystemRandomBytes(unsigned char* bytes, size_t count);

// Opens a new file in `folder` ("" or null: the current folder) under a fresh
// private name, read-write; the descriptor, or -1 with errno set. *path gets
// the file's path (the folder, a '/', the name).
int CreatePrivateFile(const char* folder, std::string* path);

// The folder part of a path, for the temporary files beside a target: the
// text before its last '/' ("" for a bare name; "/" for a file at the root).
std::string FolderOfPath(const char* path);

// Removes the file or, for a folder, the folder and everything in it, when
// `path` still names the object identified by `device` and `inode`; symbolic
// links are never followed. Async-signal-safe. True when it is gone.
bool RemoveIfSame(const char* path, dev_t device, ino_t inode, bool folder);

// One entry of the process-wide table of live temporaries. Register() copies
// the path; Release() forgets it (the caller removes the object, or keeps it
// as the user's file).
class cTemporaryRegistration {
public:
    cTemporaryRegistration() = default;
    ~cTemporaryRegistration() { Release(); }
    cTemporaryRegistration(const cTemporaryRegistration&) = delete;
    cTemporaryRegistration& operator=(const cTemporaryRegistration&) = delete;

    // False when memory runs out (the object is then not removed on a signal).
    bool Register(const char* path, dev_t device, ino_t inode, bool folder);
    void Release();

private:
    void* slot_ = nullptr;
};

// Removes every registered temporary file and folder. For signal handlers: no
// allocation, no lock, only async-signal-safe calls. Whatever is unregistered
// afterwards is left to the dying process (its memory is not freed).
void RemoveRegisteredTemporaries();

// Blocks the signals whose handlers remove temporaries (SIGINT, SIGTERM,
// SIGHUP) in this thread for the guard's life, so that a file is never made,
// renamed or removed unseen by the registry.
class cTemporarySignalGuard {
public:
    cTemporarySignalGuard();
    ~cTemporarySignalGuard();
    cTemporarySignalGuard(const cTemporarySignalGuard&) = delete;
    cTemporarySignalGuard& operator=(const cTemporarySignalGuard&) = delete;

private:
    sigset_t saved_;
    bool restore_ = false;
};

// A private scratch file: created exclusively in a given folder, open for
// reading and writing through a buffered stream, removed when done.
class cScratchFile {
public:
    cScratchFile() = default;
    ~cScratchFile() { Remove(); }
    cScratchFile(const cScratchFile&) = delete;
    cScratchFile& operator=(const cScratchFile&) = delete;

    // False with errno set when no file could be made (or one is open: EBUSY).
    bool Create(const char* folder);
    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* File() const { return file_; }
    const char* Path() const { return path_.c_str(); }
    // Closes the stream and removes the file (only the file it made).
    void Remove();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    cTemporaryRegistration registration_;
};

// A private scratch folder (mkdtemp in a given folder, mode 0700), removed
// with everything in it by Remove or the destructor.
class cScratchFolder {
public:
    cScratchFolder() = default;
    ~cScratchFolder() { Remove(); }
    cScratchFolder(const cScratchFolder&) = delete;
    cScratchFolder& operator=(const cScratchFolder&) = delete;

    // False with errno set when no folder could be made (or one exists: EBUSY).
    bool Create(const char* parent);
    bool IsOpen() const { return !path_.empty(); }
    const char* Path() const { return path_.c_str(); }
    void Remove();

private:
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    cTemporaryRegistration registration_;
};

// Tests only: the random parts of private names come from `source` (null:
// the system's random source again), so that a test can make a name be taken.
void SetPrivateNameSourceForTesting(void (*source)(unsigned char* bytes, size_t count));
