/*
 * Checks the JSON parser and writer against Python's json module and against fixed expected texts.
 * In the comparison, a text is parsed and, if accepted, written back; the inputs and our answers
 * go to two files, one line per text, and a Python script prints one verdict per line. Input,
 * answer and verdict are matched by position alone, so the three lists must stay the same length
 * and order. The remaining tests need no Python and cover edits, layout, the depth limit, error
 * texts and UTF-8.
 */
#include "app/platform/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::JsonValue;
using vf::ParseJson;
using vf::WriteJson;

// Gives two lowercase digits per byte, so a text with newlines or broken UTF-8 still fits on one
// ASCII line that bytes.fromhex can read.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: 0xC3 is 195 and gives digits 12 and 3, "c3", while a negative
    // char would index before the table.
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Python's json module decides which texts are JSON and what they hold: every
// text it accepts we accept, and what we write back it reads as the same
// value; every text it refuses we refuse.
TEST(Json, AgreesWithPythonsJson) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is missing";
    const std::vector<std::string> texts = {
        "{}",
        "[]",
        " {\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"e\"}} ",
        "{\"path\": \"/home/a b/\\u00fc\\u00df.htm\"}",
        "{\"pair\": \"\\ud83d\\ude00\", \"raw\": \"\xF0\x9F\x98\x80\"}",
        "{\"escapes\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\"}",
        "{\"n\": [0, -0, 12, -7, 9223372036854775807, -9223372036854775808]}",
        "{\"big\": 92233720368547758070, \"f\": 1.5, \"e\": 1E5, \"x\": -2.5e-3}",
        "{\"dup\": 1, \"other\": 2, \"dup\": 3}",
        "[[[[[]]]]]",
        "\"just a string\"",
        "\xEF\xBB\xBF{\"bom\": true}",
        // Refused by both.
        "",
        "{",
        "{\"a\" 1}",
        "{\"a\": 1,}",
        "[1,]",
        "{'a': 1}",
        "{\"a\": 01}",
        "{\"a\": .5}",
        "{\"a\": \"tab\tinside\"}",
        "{\"a\": \"\\x\"}",
        "{\"a\": \"\\u12\"}",
        "{\"a\": tru}",
        "{} {}",
        "{\"a\": \"\xC3\x28\"}",
        "{\"a\": \"\xED\xA0\x80\"}",
    };
    vftest::ScratchDir dir;
    std::string cases;
    std::string ours;
    for (const std::string& text : texts) {
        cases += Hex(text) + "\n";
        JsonValue value;
        std::string error;
        if (ParseJson(text, &value, &error)) {
            ours += Hex(WriteJson(value)) + "\n";
        } else {
            // A refusal must also say why. The "-" cannot be mistaken for hex, so the script can
            // tell a refusal from a written value.
            EXPECT_FALSE(error.empty());
            ours += "-\n";
        }
    }
    vftest::WriteText(dir / "cases.txt", cases);
    vftest::WriteText(dir / "ours.txt", ours);
    // Bad UTF-8 and bad syntax both raise subclasses of ValueError, so one except clause covers
    // each kind of refusal. The dumps comparison is needed besides ==, since Python holds 100000
    // equal to 100000.0 and ignores the order of keys.
    const char* script = R"(
import json, sys
def strict(text):
    def no_constant(name):
        raise ValueError(name)
    return json.loads(text, parse_constant=no_constant)
cases = open(sys.argv[1]).read().split("\n")[:-1]
ours = open(sys.argv[2]).read().split("\n")
for i, case in enumerate(cases):
    raw = bytes.fromhex(case)
    try:
        text = raw.decode("utf-8-sig")
        want = strict(text)
        accepted = True
    except ValueError:
        accepted = False
    mine = ours[i]
    if not accepted:
        print("ok" if mine == "-" else "accepted %r" % raw)
        continue
    if mine == "-":
        print("refused %r" % raw)
        continue
    got = strict(bytes.fromhex(mine).decode("utf-8"))
    print("ok" if got == want and json.dumps(got) == json.dumps(want) else "differs %r" % raw)
)";
    vftest::PythonResult r = vftest::RunPython(dir, script, {dir / "cases.txt", dir / "ours.txt"});
    ASSERT_TRUE(r.ok) << r.output;
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < r.output.size()) {
        size_t end = r.output.find('\n', pos);
        lines.push_back(r.output.substr(pos, end - pos));
        pos = end + 1;
    }
    // Must stop the test on a mismatch, as the loop below indexes lines by the positions of texts.
    ASSERT_EQ(lines.size(), texts.size()) << r.output;
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(lines[i], "ok") << i;
}

TEST(Json, ObjectsKeepTheirOrderAndEdits) {
    JsonValue value;
    ASSERT_TRUE(
        ParseJson("{\"z\": 1, \"a\": {\"k\": [1.25, null]}, \"m\": \"x\"}", &value, nullptr));
    // Setting a key that exists replaces its value in place, so "a" stays ahead of "m"; a new key
    // goes to the end.
    value.Set("a", JsonValue::String("replaced"));
    value.Set("new", JsonValue::Array({JsonValue::String("p"), JsonValue::String("q")}));
    EXPECT_TRUE(value.Remove("z"));
    EXPECT_FALSE(value.Remove("z"));
    EXPECT_EQ(WriteJson(value),
              "{\n  \"a\": \"replaced\",\n  \"m\": \"x\",\n  \"new\": [\"p\", \"q\"]\n}\n");
    JsonValue nested;
    // An array of plain strings stayed on one line above; this one holds an object, so its
    // elements get a line each.
    ASSERT_TRUE(ParseJson("{\"k\": [1.25, null, {\"o\": []}]}", &nested, nullptr));
    EXPECT_EQ(WriteJson(nested),
              "{\n  \"k\": [\n    1.25,\n    null,\n    {\n      \"o\": []\n    }\n  ]\n}\n");
}

TEST(Json, NestingIsBounded) {
    std::string deep(100000, '[');
    JsonValue value;
    std::string error;
    // The brackets are never closed, yet the error must be about depth, so the limit has to act on
    // the way down and not at the end of the text.
    EXPECT_FALSE(ParseJson(deep, &value, &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    std::string fine = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(ParseJson(fine, &value, &error)) << error;
    // One level more than the accepted 64 must fail although the brackets balance.
    std::string over = std::string(65, '[') + std::string(65, ']');
    EXPECT_FALSE(ParseJson(over, &value, &error));
}

TEST(Json, ErrorsNameTheirLine) {
    JsonValue value;
    std::string error;
    EXPECT_FALSE(ParseJson("{\n  \"a\": 1\n  \"b\": 2\n}", &value, &error));
    EXPECT_EQ(error, "line 3: expected ',' or '}'");
}

TEST(Json, Utf8Validation) {
    // The refused cases include overlong forms, a surrogate, a value above U+10FFFF, a lone
    // continuation byte and a lead byte with nothing after it.
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true},         {"\xC3\xBC", true},
        {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},     {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
        {"\x80", false},         {"\xC3", false},
        {"\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(vf::IsValidUTF8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
