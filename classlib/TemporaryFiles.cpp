/*
 * Creates files and folders under random private names, records them in a lock-free table, and
 * removes them by identity instead of by name alone. Creation runs with the termination signals
 * blocked: make the object, read its device and inode, register it, and only then fill in the
 * owner's members. Removal goes the other way, deleting the object before its record is released.
 * RemoveRegisteredTemporaries may interrupt any of this, so the table's blocks are never freed and
 * the removal path uses stack buffers and system calls instead of allocation.
 */
#include "classlib/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// ---- private names ----------------------------------------------------------------------

constexpr char kNamePrefix[] = ".vf-";
constexpr char kNameSuffix[] = ".tmp";
constexpr int kRandomChars = 12;  // 62^12: about 71 bits
constexpr int kNameAttempts = 100;

std::atomic<void (*)(unsigned char*, size_t)> gNameSource{nullptr};

// Each call moves the caller's state on by a fixed step and scrambles a copy, so one seed yields a
// whole run of differing values.
uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string PrivateName() {
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    unsigned char random[kRandomChars];
    void (*source)(unsigned char*, size_t) = gNameSource.load();
    (source ? source : SystemRandomBytes)(random, sizeof random);
    std::string name = kNamePrefix;
    // The modulus is 62, the array less its terminator. Byte 200 gives 200 % 62 = 14, the letter
    // E. As 256 is 4 * 62 + 8, the first eight characters come up slightly more often, which does
    // not matter for names that need only differ.
    for (unsigned char r : random) name += kChars[r % (sizeof kChars - 1)];
    name += kNameSuffix;
    return name;
}

std::string FolderPrefix(const char* folder) {
    std::string prefix = folder ? folder : "";
    // An empty prefix stays empty, which makes the name relative to the current folder; adding a
    // slash there would point at the root.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return prefix;
}

// Makes a new file or folder under a fresh private name in `folder`: a name
// that exists in any form (a symbolic link included) is passed over.
int CreatePrivate(const char* folder, std::string* path, bool makeFolder) {
    std::string prefix = FolderPrefix(folder);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *path = prefix + PrivateName();
        if (makeFolder) {
            // A folder answers 0 and a file its descriptor, so callers test only for a negative
            // result.
            if (mkdir(path->c_str(), 0700) == 0) return 0;
        } else {
            int fd = open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) return fd;
        }
        // Only a taken name is worth another draw; a missing folder or a denied permission would
        // fail the same way each time.
        if (errno != EEXIST) break;
    }
    // Saved because clearing the string comes between the failed call and the caller's look at
    // errno. After 100 taken names it is EEXIST.
    int error = errno;
    path->clear();
    errno = error;
    return -1;
}

// ---- removal without following links ------------------------------------------------

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Folders nest at most this deep inside a scratch folder; deeper ones stay.
constexpr int kMaxRemoveDepth = 16;

// Empties the folder open as fd through the raw directory reads, which need
// no memory of their own (readdir may allocate). Entries are read again until
// a pass removes nothing, since removing while reading may skip some.
bool EmptyFolder(int fd, int depth) {
    // One buffer per nesting level: depths 16 down to 0 make 17 frames, about 34 KB of stack at
    // the deepest, which matters when this runs in a signal handler.
    alignas(8) char buffer[2048];
    bool ok = true;
    for (bool removed = true; removed;) {
        removed = false;
        // Reset on each pass, so an entry that failed earlier but went away later does not spoil
        // the result.
        ok = true;
        if (lseek(fd, 0, SEEK_SET) < 0) return false;
        for (;;) {
            long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n < 0) return false;
            if (n == 0) break;
            // Each record: inode (8 bytes), offset (8), its length (2), type (1), name.
            for (long at = 0; at + 19 < n;) {
                unsigned short length;
                std::memcpy(&length, buffer + at + 16, sizeof length);
                // A zero length would never advance and would loop for ever.
                if (length == 0) return false;
                unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
                const char* name = buffer + at + 19;
                // Advanced before the checks below, since several of them continue.
                at += length;
                if (IsDotEntry(name)) continue;
                // Some file systems do not report a type. Only folder or not matters here, so
                // links and devices pass as DT_REG.
                if (type == DT_UNKNOWN) {
                    struct stat st;
                    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
                }
                if (type != DT_DIR) {
                    // Removes a symbolic link itself, never what it points to.
                    if (unlinkat(fd, name, 0) == 0) {
                        removed = true;
                    } else if (errno != ENOENT) {
                        ok = false;
                    }
                    continue;
                }
                // At depth 0 the folder is not opened and counts as a failure, so its parents stay
                // too. O_NOFOLLOW makes the open fail if the name has become a link since it was
                // read.
                int child = depth > 0
                                ? openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                : -1;
                bool emptied = child >= 0 && EmptyFolder(child, depth - 1);
                if (child >= 0) close(child);
                if (emptied && unlinkat(fd, name, AT_REMOVEDIR) == 0) {
                    removed = true;
                } else {
                    ok = false;
                }
            }
        }
    }
    return ok;
}

// ---- the registry -------------------------------------------------------------------------

struct cTempRecord {
    // Owned by the record: allocated by strdup in Register, released with free.
    char* path;
    dev_t device;
    ino_t inode;
    bool folder;
};

constexpr int kSlotsPerBlock = 64;

// Blocks of slots, chained and never freed, so that a handler may walk them
// at any moment.
struct cTempBlock {
    std::atomic<cTempRecord*> slots[kSlotsPerBlock];
    std::atomic<cTempBlock*> next;
};
// A handler that interrupts a thread holding a hidden lock would wait for ever, so the build stops
// where these atomics would need one.
static_assert(std::atomic<cTempRecord*>::is_always_lock_free);
static_assert(std::atomic<cTempBlock*>::is_always_lock_free);

cTempBlock gFirstBlock;
// Set by the handler before it reads a slot: a record released after that is
// never freed, since the handler may be reading it.
std::atomic<bool> gRemoving{false};

std::atomic<cTempRecord*>* TakeFreeSlot(cTempRecord* record) {
    for (cTempBlock* block = &gFirstBlock;;) {
        for (std::atomic<cTempRecord*>& slot : block->slots) {
            // The plain load skips used slots cheaply; the exchange decides when two threads want
            // the same free one.
            cTempRecord* expected = nullptr;
            if (slot.load() == nullptr && slot.compare_exchange_strong(expected, record))
                return &slot;
        }
        cTempBlock* next = block->next.load();
        if (!next) {
            // The parentheses zero the block, so its slots start out free.
            cTempBlock* grown = new (std::nothrow) cTempBlock();
            if (!grown) return nullptr;
            if (block->next.compare_exchange_strong(next, grown)) {
                next = grown;
            } else {
                delete grown;  // another thread chained one first; `next` is it
            }
        }
        block = next;
    }
}

void FreeRecord(cTempRecord* record) {
    if (!record) return;
    free(record->path);
    delete record;
}

}  // namespace

void SystemRandomBytes(unsigned char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = getrandom(bytes + done, count - done, GRND_NONBLOCK);
        // Refusal and interruption both end here; the bytes already received are kept and the loop
        // at the end fills only the rest.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done == count) return;
    static std::atomic<uint64_t> counter{0};
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The counter sets apart two calls that see the same clock reading in the same process.
    uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^
                     (static_cast<uint64_t>(now.tv_sec) << 30) ^
                     (static_cast<uint64_t>(getpid()) << 48) ^ counter.fetch_add(1) * 0x2545F491u;
    for (; done < count; ++done) bytes[done] = static_cast<unsigned char>(SplitMix64(state));
}

// ---- public functions ---------------------------------------------------------------------

int CreatePrivateFile(const char* folder, std::string* path) {
    return CreatePrivate(folder, path, false);
}

std::string FolderOfPath(const char* path) {
    std::string p = path ? path : "";
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    // Only the last slash goes: "books/a" gives "books", and "a//b" gives "a/".
    return slash == 0 ? "/" : p.substr(0, slash);
}

bool RemoveIfSame(const char* path, dev_t device, ino_t inode, bool folder) {
    if (!path || !*path) return false;
    struct stat st;
    // A name that is already gone counts as removed; any other failure to look at it does not.
    if (lstat(path, &st) != 0) return errno == ENOENT;
    if (st.st_dev != device || st.st_ino != inode) return false;
    if (!folder) return !S_ISDIR(st.st_mode) && unlink(path) == 0;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // The name might have been swapped between the lstat and the open.
    bool same = fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
    bool emptied = same && EmptyFolder(fd, kMaxRemoveDepth);
    close(fd);
    // rmdir takes only an empty folder, so nothing is lost if something was added after the
    // emptying.
    return emptied && rmdir(path) == 0;
}

bool cTemporaryRegistration::Register(const char* path, dev_t device, ino_t inode, bool folder) {
    // One registration holds one slot, so an earlier entry is dropped first, even if the new one
    // then fails.
    Release();
    cTempRecord* record = new (std::nothrow) cTempRecord{nullptr, device, inode, folder};
    if (!record || !(record->path = strdup(path ? path : ""))) {
        FreeRecord(record);
        return false;
    }
    std::atomic<cTempRecord*>* slot = TakeFreeSlot(record);
    if (!slot) {
        FreeRecord(record);
        return false;
    }
    slot_ = slot;
    return true;
}

void cTemporaryRegistration::Release() {
    if (!slot_) return;
    // Emptying the slot comes before the gRemoving test, while the handler sets the flag before it
    // loads a slot. So either the handler finds the slot empty, or this thread sees the flag and
    // leaves the record in memory.
    cTempRecord* record = static_cast<std::atomic<cTempRecord*>*>(slot_)->exchange(nullptr);
    slot_ = nullptr;
    if (!gRemoving.load()) FreeRecord(record);
}

void RemoveRegisteredTemporaries() {
    // Nothing sets this back to false, so records released from here on stay allocated.
    gRemoving.store(true);
    for (cTempBlock* block = &gFirstBlock; block; block = block->next.load()) {
        for (std::atomic<cTempRecord*>& slot : block->slots) {
            if (const cTempRecord* record = slot.load())
                RemoveIfSame(record->path, record->device, record->inode, record->folder);
        }
    }
}

cTemporarySignalGuard::cTemporarySignalGuard() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    restore_ = pthread_sigmask(SIG_BLOCK, &block, &saved_) == 0;
}

cTemporarySignalGuard::~cTemporarySignalGuard() {
    // Restores the whole earlier mask instead of unblocking three signals, so a nested guard
    // leaves them blocked for the outer one. A signal held back meanwhile is delivered once
    // unblocked.
    if (restore_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

// ---- cScratchFile ---------------------------------------------------------------------

bool cScratchFile::Create(const char* folder) {
    if (file_) {
        errno = EBUSY;
        return false;
    }
    // Covers the span from making the file to registering it, in which a handler could not know of
    // it.
    cTemporarySignalGuard guard;
    std::string path;
    int fd = CreatePrivateFile(folder, &path);
    if (fd < 0) return false;
    struct stat st;
    std::FILE* fp = nullptr;
    // Stands for a failed Register, which reports no errno; a failing fstat or fdopen overwrites
    // it.
    int error = ENOMEM;
    if (fstat(fd, &st) != 0 || !(fp = fdopen(fd, "w+b"))) error = errno;
    if (!fp || !registration_.Register(path.c_str(), st.st_dev, st.st_ino, false)) {
        if (fp) {
            // The stream owns the descriptor, so fclose closes both; close is only for when no
            // stream was made.
            std::fclose(fp);
        } else {
            close(fd);
        }
        unlink(path.c_str());  // made exclusively a moment ago: ours
        errno = error;
        return false;
    }
    file_ = fp;
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

void cScratchFile::Remove() {
    if (path_.empty()) return;
    cTemporarySignalGuard guard;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // The record is released after this, so the file stays listed for as long as it may exist.
    RemoveIfSame(path_.c_str(), device_, inode_, false);
    registration_.Release();
    path_.clear();
}

// ---- cScratchFolder -------------------------------------------------------------------

bool cScratchFolder::Create(const char* parent) {
    // A non-empty path_ is what marks the folder as live, as there is no stream to test.
    if (!path_.empty()) {
        errno = EBUSY;
        return false;
    }
    cTemporarySignalGuard guard;
    std::string path;
    if (CreatePrivate(parent, &path, true) < 0) return false;
    struct stat st;
    bool known = lstat(path.c_str(), &st) == 0;
    int error = known ? ENOMEM : errno;
    if (!known || !registration_.Register(path.c_str(), st.st_dev, st.st_ino, true)) {
        rmdir(path.c_str());  // made a moment ago, still empty: ours
        errno = error;
        return false;
    }
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

void cScratchFolder::Remove() {
    if (path_.empty()) return;
    cTemporarySignalGuard guard;
    RemoveIfSame(path_.c_str(), device_, inode_, true);
    registration_.Release();
    path_.clear();
}

void SetPrivateNameSourceForTesting(void (*source)(unsigned char* bytes, size_t count)) {
    // Takes effect from the next name drawn; the source has to fill the whole count it is given.
    gNameSource.store(source);
}
