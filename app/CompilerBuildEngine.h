// CompilerBuildEngine: the build window's builder over the compiler, one
// cVolumeForge per build.
#pragma once

#include <string>

#include "app/VolumeForgeWindowController.h"
#include "compiler/VolumeForge.h"

namespace vf {

// Adapts the compiler to the interface the build window drives, so the window needs no knowledge
// of the compiler's types.
class CompilerBuildEngine : public BuildEngine {
public:
    // Hands out the compiler's own flag by reference, so a change made by the caller reaches the
    // compiler directly.
    std::atomic<bool>& keepGoing() override { return builder_.keepGoing; }
    void SetUp(const BuildRequest& request) override;
    int Build(MyProgressDelegate* delegate) override;
    const std::string& inputPath() const override { return inputPath_; }
    std::string GetBookFileName(const std::string& sourcePath) const override;
    std::string failureDetail() const override { return builder_.failureDetail.GetData(); }
    std::string logPath() const override { return builder_.logPath.GetData(); }

private:
    cVolumeForge builder_;
    // Kept as a std::string because inputPath() returns a reference.
    std::string inputPath_;
};

}  // namespace vf
