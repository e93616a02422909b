/*
 * Keeps the first failure met while reading and turns it into text. Once a code is stored, both
 * ways of recording leave the stored place alone.
 */
#include "bookformat/BkDamage.h"

#include <cstring>

#include "bookformat/BkStorage.h"

int cBkDamage::Record(int failure, uint32_t at, const cBkSite& site) {
    if (code == kBkOK && failure != kBkOK) {
        code = failure;
        offset = at;
        what = site.what;
        file = site.file;
        line = site.line;
    }
    return failure;
}

int cBkDamage::Record(const cBkDamage& other) {
    if (code == kBkOK && other.code != kBkOK) *this = other;
    return other.code;
}

// Only a forward slash separates folders here. The result points into the stored path, so nothing
// is allocated.
const char* cBkDamage::FileName() const {
    if (!file) return "";
    const char* slash = strrchr(file, '/');
    return slash ? slash + 1 : file;
}

std::string cBkDamage::Describe() const {
    if (code == kBkOK) return std::string();
    std::string text = std::to_string(code) + " at offset " + std::to_string(offset);
    if (what) text += std::string(", ") + what;
    // The line number appears only together with a file.
    if (file) text += std::string(" (") + FileName() + ":" + std::to_string(line) + ")";
    return text;
}
