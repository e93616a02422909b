// The shell's subcommands end to end, each with a private store: preferences,
// replacements, export-samples and about.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::CliResult;
using vftest::ReadText;
using vftest::RunVolumeForge;
using vftest::ScratchDir;
using vftest::WriteText;

// Runs the program's subcommands and checks the exit code, both output streams and the files left
// on disk. SetUp points the settings store into the test's own scratch folder, so within a test
// one Run affects the next through that file, and the order of the calls matters: later reads rest
// on earlier sets. Several tests also read or write the store directly, to see what was really
// saved or to put it in a state the commands would not produce. A store that reads as "<missing>"
// shows that nothing was written.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        store = dir / "config/volumeforge/preferences.json";
        // Both variables are settled before the first Run. The second is cleared so that a value
        // inherited from the surrounding environment cannot interfere.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        unsetenv("VOLUMEFORGE_PREFERENCES");
    }
    CliResult Run(const std::vector<std::string>& args) { return RunVolumeForge(args); }

    ScratchDir dir;
    // Where the store is expected to appear. No test creates it in advance unless it needs a
    // particular content there.
    std::string store;
};

TEST_F(Shell, PreferencesListGetSetReset) {
    CliResult list = Run({"preferences"});
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.err, "");
    // Values line up in a column, so the number of spaces is part of the check. A value that was
    // set loses the "(default)" mark, as launch.analyze does further down.
    EXPECT_NE(list.out.find("launch.build                 on  (default)\n"), std::string::npos);
    EXPECT_NE(list.out.find("reader.command               (not set)\n"), std::string::npos);
    EXPECT_EQ(ReadText(store), "<missing>");  // reading writes nothing

    // The path is given relative and must come back absolute, joined to the working directory.
    EXPECT_EQ(Run({"preferences", "set", "build.file", "relative/book.htm"}).code, 0);
    // Switches take several spellings in either case: "YES" here, "on" and "true" below. They all
    // read back as "on".
    EXPECT_EQ(Run({"preferences", "set", "build.link-bible-verses", "YES"}).code, 0);
    // A list takes each remaining argument as one item, so "b c" stays a single item with its
    // space. Reading it back prints one item on each line.
    EXPECT_EQ(Run({"preferences", "set", "build.replace", "a", "b c"}).code, 0);
    EXPECT_EQ(Run({"preferences", "set", "build.conditions", ""}).code, 0);
    EXPECT_EQ(Run({"preferences", "set", "launch.analyze", "on"}).code, 0);
    EXPECT_EQ(Run({"preferences", "set", "launch.dump", "true"}).code, 0);
    // The "--" ends the options, so "--open" is stored as a list item instead of being taken for
    // an option of this command.
    EXPECT_EQ(Run({"preferences", "set", "reader.command", "--", "my-reader", "--open"}).code, 0);

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(Run({"preferences", "get", "build.file"}).out,
              std::string(cwd) + "/relative/book.htm\n");
    EXPECT_EQ(Run({"preferences", "get", "build.link-bible-verses"}).out, "on\n");
    EXPECT_EQ(Run({"preferences", "get", "build.replace"}).out, "a\nb c\n");
    // Nothing in this test sets this name, so the answer is the default.
    EXPECT_EQ(Run({"preferences", "get", "build.open-in-reader"}).out, "on\n");
    EXPECT_EQ(Run({"preferences", "get", "reader.command"}).out, "my-reader\n--open\n");
    list = Run({"preferences", "list"});
    EXPECT_NE(list.out.find("build.replace                [\"a\", \"b c\"]\n"), std::string::npos);
    // A stored empty text is shown as a pair of quotes, which keeps it apart from "(not set)".
    EXPECT_NE(list.out.find("build.conditions             \"\"\n"), std::string::npos);
    EXPECT_NE(list.out.find("launch.analyze               on\n"), std::string::npos);

    // The file keeps the system's keys, and our own under its name.
    if (vftest::HavePython()) {
        // The JSON is read directly, because going back through the command would use the same key
        // names both ways and hide a wrong one. "is True" also demands a real JSON boolean, not a
        // text such as "on".
        const char* check = R"(
import json, sys
d = json.load(open(sys.argv[1]))
assert d["0EyBFmubnYAoQMIk"] is True, d
assert d["nvkPcLJau5adkNu6"] == ["a", "b c"], d
assert d["Z30oRkhhQ9sr9TVY"] is True and d["uYwFZBimLRNlzkg9"] is True, d
assert d["reader.command"] == ["my-reader", "--open"], d
assert d["E7E19Q8OjLrwpDEi"] == "", d
print("ok")
)";
        EXPECT_EQ(vftest::RunPython(dir, check, {store}).output, "ok\n");
    }
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(vftest::ModeOf(store) & 0777, 0600u);

    EXPECT_EQ(Run({"preferences", "reset", "build.file", "launch.analyze"}).code, 0);
    // A single value that is not set prints an empty line, while the unset list at the end of this
    // test prints nothing at all.
    EXPECT_EQ(Run({"preferences", "get", "build.file"}).out, "\n");
    EXPECT_EQ(Run({"preferences", "get", "launch.analyze"}).out, "off\n");
    // Set earlier and not named in the reset, so it must have survived.
    EXPECT_EQ(Run({"preferences", "get", "launch.dump"}).out, "on\n");
    // Position 1 is just behind the opening brace. The inserted text ends in a comma, which is
    // valid since other keys still follow it. The value is nested to show that a foreign key is
    // kept whole.
    WriteText(store, ReadText(store).insert(1, "\n  \"their.key\": [1, {\"x\": null}],"));
    EXPECT_EQ(Run({"preferences", "reset", "--all"}).code, 0);
    // The program's own keys are gone and the foreign one remains, written out again with an
    // indent of two spaces.
    EXPECT_EQ(ReadText(store),
              "{\n  \"their.key\": [\n    1,\n    {\n      \"x\": null\n    }\n  ]\n}\n");
    EXPECT_EQ(Run({"preferences", "get", "reader.command"}).out, "");
}

TEST_F(Shell, PreferencesUsageErrors) {
    // Unknown words, too few or too many values, a switch value that is neither on nor off, a byte
    // that cannot occur in UTF-8, and "--all" where it does not belong.
    const std::vector<std::vector<std::string>> cases = {
        {"preferences", "frobnicate"},
        {"preferences", "get"},
        {"preferences", "get", "no.such"},
        {"preferences", "get", "build.file", "extra"},
        {"preferences", "set", "build.file"},
        {"preferences", "set", "build.file", "a", "b"},
        {"preferences", "set", "launch.build", "maybe"},
        {"preferences", "set", "build.file", "\xFF"},
        {"preferences", "reset"},
        {"preferences", "reset", "--all", "build.file"},
        {"preferences", "list", "--all"},
        {"preferences", "list", "x"},
    };
    for (const auto& args : cases) {
        CliResult r = Run(args);
        EXPECT_EQ(r.code, vf::kUsageError) << args.back();
        // The first line break is also the last character, so the message is a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Checked once after all cases: none of the refused commands may have created the store.
    EXPECT_EQ(ReadText(store), "<missing>");
}

TEST_F(Shell, AStoreThatCannotBeUsed) {
    // A folder in the store's place makes reading fail for any user, whereas permission bits would
    // not stop root. It is left empty so that rmdir can take it away again.
    ASSERT_EQ(system(("mkdir -p " + vftest::ShellQuoted(store)).c_str()), 0);  // a folder
    CliResult r = Run({"preferences", "get", "build.file"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot read the preferences"), std::string::npos) << r.err;
    // Commands that change the store must fail as well, rather than start from an empty one.
    EXPECT_EQ(Run({"preferences", "set", "build.file", "/x"}).code, 1);
    EXPECT_EQ(Run({"replacements", "add", "x"}).code, 1);

    // A damaged store is read as empty: a warning, and the command goes on.
    rmdir(store.c_str());
    // This is valid JSON, but an array and not an object, so it counts as damaged.
    WriteText(store, "[]");
    r = Run({"preferences", "get", "build.open-in-reader"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "on\n");
    EXPECT_NE(r.err.find("damaged"), std::string::npos);
    EXPECT_EQ(Run({"preferences", "set", "build.conditions", "X"}).code, 0);
    // The old bytes are kept beside the store once a set has gone through, so the user can still
    // recover them.
    EXPECT_EQ(ReadText(store + ".damaged"), "[]");
}

TEST_F(Shell, ReplacementsThroughTheEditor) {
    EXPECT_EQ(Run({"replacements"}).out, "");
    EXPECT_EQ(Run({"replacements", "add", "colour", "color"}).code, 0);
    EXPECT_EQ(Run({"replacements", "add", "delete me"}).code, 0);
    EXPECT_EQ(Run({"replacements", "add", "x", "y"}).code, 0);
    // Rows are numbered from 1, with the number padded to two places. A pair added without a
    // second text replaces with nothing.
    EXPECT_EQ(Run({"replacements", "list"}).out,
              " 1  \"colour\" \u2B05 \"color\"\n 2  \"delete me\" \u2B05 \"\"\n"
              " 3  \"x\" \u2B05 \"y\"\n");
    // The number is the one the list shows, so this takes out "delete me".
    EXPECT_EQ(Run({"replacements", "remove", "2"}).code, 0);
    EXPECT_EQ(Run({"replacements", "export"}).out, "colour\tcolor\nx\ty\n");
    EXPECT_EQ(Run({"replacements", "remove", "--all-with"}).code, 0);  // no terminal: Yes
    // "--all-with" empties the second text of each pair and keeps the pairs themselves.
    EXPECT_EQ(Run({"replacements", "export"}).out, "colour\t\nx\t\n");
    EXPECT_EQ(Run({"replacements", "remove", "--all"}).code, 0);
    EXPECT_EQ(Run({"replacements", "list"}).out, "");

    // The file mixes both kinds of line ending and has a line whose first field is empty. The
    // export below shows the carriage return dropped and that line left out.
    WriteText(dir / "pairs.txt", "a\t1\r\nb\t2\n\tskipped\n");
    EXPECT_EQ(Run({"replacements", "import", dir / "pairs.txt"}).code, 0);
    CliResult exported = Run({"replacements", "export", dir / "out.txt"});
    EXPECT_EQ(exported.code, 0);
    // With a file named, the pairs go there and the output holds just its path.
    EXPECT_EQ(exported.out, (dir / "out.txt") + "\n");
    EXPECT_EQ(ReadText(dir / "out.txt"), "a\t1\nb\t2\n");
    // The pairs are kept as two lists matched by position, build.replace and build.with, so the
    // preferences command sees what the import stored.
    EXPECT_EQ(Run({"preferences", "get", "build.with"}).out, "1\n2\n");
}

TEST_F(Shell, ReplacementsRefusals) {
    // One pair more than the ten rows can take. The import is refused as a whole, with no first
    // ten taken over, as the missing store shows below.
    std::string eleven;
    for (int i = 1; i <= 11; ++i) eleven += "t" + std::to_string(i) + "\tr\n";
    WriteText(dir / "eleven.txt", eleven);
    CliResult r = Run({"replacements", "import", dir / "eleven.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("holds 11 pairs"), std::string::npos) << r.err;
    EXPECT_EQ(Run({"replacements", "import", dir / "missing.txt"}).code, 1);
    EXPECT_EQ(ReadText(store), "<missing>");

    // Fills each row, so that the next add has no place to go.
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(Run({"replacements", "add", "t" + std::to_string(i)}).code, 0);
    r = Run({"replacements", "add", "eleventh"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "volumeforge replacements: all ten rows are taken\n");

    // A tab or line break inside a text would be read as a separator in the exported file. Rows 0
    // and 11 lie just outside 1 to 10.
    const std::vector<std::vector<std::string>> usage = {
        {"replacements", "add"},
        {"replacements", "add", ""},
        {"replacements", "add", "tab\tin"},
        {"replacements", "add", "a", "line\nbreak"},
        {"replacements", "remove"},
        {"replacements", "remove", "0"},
        {"replacements", "remove", "11"},
        {"replacements", "remove", "--all", "1"},
        {"replacements", "remove", "--all", "--all-with"},
        {"replacements", "list", "--all"},
        {"replacements", "frob"},
    };
    for (const auto& args : usage) EXPECT_EQ(Run(args).code, vf::kUsageError) << args.back();

    EXPECT_EQ(Run({"replacements", "remove", "10"}).code, 0);
    // The same command again: the number is in range, but the row was emptied by the call before.
    r = Run({"replacements", "remove", "10"});
    EXPECT_EQ(r.code, vf::kUsageError);
    EXPECT_EQ(r.err, "volumeforge replacements: row 10 is empty\n");

    // A stored pair the file cannot hold is not exported.
    EXPECT_EQ(Run({"preferences", "set", "build.replace", "a\tb"}).code, 0);
    // Completes the pair, so the tab in its first text is what the export refuses.
    EXPECT_EQ(Run({"preferences", "set", "build.with", "c"}).code, 0);
    r = Run({"replacements", "export"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
}

// Twelve stored pairs: the editor keeps the ten it shows, and says so.
TEST_F(Shell, ReplacementsBeyondTheTenRows) {
    std::vector<std::string> set = {"preferences", "set", "build.replace"};
    std::vector<std::string> with = {"preferences", "set", "build.with"};
    for (int i = 1; i <= 12; ++i) {
        set.push_back("t" + std::to_string(i));
        with.push_back("r" + std::to_string(i));
    }
    ASSERT_EQ(Run(set).code, 0);
    ASSERT_EQ(Run(with).code, 0);
    CliResult r = Run({"replacements", "remove", "1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("12 pairs were stored"), std::string::npos) << r.err;
    // The twelve are cut to the first ten and then row 1 goes, which leaves nine. t11 and t12 are
    // no longer stored.
    EXPECT_EQ(Run({"preferences", "get", "build.replace"}).out,
              "t2\nt3\nt4\nt5\nt6\nt7\nt8\nt9\nt10\n");
}

TEST_F(Shell, ExportSamples) {
    std::string target = dir / "samples";
    CliResult r = Run({"export-samples", target});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "volumeforge export-samples: Sample files copied to " + target + "\n");
    std::vector<std::string> names = ScratchDir::ListOf(VF_SOURCE_DIR "/resources/Samples");
    EXPECT_EQ(ScratchDir::ListOf(target), names);
    std::string written;
    // The output names each written file by its full path, in the order of the listing.
    for (const std::string& name : names) written += target + "/" + name + "\n";
    EXPECT_EQ(r.out, written);
    for (const std::string& name : names)
        EXPECT_EQ(ReadText(target + "/" + name),
                  ReadText(std::string(VF_SOURCE_DIR "/resources/Samples/") + name));

    // A file already in the target must not be lost: without "--force" the command ends with 3,
    // names the file and leaves it alone.
    WriteText(target + "/" + names[0], "mine");
    r = Run({"export-samples", target});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(ReadText(target + "/" + names[0]), "mine");
    EXPECT_NE(r.err.find(target + "/" + names[0]), std::string::npos);
    r = Run({"export-samples", "--force", target + "/" + names[1]});  // a file: its folder
    EXPECT_EQ(r.code, 0);
    // The path given was that of names[1], yet names[0] is restored too: the whole set is written
    // to the folder.
    EXPECT_NE(ReadText(target + "/" + names[0]), "mine");

    // The first export created a missing target folder; one whose parent folders are missing too
    // is refused.
    EXPECT_EQ(Run({"export-samples", dir / "no/such/folder"}).code, 1);
    EXPECT_EQ(Run({"export-samples"}).code, vf::kUsageError);
    // Points the program at a resource folder that does not exist. The variable is cleared right
    // after the call, since it would otherwise stay set for later tests in this process.
    setenv("VOLUMEFORGE_RESOURCES", (dir / "nothing").c_str(), 1);
    EXPECT_EQ(Run({"export-samples", target}).code, 1);
    unsetenv("VOLUMEFORGE_RESOURCES");
    EXPECT_EQ(ReadText(store), "<missing>");  // no store is touched
}

TEST_F(Shell, About) {
    CliResult r = Run({"about"});
    EXPECT_EQ(r.code, 0);
    // Position 0 means the output begins with this text.
    EXPECT_EQ(r.out.find(std::string("VolumeForge\u2122\nVersion ") + VF_VERSION + "\n"), 0u);
    EXPECT_NE(r.out.find("\nCredits and Acknowledgments\n---------------------------\n"),
              std::string::npos);
    struct utsname system;
    // Asked at run time, so the expected ending fits whichever machine runs the test.
    ASSERT_EQ(uname(&system), 0);
    std::string tail = std::string("\nSystem Information\n------------------\n") + system.sysname +
                       " " + system.release + " " + system.machine + "\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(Run({"about", "extra"}).code, vf::kUsageError);
}

}  // namespace
