// File helpers shared by the book-format tests: a scratch folder per test
// (tests/support/ScratchDir.h), whole-file reads and writes, and the golden
// files of tests/data/bookformat.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

inline bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline Bytes Golden(const std::string& name) {
    Bytes b = ReadFileBytes(std::string(VF_TEST_DATA_DIR) + "/bookformat/" + name);
    EXPECT_FALSE(b.empty()) << "missing golden file " << name;
    return b;
}

// The golden files are what tests/data/bookformat/make_golden.py writes today,
// not an edited copy: it is run into a scratch folder and each file compared.
// Skips when python3 is missing.
inline void ExpectGoldenFilesAreTheScriptsOutput(std::initializer_list<const char*> names) {
    if (system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
    vftest::ScratchDir dir;
    const std::string command = std::string("python3 '") + VF_TEST_DATA_DIR +
                                "/bookformat/make_golden.py' '" + dir.path() + "' >/dev/null";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    for (const char* name : names) EXPECT_TRUE(ReadFileBytes(dir / name) == Golden(name)) << name;
}

// Hexadecimal digits, blanks between them ignored; "-" for no bytes.
inline Bytes FromHex(const std::string& text) {
    Bytes out;
    if (text == "-") return out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline Bytes LE32(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

using vftest::ScratchDir;
