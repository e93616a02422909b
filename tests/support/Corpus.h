// Realistic sources for tests and benchmarks, made by scripts/corpus/make-source
// from Debian's SWORD packages: the whole KJV with Strong's numbers (21 MB,
// 31,102 verses), the World English Bible with its deuterocanonical books and
// the Spanish Reina-Valera 1909. Each is made once per build tree and kept
// there; an environment variable (VF_KJV_SOURCE, VF_WEB_SOURCE,
// VF_RV1909_SOURCE) names another file to use instead. Callers skip when the
// answer is empty (libsword-utils or the module's package missing).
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

// The source of a SWORD module, kept in the build tree under fileName.
inline std::string CorpusSourcePath(const char* module, const char* fileName,
                                    const char* variable) {
    if (const char* given = std::getenv(variable)) return FileHasData(given) ? given : "";
    const std::string path = std::string(VF_BINARY_DIR) + "/" + fileName;
    if (FileHasData(path)) return path;
    // Several test programs may ask at once: each writes its own file and the
    // rename makes whichever finishes first the one everybody reads.
    const std::string part = path + ".part" + std::to_string(getpid());
    // Appended piece by piece: GCC 12 at -O3 warns wrongly about a chain of +.
    std::string command = "'";
    command += VF_SOURCE_DIR;
    command += "/scripts/corpus/make-source' ";
    command += module;
    command += " '" + part + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0 && FileHasData(part)) {
        std::rename(part.c_str(), path.c_str());
    } else {
        std::remove(part.c_str());
    }
    return FileHasData(path) ? path : "";
}

inline std::string KjvSourcePath() {
    return CorpusSourcePath("engKJV2006eb", "kjv-corpus.htm", "VF_KJV_SOURCE");
}
inline std::string WebSourcePath() {
    return CorpusSourcePath("engWEB2015eb", "web-corpus.htm", "VF_WEB_SOURCE");
}
inline std::string Rv1909SourcePath() {
    return CorpusSourcePath("spaRV1909eb", "rv1909-corpus.htm", "VF_RV1909_SOURCE");
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole KJV source, read once; empty when it cannot be made.
inline const std::string& KjvText() {
    static const std::string text = [] {
        const std::string path = KjvSourcePath();
        return path.empty() ? std::string() : ReadWholeFile(path);
    }();
    return text;
}

}  // namespace vftest
