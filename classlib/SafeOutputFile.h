// cSafeOutputFile: the one way the system writes a file the user keeps (a
// book, a report, a log, a linked source). The file is written under a private
// temporary name beside its target and takes the target's name only when it is
// complete, so a failed, stopped or killed run leaves whatever stood at the
// target as it was.
//
//     cSafeOutputFile out;
//     if (!out.Create(path)) return Fail(errno);   // nothing made
//     out.Write(text, length);
//     out.Printf("<td>%d</td>\n", count);           // our own formats only
//     if (!out.Commit()) return Fail(out.Error());  // the target is untouched
//
// - Create makes the temporary file in the target's folder under a short
//   private name independent of the target's length, exclusively and with mode
//   0600 (TemporaryFiles.h); a taken name is never opened, another is drawn.
// - Write, Printf and WriteRaw check every write. The first failure sticks:
//   Error() keeps its errno, later writes do nothing, and Commit fails. Code
//   that writes through File() itself reports its failures with Fail();
//   Commit also finds what the stream recorded (ferror, a failed flush).
// - Commit: flush, fsync, the final mode (0666 less the umask; with kKeepMode
//   the permission bits of the file already at the target; with SetFinalMode
//   the bits given), close, rename over the target, fsync of the folder. The
//   target is replaced whole or not at all, and appears with its final mode.
// - Abandon, and the destructor of a file not committed, removes the temporary
//   file. Until then it is registered for removal on a signal.
// - A symbolic link at the target is replaced by the new file, and the file it
//   led to is left alone; with kFollowSymlink the file the link leads to is
//   replaced instead and the link stays.
// - Nothing opens for writing or removes a file it did not create.
//
// Printf takes a format the program wrote: text from outside (a source, a
// book) goes through Write, never in the format.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "classlib/TemporaryFiles.h"

class cSafeOutputFile {
public:
    enum : unsigned {
        kKeepMode = 1u << 0,       // keep the permission bits of an existing target
        kFollowSymlink = 1u << 1,  // a symbolic link at the target: replace the file it leads to
    };

    cSafeOutputFile() = default;
    ~cSafeOutputFile() { Abandon(); }
    cSafeOutputFile(const cSafeOutputFile&) = delete;
    cSafeOutputFile& operator=(const cSafeOutputFile&) = delete;

    // Starts the file that will replace targetPath. False with errno set when
    // the temporary file cannot be made, the target is a folder (EISDIR), a
    // followed link leads nowhere, or a file is already in progress (EBUSY).
    bool Create(const char* targetPath, unsigned options = 0);
    bool IsOpen() const { return file_ != nullptr; }

    // The stream, open for reading and writing at offset 0; null when not open.
    std::FILE* File() const { return file_; }
    // Where the file will go (a followed link resolved) and where it is meanwhile.
    const char* TargetPath() const { return target_.c_str(); }
    const char* TemporaryPath() const { return temp_.c_str(); }

    // Buffered writes through File(). Each answers true while nothing has failed.
    bool Write(const void* bytes, size_t length);
    bool Write(const char* text);
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Unbuffered: what was buffered goes first, then the bytes straight to the
    // descriptor, for large blocks that need no copy.
    bool WriteRaw(const void* bytes, size_t length);

    // The permission bits the file takes at the commit, before it takes the
    // target's name, in place of a new file's or kKeepMode's. Holds for the
    // file in progress (or the next one Create makes) until its commit or
    // abandon.
    void SetFinalMode(mode_t mode) { finalMode_ = static_cast<int>(mode & 07777); }

    // A mark for TruncateTo: flushes what is buffered and answers the file's
    // length so far; -1 when the flush fails (the failure then sticks) or
    // nothing is open.
    off_t Checkpoint();
    // Takes back everything written after a checkpoint and forgets any
    // failure since, so that a caller can drop a part that failed (a section
    // of a file of many) and go on writing. False, with the failure kept,
    // when the file cannot be cut back.
    bool TruncateTo(off_t length);

    // Records a failure found by the caller; the first one sticks.
    void Fail(int error);
    bool Failed() const { return error_ != 0; }
    // The errno of the first failure, 0 when none.
    int Error() const { return error_; }

    // Puts the file in place. False, with errno and Error() set, when anything
    // failed; the temporary file is then removed and the target is untouched.
    // The file is closed either way.
    bool Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Abandon();

private:
    void Reset();

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    unsigned options_ = 0;
    int finalMode_ = -1;  // none given
    int error_ = 0;
    cTemporaryRegistration registration_;
};

// The permission bits a new file gets: 0666 less the process's umask, read
// without changing it.
mode_t NewFileMode();
