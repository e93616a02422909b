// A stand-in for a program the code runs by name (xdg-open, less): a script
// of that name in a scratch folder put first on PATH while the object lives.
// Each run appends its arguments to a log, one a line, then a line "--".
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/ScratchDir.h"

namespace vftest {

class StandInProgram {
public:
    // exitCode: what every run answers.
    explicit StandInProgram(const std::string& name, int exitCode = 0) {
        const std::string script = dir_ / name;
        WriteText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                              log() + "'\necho -- >> '" + log() + "'\nexit " +
                              std::to_string(exitCode) + "\n");
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        hadPath_ = path != nullptr;
        setenv("PATH", (dir_.path() + ":" + oldPath_).c_str(), 1);
    }
    ~StandInProgram() {
        if (hadPath_) {
            setenv("PATH", oldPath_.c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    StandInProgram(const StandInProgram&) = delete;
    StandInProgram& operator=(const StandInProgram&) = delete;

    std::string log() const { return dir_ / "runs.log"; }
    // The runs so far; empty when there was none.
    std::string runs() const {
        const std::string text = ReadText(log());
        return text == "<missing>" ? "" : text;
    }

private:
    ScratchDir dir_;
    std::string oldPath_;
    bool hadPath_ = false;
};

}  // namespace vftest
