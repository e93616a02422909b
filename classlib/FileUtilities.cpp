/*
 * Wraps POSIX file and directory calls so that failure, including a null path, shows as false or a
 * null pointer. DeleteDirectoryTree checks the top path and leaves the contents to EmptyDirectory,
 * which recurses downward through open descriptors, while MakeDirectoryPath recurses upward until
 * it meets an existing directory. A stream from OpenDirectory belongs to the caller, who passes it
 * to DirectoryHasEntries and ends it with CloseDirectory.
 */
#include "classlib/FileUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Empties the directory open as fd (which it takes over) without following
// any symbolic link: subdirectories are opened relative to their parent with
// O_NOFOLLOW, so a link swapped in meanwhile is never entered.
bool EmptyDirectory(int fd) {
    // On success the stream owns fd and closedir releases it; on failure fd is still open and has
    // to be closed here.
    DIR* directory = fdopendir(fd);
    if (!directory) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (IsDotEntry(name)) continue;
        struct stat info;
        if (fstatat(dirfd(directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since readdir is already gone, which is the goal, so it does
            // not count as a failure.
            if (errno != ENOENT) ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child =
                openat(dirfd(directory), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursive call closes child in every case. After a failure the subdirectory is
            // left in place, and the loop goes on to remove what it can.
            if (child < 0 || !EmptyDirectory(child)) {
                ok = false;
                continue;
            }
            if (unlinkat(dirfd(directory), name, AT_REMOVEDIR) != 0) ok = false;
        } else if (unlinkat(dirfd(directory), name, 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    closedir(directory);
    return ok;
}

}  // namespace

bool RemoveFile(const char* path) {
    return path && unlink(path) == 0;
}

// Follows symbolic links, so a dangling link counts as absent.
bool PathExists(const char* path) {
    struct stat info;
    return path && stat(path, &info) == 0;
}

DIR* OpenDirectory(const char* path) {
    return path ? opendir(path) : nullptr;
}

void CloseDirectory(DIR* directory) {
    if (directory) closedir(directory);
}

// Reading starts at the stream's current position and stops at the first match, so repeated calls
// walk through the matching entries. The stream is neither rewound nor closed.
bool DirectoryHasEntries(const char* directoryPath, DIR* directory, bool wantDirectories,
                         bool wantFiles, char* pathBuffer, size_t bufferSize) {
    if (!directoryPath || !directory) return false;
    const size_t prefix = std::strlen(directoryPath);
    while (dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (IsDotEntry(name)) continue;
        if (pathBuffer && bufferSize > 0) {
            const size_t nameLength = std::strlen(name);
            // The strict comparison leaves room for the terminator: "/tmp" and "a" need 7 bytes. A
            // path that does not fit becomes an empty string, yet the entry can still match.
            if (prefix + 1 + nameLength < bufferSize) {
                std::memcpy(pathBuffer, directoryPath, prefix);
                pathBuffer[prefix] = '/';
                std::memcpy(pathBuffer + prefix + 1, name, nameLength + 1);
            } else {
                pathBuffer[0] = 0;
            }
        }
        bool isDirectory;
        struct stat info;
        // Flags 0 follow links, so a link to a directory counts as a directory. If that fails, as
        // for a dangling link, the type from readdir decides.
        if (fstatat(dirfd(directory), name, &info, 0) == 0) {
            isDirectory = S_ISDIR(info.st_mode);
        } else {
            isDirectory = entry->d_type == DT_DIR;
        }
        if (isDirectory ? wantDirectories : wantFiles) return true;
    }
    return false;
}

bool DeleteDirectoryTree(const char* path) {
    if (!path || !path[0]) return false;
    struct stat info;
    if (lstat(path, &info) != 0) return false;
    // Removes the link itself and leaves its target untouched.
    if (S_ISLNK(info.st_mode)) return unlink(path) == 0;
    if (!S_ISDIR(info.st_mode)) return false;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // The result can be ignored because rmdir refuses a directory that still has entries.
    EmptyDirectory(fd);
    return rmdir(path) == 0;
}

bool MakeDirectoryPath(const char* path) {
    if (!path || !path[0]) return false;
    // Trailing slashes must go before the parent is cut off: "a/b/" becomes "a/b" with parent "a".
    // A lone "/" stays.
    std::string target(path);
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    struct stat info;
    if (stat(target.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    mode_t mode = 0777;
    const size_t slash = target.rfind('/');
    if (slash != std::string::npos) {
        const std::string parent = slash == 0 ? std::string("/") : target.substr(0, slash);
        if (!MakeDirectoryPath(parent.c_str())) return false;
        struct stat parentInfo;
        // A new directory asks for its parent's permission bits, which mkdir still filters through
        // the umask. Without a slash in the path, 0777 is used.
        if (stat(parent.c_str(), &parentInfo) == 0) mode = parentInfo.st_mode & 07777;
    }
    if (mkdir(target.c_str(), mode) == 0) return true;
    // Something else may have created the directory since the first stat; that counts as success,
    // but a file of that name does not.
    return errno == EEXIST && stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
