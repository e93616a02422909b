// CommandShell: one command's application: the command line's platform and
// the application delegate, launched as a command launches it (no window
// opens by itself). The command then works through the delegate's menu
// actions and the windows' controls, and Finish writes what it changed in the
// store. The help viewer is the command line's (HelpCommand.h), and the
// stored feed is the updater's. Signals are handled as for every subcommand (Signals.h) while it
// lives; a command with a flag to clear on Ctrl-C gives it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/FeedUpdater.h"
#include "app/Signals.h"
#include "app/platform/Platform.h"

namespace vf {

// The exit code of a command whose store, folder or file cannot be used.
inline constexpr int kUnusableExit = 1;

class CommandShell {
public:
    struct Options {
        Options(std::string command, std::FILE* out, std::FILE* err)
            : command(std::move(command)), out(out), err(err) {}
        std::string command;  // the subcommand's name, before its alerts
        std::FILE* out;
        std::FILE* err;
        bool usePreferences = true;
        PageDisplay pageDisplay = PageDisplay::kNever;
        std::optional<std::string> operand;          // the open panel's answer
        std::atomic<bool>* interruptFlag = nullptr;  // cleared by the first Ctrl-C
        BuildEngineFactory makeBuilder;              // none: the compiler's
        // Before each alert's message; none: "volumeforge COMMAND: ".
        std::optional<std::string> alertPrefix;
    };
    explicit CommandShell(const Options& options);
    ~CommandShell();

    Platform& platform() { return platform_.platform(); }
    AppDelegate& delegate() { return *delegate_; }
    CommandLinePlatform& commandLine() { return platform_; }
    // The store could not be read (a warning has said why).
    bool StoreUnusable();
    // Writes the store when something changed; false when that failed (a
    // warning has said why).
    bool Finish();
    // Makes the platform's shared updater, over the feed given or else the
    // stored one ("update.feed"); none when neither is known.
    CommandLineUpdater* ConnectUpdater(const std::optional<std::string>& givenFeed);

private:
    cCommandSignals signals_;
    CommandLinePlatform platform_;
    std::unique_ptr<AppDelegate> delegate_;
    std::FILE* out_;
    std::FILE* err_;
    std::unique_ptr<CommandLineUpdater> updater_;
    bool feedSourceSet_ = false;
};

// Whether --no-preferences is among the arguments (before any "--"): it
// decides how the windows load, so it is looked for before the options are
// parsed (and parsed again with them).
bool NoPreferencesGiven(int argc, const char* const* argv);

// A text setting as stderr names it: a JSON string.
std::string QuotedSetting(const std::string& text);
// "volumeforge COMMAND: from the stored settings: A, B" on err, when there
// are any.
void SayStoredSettings(std::FILE* err, const std::string& command,
                       const std::vector<std::string>& settings);

// The builder the build window uses: the compiler.
BuildEngineFactory CompilerBuildEngines();

}  // namespace vf
