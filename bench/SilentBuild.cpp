// The compiler alone, as the build window runs it but with a delegate that
// shows nothing: the yardstick of bench/build-kjv.sh for `volumeforge build`.
//
//     silent_build SOURCE.htm
//
// Exits with the build's result code.
#include <cstdio>

#include "app/VolumeForgeWindowController.h"
#include "compiler/VolumeForge.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: silent_build SOURCE.htm\n");
        return 2;
    }
    cVolumeForge builder;
    cVolumeForgeProgressDelegate silent;
    builder.inputPath = argv[1];
    builder.banner = vf::kBuildBanner;
    builder.banner += "\nBuilt with conditions: ";
    builder.internalBuild = 1;
    builder.delegate = &silent;
    return static_cast<int>(builder.Build());
}
