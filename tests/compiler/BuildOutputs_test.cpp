// Build outputs: the names derived from the source's path, the log's table of
// contents section, and the file directory read back from a book, checked
// against a reader of the container written in Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/VolumeForge.h"
#include "tests/support/ScratchDir.h"

namespace {

std::string Str(const cQString& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

TEST(BuildOutputsTest, BookFileNames) {
    const struct {
        const char* source;
        const char* book;
    } cases[] = {
        {"Genesis.htm", "Genesis.cvm"},
        {"/books/Genesis.htm", "/books/Genesis.cvm"},
        {"notes", "notes.cvm"},
        {"/my.books/notes", "/my.books/notes.cvm"},  // a "." in a folder does not count
        {"my.books/notes", "my.books/notes.cvm"},
        {".htm", ".htm.cvm"},  // a name's first character is no extension
        {"/src/.hidden", "/src/.hidden.cvm"},
        {"a.b.htm", "a.b.cvm"},
        {"dir\\x.htm", "dir\\x.cvm"},
        {"trailing.", "trailing.cvm"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(cVolumeForge::GetBookFileName(c.source)), c.book);
}

// The outputs of a build are named alike: the book, the log, and no
// temporary table of contents left behind.
TEST(BuildOutputsTest, OutputsBesideTheSource) {
    vftest::ScratchDir dir;
    mkdir((dir / "my.books").c_str(), 0700);
    const std::string source = dir / "my.books/Genesis.htm";
    ASSERT_TRUE(vftest::WriteText(source, "<html><body><p>x</p></body></html>\n"));
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    ASSERT_EQ(builder.Build(), kBuildOK);
    EXPECT_EQ(dir.List("my.books"),
              (std::vector<std::string>{"Genesis.cvm", "Genesis.htm", "Genesis.log"}));
    EXPECT_EQ(Str(builder.logPath), dir / "my.books/Genesis.log");
}

TEST(BuildOutputsTest, HexDumpBytes) {
    EXPECT_EQ(Str(HexDumpBytes(cQString("A\xE2\x80"))), "41 E2 80");
    EXPECT_EQ(Str(HexDumpBytes(cQString(""))), "");
    EXPECT_EQ(Str(HexDumpBytes("\x00\xFF", 2)), "00 FF");
}

// Title paths joined by backslashes, one line per entry after the first;
// the section ends at an entry deeper than level 9.
TEST(BuildOutputsTest, TableOfContentsSection) {
    vftest::ScratchDir dir;
    cVolumeForge builder;
    builder.keepGoing = true;
    ASSERT_TRUE(builder.logFile.Create((dir / "book.log").c_str()));
    builder.tempTOCStorage.reset(new cBkStorage());
    ASSERT_EQ(builder.tempTOCStorage->Create((dir / "toc.cvm").c_str()), kBkOK);
    builder.tempTOC.reset(new cBkTOCStg());
    cBkTOCStg& toc = *builder.tempTOC;
    ASSERT_EQ(toc.Create(builder.tempTOCStorage.get()), kBkOK);
    toc.SetCharWidth(1);
    toc.SetSectionWidth(4);
    toc.Add("", 1, 0, 0);
    toc.Add("A", 1, 0, 0);
    toc.Add("B", 2, 0, 0);
    toc.Add("C", 1, 0, 0);
    std::string expected = "Table of Contents\n----------------\nA\nA\\B\nC\n";
    std::string path = "C";
    for (int level = 2; level <= 10; ++level) {
        const std::string title = "L" + std::to_string(level);
        toc.Add(title.c_str(), level, 0, 0);
        path += "\\" + title;
        if (level <= 9) expected += path + "\n";
    }
    toc.Add("after", 1, 0, 0);
    builder.LogTableOfContents();
    ASSERT_TRUE(builder.logFile.Commit());
    builder.tempTOCStorage->Abandon();
    EXPECT_EQ(vftest::ReadText(dir / "book.log"), expected);
}

std::string RunPython(const std::string& book) {
    const std::string command =
        "python3 '" VF_SOURCE_DIR "/tests/compiler/book_directory.py' '" + book + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "";
}

std::string DirectoryOf(const std::string& book, const std::string& log, bool readable = true) {
    cVolumeForge builder;
    EXPECT_TRUE(builder.logFile.Create(log.c_str()));
    EXPECT_EQ(builder.LogDirectory(book.c_str()), readable);
    EXPECT_TRUE(builder.logFile.Commit());
    return vftest::ReadText(log);
}

// The directory of a container with tagged and named streams, and of a
// book the builder made, equal Python's reading of the same files.
TEST(BuildOutputsTest, DirectoryAgainstPython) {
    if (std::system("python3 -c 'import struct' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not installed";
    vftest::ScratchDir dir;
    const std::string container = dir / "streams.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(container.c_str()), kBkOK);
        const char bytes[0x10] = "sixteen bytes..";
        ASSERT_EQ(book.CreateStream(kBkTag("INFO"), nullptr), kBkOK);
        ASSERT_EQ(book.Write(kBkTag("INFO"), 5, bytes), kBkOK);
        ASSERT_EQ(book.CreateStream(0, "IMAGES"), kBkOK);
        ASSERT_EQ(book.Write(0x100, sizeof bytes, bytes), kBkOK);
        ASSERT_EQ(book.CreateStream(0, "morphWL"), kBkOK);
        ASSERT_EQ(book.Commit(), kBkOK);
    }
    const std::string ours = DirectoryOf(container, dir / "a.log");
    EXPECT_EQ(ours, RunPython(container));
    EXPECT_NE(ours.find("\n00000100 0000003C  00000010 IMAGES\n"), std::string::npos) << ours;

    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, "<html><body><p>x</p></body></html>\n"));
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    builder.internalBuild = 1;
    ASSERT_EQ(builder.Build(), kBuildOK);
    const std::string log = vftest::ReadText(dir / "book.log");
    const size_t at = log.find("Book File Directory\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.substr(at), RunPython(dir / "book.cvm"));

    // A book that cannot be read back: the two title lines only.
    EXPECT_EQ(DirectoryOf(dir / "none.cvm", dir / "b.log", false),
              "Book File Directory\n-- ID --+- Start -+- Size -+-- Name --\n");
}

}  // namespace
