#include "app/platform/OpenPanel.h"

#include <sys/stat.h>

#include "app/platform/Paths.h"

namespace vf {

OpenPanelResult OperandOpenPanel::RunModal(const OpenPanelOptions& options) {
    if (!operand || operand->empty()) return std::nullopt;
    std::string path = AbsolutePath(*operand);
    // A panel that may make folders makes the one named, as the user would
    // with its New Folder button (its parent must be there).
    struct stat st;
    if (options.canChooseDirectories && options.canCreateDirectories &&
        lstat(path.c_str(), &st) != 0)
        mkdir(path.c_str(), 0777);
    return std::vector<std::string>{path};
}

}  // namespace vf
