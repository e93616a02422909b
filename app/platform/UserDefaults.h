// UserDefaults: the application's stored settings, the stand-in for the
// platform's user defaults. A value is a bool, an integer, a string or an
// array of strings. Registered values answer for keys with nothing stored and
// are never written; stored values win.
//
// - JsonUserDefaults, the command line's: one JSON object in a file, read
//   when a value is first wanted and written by Synchronize only when
//   something changed. A write locks the file's folder, reads the file again,
//   applies this process's changes to what is there (so another process's
//   keys survive), and puts the file in place whole through cSafeOutputFile,
//   mode 0600. Members it does not know are kept as they are.
// - MemoryUserDefaults, the scriptable one (and the command line's under
//   --no-preferences): values in memory, every change recorded.
//
// Used on the main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/platform/Json.h"

namespace vf {

using StringArray = std::vector<std::string>;
using DefaultsValue = std::variant<bool, int64_t, std::string, StringArray>;

enum class DefaultsType { kBool, kInteger, kString, kStringArray };

DefaultsType TypeOf(const DefaultsValue& value);

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Adds registered values (a key registered again takes the new value).
    void RegisterDefaults(const std::vector<std::pair<std::string, DefaultsValue>>& values);
    const DefaultsValue* RegisteredValue(const std::string& key) const;

    // The stored value, else the registered one, else none.
    std::optional<DefaultsValue> ObjectForKey(const std::string& key);
    // Typed reads: a value of another type reads as none (false, 0).
    std::optional<std::string> StringForKey(const std::string& key);
    bool BoolForKey(const std::string& key);
    int64_t IntegerForKey(const std::string& key);
    std::optional<StringArray> StringArrayForKey(const std::string& key);
    // Whether a value is stored for the key (a registered one does not count).
    bool HasStoredValue(const std::string& key) { return StoredValue(key).has_value(); }

    void SetObject(const std::string& key, DefaultsValue value) { Store(key, std::move(value)); }
    void SetBool(const std::string& key, bool value) { Store(key, value); }
    void SetInteger(const std::string& key, int64_t value) { Store(key, value); }
    void SetString(const std::string& key, std::string value) { Store(key, std::move(value)); }
    void SetStringArray(const std::string& key, StringArray value) { Store(key, std::move(value)); }
    void RemoveObjectForKey(const std::string& key) { Store(key, std::nullopt); }

    // Writes what changed since the last write; true when nothing had to be
    // written or the write succeeded.
    virtual bool Synchronize() = 0;

protected:
    virtual std::optional<DefaultsValue> StoredValue(const std::string& key) = 0;
    // A value, or none to remove the stored one.
    virtual void Store(const std::string& key, std::optional<DefaultsValue> value) = 0;

private:
    std::map<std::string, DefaultsValue> registered_;
};

class MemoryUserDefaults : public UserDefaults {
public:
    // One change or write, in order: "set KEY", "remove KEY", "synchronize".
    const std::vector<std::string>& Calls() const { return calls_; }
    const std::map<std::string, DefaultsValue>& Stored() const { return stored_; }
    bool Synchronize() override;
    // What Synchronize answers (a failing store for tests).
    bool synchronizeResult = true;

protected:
    std::optional<DefaultsValue> StoredValue(const std::string& key) override;
    void Store(const std::string& key, std::optional<DefaultsValue> value) override;

private:
    std::map<std::string, DefaultsValue> stored_;
    std::vector<std::string> calls_;
};

class JsonUserDefaults : public UserDefaults {
public:
    // Which type a key must have in the file; none for a key it does not know.
    using Schema = std::optional<DefaultsType> (*)(std::string_view key);

    // The largest file read; a larger one counts as damaged.
    static constexpr size_t kMaxFileSize = 1 << 20;

    // warnings: where the one-line warnings go (a damaged or unusable store,
    // a failed write).
    JsonUserDefaults(std::string path, Schema schema, std::FILE* warnings);

    // The command line's store: $VOLUMEFORGE_PREFERENCES, else
    // $XDG_CONFIG_HOME/volumeforge/preferences.json ($XDG_CONFIG_HOME unset or
    // relative: ~/.config). Relative paths are taken from the current folder.
    static std::string DefaultPath();

    const std::string& path() const { return path_; }
    bool Synchronize() override;
    // The store could not be read (not a damaged file: a folder, no rights).
    bool Unusable();

protected:
    std::optional<DefaultsValue> StoredValue(const std::string& key) override;
    void Store(const std::string& key, std::optional<DefaultsValue> value) override;

private:
    enum class ReadResult { kRead, kMissing, kDamaged, kUnusable };
    // Reads the file into *object; a reason for damaged and unusable files.
    ReadResult ReadFile(JsonValue* object, std::string* reason) const;
    void Load();
    bool EnsureFolder(std::string* reason) const;
    void Warn(const std::string& text);

    std::string path_;
    Schema schema_;
    std::FILE* warnings_;
    bool loaded_ = false;
    bool unusable_ = false;
    bool damagedWarned_ = false;
    JsonValue object_;
    // The keys this process changed, in order, and what it set them to.
    std::vector<std::pair<std::string, std::optional<DefaultsValue>>> changes_;
};

// Conversions between the stored JSON and the values; a JSON value of another
// kind (a null, a fraction, an array of numbers) converts to none.
std::optional<DefaultsValue> DefaultsValueFromJson(const JsonValue& json);
JsonValue JsonFromDefaultsValue(const DefaultsValue& value);

}  // namespace vf
