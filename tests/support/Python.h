// Running Python's standard library as an independent reader of what the code
// wrote: a script of the tests' folder, or one given as text, with its
// arguments; its output read back whole.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace vftest {

inline bool HavePython() {
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

// Single quotes for the shell.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct PythonResult {
    bool ok = false;     // exited with 0
    std::string output;  // stdout, and stderr for a script of the tests' folder
};

inline PythonResult RunPythonFile(const std::string& path, const std::vector<std::string>& args,
                                  bool withStderr) {
    std::string command = "python3 " + ShellQuoted(path);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    if (withStderr) command += " 2>&1";
    PythonResult result;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) result.output.append(buffer, n);
        const int status = pclose(p);
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return result;
}

// Runs `python3 VF_SOURCE_DIR/SCRIPT ARGS... 2>&1`.
inline PythonResult RunPython(const std::string& script, const std::vector<std::string>& args) {
    return RunPythonFile(std::string(VF_SOURCE_DIR) + "/" + script, args, true);
}

// Writes SCRIPT to DIR and runs it with ARGS; stdout only.
inline PythonResult RunPython(const ScratchDir& dir, const std::string& script,
                              const std::vector<std::string>& args = {}) {
    const std::string path = dir / "oracle.py";
    WriteText(path, script);
    return RunPythonFile(path, args, false);
}

}  // namespace vftest
