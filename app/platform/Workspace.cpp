/*
 * Hands links to the desktop's opener and reports success only when RunProgram returns 0;
 * launching by name is refused.
 */
#include "app/platform/Workspace.h"

#include "app/platform/Process.h"

namespace vf {

bool CommandLineWorkspace::LaunchApplication(const std::string& name) {
    (void)name;
    return false;
}

bool CommandLineWorkspace::OpenURL(const std::string& url) {
    return RunProgram({"xdg-open", url}) == 0;
}

}  // namespace vf
