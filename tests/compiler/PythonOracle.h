// Running the Python models and oracles of the compiler's tests. Debian's
// Python packages (python3-snowballstemmer) belong to Debian's interpreter,
// which another python3 earlier on the PATH would not see, so it is tried
// first.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vftest {

// An interpreter that imports the module, or empty.
inline std::string PythonWith(const char* module) {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string command =
            std::string(python) + " -c 'import " + module + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return python;
    }
    return "";
}

// Runs the script with the arguments, input on its standard input; output
// gets its standard output and error. Answers its exit status (-1 when it
// could not run).
inline int RunPython(const std::string& python, const std::string& script,
                     const std::vector<std::string>& args, const std::string& input,
                     std::string& output) {
    char inName[] = "/tmp/vf-python-in-XXXXXX";
    char outName[] = "/tmp/vf-python-out-XXXXXX";
    const int in = mkstemp(inName), out = mkstemp(outName);
    if (in < 0 || out < 0) return -1;
    close(out);
    size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = write(in, input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(in);
    std::string command = python + " '" + script + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += std::string(" <") + inName + " >" + outName + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream result(outName, std::ios::binary);
    std::stringstream s;
    s << result.rdbuf();
    output = s.str();
    std::remove(inName);
    std::remove(outName);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vftest
