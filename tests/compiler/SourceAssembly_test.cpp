// Source assembly: the text ReadSource makes from a set of files, and the way
// SourcePosition leads every offset back to a file and a line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compiler/VolumeForge.h"
#include "tests/support/ScratchDir.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies by length instead of stopping at a zero byte, so a comparison covers the whole string.
std::string Str(const cQString& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

// A builder reading `main` from a folder of files, as Build would.
struct cAssembly {
    // A member, not a local of the constructor, because Position still needs the folder's path
    // after the reading is over.
    vftest::ScratchDir dir;
    cVolumeForge builder;
    cQString text;
    // What ReadSource answered: 0 when it went through, kBuildNoSource in the refusals below. A
    // test has to look at it before it trusts the text or the positions.
    uint32_t result = 0;

    // Writes the files, sets up the builder and reads, so that a test only has to look at result,
    // Text and Position afterwards. The main file need not be among the files: the "missing
    // source" case passes an empty set and expects the reading to fail.
    cAssembly(const Files& files, const Pairs& pairs = {}, const std::string& main = "main.htm") {
        for (const auto& [name, content] : files) {
            const size_t slash = name.rfind('/');
            // mkdir makes one level only, so a name may hold a single folder, as "sub/a.htm" does.
            // Its result is ignored because a second file of the same folder, such as "sub/b.htm",
            // finds the folder already there.
            if (slash != std::string::npos) mkdir((dir / name.substr(0, slash)).c_str(), 0700);
            // EXPECT and not ASSERT, because a fatal assertion returns from the function and
            // googletest does not allow that in a constructor.
            EXPECT_TRUE(vftest::WriteText(dir / name, content)) << name;
        }
        // The builder keeps the two halves of a pair in two arrays and matches them by index, so
        // both must grow together. ApplyReplacementsAlone covers an entry without a partner.
        for (const auto& [find, with] : pairs) {
            builder.replaceStrings.Add(cQString(find.c_str()));
            builder.withStrings.Add(cQString(with.c_str()));
        }
        builder.inputPath = (dir / main).c_str();
        // Names in include comments are looked up in this folder, also when the comment stands in
        // a file of a subfolder. It carries its trailing slash, as does the prefix that Position
        // takes off.
        builder.inputFolder = (dir.path() + "/").c_str();
        // Has to be set before the reading: with false, ReadSource answers 0 and leaves the text
        // empty, which would look like a wrong text and not like a cancelled build.
        builder.keepGoing = true;
        result = builder.ReadSource(builder.inputPath.GetData(), text, 0, 0);
    }
    std::string Text() const { return Str(text); }
    // Position of an offset with the scratch folder left out.
    std::string Position(int32_t offset) const {
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix. A position that does not begin with the scratch folder comes back unchanged.
        std::string p = Str(builder.SourcePosition(offset));
        const std::string folder = dir.path() + "/";
        return p.rfind(folder, 0) == 0 ? p.substr(folder.size()) : p;
    }
};

// One row of FileSets. A piece in positions is looked up by its first occurrence in the assembled
// text, so a piece that occurs twice stands for the earlier place.
struct cAssemblyCase {
    const char* name;
    Files files;
    Pairs pairs;
    std::string text;  // the assembled text
    // (offset of a piece of the text, its position); offset -1: the end
    std::vector<std::pair<std::string, std::string>> positions;
};

TEST(SourceAssemblyTest, FileSets) {
    // What is left of the line that held the include. It follows the included file's text and
    // belongs to the including file, so a file two levels down is followed by it twice, once for
    // the inner and once for the outer include.
    const std::string included = "<!-- included file above --> ";
    // In the heading cases an offset that is not given is written as 0 once the other one is
    // present. The offsets do not pass on to deeper includes: deep.htm is included without any, so
    // its h2 stays bare although inc.htm itself came in with tocoffset=2.
    const cAssemblyCase cases[] = {
        {"line ends: LF, CRLF and a last line without its end give one text",
         {{"main.htm", "<p>a</p>\r\n<p>b</p>\r\n\r\n<p>c</p>"}},
         {},
         "<p>a</p> <p>b</p> <p>c</p> ",
         {{"<p>b", "main.htm Line 2"}, {"<p>c", "main.htm Line 4"}}},
        {"every CR and LF at a line's end goes, one in the middle stays",
         {{"main.htm", "a\rb\r\r\n"}},
         {},
         "a\rb ",
         {}},
        {"a line of a soft hyphen counts but adds nothing",
         {{"main.htm",
           "<p>a</p>\n\xC2\xAD\n<p>b\xC2\xAD"
           "c</p>\n"}},
         {},
         "<p>a</p> <p>bc</p> ",
         {{"<p>bc", "main.htm Line 3"}}},
        {"empty lines share the offset of the text after them",
         {{"main.htm", "\n\n\n<p>x</p>\n"}},
         {},
         "<p>x</p> ",
         {{"<p>x", "main.htm Line 4"}}},
        {"an include comment replaces its whole line",
         {{"main.htm",
           "<p>a</p>\n<p>before</p><!-- #include file=\"inc.htm\" --><p>after</p>\n"
           "<p>z</p>\n"},
          {"inc.htm", "<p>i1</p>\n<p>i2</p>\n"}},
         {},
         "<p>a</p> <p>i1</p> <p>i2</p> " + included + "<p>z</p> ",
         {{"<p>i2", "inc.htm Line 2"}, {"<!--", "main.htm Line 2"}, {"<p>z", "main.htm Line 3"}}},
        {"the keyword ignores case, bare and single-quoted values",
         {{"main.htm", "<!-- #INCLUDE FILE=inc.htm -->\n<!-- #Include file='inc.htm' -->\n"},
          {"inc.htm", "<p>i</p>"}},
         {},
         "<p>i</p> " + included + "<p>i</p> " + included,
         {}},
        {"no comment, or no file attribute: the line stays",
         {{"main.htm",
           "#include file=inc.htm\n<!-- #include name=inc.htm -->\n"
           "<!-- include file=inc.htm -->\n"}},
         {},
         "#include file=inc.htm <!-- #include name=inc.htm --> <!-- include file=inc.htm --> ",
         {}},
        {"an include in a subfolder names files from the source's folder",
         {{"main.htm", "<!-- #include file=\"sub/a.htm\" -->\n"},
          {"sub/a.htm", "<p>a</p>\n<!-- #include file=\"b.htm\" -->\n"},
          {"b.htm", "<p>top b</p>\n"},
          {"sub/b.htm", "<p>sub b</p>\n"}},
         {},
         "<p>a</p> <p>top b</p> " + included + included,
         {{"<p>top", "b.htm Line 1"}}},
        {"heading offsets: h1 to h9 of the included file's own lines, lower case only",
         {{"main.htm", "<h1>m</h1>\n<!-- #include file=inc.htm tocoffset=2 -->\n"},
          {"inc.htm",
           "<h1 class=x>a</h1><h9>b</h9><H2>c</H2>\n<h3>d</h3>\n"
           "<!-- #include file=deep.htm -->\n"},
          {"deep.htm", "<h2>e</h2>\n"}},
         {},
         "<h1>m</h1> <h1 _tocoffset=2 _hoffset=0 class=x>a</h1><h9 _tocoffset=2 _hoffset=0>b</h9>"
         "<H2>c</H2> <h3 _tocoffset=2 _hoffset=0>d</h3> <h2>e</h2> " +
             included + included,
         {}},
        {"both offsets; a negative one counts as 0",
         {{"main.htm", "<!-- #include file=inc.htm tocoffset=-3 hoffset=1 -->\n"},
          {"inc.htm", "<h4>x</h4>"}},
         {},
         "<h4 _tocoffset=0 _hoffset=1>x</h4> " + included,
         {}},
        {"replacements: every occurrence, in order, an empty text skipped",
         {{"main.htm", "<p>a a-a</p>\n<p>b</p>\n"}},
         {{"a", "b"}, {"", "zzz"}, {"b", "c"}},
         "<p>c c-c</p> <p>c</p> ",
         {}},
        {"a replacement holding its own pattern does not loop",
         {{"main.htm", "aXa\n"}},
         {{"a", "aa"}},
         "aaXaa ",
         {}},
        {"replacements run after soft hyphens go and includes are read",
         {{"main.htm", "ca\xC2\xADt\n<!-- #include file=inc.htm -->\n"}, {"inc.htm", "cat\n"}},
         {{"cat", "dog"}, {"included", "INCLUDED"}},
         "dog dog <!-- INCLUDED file above --> ",
         {}},
        {"a file of nothing but empty lines adds no text", {{"main.htm", "\n\r\n\n"}}, {}, "", {}},
    };
    for (const cAssemblyCase& c : cases) {
        SCOPED_TRACE(c.name);
        cAssembly a(c.files, c.pairs);
        // Fatal, since positions in a text that was not read mean nothing. It ends the whole test,
        // so the rows after a failed reading do not run.
        ASSERT_EQ(a.result, 0u) << Str(a.builder.failureDetail);
        EXPECT_EQ(a.Text(), c.text);
        for (const auto& [piece, position] : c.positions) {
            // Text() makes a new string at each call, so the offset is kept and not an iterator.
            const size_t at = a.Text().find(piece);
            ASSERT_NE(at, std::string::npos) << piece;
            EXPECT_EQ(a.Position(static_cast<int32_t>(at)), position) << piece;
        }
    }
}

// The reading fails, with a line saying why, for what cannot be read.
TEST(SourceAssemblyTest, Refusals) {
    // The reason is only a piece of failureDetail, which leaves the rest of the message, such as a
    // scratch path, out of the comparison.
    struct cRefusal {
        const char* name;
        Files files;
        const char* reason;
    };
    // A chain in which main.htm includes d1.htm, d1.htm includes d2.htm and so on down to d33.htm.
    Files deep = {{"main.htm", "<!-- #include file=d1.htm -->\n"}};
    for (int i = 1; i <= 33; ++i)
        deep.push_back({"d" + std::to_string(i) + ".htm",
                        "<!-- #include file=d" + std::to_string(i + 1) + ".htm -->\n"});
    // The loop made d33.htm include a d34.htm that is not written. With plain text in its place
    // the chain can fail only for its depth, not for a missing file.
    deep.back().second = "<p>33</p>\n";
    const cRefusal cases[] = {
        {"missing source", {}, "cannot be opened"},
        {"missing include",
         {{"main.htm", "<p>a</p>\n<!-- #include file=none.htm -->\n"}},
         "cannot be opened"},
        {"an include of itself",
         {{"main.htm", "<!-- #include file=main.htm -->\n"}},
         "includes itself"},
        {"a cycle through another file",
         {{"main.htm", "<!-- #include file=a.htm -->\n"},
          {"a.htm", "<!-- #include file=main.htm -->\n"}},
         "includes itself"},
        {"33 levels", deep, "more than 32 levels"},
        {"a folder",
         {{"main.htm", "<!-- #include file=sub -->\n"}, {"sub/x", ""}},
         "not a regular file"},
    };
    for (const cRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        cAssembly a(c.files);
        // The cases share one result code, so only the message tells a missing file from a cycle,
        // a folder or too deep a chain.
        EXPECT_EQ(a.result, kBuildNoSource);
        EXPECT_NE(Str(a.builder.failureDetail).find(c.reason), std::string::npos)
            << Str(a.builder.failureDetail);
    }

    // 32 levels are read.
    deep.pop_back();
    // With d33.htm gone, d32.htm is the last file and gets the plain text, so the chain is exactly
    // at the limit: 32 levels pass where 33 failed.
    deep.back().second = "<p>32</p>\n";
    cAssembly ok(deep);
    EXPECT_EQ(ok.result, 0u) << Str(ok.builder.failureDetail);
    // The innermost text stands at offset 0, because each level puts the included text first and
    // its own trace of the include behind it.
    EXPECT_EQ(ok.Text().find("<p>32</p> "), 0u);
}

// A FIFO is refused at once instead of waited on.
TEST(SourceAssemblyTest, FifoIncludeIsRefused) {
    // The test sets up a builder of its own because cAssembly writes regular files only, and a
    // FIFO has to be made in the folder before the reading starts.
    vftest::ScratchDir dir;
    // Nothing opens the FIFO for writing, so a plain blocking open for reading would hang here and
    // the test would never end.
    ASSERT_EQ(mkfifo((dir / "pipe.htm").c_str(), 0600), 0);
    ASSERT_TRUE(vftest::WriteText(dir / "main.htm", "<!-- #include file=pipe.htm -->\n"));
    cVolumeForge builder;
    builder.inputFolder = (dir.path() + "/").c_str();
    builder.keepGoing = true;
    cQString text;
    EXPECT_EQ(builder.ReadSource((dir / "main.htm").c_str(), text, 0, 0), kBuildNoSource);
    EXPECT_NE(Str(builder.failureDetail).find("not a regular file"), std::string::npos);
}

// A file past 2 GB is refused before it is read (a sparse file costs nothing).
TEST(SourceAssemblyTest, SourcePast2GBIsRefused) {
    vftest::ScratchDir dir;
    const std::string path = dir / "big.htm";
    ASSERT_TRUE(vftest::WriteText(path, ""));
    // 0x80000000 is 2147483648, one more than a signed 32-bit number holds, and so the smallest
    // size whose end an int32_t offset cannot name.
    ASSERT_EQ(truncate(path.c_str(), 0x80000000LL), 0);
    cVolumeForge builder;
    builder.keepGoing = true;
    cQString text;
    EXPECT_EQ(builder.ReadSource(path.c_str(), text, 0, 0), kBuildNoSource);
    EXPECT_NE(Str(builder.failureDetail).find("larger than 2 GB"), std::string::npos);
    // The refusal comes before any text is added, so the caller's string is still empty.
    EXPECT_EQ(text.GetLength(), 0);
}

// A line of 5 MB is read whole: soft hyphens, replacement patterns and an
// include comment where a line buffer would be cut are all found.
TEST(SourceAssemblyTest, LongLineIsReadWhole) {
    std::string line;
    std::string expected;
    for (size_t at :
         {size_t{1023}, size_t{4095}, size_t{65535}, size_t{1} << 20, size_t{5} << 20}) {
        // Fills the line to exactly `at` bytes, which puts the soft hyphen's first byte at index
        // `at`. For 1023 that is the last byte of a 1024-byte block, and the second byte opens the
        // next one. The list must rise by more than the four bytes added per round, or this
        // subtraction would wrap.
        const std::string filler(at - line.size(), 'x');
        line += filler;
        expected += filler;
        line +=
            "\xC2\xAD"
            "qq";  // the soft hyphen straddles the boundary
        // Four source bytes become one: the soft hyphen goes and then "qq" becomes "Z".
        expected += "Z";
    }
    line += "<!-- #include file=inc.htm -->";
    // The include comment comes after more than 5 MB of the same line. Had the line been cut
    // anywhere, the part before the comment would show up in the text instead of being replaced
    // with it.
    cAssembly a({{"main.htm", "<p>" + line + "</p>\n" + line + "\n"}, {"inc.htm", "<p>i</p>"}},
                {{"qq", "Z"}});
    ASSERT_EQ(a.result, 0u) << Str(a.builder.failureDetail);
    // The first line is replaced by the include, whose text comes first.
    EXPECT_EQ(a.Text(),
              "<p>i</p> <!-- included file above --> <p>i</p> "
              "<!-- included file above --> ");

    // The same line without its include comment, since the include drops everything else on the
    // line and would hide whether the soft hyphens and replacements were handled.
    cAssembly plain({{"main.htm", line.substr(0, line.find("<!--")) + "\n"}}, {{"qq", "Z"}});
    ASSERT_EQ(plain.result, 0u);
    EXPECT_EQ(plain.Text(), expected + " ");
}

// Every line of nested and repeated includes maps to its file and its line
// within that file, against a model that walks the same files itself.
TEST(SourceAssemblyTest, EveryLineMapsToItsFileAndLine) {
    // The files cover an empty line, a file included twice, a file reached by two ways and one
    // without any lines.
    const std::map<std::string, std::vector<std::string>> files = {
        {"main.htm",
         {"<p>m1</p>", "", "<!-- #include file=a.htm -->", "<p>m4</p>",
          "<!-- #include file=a.htm -->", "<!-- #include file=empty.htm -->", "<p>m7</p>",
          "<!-- #include file=b.htm -->"}},
        {"a.htm", {"<p>a1</p>", "<!-- #include file=b.htm -->", "", "<p>a4</p>"}},
        {"b.htm", {"<p>b1</p>", "<p>b2</p>", "<!-- #include file=c.htm -->"}},
        {"c.htm", {"<p>c1</p>"}},
        {"empty.htm", {}},
    };
    Files set;
    for (const auto& [name, lines] : files) {
        std::string content;
        // Every line gets its end, so a file has as many lines as its list has entries, and
        // empty.htm has none.
        for (const std::string& l : lines) content += l + "\n";
        set.push_back({name, content});
    }
    // The model: global lines in reading order, each with its file and line.
    std::vector<std::pair<std::string, int>> model;
    // A std::function and not a plain lambda, because the walk calls itself for an included file.
    std::function<void(const std::string&)> walk = [&](const std::string& name) {
        const std::vector<std::string>& lines = files.at(name);
        for (size_t i = 0; i < lines.size(); ++i) {
            // The included file's lines go into the model before the line that names it, as its
            // text does in ReadSource. The name runs from behind "file=" to the next blank, so in
            // these files it must be unquoted and followed by a blank.
            const size_t at = lines[i].find("file=");
            if (at != std::string::npos)
                walk(lines[i].substr(at + 5, lines[i].find(' ', at) - at - 5));
            model.push_back({name, static_cast<int>(i) + 1});
        }
    };
    walk("main.htm");

    cAssembly a(set);
    ASSERT_EQ(a.result, 0u);
    // With the files above, c.htm gives 1 line, b.htm 3 + 1 = 4, a.htm 4 + 4 = 8, and main.htm 8 +
    // 8 + 8 + 0 + 4 = 28.
    ASSERT_EQ(a.builder.lineCount, static_cast<int32_t>(model.size()));
    for (size_t k = 1; k <= model.size(); ++k) {
        // The line map counts global lines from 1, while the model is indexed from 0.
        const int32_t offset = a.builder.lineMap.GetAt(static_cast<int>(k));
        const auto& [name, line] = model[k - 1];
        // Empty lines share the next line's offset; their position is that line's.
        size_t shown = k;
        while (shown < model.size() &&
               a.builder.lineMap.GetAt(static_cast<int>(shown) + 1) == offset)
            ++shown;
        const auto& [shownName, shownLine] = model[shown - 1];
        EXPECT_EQ(a.Position(offset), shownName + " Line " + std::to_string(shownLine))
            << "global line " << k << " (" << name << " " << line << ")";
        // Any offset inside the line maps to it too.
        if (shown == k && k < model.size()) {
            const int32_t next = a.builder.lineMap.GetAt(static_cast<int>(k) + 1);
            if (next > offset + 1) {
                // next - 1 is the blank that closes the line, which still belongs to it.
                EXPECT_EQ(a.Position(next - 1), name + " Line " + std::to_string(line));
            }
        }
    }
    // Past the end: the last line; before any line: line 1 of the source.
    EXPECT_EQ(a.Position(a.text.GetLength() + 100), "main.htm Line 8");
    // FindLine answers -1 for an offset before the first line. SourcePosition has to turn that
    // into a usable position, as the next test shows for an empty map.
    EXPECT_EQ(a.builder.FindLine(-1), -1);
}

TEST(SourceAssemblyTest, FindLineOfAnEmptyMap) {
    cVolumeForge builder;
    EXPECT_EQ(builder.FindLine(0), -1);
    EXPECT_EQ(Str(builder.SourcePosition(5)), " Line 1");
}

TEST(SourceAssemblyTest, AddIncludeOffsetsAndEscapeHighBytes) {
    cQString line = "<h1><h10><h2 id=a>";
    // With both offsets 0 the line is left as it is, so an include without offsets adds no
    // attributes.
    AddIncludeOffsets(line, 0, 0);
    EXPECT_EQ(Str(line), "<h1><h10><h2 id=a>");
    // The attributes go in right behind the heading's digit and before those already there, so
    // "id=a" ends up last.
    AddIncludeOffsets(line, 1, 3);
    EXPECT_EQ(Str(line),
              "<h1 _tocoffset=1 _hoffset=3><h1 _tocoffset=1 _hoffset=30><h2 _tocoffset=1 "
              "_hoffset=3 id=a>");

    // The escape works on bytes, not on characters: the two bytes of an e with acute become two
    // references, and a byte that is not valid UTF-8, 0xFF, is treated the same way.
    cQString text = "a\xC3\xA9z\xFF";
    EscapeHighBytes(text);
    EXPECT_EQ(Str(text), "a&#195;&#169;z&#255;");
    cQString ascii = "plain";
    EscapeHighBytes(ascii);
    EXPECT_EQ(Str(ascii), "plain");
}

TEST(SourceAssemblyTest, ApplyReplacementsAlone) {
    cVolumeForge builder;
    builder.replaceStrings.Add(cQString("ab"));
    builder.withStrings.Add(cQString(""));
    builder.replaceStrings.Add(cQString("only a text"));  // no partner: not applied
    cQString line = "xabyaabb";
    builder.ApplyReplacements(line);
    // "xabyaabb" loses the "ab" at 1 and the one at 5, which leaves "xyab". The "ab" at the end is
    // formed only by the removal and is not searched again.
    EXPECT_EQ(Str(line), "xyab");
}

// Replacement pairs on random lines of a small alphabet, against a model made
// of std::string::find; lines long enough to cross the search's 16-byte steps.
TEST(SourceAssemblyTest, ReplacementsAgainstAModel) {
    // A fixed seed, and the remainder instead of a library distribution, give the same lines on
    // every platform, so a failing round can be run again.
    std::mt19937 random(20);
    auto text = [&](size_t length) {
        static const char kAlphabet[] = "ab<i>/ ";
        std::string s;
        // The minus 1 leaves out the zero that ends the array.
        for (size_t i = 0; i < length; ++i) s += kAlphabet[random() % (sizeof kAlphabet - 1)];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        cVolumeForge builder;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int p = 0; p < 3; ++p) {
            // The text to find has 1 to 5 characters and is never empty, because the model below
            // would not get past an empty match. The text to put in may be empty.
            pairs.push_back({text(1 + random() % 5), text(random() % 4)});
            builder.replaceStrings.Add(cQString(pairs.back().first.c_str()));
            builder.withStrings.Add(cQString(pairs.back().second.c_str()));
        }
        std::string model = text(random() % 120);
        cQString line = model.c_str();
        // A pair works on the result of the pair before it, but within one pair the inserted text
        // goes straight to out and is not searched again. Matches are taken from the left and do
        // not overlap.
        for (const auto& [find, with] : pairs) {
            std::string out;
            size_t from = 0;
            for (size_t hit = model.find(find); hit != std::string::npos;
                 hit = model.find(find, from)) {
                out += model.substr(from, hit - from) + with;
                from = hit + find.size();
            }
            model = out + model.substr(from);
        }
        builder.ApplyReplacements(line);
        ASSERT_EQ(Str(line), model) << "round " << round;
    }
}

// Whole files of random lines (soft hyphens, CRs and patterns that may run
// across a line's end) against a model that treats each line on its own.
TEST(SourceAssemblyTest, FilesAgainstALineModel) {
    std::mt19937 random(7);
    // The length counts pieces, not bytes, and a soft hyphen is one piece, so its two bytes are
    // never drawn apart.
    auto piece = [&](size_t length) {
        static const char* const kPieces[] = {"a", "b", "<", ">", "\xC2\xAD", "\r", "\n", " "};
        std::string s;
        for (size_t i = 0; i < length; ++i) s += kPieces[random() % 8];
        return s;
    };
    // The text to find must not be empty, or from would never move on.
    auto replaceAll = [](std::string text, const std::string& find, const std::string& with) {
        std::string out;
        size_t from = 0;
        for (size_t hit = text.find(find); hit != std::string::npos; hit = text.find(find, from)) {
            out += text.substr(from, hit - from) + with;
            from = hit + find.size();
        }
        return out + text.substr(from);
    };
    for (int round = 0; round < 300; ++round) {
        const std::string file = piece(random() % 400);
        Pairs pairs;
        for (int p = 0; p < 3; ++p) {
            // A pattern is drawn again while it holds a line feed, which no line of the model
            // contains. CRs and soft hyphens may be part of one.
            std::string find = piece(1 + random() % 3);
            while (find.find('\n') != std::string::npos) find = piece(1 + random() % 3);
            pairs.push_back({find, random() % 2 ? "Z" : ""});
        }
        std::string expected;
        size_t start = 0;
        // A line feed at the very end of the file opens no further line, and a last line without
        // one runs to the end of the file.
        while (start < file.size()) {
            size_t end = file.find('\n', start);
            if (end == std::string::npos) end = file.size();
            std::string line = file.substr(start, end - start);
            start = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            // Comes after the CRs are trimmed, and the order shows: in "a", CR, soft hyphen the CR
            // is not last when the trimming looks, so it stays in the text.
            line = replaceAll(line, "\xC2\xAD", "");
            // Stands before the replacements: a line that is empty here adds nothing, but a line
            // that a replacement empties still adds its blank.
            if (line.empty()) continue;
            for (const auto& [find, with] : pairs) line = replaceAll(line, find, with);
            expected += line + " ";
        }
        cAssembly a({{"main.htm", file}}, pairs);
        ASSERT_EQ(a.result, 0u);
        ASSERT_EQ(a.Text(), expected) << "round " << round;
    }
}

// Reading stops at the first line once the build is cancelled.
TEST(SourceAssemblyTest, CancelStopsReading) {
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "main.htm", "<p>a</p>\n<p>b</p>\n"));
    cVolumeForge builder;
    builder.keepGoing = false;
    cQString text;
    // A cancelled reading answers 0 as a finished one does, so the result alone does not tell them
    // apart.
    EXPECT_EQ(builder.ReadSource((dir / "main.htm").c_str(), text, 0, 0), 0u);
    EXPECT_EQ(text.GetLength(), 0);
    // Not even the first line is counted, so the check for the cancel comes before a line is taken
    // up.
    EXPECT_EQ(builder.lineCount, 0);
}

}  // namespace
