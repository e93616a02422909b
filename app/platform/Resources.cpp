/*
 * Finds shipped files under a root folder: CommandLineRoot picks the root, and pathForResource
 * joins the parts and checks the result on disk.
 */
#include "app/platform/Resources.h"

#include <sys/stat.h>

#include <cstdlib>

#include "app/platform/Paths.h"

#ifndef VF_RESOURCES_DIR
#define VF_RESOURCES_DIR "resources"
#endif

namespace vf {

std::string Resources::CommandLineRoot() {
    const char* given = std::getenv("VOLUMEFORGE_RESOURCES");
    // A variable set to an empty string counts as unset.
    return AbsolutePath(given && *given ? given : VF_RESOURCES_DIR);
}

std::string Resources::pathForResource(const std::string& name, const std::string& type,
                                       const std::string& folder) const {
    std::string path = root_;
    if (!folder.empty()) path += "/" + folder;
    path += "/" + name;
    if (!type.empty()) path += "." + type;
    struct stat st;
    // stat accepts folders too.
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

}  // namespace vf
