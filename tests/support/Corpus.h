// Realistic sources for tests and benchmarks: the whole KJV with Strong's
// numbers (21 MB, 31,102 verses) made by scripts/corpus/make-source from
// Debian's SWORD packages. It is made once per build tree and kept there;
// VF_KJV_SOURCE names another file to use instead. Callers skip when the
// answer is empty (libsword-utils or sword-text-kjv missing).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vftest {

inline bool FileHasData(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

inline std::string KjvSourcePath() {
    if (const char* given = std::getenv("VF_KJV_SOURCE")) return FileHasData(given) ? given : "";
    const std::string path = std::string(VF_BINARY_DIR) + "/kjv-corpus.htm";
    if (FileHasData(path)) return path;
    // Several test programs may ask at once: each writes its own file and the
    // rename makes whichever finishes first the one everybody reads.
    const std::string part = path + ".part" + std::to_string(getpid());
    const std::string command = "'" + std::string(VF_SOURCE_DIR) +
                                "/scripts/corpus/make-source' engKJV2006eb '" + part +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0 && FileHasData(part)) {
        std::rename(part.c_str(), path.c_str());
    } else {
        std::remove(part.c_str());
    }
    return FileHasData(path) ? path : "";
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vftest
