#include "app/CommandShell.h"

#include <unistd.h>

#include "app/CompilerBuildEngine.h"
#include "app/PreferenceKeys.h"

namespace vf {

namespace {

CommandLinePlatform::Options PlatformOptions(const CommandShell::Options& options) {
    CommandLinePlatform::Options o;
    o.out = options.out;
    o.err = options.err;
    o.interactive = isatty(STDIN_FILENO) && isatty(fileno(options.err));
    o.usePreferences = options.usePreferences;
    o.schema = PreferenceTypeOfKey;
    o.pageDisplay = options.pageDisplay;
    o.alertPrefix = "volumeforge " + options.command + ": ";
    o.operand = options.operand;
    return o;
}

}  // namespace

CommandShell::CommandShell(const Options& options)
    : signals_(options.interruptFlag), platform_(PlatformOptions(options)) {
    delegate_ = std::make_unique<AppDelegate>(
        platform_.platform(), options.makeBuilder ? options.makeBuilder : CompilerBuildEngines());
    delegate_->finishLaunchingForCommand();
}

CommandShell::~CommandShell() = default;

bool CommandShell::StoreUnusable() {
    JsonUserDefaults* store = platform_.store();
    return store && store->Unusable();
}

bool CommandShell::Finish() {
    return platform().defaults.Synchronize();
}

BuildEngineFactory CompilerBuildEngines() {
    return [] { return std::make_unique<CompilerBuildEngine>(); };
}

}  // namespace vf
