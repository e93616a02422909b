// Mutations that reach deep code: the input takes the place of one stream
// of a valid book, so that the container and the other streams still open.
// The streams of a book are read once; BookWith lays the container out again
// with one stream's data replaced.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bookformat/BkStorage.h"

struct cFuzzStream {
    uint32_t id;
    std::string name;  // empty when unnamed
    std::vector<uint8_t> data;
};

// Every stream of the book at path; empty when it does not open.
inline std::vector<cFuzzStream> ReadFuzzStreams(const std::string& path) {
    std::vector<cFuzzStream> out;
    cBkStorage book;
    if (book.Open(path.c_str()) != kBkOK) return out;
    cBkStreamTable& table = book.GetStreamTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        const cBkStreamEntry* e = table.GetAt(i);
        if (e->id == 0) continue;
        cFuzzStream s{e->id, e->name ? e->name : "", std::vector<uint8_t>(e->size)};
        if (e->size) book.ReadAt(e->id, e->size, s.data.data(), 0);
        out.push_back(std::move(s));
    }
    return out;
}

// The book of those streams with the data of stream `which` replaced.
inline std::vector<uint8_t> BookWith(const std::vector<cFuzzStream>& streams, size_t which,
                                     const uint8_t* data, size_t size) {
    const auto putLE = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> out(16, 0);
    for (size_t i = 0; i < streams.size(); ++i) {
        const cFuzzStream& s = streams[i];
        const uint8_t* bytes = i == which ? data : s.data.data();
        const size_t n = i == which ? size : s.data.size();
        const size_t header = out.size();
        const size_t start = header + 16 + (s.name.empty() ? 0 : s.name.size() + 1);
        const bool last = i + 1 == streams.size();
        putLE(out, s.id);
        putLE(out, static_cast<uint32_t>(start));
        putLE(out, static_cast<uint32_t>(n));
        putLE(out, last ? 0 : static_cast<uint32_t>(start + n));
        if (!s.name.empty())
            out.insert(out.end(), s.name.c_str(), s.name.c_str() + s.name.size() + 1);
        out.insert(out.end(), bytes, bytes + n);
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    const uint32_t first = streams.empty() ? 0 : 16;
    std::memcpy(out.data() + 8, &total, 4);
    std::memcpy(out.data() + 12, &first, 4);
    return out;
}
