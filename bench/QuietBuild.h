// A build for a benchmark's set-up or timing: the engine's own lines on
// standard output are not the benchmark's, and the Bible reference tables
// are left as they were for the next build.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bibleref/BibleRef.h"
#include "compiler/VolumeForge.h"

inline uint32_t QuietBuild(const std::string& source) {
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    builder.banner = "banner";
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null) dup2(fileno(null), 1);
    const uint32_t result = builder.Build();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (null) std::fclose(null);
    ResetBibleRefTables();
    return result;
}
