// cBuildHost: what the build's stages outside the driver need from the
// builder (cVolumeForge), so that each can be run and tested on its own.
#pragma once

#include "classlib/QString.h"

class cBuildHost {
public:
    // Writes one error line (it ends in "\n") into the log; a build that
    // completes after one ends with 14.
    virtual void LogError(const cQString& line) = 0;
    // Registers a word attribute: true when it is known afterwards, false
    // when there is no room for another one.
    virtual bool RegisterAttribute(const cQString& name) = 0;

protected:
    ~cBuildHost() = default;
};
