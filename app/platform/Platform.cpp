/*
 * Builds the command line's services from its options and gathers references to them in one
 * Platform, which is therefore usable only while the CommandLinePlatform that owns them lives.
 */
#include "app/platform/Platform.h"

namespace vf {

namespace {

// Fills one of the two pointers and leaves the other null. It runs inside the initialiser of
// distributed_, so store_ and memory_ must stay declared before that member; platform_, declared
// last, then tests store_ to refer to the same defaults.
UserDefaults& ChooseDefaults(const CommandLinePlatform::Options& options,
                             std::unique_ptr<JsonUserDefaults>& store,
                             std::unique_ptr<MemoryUserDefaults>& memory) {
    if (options.usePreferences) {
        store = std::make_unique<JsonUserDefaults>(JsonUserDefaults::DefaultPath(), options.schema,
                                                   options.err);
        return *store;
    }
    memory = std::make_unique<MemoryUserDefaults>();
    return *memory;
}

}  // namespace

CommandLinePlatform::CommandLinePlatform(const Options& options)
    : alerts_(options.in, options.err, options.interactive, options.alertPrefix),
      distributed_(ChooseDefaults(options, store_, memory_), options.err),
      openPanel_(options.operand),
      webViews_(options.pageDisplay, options.out, options.err),
      application_(options.out),
      resources_(Resources::CommandLineRoot()),
      systemLog_(options.err),
      platform_{store_ ? static_cast<UserDefaults&>(*store_) : *memory_,
                mainQueue_,
                alerts_,
                notifications_,
                distributed_,
                workspace_,
                openPanel_,
                webViews_,
                screen_,
                application_,
                resources_,
                systemLog_} {}

}  // namespace vf
