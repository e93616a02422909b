/*
 * Checks two preference stores with the same calls: one in memory that logs its changes, and one
 * kept in a JSON file. The file store reads its file when a value is first wanted, holds changes
 * in memory and writes them at Synchronize. The tests therefore write a file, query, set,
 * synchronize, and then look at the bytes, modes and names on disk. Warnings go to a temporary
 * stream whose lines are counted. Where a resource limit or a competing process is needed, a
 * forked child does the work and reports through its exit code.
 */
#include "app/platform/UserDefaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/PreferenceKeys.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::DefaultsType;
using vf::DefaultsValue;
using vf::JsonUserDefaults;
using vf::MemoryUserDefaults;
using vf::StringArray;
using vftest::ReadText;
using vftest::ScratchDir;
using vftest::WriteText;

// A stream the warnings go to, read back whole.
struct Warnings {
    // An unnamed temporary file that disappears when closed. The store keeps writing to it, so
    // each test declares its Warnings before the store and thereby destroys it after.
    std::FILE* file = std::tmpfile();
    ~Warnings() { std::fclose(file); }
    std::string Text() {
        // The stream is written and read through one FILE, and C requires a flush or a reposition
        // when changing from writing to reading.
        std::fflush(file);
        std::string s;
        std::rewind(file);
        char buffer[4096];
        // Reading on to the end of the file leaves the position there, so later warnings are
        // appended and Text can be called again.
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) s.append(buffer, n);
        return s;
    }
    // Counts newlines, which equals the number of warnings as long as each is written as one line.
    int Lines() {
        std::string text = Text();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
};

// PreferenceTypeOfKey gives the store the type expected for a known key. That is how a text under
// a boolean key counts as damage, while an unknown key is let through.
JsonUserDefaults Store(const std::string& path, std::FILE* warnings) {
    return JsonUserDefaults(path, vf::PreferenceTypeOfKey, warnings);
}

TEST(UserDefaults, RegisteredValuesAnswerUntilOneIsStored) {
    MemoryUserDefaults defaults;
    defaults.RegisterDefaults(
        {{"flag", true}, {"text", std::string("x")}, {"list", StringArray{}}});
    EXPECT_TRUE(defaults.BoolForKey("flag"));
    EXPECT_EQ(defaults.StringForKey("text"), "x");
    EXPECT_EQ(defaults.StringArrayForKey("list"), StringArray{});
    // Registering is not storing: the value answers queries, but HasStoredValue stays false.
    EXPECT_FALSE(defaults.HasStoredValue("flag"));
    EXPECT_FALSE(defaults.ObjectForKey("missing").has_value());

    defaults.SetBool("flag", false);
    defaults.SetString("text", "y");
    EXPECT_FALSE(defaults.BoolForKey("flag"));
    EXPECT_EQ(defaults.StringForKey("text"), "y");
    EXPECT_TRUE(defaults.HasStoredValue("flag"));
    defaults.RemoveObjectForKey("flag");
    EXPECT_TRUE(defaults.BoolForKey("flag"));  // the registered one again

    // A value of another type reads as none.
    defaults.SetInteger("text", 7);
    // The stored 7 hides the registered "x" even for a text query: the answer is none, not the
    // registered text.
    EXPECT_FALSE(defaults.StringForKey("text").has_value());
    EXPECT_EQ(defaults.IntegerForKey("text"), 7);
    // The exception to the rule above: a number can be read as a boolean, and 7 gives true.
    EXPECT_TRUE(defaults.BoolForKey("text"));
    EXPECT_FALSE(defaults.StringArrayForKey("text").has_value());
    // The log holds changes in call order, by key and without the value or its type. Registering
    // and reading leave no entry.
    EXPECT_EQ(defaults.Calls(),
              (std::vector<std::string>{"set flag", "set text", "remove flag", "set text"}));
}

// Nothing is read before a value is wanted: a damaged store says so only then.
TEST(UserDefaults, TheStoreIsReadOnlyWhenAValueIsWanted) {
    ScratchDir dir;
    std::string path = dir / "preferences.json";
    // No JSON parser accepts this text, so reading the file at any point would leave a warning.
    WriteText(path, "not json");
    Warnings warnings;
    JsonUserDefaults store = Store(path, warnings.file);
    store.RegisterDefaults({{vf::kBuildFileNameKey, std::string()}});
    EXPECT_TRUE(store.Synchronize());  // nothing changed: nothing read or written
    EXPECT_EQ(warnings.Text(), "");
    // This first query reads the damaged file, and the registered empty text answers in its place.
    EXPECT_EQ(store.StringForKey(vf::kBuildFileNameKey), "");
    EXPECT_EQ(warnings.Lines(), 1);
    // Reading alone never moves a damaged file aside; only a write does that.
    EXPECT_EQ(ReadText(path), "not json");
}

TEST(UserDefaults, DefaultPathFollowsTheEnvironment) {
    struct Case {
        const char* preferences;
        const char* xdg;
        const char* home;
        // The order of precedence is VOLUMEFORGE_PREFERENCES, then XDG_CONFIG_HOME, then .config
        // under HOME. A relative or empty XDG_CONFIG_HOME counts as unset, as the XDG base
        // directory rules demand.
        std::string want;
    } cases[] = {
        {nullptr, "/x/config", "/h", "/x/config/volumeforge/preferences.json"},
        {nullptr, "relative/config", "/h", "/h/.config/volumeforge/preferences.json"},
        {nullptr, "", "/h", "/h/.config/volumeforge/preferences.json"},
        {nullptr, nullptr, "/h", "/h/.config/volumeforge/preferences.json"},
        {"/p/mine.json", "/x/config", "/h", "/p/mine.json"},
    };
    for (const Case& c : cases) {
        // Null removes the variable, which is a different case from setting it to empty text. All
        // three variables are handled for each case, so none carries over from the one before.
        auto set = [](const char* name, const char* value) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        };
        set("VOLUMEFORGE_PREFERENCES", c.preferences);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(JsonUserDefaults::DefaultPath(), c.want);
    }
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative path is made absolute against the working directory, and its leading "./" is
    // dropped.
    setenv("VOLUMEFORGE_PREFERENCES", "./here/p.json", 1);
    EXPECT_EQ(JsonUserDefaults::DefaultPath(), std::string(cwd) + "/here/p.json");
    unsetenv("VOLUMEFORGE_PREFERENCES");
}

// Python's json writes a store we read, and reads what we write: our keys
// changed, its own unknown members kept as they were, the file private.
TEST(UserDefaults, StoresReadAndWrittenByPythonsJson) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is missing";
    ScratchDir dir;
    std::string path = dir / "cfg/preferences.json";
    mkdir((dir / "cfg").c_str(), 0700);
    const char* writer = R"(
import json, sys
json.dump({"xudFarGYtmV3FQlE": "/home/a b/\u00fcber \"quoted\".htm",
           "0EyBFmubnYAoQMIk": True,
           "nvkPcLJau5adkNu6": ["\u2014", "tab\there"],
           "later.version": {"nested": [1, 2.5, None, {"deep": "\U0001F600"}]},
           "count": 12345678901234}, open(sys.argv[1], "w"), indent=4)
)";
    ASSERT_TRUE(vftest::RunPython(dir, writer, {path}).ok);
    Warnings warnings;
    {
        JsonUserDefaults store = Store(path, warnings.file);
        // The expected text is split after \xBC because the b of "ber" is a hex digit and would
        // otherwise be taken into the escape.
        EXPECT_EQ(store.StringForKey(vf::kBuildFileNameKey),
                  "/home/a b/\xC3\xBC"
                  "ber \"quoted\".htm");
        EXPECT_TRUE(store.BoolForKey(vf::kBuildLinkBibleVersesKey));
        EXPECT_EQ(store.StringArrayForKey(vf::kBuildReplaceArrayKey),
                  (StringArray{"\xE2\x80\x94", "tab\there"}));
        // Larger than 2,147,483,647, so the number must not pass through a 32-bit integer on its
        // way.
        EXPECT_EQ(store.IntegerForKey("count"), 12345678901234);
        // An object has no form among the store's values and reads as none, without a warning. The
        // member still has to survive the write below.
        EXPECT_FALSE(store.ObjectForKey("later.version").has_value());
        store.SetBool(vf::kBuildLinkBibleVersesKey, false);
        store.SetStringArray(vf::kBuildWithArrayKey, {"\xC3\xA9", ""});
        // A key without a known type can be removed like any other.
        store.RemoveObjectForKey("count");
        ASSERT_TRUE(store.Synchronize());
    }
    EXPECT_EQ(warnings.Text(), "");
    // The mode is tightened to owner-only by the write, whatever mode Python gave the file.
    EXPECT_EQ(vftest::ModeOf(path) & 0777, 0600u);
    // Python dictionaries keep the order of the file, so the list check shows that old members
    // stay in their places and a new key comes after them.
    const char* reader = R"(
import json, sys
d = json.load(open(sys.argv[1]))
assert d == {"xudFarGYtmV3FQlE": "/home/a b/\u00fcber \"quoted\".htm",
             "0EyBFmubnYAoQMIk": False,
             "nvkPcLJau5adkNu6": ["\u2014", "tab\there"],
             "later.version": {"nested": [1, 2.5, None, {"deep": "\U0001F600"}]},
             "q7Ye2ZRPbf97f4wH": ["\u00e9", ""]}, d
assert list(d)[:4] == ["xudFarGYtmV3FQlE", "0EyBFmubnYAoQMIk", "nvkPcLJau5adkNu6",
                       "later.version"], list(d)
print("ok")
)";
    vftest::PythonResult r = vftest::RunPython(dir, reader, {path});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, "ok\n");
    // Nothing else may stay in the folder, such as a lock file or a half-written copy.
    EXPECT_EQ(dir.List("cfg"), std::vector<std::string>{"preferences.json"});
}

// A store that cannot be what we wrote reads as empty with one warning, and is
// moved aside whole before the first write.
TEST(UserDefaults, DamagedStoresReadAsEmptyAndAreKeptAside) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not JSON", "{\"xudFarGYtmV3FQlE\": \"/a.htm\""},
        {"not an object", "[\"xudFarGYtmV3FQlE\", \"/a.htm\"]"},
        {"a key of ours of another type", "{\"0EyBFmubnYAoQMIk\": \"yes\"}"},
        {"a list holding a number", "{\"nvkPcLJau5adkNu6\": [\"a\", 1]}"},
        {"larger than 1 MiB",
         "{\"pad\": \"" + std::string(JsonUserDefaults::kMaxFileSize, 'x') + "\"}"},
        {"not UTF-8", "{\"xudFarGYtmV3FQlE\": \"\xFF\"}"},
    };
    // Each case has its own folder, since the listing at the end expects exactly two files.
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string path = dir / "preferences.json";
        WriteText(path, c.bytes);
        Warnings warnings;
        JsonUserDefaults store = Store(path, warnings.file);
        store.RegisterDefaults({{vf::kBuildLinkBibleVersesKey, false}});
        EXPECT_FALSE(store.BoolForKey(vf::kBuildLinkBibleVersesKey)) << c.what;
        EXPECT_FALSE(store.StringForKey(vf::kBuildFileNameKey).has_value()) << c.what;
        // Damaged is not unusable: the store can still be written once the old file is out of the
        // way.
        EXPECT_FALSE(store.Unusable()) << c.what;
        // Two queries have been made by now and there is still one warning, so the damage is
        // reported once per store and not once per query.
        EXPECT_EQ(warnings.Lines(), 1) << c.what << ": " << warnings.Text();
        EXPECT_NE(warnings.Text().find("damaged"), std::string::npos) << c.what;
        EXPECT_EQ(ReadText(path), c.bytes) << c.what;  // nothing changes until a write

        store.SetString(vf::kBuildConditionsKey, "LARGE");
        ASSERT_TRUE(store.Synchronize()) << c.what << warnings.Text();
        // The damaged file keeps every byte under its new name, so its owner can still recover
        // something by hand.
        EXPECT_EQ(ReadText(path + ".damaged"), c.bytes) << c.what;
        EXPECT_EQ(warnings.Lines(), 1) << c.what << ": " << warnings.Text();
        // Only the new value is written, under the text of kBuildConditionsKey, with two spaces of
        // indent and a final newline. Nothing is carried over from the damaged file.
        EXPECT_EQ(ReadText(path), "{\n  \"E7E19Q8OjLrwpDEi\": \"LARGE\"\n}\n") << c.what;
        EXPECT_EQ(dir.List(),
                  (std::vector<std::string>{"preferences.json", "preferences.json.damaged"}));
    }
}

// A store damaged by someone else after it was read: one warning at the write,
// which keeps the damaged file aside and this process's changes.
TEST(UserDefaults, AStoreDamagedSinceItWasReadIsKeptAsideAtTheWrite) {
    ScratchDir dir;
    std::string path = dir / "preferences.json";
    WriteText(path, "{\"E7E19Q8OjLrwpDEi\": \"OLD\"}");
    Warnings warnings;
    JsonUserDefaults store = Store(path, warnings.file);
    // This query makes the store read the file while it is still whole; without it the damage
    // below would be found at the first read instead.
    EXPECT_EQ(store.StringForKey(vf::kBuildConditionsKey), "OLD");
    // Cut off in the middle of the key, so that the read which precedes the write fails.
    WriteText(path, "{\"E7E19Q8Oj");
    store.SetString(vf::kBuildConditionsKey, "NEW");
    ASSERT_TRUE(store.Synchronize()) << warnings.Text();
    EXPECT_EQ(warnings.Lines(), 1) << warnings.Text();
    EXPECT_EQ(ReadText(path + ".damaged"), "{\"E7E19Q8Oj");
    // The write starts from an empty store plus this process's changes, so only NEW remains.
    EXPECT_EQ(ReadText(path), "{\n  \"E7E19Q8OjLrwpDEi\": \"NEW\"\n}\n");
}

TEST(UserDefaults, AStoreThatIsAFolderIsUnusable) {
    ScratchDir dir;
    std::string path = dir / "preferences.json";
    mkdir(path.c_str(), 0700);
    Warnings warnings;
    JsonUserDefaults store = Store(path, warnings.file);
    // Asking this is enough to make the store look at its path, hence the one warning before any
    // value is queried.
    EXPECT_TRUE(store.Unusable());
    EXPECT_EQ(warnings.Lines(), 1);
    store.SetBool(vf::kBuildLinkBibleVersesKey, true);
    // The change is accepted in memory, and its loss shows only here, as a false result and a
    // second warning.
    EXPECT_FALSE(store.Synchronize());
    EXPECT_EQ(warnings.Lines(), 2) << warnings.Text();
    EXPECT_NE(warnings.Text().find("could not be saved"), std::string::npos);
}

// A write that fails leaves the old file as it was and nothing beside it.
TEST(UserDefaults, FailedWritesKeepTheOldFile) {
    {
        // The folder of the store is a file.
        ScratchDir dir;
        // The path needs cfg to be a folder, so using it fails with ENOTDIR. The expectation takes
        // the system's own text for that error instead of fixed words.
        WriteText(dir / "cfg", "a file");
        Warnings warnings;
        JsonUserDefaults store = Store(dir / "cfg/preferences.json", warnings.file);
        store.SetString(vf::kBuildFileNameKey, "/a.htm");
        EXPECT_FALSE(store.Synchronize());
        EXPECT_NE(warnings.Text().find(std::strerror(ENOTDIR)), std::string::npos)
            << warnings.Text();
        EXPECT_EQ(ReadText(dir / "cfg"), "a file");
    }
    {
        // A file-size limit in a child process cuts the new file short.
        ScratchDir dir;
        std::string path = dir / "preferences.json";
        std::string old = "{\n  \"E7E19Q8OjLrwpDEi\": \"OLD\"\n}\n";
        WriteText(path, old);
        // The limit goes into a child because it holds for the whole process, and a lowered hard
        // limit cannot be raised again without privileges.
        pid_t child = fork();
        if (child == 0) {
            // The default action of SIGXFSZ ends the process. With the signal ignored the write
            // fails with an error instead, which is the path under test.
            signal(SIGXFSZ, SIG_IGN);
            // 64 bytes, while the value alone has 1000, so the new file cannot be completed.
            struct rlimit limit = {64, 64};
            setrlimit(RLIMIT_FSIZE, &limit);
            JsonUserDefaults store(path, vf::PreferenceTypeOfKey, nullptr);
            store.SetString(vf::kBuildConditionsKey, std::string(1000, 'c'));
            // Exit code 3 means that Synchronize returned false. _exit leaves the test program's
            // own cleanup to the parent.
            _exit(store.Synchronize() ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // False if a signal killed the child, in which case the exit code would mean nothing.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_EQ(ReadText(path), old);
        // The partly written new file has to be removed again after the failure.
        EXPECT_EQ(dir.List(), std::vector<std::string>{"preferences.json"});
    }
}

TEST(UserDefaults, OnlyChangesAreWritten) {
    ScratchDir dir;
    std::string path = dir / "preferences.json";
    Warnings warnings;
    JsonUserDefaults store = Store(path, warnings.file);
    store.SetString(vf::kBuildConditionsKey, "A B");
    ASSERT_TRUE(store.Synchronize());
    struct stat before;
    // The inode serves as the mark of a write: a save that puts a new file in place of the old one
    // changes it.
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // The same value again, and a removal of what is not there: no write.
    store.SetString(vf::kBuildConditionsKey, "A B");
    store.RemoveObjectForKey(vf::kBuildFileNameKey);
    ASSERT_TRUE(store.Synchronize());
    // A second store that has read nothing yet. It must compare with the value on disk to learn
    // that its "change" is none.
    JsonUserDefaults again = Store(path, warnings.file);
    again.SetString(vf::kBuildConditionsKey, "A B");
    ASSERT_TRUE(again.Synchronize());
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(warnings.Text(), "");
}

TEST(UserDefaults, TheFoldersAreMadePrivateAndALinkedStoreStaysALink) {
    ScratchDir dir;
    Warnings warnings;
    // Neither a nor b exists, so the save has to create both.
    std::string path = dir / "a/b/preferences.json";
    JsonUserDefaults store = Store(path, warnings.file);
    store.SetBool(vf::kBuildSaveToLampstandKey, false);
    ASSERT_TRUE(store.Synchronize()) << warnings.Text();
    EXPECT_EQ(vftest::ModeOf(dir / "a/b") & 0777, 0700u);
    EXPECT_EQ(ReadText(path), "{\n  \"pOO7XtWYvFrf5649\": false\n}\n");

    // A store kept elsewhere and linked in (as dotfile managers do).
    std::string real = dir / "real.json";
    WriteText(real, "{\"E7E19Q8OjLrwpDEi\": \"X\"}");
    std::string link = dir / "link.json";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    JsonUserDefaults linked = Store(link, warnings.file);
    EXPECT_EQ(linked.StringForKey(vf::kBuildConditionsKey), "X");
    linked.SetString(vf::kBuildConditionsKey, "Y");
    ASSERT_TRUE(linked.Synchronize());
    // The write must go to the file the link points to. Replacing the link itself would leave
    // real.json at its old value and cut the tie between them.
    EXPECT_EQ(vftest::LinkText(link), real);
    EXPECT_EQ(ReadText(real), "{\n  \"E7E19Q8OjLrwpDEi\": \"Y\"\n}\n");
}

TEST(UserDefaults, TextThatIsNotUTF8IsNotStored) {
    ScratchDir dir;
    Warnings warnings;
    JsonUserDefaults store = Store(dir / "preferences.json", warnings.file);
    // The byte FF occurs nowhere in valid UTF-8, and JSON text could not carry it.
    store.SetString(vf::kBuildFileNameKey, "/books/\xFF.htm");
    // The value is turned away when it is set, so it never shows up in memory either.
    EXPECT_FALSE(store.StringForKey(vf::kBuildFileNameKey).has_value());
    EXPECT_NE(warnings.Text().find("not UTF-8"), std::string::npos);
    // With the value refused there is no change to save, so this succeeds and creates no file.
    EXPECT_TRUE(store.Synchronize());
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

// Whether a process waits for the lock on the folder (the kernel lists the
// waiters of a lock).
bool WaitsForLock(pid_t pid) {
    // Linux lists the file locks of the system here, one per line.
    std::ifstream locks("/proc/locks");
    std::string line;
    // The spaces on both sides keep process 123 from matching 1234.
    std::string needle = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line)) {
        // The arrow marks a waiter; the line of the lock's holder has none. FLOCK leaves out locks
        // of other kinds.
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

// Two processes that read the store before either wrote, then set different
// keys: both keys survive, because each write reads the file again under the
// lock.
TEST(UserDefaults, TwoProcessesSettingDifferentKeysKeepBoth) {
    ScratchDir dir;
    std::string folder = dir / "cfg";
    mkdir(folder.c_str(), 0700);
    std::string path = folder + "/preferences.json";
    WriteText(path, "{\"E7E19Q8OjLrwpDEi\": \"FIRST\"}");

    // The test takes the folder's lock first, so that both children come to a stop at the same
    // point: after their read and before their write.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    auto start = [&path, fd](const char* key, const char* value) {
        pid_t child = fork();
        if (child == 0) {
            // A flock lock belongs to the open file that parent and child share after fork, and is
            // released once all descriptors for it are closed. A copy left open here would keep
            // the lock alive after the test closes its own, and both children would wait forever.
            close(fd);  // the lock belongs to the test, not to its copies
            JsonUserDefaults store(path, vf::PreferenceTypeOfKey, nullptr);
            // Makes the child read the old store before it tries to save. If the value was not
            // seen, the child exits with 3 without saving.
            bool seen = store.StringForKey(vf::kBuildConditionsKey) == "FIRST";
            store.SetString(key, value);
            _exit(seen && store.Synchronize() ? 0 : 3);
        }
        return child;
    };
    pid_t a = start(vf::kBuildFileNameKey, "/a.htm");
    pid_t b = start(vf::kBuildConditionsKey, "SECOND");
    // Both have read the old store and wait for the lock; the deadline only
    // keeps a broken test from hanging.
    for (int i = 0; i < 10000 && !(WaitsForLock(a) && WaitsForLock(b)); ++i) usleep(1000);
    EXPECT_TRUE(WaitsForLock(a) && WaitsForLock(b));
    // Closing the last copy releases the lock. It has to come before the waits below, since the
    // children cannot finish without it.
    close(fd);
    for (pid_t child : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Warnings warnings;
    // A fresh store reads from disk. The result does not depend on which child wrote first,
    // because they set different keys.
    JsonUserDefaults store = Store(path, warnings.file);
    EXPECT_EQ(store.StringForKey(vf::kBuildFileNameKey), "/a.htm");
    EXPECT_EQ(store.StringForKey(vf::kBuildConditionsKey), "SECOND");
}

}  // namespace
