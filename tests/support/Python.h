// Running Python's standard library as an independent reader of what the code
// wrote: a script of the tests with its arguments, its output read back whole.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vftest {

inline bool HavePython() {
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

struct PythonResult {
    bool ok;             // exited with 0
    std::string output;  // stdout and stderr
};

// Runs `python3 VF_SOURCE_DIR/SCRIPT ARGS...`; the arguments are quoted for
// the shell.
inline PythonResult RunPython(const std::string& script, const std::vector<std::string>& args) {
    auto quoted = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string command = "python3 " + quoted(std::string(VF_SOURCE_DIR) + "/" + script);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " 2>&1";
    PythonResult r{false, ""};
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

}  // namespace vftest
