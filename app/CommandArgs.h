// CommandArgs: the option parser the subcommands share. A subcommand declares
// its options, each bound to a variable that holds its default, and its
// operands; Parse then accepts "--name value", "--name=value", "--flag" and
// "--no-flag", "--help" (or "-h") for the subcommand's own help, and "--" to
// end the options. Anything else is a one-line usage error (exit code 2).
#pragma once

#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vf {

class CommandArgs {
public:
    // Parse's answer when the subcommand should go on and run.
    static constexpr int kRun = -1;

    // command: the subcommand's name; operands: how the usage line shows
    // them ("FILE"); description: the help text's paragraph, wrapped already.
    CommandArgs(std::string command, std::string operands, std::string description);

    void AddFlag(const char* name, bool* value, const char* help);
    void AddString(const char* name, std::string* value, const char* metavar, const char* help);
    void AddInt(const char* name, int* value, const char* metavar, const char* help,
                int minimum = INT_MIN, int maximum = INT_MAX);
    // How many operands the subcommand takes; maximum -1: no limit.
    void SetOperandCount(int minimum, int maximum);

    // argv[0] is the subcommand's name. Answers kRun, or the exit code when the
    // subcommand is done: 0 after --help (the help on out), 2 after a usage
    // error (one line on err).
    int Parse(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

    const std::vector<std::string>& Operands() const { return operands_; }
    // Whether the last Parse met the option (its "no-" form included), so a
    // caller can tell a given value from the default it started with.
    bool Given(const std::string& name) const;

    void PrintHelp(std::FILE* out) const;
    // Writes "volumeforge COMMAND: MESSAGE (try ...)" and answers the usage
    // error's exit code.
    int UsageError(std::FILE* err, const std::string& message) const;

private:
    enum class Kind { kFlag, kString, kInt };
    struct Option {
        std::string name;
        Kind kind;
        void* value;
        std::string metavar;
        std::string help;
        std::string defaultText;
        int minimum;
        int maximum;
        bool given = false;
    };

    const Option* FindOption(const std::string& name) const;
    Option* FindOption(const std::string& name) {
        return const_cast<Option*>(std::as_const(*this).FindOption(name));
    }
    // Stores text into the option's variable; false with a message when it
    // is not a valid value.
    bool SetValue(const Option& option, const std::string& text, std::string* message) const;

    std::string command_;
    std::string operandsUsage_;
    std::string description_;
    std::vector<Option> options_;
    int minOperands_ = 0;
    int maxOperands_ = -1;
    std::vector<std::string> operands_;
};

}  // namespace vf
