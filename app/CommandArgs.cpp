/*
 * Turns a subcommand's argument list into values stored straight in the caller's variables. The
 * subcommand first registers its options, each with a pointer and a default text taken at that
 * moment, then calls Parse, which looks names up, converts values and gathers the operands. Parse
 * stops at the first error, so options met before it have already changed their variables. The
 * option table also supplies the help text, and usage errors leave through one function that fixes
 * their form and exit code.
 */
#include "app/CommandArgs.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/Commands.h"

namespace vf {

CommandArgs::CommandArgs(std::string command, std::string operands, std::string description)
    : command_(std::move(command)),
      operandsUsage_(std::move(operands)),
      description_(std::move(description)) {}

// The pointer is kept until Parse writes through it, so the variable must outlive this object. It
// must hold its default before this call, because the help's default text is taken here and not
// refreshed later.
void CommandArgs::AddFlag(const char* name, bool* value, const char* help) {
    options_.push_back({name, Kind::kFlag, value, "", help, *value ? "on" : "off", 0, 0});
}

void CommandArgs::AddString(const char* name, std::string* value, const char* metavar,
                            const char* help) {
    options_.push_back({name, Kind::kString, value, metavar, help, "\"" + *value + "\"", 0, 0});
}

void CommandArgs::AddInt(const char* name, int* value, const char* metavar, const char* help,
                         int minimum, int maximum) {
    options_.push_back(
        {name, Kind::kInt, value, metavar, help, std::to_string(*value), minimum, maximum});
}

// The maximum is used as an index in Parse's error message, so a limit must be zero or more; a
// negative maximum means no limit.
void CommandArgs::SetOperandCount(int minimum, int maximum) {
    minOperands_ = minimum;
    maxOperands_ = maximum;
}

// The pointer leads into options_, so adding another option may invalidate it. With duplicate
// names the first one registered wins.
const CommandArgs::Option* CommandArgs::FindOption(const std::string& name) const {
    for (const Option& o : options_) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

// The cast of option.value relies on kind matching the variable's real type, which the typed Add
// functions ensure. Parse handles flags itself and never sends them here. On failure the variable
// keeps its old value.
bool CommandArgs::SetValue(const Option& option, const std::string& text,
                           std::string* message) const {
    if (option.kind == Kind::kString) {
        *static_cast<std::string*>(option.value) = text;
        return true;
    }
    // kInt: the whole text must be a decimal number within the option's range.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long long n = std::strtoll(begin, &end, 10);
    // The whole text must be used up: "12x" leaves end at the "x" and fails. strtoll skips leading
    // blanks, hence the separate test for them; a leading sign is accepted.
    bool number = !text.empty() && *end == 0 && errno == 0 &&
                  !std::isspace(static_cast<unsigned char>(text[0]));
    if (!number || n < option.minimum || n > option.maximum) {
        *message = "invalid value '" + text + "' for --" + option.name;
        // The range is named only when the option narrowed it. A minimum of 1 with no maximum
        // reads "from 1 up", and 1 with 9 reads "from 1 to 9".
        if (option.minimum != INT_MIN || option.maximum != INT_MAX) {
            *message += " (expected a whole number from " + std::to_string(option.minimum);
            *message +=
                option.maximum == INT_MAX ? " up)" : " to " + std::to_string(option.maximum) + ")";
        }
        return false;
    }
    *static_cast<int*>(option.value) = static_cast<int>(n);
    return true;
}

bool CommandArgs::Given(const std::string& name) const {
    const Option* option = FindOption(name);
    return option && option->given;
}

int CommandArgs::Parse(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    operands_.clear();
    // Operands and given marks start afresh on each call, but the bound variables keep what an
    // earlier Parse stored.
    for (Option& o : options_) o.given = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" is shorter than two characters and so counts as an operand, as does
        // everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            PrintHelp(out);
            return 0;
        }
        if (arg[1] != '-') return UsageError(err, "unknown option '" + arg + "'");

        size_t equals = arg.find('=');
        // For "--name=value" the equals sign is at 6, so four characters from position 2 give
        // "name". Only the first equals sign splits; later ones belong to the value.
        std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        bool hasValue = equals != std::string::npos;
        Option* option = FindOption(name);
        bool negated = false;
        // The full name is tried first, so an option really called "no-..." is not taken for a
        // negation. The prefix works for flags alone.
        if (!option && name.compare(0, 3, "no-") == 0) {
            option = FindOption(name.substr(3));
            if (option && option->kind != Kind::kFlag) option = nullptr;
            negated = option != nullptr;
        }
        if (!option) return UsageError(err, "unknown option '--" + name + "'");
        option->given = true;

        if (option->kind == Kind::kFlag) {
            if (hasValue) return UsageError(err, "option '--" + name + "' takes no value");
            *static_cast<bool*>(option->value) = !negated;
            continue;
        }
        std::string value;
        if (hasValue) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash, and the loop then skips it.
            value = argv[++i];
        } else {
            return UsageError(err, "option '--" + name + "' needs a value");
        }
        std::string message;
        if (!SetValue(*option, value, &message)) return UsageError(err, message);
    }
    int count = static_cast<int>(operands_.size());
    if (count < minOperands_) return UsageError(err, "missing " + operandsUsage_);
    if (maxOperands_ >= 0 && count > maxOperands_)
        return UsageError(err, "unexpected argument '" + operands_[maxOperands_] + "'");
    return kRun;
}

void CommandArgs::PrintHelp(std::FILE* out) const {
    std::fprintf(out, "usage: volumeforge %s [OPTIONS] %s\n\n%s\n", command_.c_str(),
                 operandsUsage_.c_str(), description_.c_str());
    std::fprintf(out, "\noptions:\n");
    // Option texts are wrapped to fit 80 columns beside a 30-column head.
    auto line = [out](const std::string& head, const std::string& text) {
        // Two blanks of indent, 28 for the head and one blank between leave 49 columns for the
        // text.
        constexpr size_t kHeadWidth = 28, kTextWidth = 80 - kHeadWidth - 3;
        if (head.size() > kHeadWidth) std::fprintf(out, "  %s\n", head.c_str());
        const char* first = head.size() > kHeadWidth ? "" : head.c_str();
        size_t pos = 0;
        do {
            size_t end = text.size();
            if (end - pos > kTextWidth) {
                // Break at a blank, but never inside "(default: X)".
                end = pos + kTextWidth;
                while (end > pos && (text[end] != ' ' || text[end - 1] == ':')) --end;
                // No usable blank was found, so the text is cut at full width; without this the
                // position would stay put and the loop would never end.
                if (end == pos) end = pos + kTextWidth;
            }
            std::fprintf(out, "  %-28s %s\n", first, text.substr(pos, end - pos).c_str());
            first = "";
            pos = end;
            while (pos < text.size() && text[pos] == ' ') ++pos;
        } while (pos < text.size());
    };
    for (const Option& o : options_) {
        std::string head = o.kind == Kind::kFlag ? "--[no-]" + o.name : "--" + o.name;
        if (o.kind != Kind::kFlag) head += " " + o.metavar;
        line(head, o.help + " (default: " + o.defaultText + ")");
    }
    line("--help", "show this text");
    std::fprintf(out, "\n'volumeforge help %s' opens this command's help topic.\n",
                 command_.c_str());
}

int CommandArgs::UsageError(std::FILE* err, const std::string& message) const {
    // Arguments may hold line breaks; the message stays on one line.
    std::string line = message;
    for (char& c : line) {
        // Bytes from 0x80 up are kept, so UTF-8 text in an argument survives.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    std::fprintf(err, "volumeforge %s: %s (try 'volumeforge %s --help')\n", command_.c_str(),
                 line.c_str(), command_.c_str());
    return kUsageError;
}

}  // namespace vf
