/*
 * Turns one command line into a reading or a change of the stored settings. The first operand
 * picks the action and the rest are its names and values; these are checked before the store is
 * asked whether it can be used, so a wrong command line is reported as such even when the store is
 * bad. Defaults are registered before an action runs, which lets a setting nobody stored still
 * show a value. The set and reset actions end in the shell's Finish(), whose answer decides the
 * exit status.
 */
#include "app/PreferencesCommand.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandArgs.h"
#include "app/CommandShell.h"
#include "app/PreferenceKeys.h"
#include "app/platform/Json.h"
#include "app/platform/Paths.h"
#include "app/platform/ReaderHandOff.h"

namespace vf {
namespace {

// The actions listed here have to match the branches in RunPreferencesCommand, which compares the
// action word by word.
constexpr const char* kDescription =
    "Shows and changes the stored settings of the windows, by readable name:\n"
    "\n"
    "  list                  every setting, its value, and whether it is the default\n"
    "  get NAME              one setting's value (a list: one item a line)\n"
    "  set NAME VALUE...     on/off for a switch, one text, or the items of a list\n"
    "  reset NAME...|--all   back to the default\n"
    "\n"
    "Values that start with '-' go after '--': set reader.command -- reader --open.\n"
    "The settings are kept in $XDG_CONFIG_HOME/volumeforge/preferences.json\n"
    "(~/.config when unset), or in $VOLUMEFORGE_PREFERENCES. Paths are stored\n"
    "absolute. reader.command is the program that opens a built book; the book's\n"
    "path is added as its last argument.\n"
    "\n"
    "exit status: 0 done, 1 the store cannot be read or written, 2 the command\n"
    "line is wrong.";

// Borrows the JSON writer for its escapes: a text that holds a quote or a line break still comes
// out as one quoted piece on one line.
std::string QuotedText(const std::string& text) {
    std::string json = WriteJson(JsonValue::String(text));
    json.pop_back();  // the line feed
    return json;
}

// How list shows a value.
std::string ListedValue(const DefaultsValue& value) {
    switch (TypeOf(value)) {
        case DefaultsType::kBool:
            return std::get<bool>(value) ? "on" : "off";
        case DefaultsType::kInteger:
            return std::to_string(std::get<int64_t>(value));
        case DefaultsType::kString:
            return QuotedText(std::get<std::string>(value));
        case DefaultsType::kStringArray: {
            std::string text = "[";
            const StringArray& items = std::get<StringArray>(value);
            // The separator goes before each item but the first: the items a and b c give ["a", "b
            // c"], and an empty list gives [].
            for (size_t i = 0; i < items.size(); ++i)
                text += (i ? ", " : "") + QuotedText(items[i]);
            return text + "]";
        }
    }
    return "";
}

// How get shows a value: as it is, a list one item a line.
std::string GotValue(const DefaultsValue& value) {
    // Text is written without quotes or escapes, so an item that holds a line break spreads over
    // two lines. An empty list prints nothing at all, while an empty text prints a bare line feed.
    switch (TypeOf(value)) {
        case DefaultsType::kString:
            return std::get<std::string>(value) + "\n";
        case DefaultsType::kStringArray: {
            std::string text;
            for (const std::string& item : std::get<StringArray>(value)) text += item + "\n";
            return text;
        }
        // Switches and whole numbers have nothing to quote, so they share the form list uses.
        default:
            return ListedValue(value) + "\n";
    }
}

// Takes its own copy of the text to lower the case in, so ON and Yes pass too. When it answers
// false, *value has not been written.
bool ParseSwitch(std::string text, bool* value) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "on" || text == "yes" || text == "true" || text == "1") {
        *value = true;
        return true;
    }
    if (text == "off" || text == "no" || text == "false" || text == "0") {
        *value = false;
        return true;
    }
    return false;
}

// Null means the usage error is already reported and its exit status is in *code. When the name is
// found *code stays as it was, so callers test the pointer and not the code.
const PreferenceKey* NamedPreference(const CommandArgs& args, const std::string& name,
                                     std::FILE* err, int* code) {
    const PreferenceKey* preference = FindPreferenceByName(name);
    if (!preference)
        *code = args.UsageError(
            err, "unknown setting '" + name + "' (the names: volumeforge preferences list)");
    return preference;
}

// The value set gives a setting; a usage error's text otherwise.
bool ValueFromArguments(const PreferenceKey& preference, const std::vector<std::string>& values,
                        DefaultsValue* out, std::string* message) {
    // Runs over all the values before any is converted, so one bad item refuses the whole list.
    for (const std::string& v : values) {
        if (!IsValidUTF8(v)) {
            *message = "the value for " + std::string(preference.name) + " is not UTF-8 text";
            return false;
        }
    }
    // A list may have any number of items, and set NAME with nothing after it gives an empty list.
    // The other types stop here unless there is exactly one value, which is what makes values[0]
    // valid below.
    if (preference.type != DefaultsType::kStringArray && values.size() != 1) {
        *message = std::string(preference.name) + " takes one value";
        return false;
    }
    switch (preference.type) {
        case DefaultsType::kBool: {
            bool on;
            if (!ParseSwitch(values[0], &on)) {
                *message = std::string(preference.name) + " is on or off, not '" + values[0] + "'";
                return false;
            }
            *out = on;
            return true;
        }
        case DefaultsType::kInteger: {
            // strtoll reports overflow through errno but never sets it to zero on success, so an
            // old error would otherwise count against a good number.
            errno = 0;
            char* end = nullptr;
            long long n = std::strtoll(values[0].c_str(), &end, 10);
            // For 12x the parse stops at the x, so *end is not zero. An empty text leaves *end at
            // zero and needs its own test.
            if (values[0].empty() || *end || errno) {
                *message =
                    std::string(preference.name) + " is a whole number, not '" + values[0] + "'";
                return false;
            }
            *out = static_cast<int64_t>(n);
            return true;
        }
        // A path is made absolute now, because a relative one would mean something else when read
        // from another directory.
        case DefaultsType::kString:
            *out = preference.isPath ? AbsolutePath(values[0]) : values[0];
            return true;
        case DefaultsType::kStringArray:
            *out = values;
            return true;
    }
    return false;
}

// The open-at-launch switches the preferences window shows go through its
// check boxes; every other setting straight into the store.
void SetPreference(CommandShell& shell, const PreferenceKey& preference,
                   const DefaultsValue& value) {
    std::string key = preference.key;
    if (key == kVolumeForgeAtLaunchKey || key == kDocAnalyzerAtLaunchKey ||
        key == kVerseLinkerAtLaunchKey) {
        AppDelegate& delegate = shell.delegate();
        // This has to come before the next line, which dereferences the window's controller.
        delegate.onPreferences();
        PreferencesWindowController& window = *delegate.preferencesWindowController;
        Button& box = key == kVolumeForgeAtLaunchKey   ? window.volumeForgeCheckBox
                      : key == kDocAnalyzerAtLaunchKey ? window.docAnalyzerCheckBox
                                                       : window.verseLinkerCheckBox;
        // The state goes in before action() runs, since the box's handler stores whatever state()
        // then says; the other way round the old state would be stored. std::get throws unless the
        // value is a bool, so these three settings must stay of type kBool.
        box.setState(std::get<bool>(value) ? 1 : 0);
        box.action();
        window.onDoneButton();
        return;
    }
    shell.platform().defaults.SetObject(key, value);
}

}  // namespace

int RunPreferencesCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    bool all = false;
    CommandArgs args("preferences", "[list | get NAME | set NAME VALUE... | reset NAME...|--all]",
                     kDescription);
    args.AddFlag("all", &all, "with reset: every setting");
    int parsed = args.Parse(argc, argv, out, err);
    // Any answer but kRun is already the exit status, and nothing more is to be done.
    if (parsed != CommandArgs::kRun) return parsed;
    std::vector<std::string> operands = args.Operands();
    std::string action = operands.empty() ? "list" : operands[0];
    // With the action word gone, operands holds just names and values: set NAME on leaves NAME and
    // on.
    if (!operands.empty()) operands.erase(operands.begin());
    if (all && action != "reset") return args.UsageError(err, "--all goes with reset");

    // Every window's defaults, so each setting reads as its window would.
    CommandShell shell(CommandShell::Options("preferences", out, err));
    UserDefaults& defaults = shell.platform().defaults;
    for (const PreferenceKey& p : PreferenceKeys()) {
        // The reader command gets no default here, so until one is stored list can show it as (not
        // set).
        if (std::string(p.key) != kReaderCommandKey)
            defaults.RegisterDefaults({{p.key, DefaultValueOf(p)}});
    }

    int code = 0;
    if (action == "list") {
        if (!operands.empty()) return args.UsageError(err, "list takes no name");
        if (shell.StoreUnusable()) return kUnusableExit;
        for (const PreferenceKey& p : PreferenceKeys()) {
            std::optional<DefaultsValue> value = defaults.ObjectForKey(p.key);
            std::string shown = value ? ListedValue(*value) : "(not set)";
            // ObjectForKey can answer with a registered default, so the mark depends on
            // HasStoredValue. A stored value that happens to equal the default is not marked.
            if (value && !defaults.HasStoredValue(p.key)) shown += "  (default)";
            std::fprintf(out, "%-28s %s\n", p.name, shown.c_str());
        }
        return 0;
    }
    if (action == "get") {
        if (operands.size() != 1) return args.UsageError(err, "get takes one name");
        const PreferenceKey* p = NamedPreference(args, operands[0], err, &code);
        if (!p) return code;
        if (shell.StoreUnusable()) return kUnusableExit;
        // A setting without a value prints nothing and still exits with 0.
        if (std::optional<DefaultsValue> value = defaults.ObjectForKey(p->key)) {
            std::string text = GotValue(*value);
            std::fwrite(text.data(), 1, text.size(), out);
        }
        return 0;
    }
    if (action == "set") {
        if (operands.empty()) return args.UsageError(err, "set needs a name");
        const PreferenceKey* p = NamedPreference(args, operands[0], err, &code);
        if (!p) return code;
        DefaultsValue value;
        std::string message;
        // The value is converted in full before the store is touched, so a refused one changes
        // nothing. Values start at index 1, after the name.
        if (!ValueFromArguments(*p, {operands.begin() + 1, operands.end()}, &value, &message))
            return args.UsageError(err, message);
        if (shell.StoreUnusable()) return kUnusableExit;
        SetPreference(shell, *p, value);
        return shell.Finish() ? 0 : kUnusableExit;
    }
    if (action == "reset") {
        std::vector<const PreferenceKey*> chosen;
        if (all) {
            if (!operands.empty()) return args.UsageError(err, "reset --all takes no name");
            // Keeps addresses past the end of the loop, so PreferenceKeys() has to refer to a
            // lasting table and not to a temporary one.
            for (const PreferenceKey& p : PreferenceKeys()) chosen.push_back(&p);
        } else {
            if (operands.empty()) return args.UsageError(err, "reset needs a name or --all");
            // All names are looked up before the first removal: one unknown name among several
            // resets none of them.
            for (const std::string& name : operands) {
                const PreferenceKey* p = NamedPreference(args, name, err, &code);
                if (!p) return code;
                chosen.push_back(p);
            }
        }
        if (shell.StoreUnusable()) return kUnusableExit;
        // Dropping the stored value is enough, as the registered default then shows through again.
        for (const PreferenceKey* p : chosen) defaults.RemoveObjectForKey(p->key);
        return shell.Finish() ? 0 : kUnusableExit;
    }
    return args.UsageError(err, "unknown action '" + action + "' (list, get, set or reset)");
}

}  // namespace vf
