// Workspace: launching applications and opening links, the stand-in for the
// platform's workspace.
//
// - CommandLineWorkspace: there is no application to launch by name here
//   (the reader is reached through the hand-off, ReaderHandOff.h), so
//   LaunchApplication answers false; OpenURL runs xdg-open with the URL as
//   its one argument, no shell.
// - RecordingWorkspace, the scriptable one: records, answers as told.
#pragma once

#include <string>
#include <vector>

namespace vf {

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual bool LaunchApplication(const std::string& name) = 0;
    virtual bool OpenURL(const std::string& url) = 0;
};

class CommandLineWorkspace : public Workspace {
public:
    bool LaunchApplication(const std::string& name) override;
    bool OpenURL(const std::string& url) override;
};

class RecordingWorkspace : public Workspace {
public:
    bool LaunchApplication(const std::string& name) override {
        calls.push_back("launch " + name);
        return answer;
    }
    bool OpenURL(const std::string& url) override {
        calls.push_back("open " + url);
        return answer;
    }
    std::vector<std::string> calls;
    bool answer = true;
};

}  // namespace vf
