/*
 * Feeds short argument lists to a command-line parser and checks the exit code, the variables it
 * fills, the operands and the text on both streams. ParseArgs registers the same four options on a
 * fresh parser for each list and returns everything the run left behind in a Parsed. The table
 * tests walk rows through it, while GivenOptions drives a parser directly, since ParseArgs does
 * not hand its parser back.
 */
#include "app/CommandArgs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/CommandLine.h"

namespace {

// The initial values act as the option defaults: a row that leaves an option out expects them
// unchanged, and the help test looks for the same ones in the printed text. Changing one here
// means changing both.
struct Values {
    bool flag = true;
    bool other = false;
    std::string text = "&";
    int number = 10;
};

struct Parsed {
    int code;
    Values values;
    std::vector<std::string> operands;
    std::string out;
    std::string err;
};

// Callers pass only what follows the command name, since "demo" is put in front as argument zero.
// The default counts of 1 and 1 ask for exactly one FILE.
Parsed ParseArgs(std::vector<const char*> args, int minOperands = 1, int maxOperands = 1) {
    args.insert(args.begin(), "demo");
    Parsed p;
    vf::CommandArgs parser("demo", "FILE", "Does a demonstration.");
    // The parser is given addresses inside p and writes through them during Parse, so p has to
    // exist before the parser and stay in place until Parse returns.
    parser.AddFlag("flag", &p.values.flag, "a flag that is on");
    parser.AddFlag("other", &p.values.other, "a flag that is off");
    parser.AddString("text", &p.values.text, "TEXT", "some text");
    // Both bounds are inclusive: the tables accept 0 and 1000 and refuse -1 and 1001.
    parser.AddInt("number", &p.values.number, "N", "a number", 0, 1000);
    parser.SetOperandCount(minOperands, maxOperands);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    p.code = parser.Parse(static_cast<int>(args.size()), args.data(), out, err);
    p.operands = parser.Operands();
    p.out = vftest::ReadAllAndClose(out);
    p.err = vftest::ReadAllAndClose(err);
    return p;
}

TEST(CommandArgs, AcceptedForms) {
    struct Case {
        std::vector<const char*> args;
        bool flag, other;
        std::string text;
        int number;
        std::vector<std::string> operands;
    };
    // A value is split off at the first '=', so "--text=a=b" yields "a=b". A separate value is
    // taken as it stands, so in "--text --flag f" the text becomes "--flag" and the flag keeps its
    // default. After "--" an argument is an operand even if it looks like an option; "-" and ""
    // are operands anywhere.
    const Case cases[] = {
        {{"f"}, true, false, "&", 10, {"f"}},
        {{"--no-flag", "--other", "f"}, false, true, "&", 10, {"f"}},
        {{"--other", "--no-other", "f"}, true, false, "&", 10, {"f"}},
        {{"--text", "[[", "--number", "7", "f"}, true, false, "[[", 7, {"f"}},
        {{"--text=a=b", "--number=0", "f"}, true, false, "a=b", 0, {"f"}},
        {{"--text=", "f"}, true, false, "", 10, {"f"}},
        {{"--text", "--flag", "f"}, true, false, "--flag", 10, {"f"}},
        {{"f", "--number", "1000"}, true, false, "&", 1000, {"f"}},
        {{"--", "--flag"}, true, false, "&", 10, {"--flag"}},
        {{"-"}, true, false, "&", 10, {"-"}},
        {{""}, true, false, "&", 10, {""}},
    };
    for (const Case& c : cases) {
        Parsed p = ParseArgs(c.args);
        SCOPED_TRACE(c.args.size() > 0 ? c.args[0] : "");
        EXPECT_EQ(p.code, vf::CommandArgs::kRun) << p.err;
        EXPECT_EQ(p.values.flag, c.flag);
        EXPECT_EQ(p.values.other, c.other);
        EXPECT_EQ(p.values.text, c.text);
        EXPECT_EQ(p.values.number, c.number);
        EXPECT_EQ(p.operands, c.operands);
        EXPECT_TRUE(p.out.empty());
        EXPECT_TRUE(p.err.empty());
    }
}

// A given option counts whatever its value, the default's own included.
TEST(CommandArgs, GivenOptions) {
    bool flag = true;
    std::string text = "&";
    vf::CommandArgs parser("demo", "FILE", "Does a demonstration.");
    parser.AddFlag("flag", &flag, "a flag");
    parser.AddString("text", &text, "TEXT", "some text");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const char* first[] = {"demo", "--flag", "--text=&"};
    ASSERT_EQ(parser.Parse(3, first, out, err), vf::CommandArgs::kRun);
    EXPECT_TRUE(parser.Given("flag"));
    EXPECT_TRUE(parser.Given("text"));
    EXPECT_FALSE(parser.Given("missing"));
    // A second Parse on the same parser starts afresh: text was given in the first list but not
    // here, so Given turns false for it. The "--no-" form counts as giving the flag.
    const char* second[] = {"demo", "--no-flag"};
    ASSERT_EQ(parser.Parse(2, second, out, err), vf::CommandArgs::kRun);
    EXPECT_TRUE(parser.Given("flag"));
    EXPECT_FALSE(parser.Given("text"));
    std::fclose(out);
    std::fclose(err);
}

TEST(CommandArgs, UsageErrorsAreOneLineWithExit2) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // Only flags have a "--no-" form, so "--no-text" is unknown. A number must use up its whole
    // text, which refuses "12x" and the empty value. The newline in the last row is shown as '?',
    // which keeps the message on one line.
    const Case cases[] = {
        {{"--bogus", "f"}, "unknown option '--bogus'"},
        {{"-x", "f"}, "unknown option '-x'"},
        {{"--no-text", "f"}, "unknown option '--no-text'"},
        {{"--flag=yes", "f"}, "option '--flag' takes no value"},
        {{"f", "--text"}, "option '--text' needs a value"},
        {{"--number", "ten", "f"}, "invalid value 'ten' for --number"},
        {{"--number=", "f"}, "invalid value '' for --number"},
        {{"--number", "12x", "f"}, "invalid value '12x' for --number"},
        {{"--number", "-1", "f"}, "invalid value '-1' for --number"},
        {{"--number", "1001", "f"}, "invalid value '1001' for --number"},
        {{"--number", "99999999999999999999", "f"}, "invalid value"},
        {{}, "missing FILE"},
        {{"a", "b"}, "unexpected argument 'b'"},
        {{"--bad\nline", "f"}, "unknown option '--bad?line'"},
    };
    for (const Case& c : cases) {
        Parsed p = ParseArgs(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(p.code, 2);
        EXPECT_TRUE(p.out.empty());
        ASSERT_FALSE(p.err.empty());
        // The first newline must be the last character, so there is exactly one. The check for
        // empty text has to come first: on an empty string size() - 1 wraps round to npos, which
        // is also what find returns, and the comparison would pass.
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << p.err;
        EXPECT_EQ(p.err.rfind("volumeforge demo: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("(try 'volumeforge demo --help')"), std::string::npos) << p.err;
    }
}

TEST(CommandArgs, HelpListsOptionsWithDefaults) {
    for (const char* help : {"--help", "-h"}) {
        // Help ends the parse where it stands: the unknown "--bogus" after it raises no error.
        // "--text x" comes before it, yet the help still prints "&" as the default, so the printed
        // default is the registered one and not the current value.
        Parsed p = ParseArgs({"--text", "x", help, "--bogus"});
        EXPECT_EQ(p.code, 0);
        EXPECT_TRUE(p.err.empty());
        EXPECT_EQ(
            p.out.rfind("usage: volumeforge demo [OPTIONS] FILE\n\nDoes a demonstration.\n", 0), 0u)
            << p.out;
        for (const char* line :
             {"--[no-]flag", "a flag that is on (default: on)", "a flag that is off (default: off)",
              "--text TEXT", "some text (default: \"&\")", "--number N", "a number (default: 10)",
              "--help"}) {
            EXPECT_NE(p.out.find(line), std::string::npos) << line << "\n" << p.out;
        }
        // The last line names the command's help topic.
        const std::string last = "\n'volumeforge help demo' opens this command's help topic.\n";
        // Without this check a shorter output would make the start position below wrap round, and
        // substr would throw.
        ASSERT_GE(p.out.size(), last.size());
        EXPECT_EQ(p.out.substr(p.out.size() - last.size()), last);
    }
}

TEST(CommandArgs, OperandCounts) {
    EXPECT_EQ(ParseArgs({}, 0, 0).code, vf::CommandArgs::kRun);
    EXPECT_EQ(ParseArgs({"a"}, 0, 0).code, 2);
    // A maximum of -1 means no upper limit, whereas 0 and 0 above refuse even a single operand.
    Parsed many = ParseArgs({"a", "b", "c"}, 1, -1);
    EXPECT_EQ(many.code, vf::CommandArgs::kRun);
    EXPECT_EQ(many.operands, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
