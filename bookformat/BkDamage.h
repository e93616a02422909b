// cBkSite and cBkDamage: where stored data was first found damaged. A reader
// of a book (the container's directory, a substorage's cursors) keeps the
// first failure with the offset of the field, the decoder's file and line,
// and a short name of the field, so a caller given a code can say where.
// The codes are the container's (BkStorage.h).
#pragma once

#include <cstdint>
#include <string>

// Where a read or a check sits in a decoder: the call's file and line, filled
// in by the default arguments at the call, and an optional short name of the
// field ("row span"). A string literal converts to a site of that name.
struct cBkSite {
    const char* what;
    const char* file;
    int line;
    constexpr cBkSite(const char* name = nullptr, const char* callFile = __builtin_FILE(),
                      int callLine = __builtin_LINE())
        : what(name), file(callFile), line(callLine) {}
};

// The first failure found while reading stored data.
struct cBkDamage {
    int code = 0;         // 0 (kBkOK) while nothing failed; else a kBk* code (107: damaged)
    uint32_t offset = 0;  // the field's offset in its stream (the directory's: in its container)
    const char* what = nullptr;  // the field's short name, or null
    const char* file = nullptr;  // the decoder's source file and line
    int line = 0;

    bool IsDamaged() const { return code != 0; }
    // Keeps the first failure only; answers the code given.
    int Record(int failure, uint32_t at, const cBkSite& site);
    int Record(const cBkDamage& other);
    // "107 at offset 1234, row span (BkConcordStg.cpp:210)"; empty when none.
    std::string Describe() const;
    // The file's name without its folders.
    const char* FileName() const;
};
