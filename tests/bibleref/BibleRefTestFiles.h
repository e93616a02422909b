// Helpers shared by the Bible reference tests: a scratch folder, whole-file
// reads and a recording progress delegate.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bibleref/DumpCVM.h"

// Makes the folder in the constructor and owns it until the destructor deletes it with its files.
// The path stays empty when mkdtemp fails, which IsValid reports.
class cTestFolder {
public:
    cTestFolder() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/vf_bibleref_XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_path = pattern;
    }
    ~cTestFolder() {
        if (m_path.empty()) return;
        if (DIR* dir = opendir(m_path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") std::remove((m_path + "/" + name).c_str());
            }
            closedir(dir);
        }
        // rmdir takes only an empty folder, so the files go first; a subfolder with content would
        // keep the folder in place.
        rmdir(m_path.c_str());
    }
    bool IsValid() const { return !m_path.empty(); }
    // The folder with a trailing "/", as the export's prefix.
    std::string Prefix() const { return m_path + "/"; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A file that cannot be opened also gives an empty string; FileExists tells a missing file from an
// empty one.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool FileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

class cRecordingDelegate : public cDumpCVMProgressDelegate {
public:
    void UpdateStatusText(const char* text) override { statuses.push_back(text); }
    void ShowMessage(const char* text) override { messages.push_back(text); }
    int CountStartingWith(const std::string& prefix) const {
        int n = 0;
        // Each match adds 1, as a bool turned into a number. A status shorter than the prefix does
        // not match.
        for (const std::string& s : statuses) n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
};
