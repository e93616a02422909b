/*
 * Path handling by text alone, with no link resolved, beside small helpers over the system calls
 * that find the home folder, make folders and read a file whole.
 */
#include "app/platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classlib/FileUtilities.h"
#include "classlib/TemporaryFiles.h"

namespace vf {

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::string whole;
    if (path[0] != '/') {
        std::vector<char> buffer(4096);
        // ERANGE means the buffer is too short, so it doubles and asks again. On another failure
        // the path goes back as given, still relative.
        while (!getcwd(buffer.data(), buffer.size())) {
            if (errno != ERANGE) return path;
            buffer.resize(buffer.size() * 2);
        }
        whole = buffer.data();
        whole += '/';
    }
    whole += path;
    // Rebuild from the parts, leaving out empty and "." parts.
    std::string out;
    size_t pos = 0;
    // In /home/u, "a//./b/" gives whole = "/home/u/a//./b/", of which home, u, a and b are kept:
    // "/home/u/a/b". A trailing slash leaves pos equal to the size for one last, empty part.
    while (pos <= whole.size()) {
        size_t slash = whole.find('/', pos);
        if (slash == std::string::npos) slash = whole.size();
        std::string part = whole.substr(pos, slash - pos);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        pos = slash + 1;
    }
    return out.empty() ? "/" : out;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid())) {
        if (entry->pw_dir && entry->pw_dir[0] == '/') return entry->pw_dir;
    }
    return "/";
}

bool MakeFolders(const std::string& folder, mode_t mode) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    std::string parent = FolderOfPath(folder.c_str());
    // The mode is used for the last folder only; MakeDirectoryPath makes those above without being
    // given it.
    if (!parent.empty() && !MakeDirectoryPath(parent.c_str())) return false;
    if (mkdir(folder.c_str(), mode) == 0) return true;
    // Another process may make the folder between the stat above and mkdir, so EEXIST still
    // succeeds if a folder is there now.
    return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || trimmed == "/") return trimmed;
    return trimmed.substr(slash + 1);
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    bytes->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    int readError = errno;
    std::fclose(f);
    if (failed) *error = path + ": " + std::strerror(readError);
    return !failed;
}

}  // namespace vf
