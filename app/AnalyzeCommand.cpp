/*
 * Runs one document analysis from the command line. The stored settings are read first and become
 * the starting values of the options, the parser then overwrites those given in argv, and the
 * merged values are stored again and handed to the analyzer. The shell and the analyzer share the
 * keepGoing flag, through which an interrupt reaches a running analysis. Paths of written files go
 * to stdout, while progress, stored settings and failures go to stderr. The order matters: stored
 * values must be read before parsing, and what came from the store must be worked out before the
 * new values are written.
 */
#include "app/AnalyzeCommand.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandArgs.h"
#include "app/CommandShell.h"
#include "app/PreferenceKeys.h"
#include "app/Signals.h"
#include "app/platform/Json.h"
#include "app/platform/Paths.h"
#include "tools/DocAnalyzer.h"

namespace vf {
namespace {

constexpr const char* kDescription =
    "Writes an HTML report beside FILE, named FILE.docanalyzer.htm, that counts\n"
    "its ASCII characters and UTF-8 characters (and says whether it is valid\n"
    "UTF-8), its character entities, tags, tag names, attributes and attribute\n"
    "values, and points out stray tag starts and unterminated attribute values.\n"
    "When the lines of FILE end with carriage returns only, a copy with line\n"
    "feeds is written to FILE.linefeeds.txt. The paths written go to stdout.\n"
    "\n"
    "Ctrl-C stops the analysis: the report then says where it stopped. A second\n"
    "Ctrl-C, SIGTERM or SIGHUP ends it at once without a report, leaving an\n"
    "earlier report as it was.\n"
    "\n"
    "exit status: 0 the report was written, 1 FILE cannot be read, 2 the report\n"
    "cannot be written or the command line is wrong, 130 the report is partial\n"
    "(Ctrl-C) or was not written (a second Ctrl-C), 143 and 129 ended by SIGTERM\n"
    "and SIGHUP.";

// Status texts go to stderr, one per line; a text equal to the one before
// (the percentages move slowly on small files) is not repeated.
class StatusPrinter : public cDocAnalyzerProgressDelegate {
public:
    explicit StatusPrinter(std::FILE* err) : err_(err) {}
    // Compares contents, not pointers, so a caller may reuse one buffer for every text. Only the
    // directly preceding text counts: "10%", "10%", "20%", "10%" prints three lines.
    void UpdateStatusText(const char* text) override {
        if (last_ == text) return;
        last_ = text;
        std::fprintf(err_, "%s\n", text);
        std::fflush(err_);
    }

private:
    std::FILE* err_;
    // Starts empty, so an empty first text prints nothing.
    std::string last_;
};

}  // namespace

int RunAnalyzeCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // Needed ahead of the real parse: the shell takes this setting when it is constructed, and the
    // stored values it gives access to are the starting values of the options parsed later.
    bool usePreferences = !NoPreferencesGiven(argc, argv);
    cDocAnalyzer analyzer;
    CommandShell::Options options("analyze", out, err);
    options.usePreferences = usePreferences;
    // The shell gets a pointer into analyzer, which is declared before it and therefore destroyed
    // after it.
    options.interruptFlag = &analyzer.keepGoing;  // Ctrl-C stops the analysis
    CommandShell shell(options);
    UserDefaults& defaults = shell.platform().defaults;
    RegisterPreferenceDefaults(
        defaults,
        {kAnalyzeFileNameKey, kAnalyzeEntitiesKey, kAnalyzeEntityStartKey, kAnalyzeEntityEndKey,
         kAnalyzeEntityMaxLengthKey, kAnalyzeTagsKey, kAnalyzeTagStartKey, kAnalyzeTagEndKey});
    // The analyzer window's controls, from the store.
    bool analyzeEntities = defaults.BoolForKey(kAnalyzeEntitiesKey);
    // The fallback applies only when the key has no value at all; a stored empty text stays empty.
    std::string entityStart = defaults.StringForKey(kAnalyzeEntityStartKey).value_or("&");
    std::string entityEnd = defaults.StringForKey(kAnalyzeEntityEndKey).value_or(";");
    const int64_t storedLength = defaults.IntegerForKey(kAnalyzeEntityMaxLengthKey);
    // A stored number that is negative or does not fit an int is replaced by 10 before the cast:
    // -1 and 3000000000 both become 10, while 0 and 2147483647 are kept.
    int entityMaxLength =
        storedLength < 0 || storedLength > INT32_MAX ? 10 : static_cast<int>(storedLength);
    bool analyzeTags = defaults.BoolForKey(kAnalyzeTagsKey);
    std::string tagStart = defaults.StringForKey(kAnalyzeTagStartKey).value_or("<");
    std::string tagEnd = defaults.StringForKey(kAnalyzeTagEndKey).value_or(">");

    CommandArgs args("analyze", "[FILE]", kDescription);
    // Each option is bound to the address of its variable, which already holds the stored value.
    // Parse changes the variable of a given option, and the others keep what the store said.
    args.AddFlag("entities", &analyzeEntities, "count character entities");
    args.AddString("entity-start", &entityStart, "TEXT", "text that opens an entity");
    args.AddString("entity-end", &entityEnd, "TEXT", "text that closes an entity");
    args.AddInt("entity-max-length", &entityMaxLength, "N",
                "greatest distance in bytes from an entity's start to its closing text", 0);
    args.AddFlag("tags", &analyzeTags, "count tags, attributes and attribute values");
    args.AddString("tag-start", &tagStart, "TEXT", "text that opens a tag");
    args.AddString("tag-end", &tagEnd, "TEXT", "text that closes a tag");
    // The shell has already taken its setting by the time this is parsed; the flag is declared so
    // that the parser knows the option.
    args.AddFlag("preferences", &usePreferences,
                 "read and store the file and the options; --no-preferences does neither");
    args.SetOperandCount(0, 1);
    int parsed = args.Parse(argc, argv, out, err);
    // Any other value is the exit status to return, and nothing has been stored yet.
    if (parsed != CommandArgs::kRun) return parsed;

    std::vector<std::string> fromStore;
    std::string file;
    // An empty operand counts as none and falls back to the stored file.
    if (!args.Operands().empty() && !args.Operands()[0].empty()) {
        // Made absolute because the path is stored, and a later run may start in another folder.
        file = AbsolutePath(args.Operands()[0]);
    } else if (std::optional<std::string> stored = defaults.StringForKey(kAnalyzeFileNameKey);
               stored && !stored->empty()) {
        file = *stored;
        fromStore.push_back("FILE " + file);
    } else {
        return args.UsageError(err, "Choose a file first.");
    }
    // Filled after Parse, so value is the final setting; an option that was not given still holds
    // the stored one.
    struct Flag {
        const char* option;
        const char* key;
        bool value;
    } flags[] = {{"entities", kAnalyzeEntitiesKey, analyzeEntities},
                 {"tags", kAnalyzeTagsKey, analyzeTags}};
    for (const Flag& f : flags) {
        // Has to be asked before the Set calls below, which would give every key a stored value. A
        // stored false for "tags" is reported as "--no-tags".
        if (!args.Given(f.option) && defaults.HasStoredValue(f.key))
            fromStore.push_back(std::string(f.value ? "--" : "--no-") + f.option);
    }
    struct Text {
        const char* option;
        const char* key;
        // A reference to a local string that outlives the table, so the text is not copied.
        const std::string& value;
    } texts[] = {{"entity-start", kAnalyzeEntityStartKey, entityStart},
                 {"entity-end", kAnalyzeEntityEndKey, entityEnd},
                 {"tag-start", kAnalyzeTagStartKey, tagStart},
                 {"tag-end", kAnalyzeTagEndKey, tagEnd}};
    for (const Text& t : texts) {
        if (!args.Given(t.option) && defaults.HasStoredValue(t.key))
            fromStore.push_back(std::string("--") + t.option + " " + QuotedSetting(t.value));
    }
    // Names the value in use: a stored -1 is reported as 10.
    if (!args.Given("entity-max-length") && defaults.HasStoredValue(kAnalyzeEntityMaxLengthKey))
        fromStore.push_back("--entity-max-length " + std::to_string(entityMaxLength));
    SayStoredSettings(err, "analyze", fromStore);
    // Go stores every control.
    defaults.SetString(kAnalyzeFileNameKey, file);
    defaults.SetBool(kAnalyzeEntitiesKey, analyzeEntities);
    defaults.SetString(kAnalyzeEntityStartKey, entityStart);
    defaults.SetString(kAnalyzeEntityEndKey, entityEnd);
    defaults.SetInteger(kAnalyzeEntityMaxLengthKey, entityMaxLength);
    defaults.SetBool(kAnalyzeTagsKey, analyzeTags);
    defaults.SetString(kAnalyzeTagStartKey, tagStart);
    defaults.SetString(kAnalyzeTagEndKey, tagEnd);
    shell.Finish();

    // The analyzer receives pointers into these strings, so file and the four texts must stay
    // alive and unchanged until Analyze returns.
    analyzer.inputPath = file.c_str();
    analyzer.analyzeEntities = analyzeEntities;
    analyzer.entityStart = entityStart.c_str();
    analyzer.entityEnd = entityEnd.c_str();
    analyzer.entityMaxLength = entityMaxLength;
    analyzer.analyzeTags = analyzeTags;
    analyzer.tagStart = tagStart.c_str();
    analyzer.tagEnd = tagEnd.c_str();
    analyzer.openCloseTable = true;
    StatusPrinter status(err);
    // status is declared outside the call because the analyzer keeps a pointer to it while it
    // runs.
    analyzer.progressDelegate = &status;
    const int result = analyzer.Analyze();
    switch (result) {
        case cDocAnalyzer::kAnalyzeOK:
            // A stopped analysis arrives here too, since it also leaves a report; the stopped flag
            // below tells the two apart.
            std::fprintf(out, "%s\n", analyzer.resultsPath.GetData());
            if (!analyzer.lineFeedsPath.IsEmpty())
                std::fprintf(out, "%s\n", analyzer.lineFeedsPath.GetData());
            // The report says where it stopped; the exit code and this line
            // tell a script that it is not the whole analysis.
            if (analyzer.stopped) {
                std::fprintf(
                    err, "volumeforge analyze: Quit at your request: the report is partial. (%s)\n",
                    analyzer.resultsPath.GetData());
                // Replaces the engine's success code, which would hide that the report is partial.
                return kInterruptedExit;
            }
            break;
        case cDocAnalyzer::kAnalyzeNoInput:
            std::fprintf(
                err,
                "volumeforge analyze: You must select a file to build. ('%s' cannot be read)\n",
                file.c_str());
            break;
        // Every remaining result code is reported as a failure to write the report and is returned
        // unchanged.
        default:
            std::fprintf(err, "volumeforge analyze: Failed to create the output file. (%s)\n",
                         analyzer.resultsPath.GetData());
            break;
    }
    return result;
}

}  // namespace vf
