// Placeholders for pieces not built yet (INFO, NODE).
#include "compiler/VolumeForge.h"

void cVolumeForge::CreateInfo(cBookInfo& info) {
    (void)info;
}
void cVolumeForge::FreeInfo() {}
// The info is not read: the result is kBuildOK unless Simulated picks kBuildNodesFailed, and then
// the message is logged and errorsLogged set to 1 before returning.
uint32_t cVolumeForge::StoreNodes(const cBookInfo& info) {
    (void)info;
    Status("Storing HTML Nodes");
    if (Simulated(kBuildNodesFailed)) {
        Log("Node storage failed!\n");
        errorsLogged = 1;
        return kBuildNodesFailed;
    }
    Status("Logging Summary Statistics");
    return kBuildOK;
}
bool cVolumeForge::LogMetaData(const char* bookPath) {
    (void)bookPath;
    return false;
}
