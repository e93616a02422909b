/*
 * Runs two menu actions from the command line through the same application delegate the menu uses.
 * Each command parses its arguments, builds a CommandShell that leaves the preferences unused, and
 * calls one delegate method. The export then turns the delegate's result into printed paths and an
 * exit code.
 */
#include "app/ShellCommands.h"

#include "app/CommandArgs.h"
#include "app/CommandShell.h"

namespace vf {

int RunAboutCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    CommandArgs args("about", "",
                     "Shows the About panel: the application's name and version, the credits\n"
                     "and acknowledgments, and the system it runs on.");
    args.SetOperandCount(0, 0);
    int parsed = args.Parse(argc, argv, out, err);
    // Any other value is already the exit code, so the command ends before a shell is built.
    if (parsed != CommandArgs::kRun) return parsed;
    CommandShell::Options options("about", out, err);
    options.usePreferences = false;
    CommandShell shell(options);
    shell.delegate().onAboutVolumeForge();
    return 0;
}

int RunExportSamplesCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    bool force = false;
    CommandArgs args("export-samples", "DIR",
                     "Copies the sample sources into DIR (made when it is missing; a file's own\n"
                     "folder when DIR is a file). A file already there under a sample's name is\n"
                     "kept and named unless --force is given; a folder or a link of that name is\n"
                     "always kept. The paths written go to stdout.\n"
                     "\n"
                     "exit status: 0 every sample copied, 1 DIR or a file cannot be used, 2 the\n"
                     "command line is wrong, 3 files already there were kept.");
    args.AddFlag("force", &force, "replace files already there");
    args.SetOperandCount(1, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;

    CommandShell::Options options("export-samples", out, err);
    options.usePreferences = false;
    options.operand = args.Operands()[0];
    CommandShell shell(options);
    // Has to be set before onExportSamples runs, as the call itself takes no arguments.
    shell.delegate().replaceExistingSamples = force;
    ExportSamplesResult result = shell.delegate().onExportSamples();
    // Printed before the outcome is judged, so an export that fails partway still lists what it
    // wrote.
    for (const std::string& path : result.copied) std::fprintf(out, "%s\n", path.c_str());
    switch (result.outcome) {
        case ExportSamplesResult::Outcome::kDone:
            break;
        case ExportSamplesResult::Outcome::kCancelled:
        case ExportSamplesResult::Outcome::kNotAFolder:
        case ExportSamplesResult::Outcome::kNoSamples:
            return kUnusableExit;
    }
    // A failure outranks a kept file: with one of each the exit code is kUnusableExit, not
    // kSamplesKeptExit.
    if (!result.failed.empty()) return kUnusableExit;
    if (!result.kept.empty()) return kSamplesKeptExit;
    return 0;
}

}  // namespace vf
