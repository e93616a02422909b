/*
 * Carries a build request over to the compiler and runs it. SetUp must come before Build, since it
 * fills the fields the compiler works from; the delegate is attached only while Build runs.
 */
#include "app/CompilerBuildEngine.h"

namespace vf {

void CompilerBuildEngine::SetUp(const BuildRequest& request) {
    inputPath_ = request.inputPath;
    builder_.inputPath = request.inputPath.c_str();
    builder_.banner = request.banner.c_str();
    builder_.internalBuild = static_cast<uint8_t>(request.internalBuild);
    builder_.conditions.RemoveAll();
    for (const std::string& word : request.conditions)
        builder_.conditions.SetValue(word.c_str(), "");
    // Entries are paired by index up to the shorter list, so three search texts with two
    // replacements give two pairs.
    for (size_t i = 0; i < request.replaceStrings.size() && i < request.withStrings.size(); ++i) {
        builder_.replaceStrings.Add(cQString(request.replaceStrings[i].c_str()));
        builder_.withStrings.Add(cQString(request.withStrings[i].c_str()));
    }
    builder_.wantTranslitResults = request.wantTranslitResults ? 1 : 0;
    builder_.linkBibleVerses = request.linkBibleVerses ? 1 : 0;
    builder_.ignoreMissingImages = request.ignoreMissingImages ? 1 : 0;
}

int CompilerBuildEngine::Build(MyProgressDelegate* delegate) {
    builder_.delegate = delegate;
    int result = static_cast<int>(builder_.Build());
    // The delegate belongs to the caller, so no pointer to it is kept after the build.
    builder_.delegate = nullptr;
    return result;
}

std::string CompilerBuildEngine::GetBookFileName(const std::string& sourcePath) const {
    return cVolumeForge::GetBookFileName(sourcePath.c_str()).GetData();
}

}  // namespace vf
