#include "app/AnalyzeCommand.h"

#include <string>

#include "app/CommandArgs.h"
#include "app/Signals.h"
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
    void UpdateStatusText(const char* text) override {
        if (last_ == text) return;
        last_ = text;
        std::fprintf(err_, "%s\n", text);
        std::fflush(err_);
    }

private:
    std::FILE* err_;
    std::string last_;
};

}  // namespace

int RunAnalyzeCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // The analyzer window's controls and their defaults.
    bool analyzeEntities = true;
    std::string entityStart = "&";
    std::string entityEnd = ";";
    int entityMaxLength = 10;
    bool analyzeTags = true;
    std::string tagStart = "<";
    std::string tagEnd = ">";

    CommandArgs args("analyze", "FILE", kDescription);
    args.AddFlag("entities", &analyzeEntities, "count character entities");
    args.AddString("entity-start", &entityStart, "TEXT", "text that opens an entity");
    args.AddString("entity-end", &entityEnd, "TEXT", "text that closes an entity");
    args.AddInt("entity-max-length", &entityMaxLength, "N",
                "greatest distance in bytes from an entity's start to its closing text", 0);
    args.AddFlag("tags", &analyzeTags, "count tags, attributes and attribute values");
    args.AddString("tag-start", &tagStart, "TEXT", "text that opens a tag");
    args.AddString("tag-end", &tagEnd, "TEXT", "text that closes a tag");
    args.SetOperandCount(1, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    const std::string& file = args.Operands()[0];

    cDocAnalyzer analyzer;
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
    analyzer.progressDelegate = &status;

    int result;
    {
        cCommandSignals signals(&analyzer.keepGoing);
        result = analyzer.Analyze();
    }
    switch (result) {
        case cDocAnalyzer::kAnalyzeOK:
            std::fprintf(out, "%s\n", analyzer.resultsPath.GetData());
            if (!analyzer.lineFeedsPath.IsEmpty())
                std::fprintf(out, "%s\n", analyzer.lineFeedsPath.GetData());
            // The report says where it stopped; the exit code and this line
            // tell a script that it is not the whole analysis.
            if (analyzer.stopped) {
                std::fprintf(
                    err, "volumeforge analyze: Quit at your request: the report is partial. (%s)\n",
                    analyzer.resultsPath.GetData());
                return kInterruptedExit;
            }
            break;
        case cDocAnalyzer::kAnalyzeNoInput:
            std::fprintf(
                err,
                "volumeforge analyze: You must select a file to build. ('%s' cannot be read)\n",
                file.c_str());
            break;
        default:
            std::fprintf(err, "volumeforge analyze: Failed to create the output file. (%s)\n",
                         analyzer.resultsPath.GetData());
            break;
    }
    return result;
}

}  // namespace vf
