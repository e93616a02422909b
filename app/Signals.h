// How every subcommand answers signals while it runs, so that no temporary
// file outlives a killed run and no earlier output is lost to one:
//
// - SIGXFSZ (a file size limit) is ignored: a write past the limit then fails
//   with EFBIG and the command's ordinary error path reports it.
// - SIGTERM and SIGHUP remove the temporary files and folders the process has
//   registered (classlib/TemporaryFiles.h: every cSafeOutputFile, cScratchFile
//   and cScratchFolder) and end it with 128 + the signal.
// - The first SIGINT asks the command to stop by clearing the keep-going flag
//   it gave, and the command ends in its own way (a partial result and
//   kInterruptedExit); a second SIGINT, or the first when the command gave no
//   flag, removes the temporaries and ends the process with 130.
//
//     cCommandSignals signals(&engine.keepGoing);
//     int result = engine.Run();
//
// cCommandSignals installs this for its life and puts back what was there
// before. One is live at a time.
#pragma once

#include <signal.h>

#include <atomic>

namespace vf {

// The exit code of a command stopped by Ctrl-C (128 + SIGINT).
inline constexpr int kInterruptedExit = 128 + SIGINT;

class cCommandSignals {
public:
    explicit cCommandSignals(std::atomic<bool>* keepGoing = nullptr);
    ~cCommandSignals();
    cCommandSignals(const cCommandSignals&) = delete;
    cCommandSignals& operator=(const cCommandSignals&) = delete;

    // A Ctrl-C has asked the command to stop.
    static bool StopRequested();

private:
    struct sigaction previous_[4] = {};
    bool installed_[4] = {};
};

}  // namespace vf
