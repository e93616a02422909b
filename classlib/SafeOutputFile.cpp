/*
 * Writes a file so that its target path changes only on success: bytes go to a private temporary
 * file in the target's folder, which is then renamed over the target. Create opens and registers
 * that file, the write calls fill it through one stdio stream, and Commit or Abandon ends the job
 * and resets the object for another Create. The first failure is kept in error_, and later writes
 * and Commit then refuse, unless TruncateTo cuts back to a good length and clears it.
 */
#include "classlib/SafeOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kStreamBuffer = 1 << 16;

// The umask from the kernel's status file; only where that is missing is it
// read by setting it, which another thread creating a file at that moment
// could notice.
mode_t CurrentUmask() {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n > 0) {
            text[n] = 0;
            if (const char* line = std::strstr(text, "\nUmask:")) {
                char* end = nullptr;
                // Seven characters skip the newline and label; strtol passes over the blank and
                // reads octal, so "0022" gives 022.
                long mask = std::strtol(line + 7, &end, 8);
                if (end != line + 7 && mask >= 0 && mask <= 0777) return static_cast<mode_t>(mask);
            }
        }
    }
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// fsync of a folder makes a rename in it durable; some file systems cannot
// sync a folder at all, which is no reason to fail.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// With a umask of 022 this gives 0644.
mode_t NewFileMode() {
    return 0666 & ~CurrentUmask();
}

bool cSafeOutputFile::Create(const char* targetPath, unsigned options) {
    if (file_) {
        errno = EBUSY;
        return false;
    }
    if (!targetPath || !*targetPath) {
        errno = ENOENT;
        return false;
    }
    std::string target = targetPath;
    struct stat st;
    // Rename would replace a link itself, so with kFollowSymlink the link is resolved first and
    // the temporary file is made in the real file's folder.
    if ((options & kFollowSymlink) && lstat(targetPath, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = realpath(targetPath, nullptr);
        if (!resolved) return false;
        target = resolved;
        free(resolved);
    }
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }

    cTemporarySignalGuard guard;
    std::string temp;
    int fd = CreatePrivateFile(FolderOfPath(target.c_str()).c_str(), &temp);
    if (fd < 0) return false;
    std::FILE* fp = nullptr;
    // Stands for a failed Register; a failing fstat or fdopen overwrites it with its errno.
    int error = ENOMEM;
    if (fstat(fd, &st) != 0 || !(fp = fdopen(fd, "w+b"))) error = errno;
    if (!fp || !registration_.Register(temp.c_str(), st.st_dev, st.st_ino, false)) {
        // Once fdopen has succeeded the stream owns the descriptor, so exactly one of the two is
        // closed.
        if (fp) {
            std::fclose(fp);
        } else {
            close(fd);
        }
        unlink(temp.c_str());  // made exclusively a moment ago: ours
        errno = error;
        return false;
    }
    setvbuf(fp, nullptr, _IOFBF, kStreamBuffer);
    file_ = fp;
    target_ = target;
    temp_ = temp;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    options_ = options;
    error_ = 0;
    return true;
}

// Only the first error is kept, since later ones tend to follow from it. A zero errno becomes EIO,
// because 0 in error_ means no failure.
void cSafeOutputFile::Fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool cSafeOutputFile::Write(const void* bytes, size_t length) {
    if (!file_) Fail(EBADF);
    if (error_ != 0) return false;
    if (length > 0 && std::fwrite(bytes, 1, length, file_) != length) Fail(errno);
    return error_ == 0;
}

bool cSafeOutputFile::Write(const char* text) {
    return Write(text, text ? std::strlen(text) : 0);
}

bool cSafeOutputFile::Printf(const char* format, ...) {
    if (!file_) Fail(EBADF);
    if (error_ != 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(file_, format, args);
    va_end(args);
    if (n < 0) Fail(errno);
    return error_ == 0;
}

bool cSafeOutputFile::WriteRaw(const void* bytes, size_t length) {
    if (!file_) Fail(EBADF);
    if (error_ != 0) return false;
    // Buffered bytes must reach the descriptor first, or they would land after the raw ones.
    if (std::fflush(file_) != 0) {
        Fail(errno);
        return false;
    }
    int fd = fileno(file_);
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        // A short write is continued: if 4 of 10 bytes are taken, p moves on by 4 and 6 remain.
        ssize_t n = write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            break;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    // The stream takes up again where the descriptor is now.
    if (fseeko(file_, 0, SEEK_CUR) != 0) Fail(errno);
    return error_ == 0;
}

// Flushes first, so the offset returned counts only bytes handed to the system and can serve as a
// length for TruncateTo. Answers -1 on failure.
off_t cSafeOutputFile::Checkpoint() {
    if (!file_) Fail(EBADF);
    if (error_ != 0) return -1;
    if (std::fflush(file_) != 0) {
        Fail(errno);
        return -1;
    }
    const off_t at = ftello(file_);
    if (at < 0) Fail(errno);
    return at;
}

// Works even while an error is pending. After Checkpoint answered 4096 and a later write failed,
// TruncateTo(4096) drops the partial tail and writing can go on from there.
bool cSafeOutputFile::TruncateTo(off_t length) {
    if (!file_ || length < 0) return false;
    // What failed to go out is dropped, not retried by a later flush.
    __fpurge(file_);
    if (ftruncate(fileno(file_), length) != 0 || fseeko(file_, length, SEEK_SET) != 0) {
        Fail(errno);
        return false;
    }
    std::clearerr(file_);
    error_ = 0;
    return true;
}

// The order matters: contents are flushed, synced and given their mode before the rename makes
// them visible, and the folder is synced last. A failure before or at the rename leaves the old
// target in place.
bool cSafeOutputFile::Commit() {
    if (!file_) {
        errno = EBADF;
        return false;
    }
    if (error_ == 0 && std::fflush(file_) != 0) Fail(errno);
    if (error_ == 0 && std::ferror(file_)) Fail(EIO);
    int fd = fileno(file_);
    // EINVAL means the descriptor's file does not support syncing, which is not counted as a
    // failure.
    if (error_ == 0 && fsync(fd) != 0 && errno != EINVAL) Fail(errno);
    if (error_ == 0) {
        struct stat st;
        // An explicit finalMode_ wins, then the existing target's permission bits under kKeepMode,
        // then the umask default. Masking with 0777 drops set-id bits, so 04755 becomes 0755.
        mode_t mode = finalMode_ >= 0 ? static_cast<mode_t>(finalMode_)
                      : (options_ & kKeepMode) && stat(target_.c_str(), &st) == 0
                          ? static_cast<mode_t>(st.st_mode & 0777)
                          : NewFileMode();
        if (fchmod(fd, mode) != 0) Fail(errno);
    }
    cTemporarySignalGuard guard;
    if (std::fclose(file_) != 0) Fail(errno);
    file_ = nullptr;
    if (error_ == 0 && rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
    // Reset clears error_, so the value is saved here and put back afterwards for the caller to
    // read.
    int error = error_;
    if (error != 0) {
        RemoveIfSame(temp_.c_str(), device_, inode_, false);
        registration_.Release();
        Reset();
        error_ = error;
        errno = error;
        return false;
    }
    registration_.Release();
    SyncFolder(FolderOfPath(target_.c_str()));
    Reset();
    return true;
}

// Does nothing once Commit has run, successful or not, because Reset has emptied temp_.
void cSafeOutputFile::Abandon() {
    if (temp_.empty()) return;
    cTemporarySignalGuard guard;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    RemoveIfSame(temp_.c_str(), device_, inode_, false);
    registration_.Release();
    Reset();
}

void cSafeOutputFile::Reset() {
    file_ = nullptr;
    temp_.clear();
    device_ = 0;
    inode_ = 0;
    options_ = 0;
    // -1 means no explicit mode, so one set for this file does not carry over to the next.
    finalMode_ = -1;
    error_ = 0;
}
