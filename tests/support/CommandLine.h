// Running the volumeforge command line in-process for tests: both output
// streams go to temporary files that are read back whole.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "tests/support/Streams.h"

namespace vftest {

struct CliResult {
    int code;
    std::string out;
    std::string err;
};

// Runs `volumeforge ARGS...` (the program name is added).
inline CliResult RunVolumeForge(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"volumeforge"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = vf::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, ReadAllAndClose(out), ReadAllAndClose(err)};
}

}  // namespace vftest
