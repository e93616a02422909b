// Reading back what a test had written to a temporary stream.
#pragma once

#include <cstdio>
#include <string>

namespace vftest {

// Reads a stream from its start to its end and closes it.
inline std::string ReadAllAndClose(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

}  // namespace vftest
