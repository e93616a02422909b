/*
 * Picks the subcommand named by the first argument and hands it the rest of the command line. One
 * table drives both the dispatch and the general help, so a new entry there appears in both. The
 * general help and version options are answered before the table is searched. The subcommand's
 * return value becomes the exit code unchanged, and a missing or unknown name gives the usage
 * error's code.
 */
#include "app/Commands.h"

#include <cstring>

#include "app/AnalyzeCommand.h"
#include "app/BuildCommand.h"
#include "app/DumpCommand.h"
#include "app/HelpCommand.h"
#include "app/LinkCommand.h"
#include "app/PreferencesCommand.h"
#include "app/ReplacementsCommand.h"
#include "app/ShellCommands.h"
#include "app/UpdateCommand.h"

namespace vf {
namespace {

using CommandFn = int (*)(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

struct Command {
    const char* name;
    const char* args;
    const char* summary;
    // The exact four-parameter type also selects the right overload of RunBuildCommand, which has
    // a second form taking an engine factory. A null pointer here would leave the command in the
    // help but make its name unknown to the dispatch.
    CommandFn run;
};

// Subcommands in the order --help lists them.
constexpr Command kCommands[] = {
    {"build", "[OPTIONS] [FILE]", "compile a tagged HTML source into a book", RunBuildCommand},
    {"analyze", "[OPTIONS] FILE", "report the characters, entities and tags of a source",
     RunAnalyzeCommand},
    {"link", "[OPTIONS] FILE", "link the Bible references of a source", RunLinkCommand},
    {"dump", "[OPTIONS] BOOK", "write the sections of a compiled book as CSV", RunDumpCommand},
    {"dump-bibleref", "PATH", "write the Bible reference tables as CSV files",
     RunDumpBibleRefCommand},
    {"preferences", "[ACTION] [NAME [VALUE...]]", "show or change the stored settings",
     RunPreferencesCommand},
    {"replacements", "[ACTION] [ARG...]", "edit the replacement pairs builds apply",
     RunReplacementsCommand},
    {"export-samples", "[--force] DIR", "copy the sample sources into a folder",
     RunExportSamplesCommand},
    {"about", "", "show the name, version, credits and system", RunAboutCommand},
    {"help", "[--html FILE | --open] [TOPIC]", "show the help at a topic", RunHelpCommand},
    {"check-updates", "[--feed FILE|URL]", "say whether a newer build is offered",
     RunUpdateCommand},
};

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "usage: volumeforge SUBCOMMAND [OPTIONS] FILE...\n"
                 "       volumeforge --help | --version\n\n"
                 "VolumeForge compiles tagged HTML sources into Lampstand books.\n\n"
                 "subcommands:\n");
    for (const Command& c : kCommands) {
        char head[64];
        // snprintf cuts a head that does not fit in 64 bytes instead of overrunning it. Heads
        // longer than 28 characters push their summary to the right.
        std::snprintf(head, sizeof head, "%s %s", c.name, c.args);
        std::fprintf(out, "  %-28s %s\n", head, c.summary);
    }
    std::fprintf(out, "\n'volumeforge SUBCOMMAND --help' describes a subcommand's options.\n");
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // argv[1] may be read only after this check.
    if (argc < 2) {
        std::fprintf(err, "volumeforge: no subcommand given (try 'volumeforge --help')\n");
        return kUsageError;
    }
    const char* sub = argv[1];
    if (std::strcmp(sub, "--help") == 0 || std::strcmp(sub, "-h") == 0) {
        PrintHelp(out);
        return 0;
    }
    if (std::strcmp(sub, "--version") == 0) {
        std::fprintf(out, "volumeforge %s\n", VF_VERSION);
        return 0;
    }
    for (const Command& c : kCommands) {
        // Dropping the program name makes the subcommand's own name its argv[0], which its parser
        // skips. "volumeforge dump x" has argc 3 here and 2 in the subcommand.
        if (c.run && std::strcmp(sub, c.name) == 0) return c.run(argc - 1, argv + 1, out, err);
    }
    std::fprintf(err, "volumeforge: unknown subcommand '%s' (try 'volumeforge --help')\n", sub);
    return kUsageError;
}

}  // namespace vf
