// The small subcommands of the application's menu: "about" (the About panel)
// and "export-samples" (the sample files copied into a folder).
#pragma once

#include <cstdio>

namespace vf {

// The exit code of an export that kept files already there.
inline constexpr int kSamplesKeptExit = 3;

int RunAboutCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
// 0 every sample copied; 1 the folder or a file cannot be used; 2 usage; 3 a
// file of a sample's name was there and is kept.
int RunExportSamplesCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf
