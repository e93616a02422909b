// The input of a fuzz target that opens files by path: the bytes go into one
// anonymous in-memory file, opened by its /proc path, so that no iteration
// waits on a disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// The path of the in-memory file, which now holds exactly the input.
inline const std::string& FuzzInputFile(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("vf-fuzz-input", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) abort();
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();
    return path;
}
