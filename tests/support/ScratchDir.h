// A fresh, empty folder for one test, removed with everything in it (links
// removed, never followed) when the test ends; whole-file reads and writes.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vftest {

// Owns one folder on disk: the constructor creates it under the test temp folder, operator/ builds
// full paths inside it, and the destructor deletes the tree. The free functions below take such
// full paths and report failure by their return value, not by a test failure.
class ScratchDir {
public:
    ScratchDir() {
        std::string base = ::testing::TempDir();
        if (base.empty() || base.back() != '/') base += '/';
        std::string pattern = base + "vftest-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable buffer; its result points
        // into pattern and is copied to path_.
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "/tmp";
    }
    ~ScratchDir() { RemoveTree(path_); }
    // A copy's destructor would delete the folder while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // Names in the folder (or a folder inside it), sorted.
    std::vector<std::string> List(const std::string& sub = "") const {
        return ListOf(sub.empty() ? path_ : *this / sub);
    }

    // Names in any folder, sorted.
    static std::vector<std::string> ListOf(const std::string& folder) {
        std::vector<std::string> names;
        // A folder that cannot be opened gives the same empty list as an empty one.
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        // readdir promises no order; sorting lets tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    static void RemoveTree(const std::string& path) {
        chmod(path.c_str(), 0700);  // a test may have taken the rights away
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..") continue;
                std::string child = path + "/" + n;
                struct stat st;
                // lstat sees a link to a folder as a link, so it is unlinked and its target's
                // contents stay.
                if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    RemoveTree(child);
                else
                    unlink(child.c_str());
            }
            closedir(d);
        }
        // rmdir takes only an empty folder, so it comes last.
        rmdir(path.c_str());
    }

private:
    std::string path_;
};

inline std::string ReadText(const std::string& path) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

inline bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs first, so the file is closed even after a short write, and an error flushing the
    // buffer also answers false.
    return std::fclose(f) == 0 && ok;
}

// File type and permission bits together: a plain file with rights 0644 gives 0100644. A link
// gives its own mode; 0 means lstat failed.
inline mode_t ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

inline std::string LinkText(const std::string& path) {
    char buf[4096];
    // readlink adds no terminating zero, so the length must come from n; a target over 4096 bytes
    // is cut.
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? "<not a link>" : std::string(buf, static_cast<size_t>(n));
}

}  // namespace vftest
