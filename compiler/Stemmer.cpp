/*
 * Puts two stemming engines behind one object. Create sets either m_own or m_library, and Stem
 * takes its path by which one is set. Both paths copy the result into the caller's string.
 */
#include "compiler/Stemmer.h"

#include <libstemmer.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/EarlyEnglishStemmer.h"

namespace {

constexpr const char* kEarlyEnglish = "earlyenglish";

}  // namespace

std::unique_ptr<cStemmer> cStemmer::Create(const char* algorithm, const char* encoding) {
    if (!algorithm) return nullptr;
    std::unique_ptr<cStemmer> stemmer(new cStemmer);
    if (std::strcmp(algorithm, kEarlyEnglish) == 0) {
        // A null encoding makes utf8 true, so the strcmp in the next test is not reached with
        // null.
        const bool utf8 = !encoding || std::strcmp(encoding, "UTF_8") == 0;
        if (!utf8 && std::strcmp(encoding, "ISO_8859_1") != 0) return nullptr;
        stemmer->m_own = std::make_unique<cEarlyEnglishStemmer>(utf8);
        return stemmer;
    }
    stemmer->m_library = sb_stemmer_new(algorithm, encoding);
    if (!stemmer->m_library) return nullptr;
    return stemmer;
}

// Defined here because destroying m_own needs the complete cEarlyEnglishStemmer, which the header
// only forward-declares.
cStemmer::~cStemmer() {
    if (m_library) sb_stemmer_delete(m_library);
}

bool cStemmer::Stem(const char* word, int length, cQString& out) {
    out.MakeEmpty();
    if (!word || length < 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(word);
    if (m_own) {
        const std::string& stem = m_own->Stem(bytes, length);
        out.AppendRaw(stem.data(), static_cast<int>(stem.size()), -1);
        return true;
    }
    const sb_symbol* stem = sb_stemmer_stem(m_library, bytes, length);
    if (!stem) return false;
    // The stem lies in the library's own buffer, which the next call overwrites, so it is copied
    // now; the length belongs to this latest call.
    out.AppendRaw(reinterpret_cast<const char*>(stem), sb_stemmer_length(m_library), -1);
    return true;
}

const char* const* cStemmer::ListAlgorithms() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> v;
        for (const char** p = sb_stemmer_list(); p && *p; ++p)
            if (std::strcmp(*p, kEarlyEnglish) != 0) v.push_back(*p);
        v.push_back(kEarlyEnglish);
        std::sort(v.begin(), v.end(),
                  [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
        // The terminator goes in after sorting, since strcmp cannot take null.
        v.push_back(nullptr);
        return v;
    }();
    return names.data();
}
