// Helpers of the word-list and concordance tests: write substorages into a
// fresh book, commit it, and read it back (a whole stream's bytes, or a
// substorage opened for reading).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bookformat/BkStorage.h"
#include "tests/bookformat/BkTestFiles.h"

// Builds a book at path: fill() writes into the container, which is then
// committed.
inline void BuildBook(const std::string& path, const std::function<void(cBkStorage&)>& fill) {
    cBkStorage book;
    ASSERT_EQ(book.Create(path.c_str()), 0);
    fill(book);
    ASSERT_EQ(book.Commit(), 0);
}

// The data of one stream of a committed book.
inline Bytes StreamBytes(const std::string& path, uint32_t id) {
    cBkStorage book;
    Bytes out;
    EXPECT_EQ(book.Open(path.c_str()), 0);
    cBkStreamEntry* e = book.GetStreamTable().FindById(id);
    EXPECT_NE(e, nullptr);
    if (!e) return out;
    out.resize(e->size);
    if (e->size) {
        EXPECT_EQ(book.ReadAt(id, e->size, out.data(), 0), 0);
    }
    return out;
}

inline Bytes Slice(const Bytes& b, size_t from, size_t count) {
    if (from >= b.size()) return {};
    if (count > b.size() - from) count = b.size() - from;
    return Bytes(b.begin() + from, b.begin() + from + count);
}

inline uint32_t LEAt(const Bytes& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}
