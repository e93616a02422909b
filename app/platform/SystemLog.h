// SystemLog: the system's log, for what only a developer needs to read. The
// command line writes each line on stderr; RecordingSystemLog keeps them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vf {

class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void Log(const std::string& line) = 0;
};

class StreamSystemLog : public SystemLog {
public:
    explicit StreamSystemLog(std::FILE* err) : err_(err) {}
    void Log(const std::string& line) override {
        std::fprintf(err_, "volumeforge: %s\n", line.c_str());
    }

private:
    std::FILE* err_;
};

class RecordingSystemLog : public SystemLog {
public:
    void Log(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

}  // namespace vf
