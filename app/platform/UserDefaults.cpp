/*
 * Answers typed reads from stored values first and registered ones second, with the stored ones
 * held in memory or in a JSON file. The base class's getters and setters funnel into two virtual
 * calls, StoredValue and Store, so a store supplies those and Synchronize. The JSON store loads
 * its file at the first StoredValue, Store or Unusable call; from then on Store edits object_ for
 * later reads and notes the edit in changes_. Synchronize merges changes_ into a fresh read of the
 * file under a folder lock, and nothing reaches the file before that.
 */
#include "app/platform/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/platform/Paths.h"
#include "classlib/SafeOutputFile.h"

namespace vf {

DefaultsType TypeOf(const DefaultsValue& value) {
    // The cast relies on DefaultsType listing its names in the order of the variant's
    // alternatives: a string has index 2, which is kString. Reordering either one alone breaks
    // every type check.
    return static_cast<DefaultsType>(value.index());
}

void UserDefaults::RegisterDefaults(
    const std::vector<std::pair<std::string, DefaultsValue>>& values) {
    for (const auto& [key, value] : values) registered_[key] = value;
}

const DefaultsValue* UserDefaults::RegisteredValue(const std::string& key) const {
    auto it = registered_.find(key);
    // The pointer leads into registered_, so registering the key again changes the value it points
    // at.
    return it == registered_.end() ? nullptr : &it->second;
}

std::optional<DefaultsValue> UserDefaults::ObjectForKey(const std::string& key) {
    // A stored value hides the registered one even when its type is wrong for the caller: with
    // "yes" stored and true registered, BoolForKey gives false.
    if (std::optional<DefaultsValue> stored = StoredValue(key)) return stored;
    if (const DefaultsValue* registered = RegisteredValue(key)) return *registered;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::StringForKey(const std::string& key) {
    std::optional<DefaultsValue> v = ObjectForKey(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::nullopt;
}

bool UserDefaults::BoolForKey(const std::string& key) {
    std::optional<DefaultsValue> v = ObjectForKey(key);
    if (!v) return false;
    if (const bool* b = std::get_if<bool>(&*v)) return *b;
    // Integers and bools stand in for each other: a stored 2 reads as true here, and a stored true
    // reads as 1 in IntegerForKey. Strings are not parsed, so "1" reads as false.
    if (const int64_t* i = std::get_if<int64_t>(&*v)) return *i != 0;
    return false;
}

int64_t UserDefaults::IntegerForKey(const std::string& key) {
    std::optional<DefaultsValue> v = ObjectForKey(key);
    if (!v) return 0;
    if (const int64_t* i = std::get_if<int64_t>(&*v)) return *i;
    if (const bool* b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
    return 0;
}

std::optional<StringArray> UserDefaults::StringArrayForKey(const std::string& key) {
    std::optional<DefaultsValue> v = ObjectForKey(key);
    if (v && std::holds_alternative<StringArray>(*v)) return std::get<StringArray>(*v);
    return std::nullopt;
}

// ---- MemoryUserDefaults ----------------------------------------------------

bool MemoryUserDefaults::Synchronize() {
    calls_.push_back("synchronize");
    return synchronizeResult;
}

std::optional<DefaultsValue> MemoryUserDefaults::StoredValue(const std::string& key) {
    auto it = stored_.find(key);
    if (it == stored_.end()) return std::nullopt;
    return it->second;
}

// Each call is recorded, even one that sets an equal value or removes a key that is not there.
// JsonUserDefaults::Store drops such calls.
void MemoryUserDefaults::Store(const std::string& key, std::optional<DefaultsValue> value) {
    if (value) {
        calls_.push_back("set " + key);
        stored_[key] = std::move(*value);
    } else {
        calls_.push_back("remove " + key);
        stored_.erase(key);
    }
}

// ---- conversions -----------------------------------------------------------

std::optional<DefaultsValue> DefaultsValueFromJson(const JsonValue& json) {
    switch (json.kind()) {
        case JsonValue::Kind::kBool:
            return json.boolean();
        case JsonValue::Kind::kInteger:
            return json.integer();
        case JsonValue::Kind::kString:
            return json.text();
        case JsonValue::Kind::kArray: {
            StringArray items;
            for (const JsonValue& item : json.items()) {
                // One item that is not a string rejects the whole array, so no shortened list is
                // returned. An empty array converts to an empty list, not to none.
                if (item.kind() != JsonValue::Kind::kString) return std::nullopt;
                items.push_back(item.text());
            }
            return items;
        }
        default:
            return std::nullopt;
    }
}

JsonValue JsonFromDefaultsValue(const DefaultsValue& value) {
    switch (TypeOf(value)) {
        case DefaultsType::kBool:
            return JsonValue::Bool(std::get<bool>(value));
        case DefaultsType::kInteger:
            return JsonValue::Integer(std::get<int64_t>(value));
        case DefaultsType::kString:
            return JsonValue::String(std::get<std::string>(value));
        case DefaultsType::kStringArray: {
            std::vector<JsonValue> items;
            for (const std::string& s : std::get<StringArray>(value))
                items.push_back(JsonValue::String(s));
            return JsonValue::Array(std::move(items));
        }
    }
    return JsonValue();
}

// ---- JsonUserDefaults ------------------------------------------------------

namespace {

// The wording completes ReadFile's reason, as in: "key" is not a whole number.
const char* TypeName(DefaultsType type) {
    switch (type) {
        case DefaultsType::kBool:
            return "true or false";
        case DefaultsType::kInteger:
            return "a whole number";
        case DefaultsType::kString:
            return "a string";
        case DefaultsType::kStringArray:
            return "an array of strings";
    }
    return "";
}

// Bools and integers hold no text, so they pass. One bad string fails a whole array.
bool IsUTF8Value(const DefaultsValue& value) {
    if (const std::string* s = std::get_if<std::string>(&value)) return IsValidUTF8(*s);
    if (const StringArray* a = std::get_if<StringArray>(&value)) {
        for (const std::string& s : *a) {
            if (!IsValidUTF8(s)) return false;
        }
    }
    return true;
}

// Holds an exclusive lock on a folder for its life.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        // The lock is on the folder because a save puts a new file in place: a lock on the old
        // file would not hold back a process that opens the new one. flock is advisory, so it
        // keeps out just those who also ask for it.
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        // Waits until the other holder lets go. A signal can interrupt the wait, which is then
        // started again; on another error fd_ goes back to -1 and Held answers false.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

JsonUserDefaults::JsonUserDefaults(std::string path, Schema schema, std::FILE* warnings)
    : path_(std::move(path)), schema_(schema), warnings_(warnings), object_(JsonValue::Object()) {}

std::string JsonUserDefaults::DefaultPath() {
    const char* given = std::getenv("VOLUMEFORGE_PREFERENCES");
    if (given && *given) return AbsolutePath(given);
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, not resolved against the current folder.
    if (xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        config = HomeFolder() + "/.config";
    }
    return config + "/volumeforge/preferences.json";
}

void JsonUserDefaults::Warn(const std::string& text) {
    // A null stream silences the warnings.
    if (warnings_) std::fprintf(warnings_, "volumeforge: %s\n", text.c_str());
}

// *object is emptied first and filled only on full success, so the caller gets an empty object
// from the other results. The result decides what Synchronize may do: a damaged file is moved
// aside and replaced, an unusable one is left alone and fails the save.
JsonUserDefaults::ReadResult JsonUserDefaults::ReadFile(JsonValue* object,
                                                        std::string* reason) const {
    *object = JsonValue::Object();
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check for
    // a regular file can refuse it.
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::kMissing;
        *reason = std::strerror(errno);
        return ReadResult::kUnusable;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *reason = std::strerror(errno);
        close(fd);
        return ReadResult::kUnusable;
    }
    // A folder at this path is unusable, not damaged, so Synchronize does not rename it away.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        *reason = std::strerror(EISDIR);
        return ReadResult::kUnusable;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        *reason = "not a regular file";
        return ReadResult::kDamaged;
    }
    std::string text;
    char buffer[65536];
    bool tooLarge = false;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            *reason = std::strerror(errno);
            close(fd);
            return ReadResult::kUnusable;
        }
        if (n == 0) break;
        // The limit is checked on the bytes really read, as the file may grow after fstat. Sixteen
        // full buffers of 65536 make exactly 1048576, which is accepted; one byte more is too
        // large.
        if (text.size() + static_cast<size_t>(n) > kMaxFileSize) {
            tooLarge = true;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (tooLarge) {
        *reason = "larger than 1 MiB";
        return ReadResult::kDamaged;
    }
    JsonValue parsed;
    std::string error;
    if (!ParseJson(text, &parsed, &error)) {
        *reason = "not JSON: " + error;
        return ReadResult::kDamaged;
    }
    if (!parsed.IsObject()) {
        *reason = "not a JSON object";
        return ReadResult::kDamaged;
    }
    // Without a schema the types go unchecked. With one, keys it does not know pass, while a
    // single known key of the wrong type makes the whole file damaged.
    if (schema_) {
        for (const auto& [key, value] : parsed.members()) {
            std::optional<DefaultsType> want = schema_(key);
            if (!want) continue;
            std::optional<DefaultsValue> have = DefaultsValueFromJson(value);
            if (!have || TypeOf(*have) != *want) {
                *reason = "\"" + key + "\" is not " + TypeName(*want);
                return ReadResult::kDamaged;
            }
        }
    }
    *object = std::move(parsed);
    return ReadResult::kRead;
}

void JsonUserDefaults::Load() {
    if (loaded_) return;
    // Set before the read, so a failed read is not tried again at each access and its warning
    // appears once.
    loaded_ = true;
    std::string reason;
    switch (ReadFile(&object_, &reason)) {
        case ReadResult::kRead:
        case ReadResult::kMissing:
            break;
        case ReadResult::kDamaged:
            damagedWarned_ = true;
            Warn("the preferences in " + path_ + " are damaged (" + reason +
                 "); they are read as empty and kept as " + path_ +
                 ".damaged when preferences "
                 "are next saved");
            break;
        case ReadResult::kUnusable:
            unusable_ = true;
            Warn("cannot read the preferences in " + path_ + ": " + reason);
            break;
    }
}

bool JsonUserDefaults::Unusable() {
    Load();
    return unusable_;
}

std::optional<DefaultsValue> JsonUserDefaults::StoredValue(const std::string& key) {
    Load();
    const JsonValue* json = object_.Find(key);
    if (!json) return std::nullopt;
    // A member that converts to none, such as a null, counts as not stored, so ObjectForKey falls
    // back to the registered value.
    return DefaultsValueFromJson(*json);
}

void JsonUserDefaults::Store(const std::string& key, std::optional<DefaultsValue> value) {
    Load();
    // Refused before object_ or changes_ is touched, so the earlier value stays.
    if (value && !IsUTF8Value(*value)) {
        Warn("not stored: the value for \"" + key + "\" is not UTF-8 text");
        return;
    }
    const JsonValue* current = object_.Find(key);
    if (value) {
        JsonValue json = JsonFromDefaultsValue(*value);
        // Setting an equal value, or removing an absent key below, records no change, so
        // Synchronize may have nothing to do.
        if (current && *current == json) return;
        object_.Set(key, std::move(json));
    } else {
        if (!current) return;
        object_.Remove(key);
    }
    // Keeps one entry per key, the latest: after x=1, y=2, x=3 the list is y=2, x=3. A removal is
    // kept as an entry with no value, so the merge also deletes the key from the file.
    for (auto it = changes_.begin(); it != changes_.end(); ++it) {
        if (it->first == key) {
            changes_.erase(it);
            break;
        }
    }
    changes_.emplace_back(key, std::move(value));
}

bool JsonUserDefaults::EnsureFolder(std::string* reason) const {
    std::string folder = FolderOfPath(path_.c_str());
    // A path with no folder part needs none made; Synchronize then locks the current folder.
    if (folder.empty()) return true;
    if (!MakeFolders(folder, 0700)) {
        *reason = folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// On failure changes_ is left as it was, so a later call tries the same changes again.
bool JsonUserDefaults::Synchronize() {
    if (changes_.empty()) return true;
    auto fail = [this](const std::string& reason) {
        Warn("the preferences could not be saved to " + path_ + ": " + reason);
        return false;
    };
    std::string reason;
    if (!EnsureFolder(&reason)) return fail(reason);
    std::string folder = FolderOfPath(path_.c_str());
    // Taken before the file is read again and held until return. Released any earlier, another
    // process could save between the read and the commit, and its keys would be lost.
    FolderLock lock(folder.empty() ? "." : folder);
    if (!lock.Held())
        return fail(std::string("cannot lock ") + folder + ": " + std::strerror(errno));

    // Another process may have written since this one read: its keys stay,
    // this process's changes go on top.
    JsonValue current;
    switch (ReadFile(&current, &reason)) {
        case ReadResult::kRead:
        case ReadResult::kMissing:
            break;
        case ReadResult::kUnusable:
            return fail(reason);
        case ReadResult::kDamaged: {
            // Said once: when it was read, or now if it was damaged since.
            std::string aside = path_ + ".damaged";
            // If the damaged file cannot be moved aside the save stops here, so its contents are
            // not overwritten.
            if (rename(path_.c_str(), aside.c_str()) != 0)
                return fail("cannot keep the damaged file as " + aside + ": " +
                            std::strerror(errno));
            if (!damagedWarned_)
                Warn("the preferences in " + path_ + " were damaged (" + reason +
                     "); they are kept as " + aside);
            damagedWarned_ = true;
            current = JsonValue::Object();
            break;
        }
    }
    // If the file now holds a=1, b=2 and this process set a=3, the merge gives a=3, b=2.
    JsonValue merged = current;
    for (const auto& [key, value] : changes_) {
        if (value) {
            merged.Set(key, JsonFromDefaultsValue(*value));
        } else {
            merged.Remove(key);
        }
    }
    // The file is left untouched when the changes are already in it, for example because another
    // process saved the same values.
    if (!(merged == current)) {
        std::string text = WriteJson(merged);
        cSafeOutputFile out;
        out.SetFinalMode(0600);  // settings are their owner's alone
        if (!out.Create(path_.c_str(), cSafeOutputFile::kFollowSymlink))
            return fail(std::strerror(errno));
        out.Write(text.data(), text.size());
        if (!out.Commit()) return fail(std::strerror(out.Error()));
    }
    // Reads now also see the keys other processes saved. The changes are dropped only here, once
    // the file is known to hold them.
    object_ = std::move(merged);
    changes_.clear();
    unusable_ = false;
    return true;
}

}  // namespace vf
