// cStemmer: the build's stemmers behind one face, made by algorithm name and
// character encoding. "earlyenglish" is the system's own English stemmer
// (cEarlyEnglishStemmer); every other name is one of Debian's libstemmer
// algorithms ("english", "spanish", ...).
#pragma once

#include <memory>

#include "classlib/QString.h"

struct sb_stemmer;
class cEarlyEnglishStemmer;

class cStemmer {
public:
    // Null when the algorithm or the encoding is unknown; encodings are
    // "UTF_8" (also when null) and "ISO_8859_1", and a few more for some of
    // libstemmer's algorithms.
    static std::unique_ptr<cStemmer> Create(const char* algorithm, const char* encoding);
    ~cStemmer();
    cStemmer(const cStemmer&) = delete;
    cStemmer& operator=(const cStemmer&) = delete;

    // The stem of word[0, length) into out; false and an empty out when the
    // stemmer gives none.
    bool Stem(const char* word, int length, cQString& out);
    bool Stem(const cQString& word, cQString& out) {
        return Stem(word.GetData(), word.GetLength(), out);
    }

    // Every algorithm name that Create knows, sorted; null-terminated.
    static const char* const* ListAlgorithms();

private:
    cStemmer() = default;

    sb_stemmer* m_library = nullptr;
    std::unique_ptr<cEarlyEnglishStemmer> m_own;
};
