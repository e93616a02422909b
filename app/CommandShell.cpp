/*
 * Builds the application a subcommand runs in and takes it down again. The constructor turns the
 * options into platform options, gives the delegate window factories that work on that platform,
 * and launches it without the usual windows. A command may then connect an updater, and calls
 * Finish to save its settings; the destructor does not save them. The free functions serve the
 * commands around that life, from the early look at the arguments to the line about stored
 * settings.
 */
#include "app/CommandShell.h"

#include <unistd.h>

#include <cstring>

#include "app/CompilerBuildEngine.h"
#include "app/DumpCVMWindowController.h"
#include "app/HelpCommand.h"
#include "app/PreferenceKeys.h"
#include "app/VerseLinkerWindowController.h"
#include "app/platform/Json.h"

namespace vf {

namespace {

CommandLinePlatform::Options PlatformOptions(const CommandShell::Options& options) {
    CommandLinePlatform::Options o;
    o.out = options.out;
    o.err = options.err;
    // Both ends must be a terminal: stdin to read an answer and the error stream to show the
    // question.
    o.interactive = isatty(STDIN_FILENO) && isatty(fileno(options.err));
    o.usePreferences = options.usePreferences;
    o.schema = PreferenceTypeOfKey;
    o.pageDisplay = options.pageDisplay;
    o.alertPrefix = options.alertPrefix.value_or("volumeforge " + options.command + ": ");
    o.operand = options.operand;
    return o;
}

}  // namespace

CommandShell::CommandShell(const Options& options)
    : signals_(options.interruptFlag),
      platform_(PlatformOptions(options)),
      out_(options.out),
      err_(options.err) {
    ToolWindowFactories factories;
    Platform& platform = platform_.platform();
    factories.helpViewer = [&platform, out = options.out, err = options.err] {
        return std::make_unique<CommandLineHelpWindow>(platform.workspace, out, err);
    };
    factories.verseLinker = [&platform](const std::string& title) {
        return VerseLinkerWindowController::factoryWithTitle(platform, title);
    };
    factories.dumpCVM = [&platform](const std::string& title) {
        return DumpCVMWindowController::factoryWithTitle(platform, title);
    };
    // The factories hold references to the platform. delegate_ is declared after platform_, so it
    // is destroyed first and they stay valid for its lifetime.
    delegate_ = std::make_unique<AppDelegate>(
        platform, options.makeBuilder ? options.makeBuilder : CompilerBuildEngines(),
        std::move(factories));
    delegate_->finishLaunchingForCommand();
}

CommandShell::~CommandShell() {
    // The feed source captures this shell's defaults by reference, so it must be withdrawn before
    // they go.
    if (feedSourceSet_) SetStoredFeedSource(nullptr);
}

CommandLineUpdater* CommandShell::ConnectUpdater(const std::optional<std::string>& givenFeed) {
    UserDefaults& defaults = platform().defaults;
    SetStoredFeedSource([&defaults] { return defaults.StringForKey(kUpdateFeedKey); });
    feedSourceSet_ = true;
    updater_.reset();
    if (std::optional<FeedUpdater> shared = SharedUpdater(givenFeed))
        updater_ = std::make_unique<CommandLineUpdater>(std::move(*shared), out_, err_);
    // This also replaces the pointer to the updater just destroyed; it becomes null when no feed
    // is known.
    platform().sharedUpdater = updater_.get();
    return updater_.get();
}

bool CommandShell::StoreUnusable() {
    JsonUserDefaults* store = platform_.store();
    // Having no store does not count as unusable.
    return store && store->Unusable();
}

bool CommandShell::Finish() {
    return platform().defaults.Synchronize();
}

bool NoPreferencesGiven(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // After "--" the same text is an operand and must not switch the preferences off.
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--no-preferences") == 0) return true;
    }
    return false;
}

std::string QuotedSetting(const std::string& text) {
    std::string json = WriteJson(JsonValue::String(text));
    json.pop_back();
    return json;
}

void SayStoredSettings(std::FILE* err, const std::string& command,
                       const std::vector<std::string>& settings) {
    if (settings.empty()) return;
    std::string line;
    for (const std::string& item : settings) line += (line.empty() ? "" : ", ") + item;
    std::fprintf(err, "volumeforge %s: from the stored settings: %s\n", command.c_str(),
                 line.c_str());
}

BuildEngineFactory CompilerBuildEngines() {
    return [] { return std::make_unique<CompilerBuildEngine>(); };
}

}  // namespace vf
