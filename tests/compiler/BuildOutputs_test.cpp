// Build outputs: the names derived from the source's path, the log's table of
// contents section, and the file directory read back from a book, checked
// against a reader of the container written in Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "compiler/VolumeForge.h"
#include "tests/support/BookSources.h"
#include "tests/support/ScratchDir.h"

namespace {

// The tests drive cVolumeForge in two ways: some run a whole Build() on a source in a scratch
// folder, others give a builder its log file and storages by hand and call a single log-writing
// method. In both, the log is committed first and then read back from disk as text, so the
// comparison is byte for byte. The directory test sets the builder's listing of a container beside
// the Python script's listing of the same file. Temporary files live in a ScratchDir of the test's
// own, so no test depends on another's output.
std::string Str(const cQString& s) {
    // The length is passed along so that a NUL byte inside the string is compared too instead of
    // ending it.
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
    // Only the part from the last "." of the final name is replaced, so "a.b.htm" gives "a.b.cvm".
    // A lone closing "." counts as an extension, and an empty source stays empty instead of
    // becoming ".cvm".
    for (const auto& c : cases) EXPECT_EQ(Str(cVolumeForge::GetBookFileName(c.source)), c.book);
}

// The outputs of a build are named alike: the book, the log, and no
// temporary table of contents left behind.
TEST(BuildOutputsTest, OutputsBesideTheSource) {
    vftest::ScratchDir dir;
    // The result is not checked here because the write below fails if the folder was not made.
    mkdir((dir / "my.books").c_str(), 0700);
    const std::string source = dir / "my.books/Genesis.htm";
    ASSERT_TRUE(vftest::WriteText(source, vftest::BookSource("<p>x</p>")));
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    ASSERT_EQ(builder.Build(), kBuildOK);
    // The list is compared whole, so an extra file fails the test just as a missing one does.
    EXPECT_EQ(dir.List("my.books"),
              (std::vector<std::string>{"Genesis.cvm", "Genesis.htm", "Genesis.log"}));
    // The test sets only inputPath; logPath is filled in by the build.
    EXPECT_EQ(Str(builder.logPath), dir / "my.books/Genesis.log");
}

TEST(BuildOutputsTest, HexDumpBytes) {
    // The last two bytes are a UTF-8 sequence cut short: bytes are dumped as they stand, with one
    // space between them and none at the end.
    EXPECT_EQ(Str(HexDumpBytes(cQString("A\xE2\x80"))), "41 E2 80");
    EXPECT_EQ(Str(HexDumpBytes(cQString(""))), "");
    // The overload with a length must not stop at a NUL, which is the first byte here.
    EXPECT_EQ(Str(HexDumpBytes("\x00\xFF", 2)), "00 FF");
}

// Title paths joined by backslashes, one line per entry after the first;
// the section ends at an entry deeper than level 9.
TEST(BuildOutputsTest, TableOfContentsSection) {
    vftest::ScratchDir dir;
    cVolumeForge builder;
    // Build() is not run, so the test itself sets the flag that a cancel clears, and below it the
    // log and the table of contents.
    builder.keepGoing = true;
    ASSERT_TRUE(builder.logFile.Create((dir / "book.log").c_str()));
    // The storage has to exist before the table of contents, which is created inside it and is
    // handed only a plain pointer to it.
    builder.tempTOCStorage.reset(new cBkStorage());
    ASSERT_EQ(builder.tempTOCStorage->Create((dir / "toc.cvm").c_str()), kBkOK);
    builder.tempTOC.reset(new cBkTOCStg());
    cBkTOCStg& toc = *builder.tempTOC;
    ASSERT_EQ(toc.Create(builder.tempTOCStorage.get()), kBkOK);
    toc.SetCharWidth(1);
    toc.SetSectionWidth(4);
    // This entry takes the place of the first one, which the section leaves out; "A" is on level 1
    // as well but is listed.
    toc.Add("", 1, 0, 0);
    toc.Add("A", 1, 0, 0);
    toc.Add("B", 2, 0, 0);
    toc.Add("C", 1, 0, 0);
    std::string expected = "Table of Contents\n----------------\nA\nA\\B\nC\n";
    // "C" is the last level 1 entry, so the deeper titles hang from it: level 2 gives "C\L2",
    // level 3 gives "C\L2\L3".
    std::string path = "C";
    for (int level = 2; level <= 10; ++level) {
        const std::string title = "L" + std::to_string(level);
        toc.Add(title.c_str(), level, 0, 0);
        path += "\\" + title;
        if (level <= 9) expected += path + "\n";
    }
    // Level 1 would be shallow enough to list. Its absence from the expected text shows that the
    // level 10 entry ends the section and is not merely skipped.
    toc.Add("after", 1, 0, 0);
    builder.LogTableOfContents();
    ASSERT_TRUE(builder.logFile.Commit());
    // The storage was never committed: the section was read from it while it was still open, so
    // its contents can now be dropped.
    builder.tempTOCStorage->Abandon();
    EXPECT_EQ(vftest::ReadText(dir / "book.log"), expected);
}

// The meta data section of books whose INFO was written by hand: every line,
// strings decoded, the Bible's lines and the defaults.
TEST(BuildOutputsTest, MetaDataSection) {
    struct cInfoCase {
        const char* name;
        std::function<void(cBkGenInfoStg&)> fill;
        std::string section;
    };
    // Between them the cases cover sync types 0 (left at its default), 2 and 3, and the languages
    // 10, 535 and one without a name of its own. The lines from Title to Revision appear even for
    // unset fields, as empty text or 0.
    const cInfoCase cases[] = {
        {"a Bible with every field",
         [](cBkGenInfoStg& i) {
             i.SetIsABible(true);
             // No sort title is set in this case, so the section repeats the decoded title there;
             // "&#233;" comes out as the UTF-8 bytes C3 A9.
             i.SetName("Caf&#233; &amp; Co");
             i.SetSubTitle("Sub");
             i.SetAbbreviation("KJV");
             i.SetAuthor("A");
             i.SetPublisher("P");
             i.SetPublisherCity("C");
             i.SetPublisherDate("1769");
             i.SetCopyright("&lt;c&gt;");
             i.SetIDs(900, 1, 2, 3);
             i.SetStrongsHebDict(5, 6);
             i.SetStrongsGrkDict(7, 8);
             i.SetHideVerseNumbers(true);
             i.SetIgnoreIntraBookSync(true);
             i.SetBookLanguage(10);
             i.SetWordAttributes("morph=row");
         },
         "Meta Data\n---------\nTitle: Caf\xC3\xA9 & Co\nSubtitle: Sub\nSort Title: Caf\xC3\xA9 & "
         "Co\nAbbreviation: KJV\nAuthor: A\nPublisher: P\nPublisher City: C\nPublisher Date: "
         "1769\nCopyright: <c>\nPublisher ID: 900\nBook ID: 1\nEdition: 2\nRevision: 3\n"
         "This book is a Bible\nNamed ranges: OT=\"Gen-Mal\" NT=\"Mat-Rev\" Bible=\"Gen-Rev\"\n"
         "Strong's Hebrew Publisher and Book ID: 5:6\nStrong's Greek Publisher and Book ID: 7:8\n"
         "Hide verse numbers by default: Yes\nSync by verse (commentary or Bible)\n"
         "This book will ignore its own sync links.\nThis book is in Spanish\n"
         "Book contains word attributes (morph=row)\n\n"},
        {"a dictionary in Greek with its own sort title",
         [](cBkGenInfoStg& i) {
             i.SetName("N");
             i.SetSortTitle("S");
             i.SetSyncType(2);
             i.SetBookLanguage(535);
         },
         "Meta Data\n---------\nTitle: N\nSubtitle: \nSort Title: S\nAbbreviation: \nAuthor: \n"
         "Publisher: \nPublisher City: \nPublisher Date: \nCopyright: \nPublisher ID: 0\nBook ID: "
         "0\nEdition: 0\nRevision: 0\nSync by word (dictionary)\nThis book is in Greek\n\n"},
        {"a devotional in another language",
         [](cBkGenInfoStg& i) {
             i.SetSyncType(3);
             i.SetBookLanguage(13);
         },
         "Meta Data\n---------\nTitle: \nSubtitle: \nSort Title: \nAbbreviation: \nAuthor: \n"
         "Publisher: \nPublisher City: \nPublisher Date: \nCopyright: \nPublisher ID: 0\nBook ID: "
         "0\nEdition: 0\nRevision: 0\nSync by date (devotional)\nUnknown book language\n\n"},
    };
    for (const cInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        vftest::ScratchDir dir;
        const std::string path = dir / "book.cvm";
        {
            // The inner block destroys info and then book before LogMetaData opens the same path.
            cBkStorage book;
            ASSERT_EQ(book.Create(path.c_str()), kBkOK);
            cBkGenInfoStg info;
            ASSERT_EQ(info.Create(&book), kBkOK);
            info.SetCharWidth(1);
            c.fill(info);
            info.SetVersions(1, 56, 1, 35);
            // Written after all the setters, so that it follows the final field values, and before
            // the commit that puts it in the file.
            ASSERT_EQ(info.WriteKeyString(), kBkOK);
            ASSERT_EQ(book.Commit(), kBkOK);
        }
        cVolumeForge builder;
        ASSERT_TRUE(builder.logFile.Create((dir / "book.log").c_str()));
        EXPECT_EQ(builder.LogMetaData(path.c_str()), kBkOK);
        ASSERT_TRUE(builder.logFile.Commit());
        EXPECT_EQ(vftest::ReadText(dir / "book.log"), c.section);
    }

    // A book that cannot be read back, or has no INFO: nothing is written.
    vftest::ScratchDir dir;
    // Both failing calls share this log, so the one check at the end covers them both.
    cVolumeForge builder;
    ASSERT_TRUE(builder.logFile.Create((dir / "book.log").c_str()));
    EXPECT_NE(builder.LogMetaData((dir / "none.cvm").c_str()), kBkOK);
    {
        cBkStorage book;
        ASSERT_EQ(book.Create((dir / "bare.cvm").c_str()), kBkOK);
        ASSERT_EQ(book.Commit(), kBkOK);
    }
    EXPECT_NE(builder.LogMetaData((dir / "bare.cvm").c_str()), kBkOK);
    ASSERT_TRUE(builder.logFile.Commit());
    // ReadText gives "<missing>" for an absent file, so "" means that the log exists and is empty.
    EXPECT_EQ(vftest::ReadText(dir / "book.log"), "");
}

// Returns what the script prints, or "" if it cannot be started or exits with an error. A listing
// by the builder has at least its title lines, so "" never matches one.
std::string RunPython(const std::string& book) {
    const std::string command =
        "python3 '" VF_SOURCE_DIR "/tests/compiler/book_directory.py' '" + book + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Output counts only when the script ended with status 0; partial output of a failed run is
    // dropped.
    return pclose(pipe) == 0 ? out : "";
}

// The parameter readable states whether LogDirectory is expected to succeed; the log's text is
// returned either way.
std::string DirectoryOf(const std::string& book, const std::string& log, bool readable = true) {
    cVolumeForge builder;
    EXPECT_TRUE(builder.logFile.Create(log.c_str()));
    EXPECT_EQ(builder.LogDirectory(book.c_str()) == kBkOK, readable);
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
        // Fifteen characters and the closing NUL make exactly 0x10 bytes, the size looked for in
        // the listing.
        const char bytes[0x10] = "sixteen bytes..";
        ASSERT_EQ(book.CreateStream(kBkTag("INFO"), nullptr), kBkOK);
        ASSERT_EQ(book.Write(kBkTag("INFO"), 5, bytes), kBkOK);
        ASSERT_EQ(book.CreateStream(0, "IMAGES"), kBkOK);
        // A stream created with tag 0 is given a number, and 0x100 is that of the first named
        // stream.
        ASSERT_EQ(book.Write(0x100, sizeof bytes, bytes), kBkOK);
        // Nothing is written to this stream, so the listing also has to cope with an empty one.
        ASSERT_EQ(book.CreateStream(0, "morphWL"), kBkOK);
        ASSERT_EQ(book.Commit(), kBkOK);
    }
    const std::string ours = DirectoryOf(container, dir / "a.log");
    EXPECT_EQ(ours, RunPython(container));
    // Number 0x100, start 0x3C and size 0x10 are spelled out, so an error shared by both readers
    // would still show.
    EXPECT_NE(ours.find("\n00000100 0000003C  00000010 IMAGES\n"), std::string::npos) << ours;

    const std::string source = dir / "book.htm";
    ASSERT_TRUE(vftest::WriteText(source, vftest::BookSource("<p>x</p>")));
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    builder.internalBuild = 1;
    ASSERT_EQ(builder.Build(), kBuildOK);
    const std::string log = vftest::ReadText(dir / "book.log");
    const size_t at = log.find("Book File Directory\n");
    ASSERT_NE(at, std::string::npos);
    // Everything from the title to the end of the log is compared, so the directory must be the
    // log's last section.
    EXPECT_EQ(log.substr(at), RunPython(dir / "book.cvm"));

    // A book that cannot be read back: the two title lines only.
    EXPECT_EQ(DirectoryOf(dir / "none.cvm", dir / "b.log", false),
              "Book File Directory\n-- ID --+- Start -+- Size -+-- Name --\n");
}

}  // namespace
