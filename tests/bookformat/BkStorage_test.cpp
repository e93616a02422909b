/*
 * Exercises cBkStorage by writing containers, then comparing the finished file with worked-out
 * bytes or reading it back through a second cBkStorage. A written container goes through Create,
 * CreateStream or AddFileStream, writes, and then a join into one file, done by Commit or by the
 * destructor; Abandon and Close drop it instead. The file is a chain of 16-byte headers, each four
 * little-endian words: id, data start, size and offset of the next header, followed by the
 * stream's name with its NUL, if it has one, and its data. Header 0 stands for the container
 * itself. Tests that lower process limits do so in a child process.
 */
#include "bookformat/BkStorage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/bookformat/BkTestFiles.h"
#include "tests/support/PrivateNames.h"

namespace {

// Ids are stored little-endian, so the lowest byte, 0x54 or 'T', comes first in the file and the
// word reads as text in a dump.
constexpr uint32_t kTOFC = 0x43464F54;  // "TOFC" as stored
constexpr uint32_t kTEXT = 0x54584554;  // "TEXT"

uint32_t NamedId(cBkStorage& s, const char* name) {
    return s.FindStream(name);
}

// The container has to be open and the stream present: GetStreamSize returns its error codes
// through the same unsigned result, and a code would be taken here for a length. A failed read is
// recorded by EXPECT_EQ but the buffer is still returned.
Bytes ReadWhole(cBkStorage& s, uint32_t id) {
    Bytes b(s.GetStreamSize(id));
    EXPECT_EQ(s.ReadAt(id, static_cast<uint32_t>(b.size()), b.data(), 0), 0);
    return b;
}

// Commit is not called here: the destructor at the end of the inner block joins the container, so
// the file can be read only after that block. With no streams there is just header 0, with size 16
// and next header 0.
TEST(BkStorage, EmptyContainerIsSixteenBytes) {
    ScratchDir dir;
    {
        cBkStorage s;
        ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
    }
    EXPECT_EQ(ReadFileBytes(dir / "Book.cvm"), Golden("empty.cvm"));
    EXPECT_EQ(ReadFileBytes(dir / "Book.cvm"), LE32({0, 0, 16, 0}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"Book.cvm"});
}

// The 37 bytes are header 0 (16), the stream's header (16), "A" with its NUL (2) and "xyz" (3).
// The data therefore starts at 16 + 16 + 2 = 34. The first named stream gets id 256 whatever id
// the caller passes, and the lookup by "a" shows that names match without regard to case.
TEST(BkStorage, OneNamedStreamMatchesWorkedExample) {
    ScratchDir dir;
    {
        cBkStorage s;
        ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(s.CreateStream(12345, "A"), 0);  // the id of a named stream is assigned
        uint32_t id = NamedId(s, "a");
        EXPECT_EQ(id, 256u);
        ASSERT_EQ(s.Write(id, 3, "xyz"), 0);
    }
    Bytes file = ReadFileBytes(dir / "Book.cvm");
    EXPECT_EQ(file, Golden("one-stream.cvm"));
    ASSERT_EQ(file.size(), 37u);

    cBkStorage r;
    ASSERT_EQ(r.Open((dir / "Book.cvm").c_str()), 0);
    EXPECT_TRUE(r.IsReadOnly());
    ASSERT_EQ(r.GetStreamTable().GetCount(), 2);
    // Entry 0 of the table is the container itself and its size is that of the whole file, so a
    // container with one stream has two entries.
    const cBkStreamEntry* zero = r.GetStreamTable().GetAt(0);
    EXPECT_EQ(zero->size, 37u);
    const cBkStreamEntry* a = r.GetStreamTable().GetAt(1);
    EXPECT_EQ(a->id, 256u);
    EXPECT_EQ(a->base, 34u);
    EXPECT_STREQ(a->name, "A");
    EXPECT_STREQ(r.GetStreamName(1), "A");
    // GetStreamName takes an index into the table, not an id. The container's own entry has no
    // name, and an index past the last entry gives null rather than failing.
    EXPECT_EQ(r.GetStreamName(0), nullptr);
    EXPECT_EQ(r.GetStreamName(2), nullptr);
    EXPECT_EQ(ReadWhole(r, 256), (Bytes{'x', 'y', 'z'}));
    EXPECT_GT(r.GetModificationTime(), 0);
}

TEST(BkStorage, StreamsJoinInCreationOrder) {
    ScratchDir dir;
    {
        cBkStorage s;
        ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTOFC, nullptr), 0);
        ASSERT_EQ(s.CreateStream(0, "IMAGES"), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);  // stays empty
        ASSERT_EQ(s.Write(kTOFC, 2, "ab"), 0);
        ASSERT_EQ(s.Write(256, 1, "c"), 0);
    }
    // Traced through: header 0 ends at 16; the first stream takes 16 + 2 bytes and ends at 34;
    // "IMAGES" takes a header to 50, a 7-byte name to 57 and one data byte to 58; the empty stream
    // is a bare header ending at 74. Its data start is still written as 74, the end of the file,
    // and next header 0 ends the chain.
    Bytes expect = LE32({0, 0, 16 + 18 + 16 + 7 + 1 + 16, 16});
    for (Bytes part : {LE32({kTOFC, 32, 2, 34}), Bytes{'a', 'b'}, LE32({256, 57, 1, 58}),
                       Bytes{'I', 'M', 'A', 'G', 'E', 'S', 0, 'c'}, LE32({kTEXT, 74, 0, 0})})
        expect.insert(expect.end(), part.begin(), part.end());
    EXPECT_EQ(ReadFileBytes(dir / "Book.cvm"), expect);
}

// Files of the user's at the names a container staged its streams under in
// the past (the id in hexadecimal before the book name's last "."): each is
// left byte for byte, a link is neither followed nor removed, and the book
// builds.
TEST(BkStorage, UserFilesAtStagingNamesSurvive) {
    struct Stream {
        // Zero for the named streams, whose ids are assigned on creation: 256 and then 257, which
        // are the 00000100 and 00000101 in the old names below. Reordering the entries would break
        // that match.
        uint32_t id;
        const char* name;
        const char* oldStagingName;  // in the book's folder, books.d
    } streams[] = {
        {kTOFC, nullptr, "My.Book43464F54.cvm"},
        {kTEXT, nullptr, "My.Book54584554.cvm"},
        {0, "IMAGES", "My.Book00000100.cvm"},
        {0, "BIBLEREF", "My.Book00000101.cvm"},
    };
    for (bool links : {false, true}) {
        ScratchDir dir;
        ASSERT_EQ(mkdir((dir / "books.d").c_str(), 0755), 0);
        std::string victim = dir / "victim.txt";
        WriteFileBytes(victim, {'v', 'i', 'c', 't', 'i', 'm'});
        std::vector<std::string> planted;
        for (const Stream& st : streams) {
            std::string at = dir / (std::string("books.d/") + st.oldStagingName);
            if (links) {
                ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
            } else {
                // The last byte is the file's index, so the check afterwards would also notice two
                // of the user's files being swapped.
                WriteFileBytes(at, {'u', 's', 'e', 'r', static_cast<uint8_t>(planted.size())});
            }
            planted.push_back(at);
        }
        std::string book = dir / "books.d/My.Book.cvm";
        {
            cBkStorage s;
            ASSERT_EQ(s.Create(book.c_str()), 0);
            for (const Stream& st : streams) {
                ASSERT_EQ(s.CreateStream(st.id, st.name), 0);
                uint32_t id = st.name ? NamedId(s, st.name) : st.id;
                ASSERT_EQ(s.Write(id, 5, "bytes"), 0);
            }
            ASSERT_EQ(s.Commit(), 0);
        }
        for (size_t i = 0; i < planted.size(); ++i) {
            if (links) {
                char target[4096];
                // Reading through the link would only show the victim, so the link itself is
                // examined. readlink adds no NUL, which is why the string is built from the
                // returned length.
                ssize_t n = readlink(planted[i].c_str(), target, sizeof target);
                ASSERT_GT(n, 0) << planted[i];
                EXPECT_EQ(std::string(target, static_cast<size_t>(n)), victim);
            } else {
                EXPECT_EQ(ReadFileBytes(planted[i]),
                          (Bytes{'u', 's', 'e', 'r', static_cast<uint8_t>(i)}));
            }
        }
        EXPECT_EQ(ReadFileBytes(victim), (Bytes{'v', 'i', 'c', 't', 'i', 'm'}));
        cBkStorage r;
        ASSERT_EQ(r.Open(book.c_str()), 0);
        EXPECT_EQ(r.GetStreamTable().GetCount(), 5);
        EXPECT_EQ(ReadWhole(r, kTEXT), (Bytes{'b', 'y', 't', 'e', 's'}));
        EXPECT_EQ(dir.List().size(), 2u);  // books.d and the victim
    }
}

// Even a private name may be taken: the container passes it over.
TEST(BkStorage, TakenPrivateNamesArePassedOver) {
    ScratchDir dir;
    WriteFileBytes(dir / ".vf-000000000000.tmp", {'u'});
    // The link points at Book.cvm, which does not exist until the commit. A check that followed
    // links would find nothing there and take the name for free, so a dangling link has to count
    // as taken too.
    ASSERT_EQ(symlink("Book.cvm", (dir / ".vf-222222222222.tmp").c_str()), 0);
    cBkStorage s;
    {
        // The book passes over draw 0 (the user's file) and takes 1; the
        // first stream passes over 2 (the link) and takes 3.
        vftest::PredictablePrivateNames names;
        // Names are drawn while the book and the streams are being created, so the predictable
        // names are needed just for these three calls. Their order matters: another draw in
        // between would shift which creation meets the taken names 0 and 2.
        ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
        ASSERT_EQ(s.CreateStream(kTOFC, nullptr), 0);
    }
    ASSERT_EQ(s.Write(kTEXT, 1, "t"), 0);
    ASSERT_EQ(s.Write(kTOFC, 1, "c"), 0);
    ASSERT_EQ(s.Commit(), 0);
    EXPECT_EQ(ReadFileBytes(dir / ".vf-000000000000.tmp"), Bytes{'u'});
    struct stat st;
    ASSERT_EQ(lstat((dir / ".vf-222222222222.tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Header 0 plus two streams of a 16-byte header and one data byte each: 16 + 2 * 17 = 50.
    EXPECT_EQ(ReadFileBytes(dir / "Book.cvm").size(), 16u + 2 * 17);
    EXPECT_EQ(dir.List().size(), 3u);
}

// Each stream is staged in a private file of its own in the book's folder,
// readable by its owner only; the commit leaves the book alone there.
TEST(BkStorage, StreamsAreStagedInPrivateFiles) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "books").c_str(), 0755), 0);
    cBkStorage s;
    ASSERT_EQ(s.Create((dir / "books/Book.cvm").c_str()), 0);
    ASSERT_EQ(s.CreateStream(kTOFC, nullptr), 0);
    ASSERT_EQ(s.CreateStream(0, "X"), 0);
    // The parent folder shows nothing but "books", so no staging file was put outside the book's
    // own folder.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"books"});
    std::vector<std::string> staged = dir.List("books");
    ASSERT_EQ(staged.size(), 3u);  // the book and two streams
    for (const std::string& name : staged) {
        // rfind with start 0 can match only at the beginning, which makes this a "starts with"
        // test.
        EXPECT_EQ(name.rfind(".vf-", 0), 0u) << name;
        struct stat st;
        ASSERT_EQ(lstat((dir / ("books/" + name)).c_str(), &st), 0);
        // The mask keeps the set-id and sticky bits as well as the permissions, so any extra mode
        // bit fails the comparison.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    ASSERT_EQ(s.Commit(), 0);
    EXPECT_EQ(dir.List("books"), std::vector<std::string>{"Book.cvm"});
    EXPECT_FALSE(s.IsOpen());
}

// Three passes over the same old book: Abandon, then Close, then Commit. The first two have to
// leave the old bytes and no staging files; only the third replaces the book. Its size is then
// header 0, one stream header and four data bytes, 36 in all. A second Commit finds the container
// closed.
TEST(BkStorage, PreviousBookSurvivesUntilCommit) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    WriteFileBytes(path, {'O', 'L', 'D'});
    {
        cBkStorage s;
        ASSERT_EQ(s.Create(path.c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
        ASSERT_EQ(s.Write(kTEXT, 4, "new!"), 0);
        EXPECT_EQ(ReadFileBytes(path), (Bytes{'O', 'L', 'D'}));
        ASSERT_EQ(s.Abandon(), 0);
    }
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'O', 'L', 'D'}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"Book.cvm"});

    {
        cBkStorage s;
        ASSERT_EQ(s.Create(path.c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
        ASSERT_EQ(s.Write(kTEXT, 4, "new!"), 0);
        s.Close();  // closing a container being written abandons it
        EXPECT_FALSE(s.IsOpen());
    }
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'O', 'L', 'D'}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"Book.cvm"});

    {
        cBkStorage s;
        ASSERT_EQ(s.Create(path.c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
        ASSERT_EQ(s.Write(kTEXT, 4, "new!"), 0);
        ASSERT_EQ(s.Commit(), 0);
        EXPECT_EQ(s.Commit(), kBkErrNotOpen);
    }
    EXPECT_EQ(ReadFileBytes(path).size(), 16u + 16 + 4);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"Book.cvm"});
}

TEST(BkStorage, OpeningAndCreatingErrors) {
    ScratchDir dir;
    cBkStorage s;
    EXPECT_EQ(s.Open((dir / "missing.cvm").c_str()), kBkErrCannotOpen);
    EXPECT_EQ(s.Open(dir.path().c_str()), kBkErrCannotOpen);  // a folder
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(s.Open((dir / "pipe").c_str()), kBkErrCannotOpen);  // refused, never waited on
    EXPECT_EQ(s.Create((dir / "no/such/folder.cvm").c_str()), kBkErrNotOpen);
    EXPECT_FALSE(s.IsOpen());
    // The failed calls above left s closed and usable, so this Create works. From here on s is
    // being written, and a further Create or Open is refused without disturbing it: the stream
    // checks below still use it.
    ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
    EXPECT_EQ(s.Create((dir / "Other.cvm").c_str()), kBkErrNotOpen);
    EXPECT_EQ(s.Open((dir / "Book.cvm").c_str()), kBkErrNotOpen);

    // Not open at all.
    cBkStorage closed;
    uint8_t b;
    EXPECT_EQ(closed.CreateStream(1, nullptr), kBkErrNotOpen);
    EXPECT_EQ(closed.Write(1, 1, "x"), kBkErrNotOpen);
    EXPECT_EQ(closed.Read(1, 1, &b), kBkErrNotOpen);
    EXPECT_EQ(closed.Seek(1, 0), kBkErrNotOpen);
    // Tell and GetStreamSize return unsigned values and pass error codes through them. The braces
    // compile only while the code is a constant that fits uint32_t, so a negative code would stop
    // the build here.
    EXPECT_EQ(closed.Tell(1), uint32_t{kBkErrNotOpen});
    EXPECT_EQ(closed.GetStreamSize(1), uint32_t{kBkErrNotOpen});
    EXPECT_EQ(closed.ReadBit(1), kBkErrNotOpen);
    EXPECT_EQ(closed.WriteBit(1, 1), kBkErrNotOpen);
    // Zero can mean "not found" because id 0 belongs to the container and CreateStream gives no
    // stream that id.
    EXPECT_EQ(closed.FindStream("A"), 0u);
    EXPECT_EQ(closed.GetModificationTime(), 0);
    EXPECT_EQ(closed.Commit(), kBkErrNotOpen);
    EXPECT_EQ(closed.Abandon(), kBkErrNotOpen);

    // Stream-level errors while writing.
    EXPECT_EQ(s.Write(kTEXT, 1, "x"), kBkErrNoStream);
    EXPECT_EQ(s.CreateStream(0, nullptr), kBkErrNoStream);  // id 0 is the container
    EXPECT_EQ(s.Write(0, 1, "x"), kBkErrBadArgument);
    ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
    EXPECT_EQ(s.CreateStream(kTEXT, nullptr), kBkErrNoStream);
    ASSERT_EQ(s.CreateStream(0, "Images"), 0);
    // Names are compared without regard to case, so this is a duplicate of "Images".
    EXPECT_EQ(s.CreateStream(0, "IMAGES"), kBkErrNoStream);
    EXPECT_EQ(s.CreateStream(0, std::string(kBkMaxStreamName + 1, 'n').c_str()), kBkErrBadArgument);
    EXPECT_EQ(s.AddFileStream(0, (dir / "pipe").c_str(), "pipe"), kBkErrNotOpen);
    // A bit has to be 0 or 1; other values are refused rather than cut down to their lowest bit.
    EXPECT_EQ(s.WriteBit(kTEXT, 2), kBkErrBadArgument);
    EXPECT_EQ(s.WriteString(kTEXT, "x", 2), kBkErrBadArgument);
    // A write of no bytes succeeds even with a null pointer. The size check that follows also
    // proves that the refused WriteBit and WriteString left nothing behind.
    EXPECT_EQ(s.Write(kTEXT, 0, nullptr), 0);
    EXPECT_EQ(s.GetStreamSize(kTEXT), 0u);
    // Without this the destructor would commit the container and write Book.cvm.
    s.Abandon();
}

TEST(BkStorage, ReadsAndSeeksAtAndPastTheEnd) {
    ScratchDir dir;
    {
        cBkStorage s;
        ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
        ASSERT_EQ(s.Write(kTEXT, 5, "hello"), 0);
    }
    cBkStorage r;
    ASSERT_EQ(r.Open((dir / "Book.cvm").c_str()), 0);
    char buf[8] = {};
    EXPECT_EQ(r.Read(kTEXT, 5, buf), 0);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(r.Tell(kTEXT), 5u);
    // A read that cannot be met in full fails and leaves the position alone. Below, 5 bytes from
    // position 1 would need offset 6 of a 5-byte stream, so the position stays at 1. Seeking to 5,
    // just past the last byte, is allowed, while 6 is refused, again without moving.
    EXPECT_EQ(r.Read(kTEXT, 1, buf), kBkErrPastEnd);
    EXPECT_EQ(r.Tell(kTEXT), 5u);
    EXPECT_EQ(r.Seek(kTEXT, 1), 0);
    EXPECT_EQ(r.Read(kTEXT, 5, buf), kBkErrPastEnd);
    EXPECT_EQ(r.Tell(kTEXT), 1u);
    EXPECT_EQ(r.Seek(kTEXT, 5), 0);
    EXPECT_EQ(r.Seek(kTEXT, 6), kBkErrPastEnd);
    EXPECT_EQ(r.Tell(kTEXT), 5u);
    // 1 + 4 = 5 is exactly the end of the stream, so this read is the largest that fits from
    // offset 1.
    EXPECT_EQ(r.ReadAt(kTEXT, 4, buf, 1), 0);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_EQ(r.ReadBit(kTEXT), kBkErrPastEnd);
    EXPECT_EQ(r.Read(kTOFC, 1, buf), kBkErrNoStream);
    EXPECT_EQ(r.Tell(kTOFC), uint32_t{kBkErrNoStream});
    // A container opened for reading takes no writes.
    EXPECT_EQ(r.Write(kTEXT, 1, "x"), kBkErrNotOpen);
    EXPECT_EQ(r.CreateStream(kTOFC, nullptr), kBkErrNotOpen);
    EXPECT_EQ(r.WriteBit(kTEXT, 1), kBkErrNotOpen);
    EXPECT_EQ(r.Commit(), kBkErrNotOpen);
}

TEST(BkStorage, Strings) {
    ScratchDir dir;
    cBkStorage s;
    ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
    ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
    // Offsets used below: "first" and its NUL fill 0 to 5, the long text starts at 6 with its NUL
    // at 1006, the empty string is a single NUL at 1007, and "end" starts at 1008 with no NUL
    // after it.
    ASSERT_EQ(s.WriteString(kTEXT, "first", 1), 0);
    std::string longText(1000, 'q');
    ASSERT_EQ(s.WriteString(kTEXT, longText.c_str(), 1), 0);
    ASSERT_EQ(s.WriteString(kTEXT, "", 1), 0);
    ASSERT_EQ(s.Write(kTEXT, 3, "end"), 0);  // no NUL after this

    int code = -1;
    EXPECT_EQ(s.GetStringLength(kTEXT, 0, &code), 5u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(s.GetStringLength(kTEXT, 6, &code), 1000u);
    // A length of 0 is ambiguous by itself: at 1007 it is a real empty string with code 0, at 1008
    // it means that no NUL was found before the end. Only the code tells them apart.
    EXPECT_EQ(s.GetStringLength(kTEXT, 1007, &code), 0u);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(s.Seek(kTEXT, 2), 0);
    EXPECT_EQ(s.GetStringLength(kTEXT, 1008, &code), 0u);
    EXPECT_EQ(code, kBkErrPastEnd);
    EXPECT_EQ(s.Tell(kTEXT), 2u);  // the position is restored
    s.GetStringLength(kTEXT, 5000, &code);
    EXPECT_EQ(code, kBkErrPastEnd);

    // The old contents show that ReadString replaces the text rather than adding to it. When the
    // read fails, as at 1008, the text is left empty and not stale.
    cQString text("stale");
    EXPECT_EQ(s.ReadString(kTEXT, text, 6), 0);
    EXPECT_EQ(std::string(text.GetData()), longText);
    EXPECT_EQ(s.Tell(kTEXT), 1007u);  // after the NUL
    EXPECT_EQ(s.ReadString(kTEXT, text, 1), 0);
    EXPECT_STREQ(text.GetData(), "irst");
    EXPECT_EQ(s.ReadString(kTEXT, text, 1008), kBkErrPastEnd);
    EXPECT_TRUE(text.IsEmpty());
    // "ABC" with its NUL takes offsets 1 to 4, so the NUL lands on the 't' of "first". The string
    // at 0 then ends there as "fABC", and the old NUL at 5 stays in the stream behind it.
    ASSERT_EQ(s.WriteStringAt(kTEXT, "ABC", 1, 1), 0);
    EXPECT_EQ(s.ReadString(kTEXT, text, 0), 0);
    EXPECT_STREQ(text.GetData(), "fABC");
    s.Abandon();
}

// Bits as bytes in the file: most significant first, a fresh byte after
// eight bits or after any byte operation.
TEST(BkStorage, BitsPackMostSignificantFirst) {
    ScratchDir dir;
    {
        cBkStorage s;
        ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
        // Packs to binary 10110010, which is 0xB2. GetBitIndex gives the place of the next bit,
        // counting down from 7, and 7 means that the next bit starts a fresh byte.
        for (int bit : {1, 0, 1, 1, 0, 0, 1, 0}) ASSERT_EQ(s.WriteBit(kTEXT, bit), 0);
        EXPECT_EQ(s.GetBitIndex(kTEXT), 7);
        EXPECT_EQ(s.GetStreamSize(kTEXT), 1u);
        ASSERT_EQ(s.WriteBit(kTEXT, 1), 0);  // a second byte
        EXPECT_EQ(s.GetBitIndex(kTEXT), 6);
        EXPECT_EQ(s.GetStreamSize(kTEXT), 2u);
        // The position is already past the byte being filled, so a byte write goes after it and
        // not into it. The second byte thus stays 0x80, with its unwritten bits zero.
        EXPECT_EQ(s.Tell(kTEXT), 2u);
        ASSERT_EQ(s.Write(kTEXT, 1, "\xFF"), 0);  // ends the partial byte
        EXPECT_EQ(s.GetBitIndex(kTEXT), 7);
        ASSERT_EQ(s.WriteBit(kTEXT, 0), 0);
        ASSERT_EQ(s.WriteBit(kTEXT, 1), 0);
        // A seek to the current position keeps the partial byte going.
        ASSERT_EQ(s.Seek(kTEXT, s.Tell(kTEXT)), 0);
        // The bits 0, 1 and this 1 share the fourth byte: binary 01100000, or 0x60. Had the seek
        // ended the partial byte, this bit would have begun a fifth byte.
        ASSERT_EQ(s.WriteBit(kTEXT, 1), 0);
        // Writing bits over existing bytes keeps the bits not written.
        ASSERT_EQ(s.Seek(kTEXT, 2), 0);
        // Clears just the top bit of the 0xFF at offset 2, giving 0x7F. The size stays 4 because
        // the byte was there already.
        ASSERT_EQ(s.WriteBit(kTEXT, 0), 0);
        EXPECT_EQ(s.GetStreamSize(kTEXT), 4u);
        // Read back while writing: the partial byte is in the stream already.
        uint8_t back[4];
        ASSERT_EQ(s.ReadAt(kTEXT, 4, back, 0), 0);
        EXPECT_EQ(Bytes(back, back + 4), (Bytes{0xB2, 0x80, 0x7F, 0x60}));
    }
    cBkStorage r;
    ASSERT_EQ(r.Open((dir / "Book.cvm").c_str()), 0);
    EXPECT_EQ(ReadWhole(r, kTEXT), (Bytes{0xB2, 0x80, 0x7F, 0x60}));
    ASSERT_EQ(r.Seek(kTEXT, 0), 0);
    std::string bits;
    for (int i = 0; i < 12; ++i) bits += char('0' + r.ReadBit(kTEXT));
    EXPECT_EQ(bits, "101100101000");
    // Twelve bits are the whole first byte and four bits of the second, so bit 3 is next. The byte
    // read that follows drops those four bits and returns the third byte.
    EXPECT_EQ(r.GetBitIndex(kTEXT), 3);
    uint8_t b;
    ASSERT_EQ(r.Read(kTEXT, 1, &b), 0);  // a byte read ends the partial byte
    EXPECT_EQ(b, 0x7F);
    EXPECT_EQ(r.ReadBit(kTEXT), 0);
    EXPECT_EQ(r.ReadBit(kTEXT), 1);
    EXPECT_EQ(r.ReadBit(kTEXT), 1);
    EXPECT_EQ(r.ReadBit(kTEXT), 0);
}

// The header is rewritten 1000 times while the data after it grows by one byte a turn. Whenever
// the header really reaches the stream, size, position and reads have to behave as if it were
// written at once: in turn n the position is 8 and the size 8 + n.
TEST(BkStorage, DeferredHeaderKeepsBytesAndStreamState) {
    ScratchDir dir;
    Bytes expect;
    {
        cBkStorage s;
        ASSERT_EQ(s.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTOFC, nullptr), 0);
        uint8_t header[8] = {};
        for (uint32_t n = 0; n < 1000; ++n) {
            memcpy(header, &n, 4);
            ASSERT_EQ(s.WriteHeaderDeferred(kTOFC, 8, header), 0);
            EXPECT_EQ(s.Tell(kTOFC), 8u);
            EXPECT_EQ(s.GetStreamSize(kTOFC), 8u + n);
            ASSERT_EQ(s.WriteAt(kTOFC, 1, "d", s.GetStreamSize(kTOFC)), 0);
        }
        // Read back through the container: the latest header is there.
        uint8_t back[8];
        ASSERT_EQ(s.ReadAt(kTOFC, 8, back, 0), 0);
        EXPECT_EQ(Bytes(back, back + 8), Bytes(header, header + 8));
        // A shorter header later changes only its own bytes.
        ASSERT_EQ(s.WriteHeaderDeferred(kTOFC, 2, "\x01\x02"), 0);
        ASSERT_EQ(s.WriteHeaderDeferred(kTOFC, 1, "\x09"), 0);
        // Of the two short headers, 01 02 and then 09, the second replaces only byte 0, so 09 02
        // remains and the other six bytes come from the last full header. No read comes between
        // them and the join, so the join itself has to bring both in.
        expect = {0x09, 0x02, header[2], header[3], 0, 0, 0, 0};
        expect.insert(expect.end(), 1000, 'd');
    }
    cBkStorage r;
    ASSERT_EQ(r.Open((dir / "Book.cvm").c_str()), 0);
    EXPECT_EQ(ReadWhole(r, kTOFC), expect);
}

TEST(BkStorage, AddedFilesAreReadAtTheJoin) {
    ScratchDir dir;
    WriteFileBytes(dir / "one.png", {1, 2, 3});
    WriteFileBytes(dir / "two.png", {});
    {
        cBkStorage s;
        ASSERT_EQ(s.Create((dir / "Images.bin").c_str()), 0);
        ASSERT_EQ(s.AddFileStream(0, (dir / "one.png").c_str(), "one.png"), 0);
        ASSERT_EQ(s.AddFileStream(0, (dir / "two.png").c_str(), "two.png"), 0);
        // Fails as a duplicate name, although the file exists. The next two fail because the file
        // is missing, and because id 0 without a name identifies no stream.
        EXPECT_EQ(s.AddFileStream(0, (dir / "one.png").c_str(), "ONE.PNG"), kBkErrNoStream);
        EXPECT_EQ(s.AddFileStream(0, (dir / "none.png").c_str(), "none.png"), kBkErrNotOpen);
        EXPECT_EQ(s.AddFileStream(0, (dir / "one.png").c_str(), nullptr), kBkErrNoStream);
        EXPECT_EQ(s.GetStreamSize(256), 3u);
        EXPECT_EQ(s.Tell(256), 3u);  // the position starts at the end
        // An added stream is backed by the user's file, so it can be read through the container
        // but not written.
        EXPECT_EQ(s.Write(256, 1, "x"), kBkErrNotOpen);
        uint8_t back[3];
        ASSERT_EQ(s.ReadAt(256, 3, back, 0), 0);
        EXPECT_EQ(Bytes(back, back + 3), (Bytes{1, 2, 3}));
        // The file is taken as it is at the join.
        WriteFileBytes(dir / "one.png", {7, 8, 9});
    }
    cBkStorage r;
    ASSERT_EQ(r.Open((dir / "Images.bin").c_str()), 0);
    EXPECT_EQ(ReadWhole(r, r.FindStream("one.png")), (Bytes{7, 8, 9}));
    EXPECT_EQ(r.GetStreamSize(r.FindStream("TWO.png")), 0u);
    EXPECT_TRUE(FileExists(dir / "one.png"));  // added files stay in place
}

// The added file is changed after its size was recorded. Cut from 4 bytes to 1 it gives a short
// read; removed, it can no longer be opened. Either way the old Images.bin has to stay as it was.
TEST(BkStorage, CommitFailsWhenAnAddedFileShrankOrVanished) {
    ScratchDir dir;
    std::string path = dir / "Images.bin";
    WriteFileBytes(path, {'O', 'L', 'D'});
    for (bool remove : {false, true}) {
        WriteFileBytes(dir / "pic.png", {1, 2, 3, 4});
        cBkStorage s;
        ASSERT_EQ(s.Create(path.c_str()), 0);
        ASSERT_EQ(s.CreateStream(kTEXT, nullptr), 0);
        ASSERT_EQ(s.AddFileStream(0, (dir / "pic.png").c_str(), "pic"), 0);
        if (remove)
            unlink((dir / "pic.png").c_str());
        else
            WriteFileBytes(dir / "pic.png", {1});
        EXPECT_EQ(s.Commit(), remove ? kBkErrNotOpen : kBkErrShortRead);
        EXPECT_EQ(ReadFileBytes(path), (Bytes{'O', 'L', 'D'}));
        // s is still alive here, so the staging file of the empty stream must have been removed by
        // the failed Commit itself and not by the destructor.
        std::vector<std::string> left = dir.List();
        EXPECT_EQ(left.size(), remove ? 1u : 2u);  // Images.bin (and pic.png)
    }
}

// Run in a child with few descriptors: exits 0 when 300 added files join.
[[noreturn]] void AddManyFilesWithFewDescriptors(const ScratchDir& dir) {
    struct rlimit lim = {48, 48};
    setrlimit(RLIMIT_NOFILE, &lim);
    cBkStorage s;
    if (s.Create((dir / "Images.bin").c_str())) exit(2);
    for (int i = 0; i < 300; ++i) {
        std::string name = dir / ("f" + std::to_string(i));
        FILE* f = fopen(name.c_str(), "wb");
        if (!f) exit(3);
        fputc(i & 0xFF, f);
        fclose(f);
        if (s.AddFileStream(0, name.c_str(), name.c_str())) exit(4);
    }
    if (s.Commit()) exit(5);
    cBkStorage r;
    if (r.Open((dir / "Images.bin").c_str())) exit(6);
    // 300 files plus the container's own entry. The last file has id 256 + 299 = 555 and holds 299
    // & 0xFF = 43.
    if (r.GetStreamTable().GetCount() != 301) exit(7);
    uint8_t b = 0;
    if (r.ReadAt(256 + 299, 1, &b, 0) || b != (299 & 0xFF)) exit(8);
    exit(0);
}

// Thousands of added files never hold a descriptor each.
TEST(BkStorage, AddedFilesNeedNoDescriptors) {
    ScratchDir dir;
    EXPECT_EXIT(AddManyFilesWithFewDescriptors(dir), ::testing::ExitedWithCode(0), "");
}

// One way of running out of space: how many streams to write, how many bytes each, and the largest
// size a file may reach. The relation between the last two decides whether the staging or the join
// fails.
struct FullDiskCase {
    const char* what;
    int streams;
    uint32_t streamBytes;
    rlim_t limit;
};

// Run in a child under a file size limit: exits 0 when the commit reports
// the failure with a write or read code.
[[noreturn]] void CommitUnderSizeLimit(const std::string& path, const FullDiskCase& c) {
    // By default this signal kills the process when a write passes the size limit. Ignored, it
    // lets the write fail with an error, which is what the container has to handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {c.limit, c.limit};
    setrlimit(RLIMIT_FSIZE, &lim);
    cBkStorage s;
    if (s.Create(path.c_str())) exit(2);
    std::vector<uint8_t> chunk(1000, 0x5A);
    for (int k = 0; k < c.streams; ++k) {
        if (s.CreateStream(0x41414141u + k, nullptr)) exit(3);
        // The results of Write are dropped: whether or not an earlier call reported the failure,
        // Commit has to report it in the end.
        for (uint32_t done = 0; done < c.streamBytes; done += 1000)
            s.Write(0x41414141u + k, 1000, chunk.data());
    }
    int code = s.Commit();
    // Any other result gives a nonzero status, including a commit that succeeds: code 0 becomes
    // 10. The remainder keeps the status small enough for an exit code. As exit runs no destructor
    // for s, the clean folder the parent expects must come from Commit alone.
    exit(code == kBkErrWriteFailed || code == kBkErrShortRead ? 0 : 10 + code % 100);
}

// A file size limit makes writes fail as a full disk would. Whatever fails,
// the commit reports it, nothing appears under the book's name, the previous
// book stays and no temporary file is left behind.
TEST(BkStorage, FullDiskFailsTheCommit) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    // With a limit of 100000 bytes, one stream of 400000 cannot even be staged. Three of 60000
    // can, but together with their headers they join to more than 180000, so the second case fails
    // only at the join.
    const FullDiskCase cases[] = {
        {"the stream files fill up", 1, 400000, 100000},
        {"the joined file fills up", 3, 60000, 100000},
    };
    for (const FullDiskCase& c : cases) {
        WriteFileBytes(path, {'O', 'L', 'D'});
        EXPECT_EXIT(CommitUnderSizeLimit(path, c), ::testing::ExitedWithCode(0), "") << c.what;
        EXPECT_EQ(ReadFileBytes(path), (Bytes{'O', 'L', 'D'})) << c.what;
        EXPECT_EQ(dir.List(), std::vector<std::string>{"Book.cvm"}) << c.what;
    }
}

TEST(BkStorage, SizesPastFourGigabytesAreRefused) {
    ScratchDir dir;
    std::string big = dir / "big.bin", half = dir / "half.bin";
    // The first size is 4 GiB, one more than 32 bits can hold, so adding it is refused. The second
    // is 2.25 GiB and can be added alone, but two make 4.5 GiB, which Commit refuses. Both
    // literals need the ll suffix so that the pairs in the list have one type.
    for (auto [name, size] : {std::pair{big, 0x100000000ll}, std::pair{half, 0x90000000ll}}) {
        FILE* f = fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Extends the file without writing data, so where sparse files are supported these
        // gigabytes take almost no disk space.
        if (ftruncate(fileno(f), size) != 0) {
            fclose(f);
            GTEST_SKIP() << "no sparse files here";
        }
        fclose(f);
    }
    std::string path = dir / "Book.cvm";
    cBkStorage s;
    ASSERT_EQ(s.Create(path.c_str()), 0);
    EXPECT_EQ(s.AddFileStream(0, big.c_str(), "big"), kBkErrPastEnd);
    ASSERT_EQ(s.AddFileStream(0, half.c_str(), "one"), 0);
    ASSERT_EQ(s.AddFileStream(0, half.c_str(), "two"), 0);
    EXPECT_EQ(s.Commit(), kBkErrPastEnd);  // the joined book would not fit 32-bit offsets
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"big.bin", "half.bin"}));
}

TEST(BkStorage, NestedContainerSharesTheFile) {
    ScratchDir dir;
    WriteFileBytes(dir / "a.txt", {'a', 'a'});
    WriteFileBytes(dir / "b.txt", {'b'});
    {
        cBkStorage files;
        ASSERT_EQ(files.Create((dir / "Files.bin").c_str()), 0);
        ASSERT_EQ(files.AddFileStream(0, (dir / "a.txt").c_str(), "a.txt"), 0);
        ASSERT_EQ(files.AddFileStream(0, (dir / "b.txt").c_str(), "b.txt"), 0);
        // Files.bin has to be complete before it is added to the book, so it is committed here
        // rather than left to the destructor, which would run after the book's own.
        ASSERT_EQ(files.Commit(), 0);
        cBkStorage book;
        ASSERT_EQ(book.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(book.CreateStream(kTEXT, nullptr), 0);
        ASSERT_EQ(book.Write(kTEXT, 3, "txt"), 0);
        ASSERT_EQ(book.AddFileStream(0, (dir / "Files.bin").c_str(), "IMAGES"), 0);
    }
    for (bool nestedFirst : {true, false}) {
        // Allocated with new so that the loop can choose which container is destroyed first.
        auto* book = new cBkStorage;
        ASSERT_EQ(book->Open((dir / "Book.cvm").c_str()), 0);
        uint32_t id = book->FindStream("images");
        ASSERT_EQ(id, 256u);
        auto* nested = new cBkStorage;
        // A missing parent counts as not open, while the container's own id 0 and an unknown id
        // are bad arguments. None of these stops the valid call that follows; once nested is open,
        // a second OpenNested is refused.
        EXPECT_EQ(nested->OpenNested(nullptr, id), kBkErrNotOpen);
        EXPECT_EQ(nested->OpenNested(book, 0), kBkErrBadArgument);
        EXPECT_EQ(nested->OpenNested(book, 999), kBkErrBadArgument);
        ASSERT_EQ(nested->OpenNested(book, id), 0);
        EXPECT_EQ(nested->OpenNested(book, id), kBkErrNotOpen);
        EXPECT_EQ(ReadWhole(*nested, nested->FindStream("A.TXT")), (Bytes{'a', 'a'}));
        EXPECT_EQ(ReadWhole(*nested, nested->FindStream("b.txt")), (Bytes{'b'}));
        EXPECT_EQ(ReadWhole(*book, kTEXT), (Bytes{'t', 'x', 't'}));
        // Either may go first; the file is closed once, by the last.
        if (nestedFirst) {
            delete nested;
            EXPECT_EQ(ReadWhole(*book, kTEXT), (Bytes{'t', 'x', 't'}));
            delete book;
        } else {
            delete book;
            EXPECT_EQ(ReadWhole(*nested, nested->FindStream("b.txt")), (Bytes{'b'}));
            delete nested;
        }
    }
    // A container being written has its streams elsewhere: nothing to nest.
    cBkStorage writing, nested;
    ASSERT_EQ(writing.Create((dir / "W.cvm").c_str()), 0);
    ASSERT_EQ(writing.CreateStream(kTEXT, nullptr), 0);
    EXPECT_EQ(nested.OpenNested(&writing, kTEXT), kBkErrNotOpen);
    writing.Abandon();
}

// The damage a container's directory reports: its code, the offset in the
// container of the field found wrong and the field's name, and this reader.
void ExpectDamage(const cBkStorage& s, int code, uint32_t offset, const char* field) {
    const cBkDamage& d = s.GetDamage();
    EXPECT_EQ(d.code, code);
    // Without damage there is no offset or field to compare.
    if (code == 0) return;
    EXPECT_EQ(d.offset, offset);
    EXPECT_STREQ(d.what, field);
    EXPECT_STREQ(d.FileName(), "BkStorage.cpp");
    // The match stops after the colon, so whatever Describe puts there is not pinned by the test.
    EXPECT_EQ(d.Describe().rfind(std::to_string(code) + " at offset " + std::to_string(offset) +
                                     ", " + field + " (BkStorage.cpp:",
                                 0),
              0u)
        << d.Describe();
}

// A container written by this class, then damaged in one way at a time: the
// code, and where the damage was found (offsets worked out from the layout).
TEST(BkStorage, DamagedDirectoriesGiveCodes) {
    Bytes good = Golden("one-stream.cvm");  // {0,0,37,16} {256,34,3,0} "A\0" "xyz"
    // Takes the bytes by value and returns the changed copy, so good stays intact and every case
    // starts from the same container. Useful offsets: header 0 has id, data start, size and next
    // at 0, 4, 8 and 12; the stream's header has them at 16, 20, 24 and 28; the name is at 32 and
    // the data at 34.
    auto patch32 = [](Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    Bytes twoStreams = Golden("one-stream.cvm");
    // The second stream is a bare header at 37, where the first one's data ends, so the container
    // grows to 53. Its data start of 53 with size 0 is valid, as the "two streams" case shows.
    twoStreams = patch32(twoStreams, 8, 37 + 16);
    twoStreams = patch32(twoStreams, 28, 37);  // next header at 37
    Bytes second = LE32({257, 53, 0, 0});
    twoStreams.insert(twoStreams.end(), second.begin(), second.end());

    // The patched values sit just outside what is allowed. Container size 38 exceeds the 37 bytes
    // present and 15 is less than one header; data of 4 bytes at 34 would end at 38; a next header
    // at 30 would lie within the stream before it; a data start of 33 leaves one byte for the
    // name, the 'A', and no room for its NUL.
    struct Case {
        const char* what;
        Bytes file;
        int code;
        // The container's own entry is present even when header 0 is unreadable, so the count is
        // at least 1. A stream with a bad id, data range or name is not added, but one whose
        // fields are good and whose next header is wrong is, hence 2 for the broken chains.
        int entries;  // entries in the directory afterwards
        uint32_t offset;
        const char* field;
    } cases[] = {
        {"intact", good, 0, 2, 0, nullptr},
        {"empty file", {}, kBkErrShortRead, 1, 0, "stream header"},
        {"shorter than header 0", Bytes(good.begin(), good.begin() + 10), kBkErrShortRead, 1, 0,
         "stream header"},
        {"header 0 claims more than the file", patch32(good, 8, 38), kBkErrPastEnd, 1, 8,
         "container size"},
        {"header 0 smaller than a header", patch32(good, 8, 15), kBkErrPastEnd, 1, 8,
         "container size"},
        {"header 0 with an id", patch32(good, 0, 5), kBkErrPastEnd, 1, 0, "stream id"},
        {"header 0 with data", patch32(good, 4, 16), kBkErrPastEnd, 1, 4, "data start"},
        {"chain past the end", patch32(good, 12, 30), kBkErrPastEnd, 1, 12, "next header"},
        {"chain to itself", patch32(good, 28, 16), kBkErrPastEnd, 2, 28, "next header"},
        {"chain backwards", patch32(twoStreams, 28, 8), kBkErrPastEnd, 2, 28, "next header"},
        {"data past the container", patch32(good, 24, 4), kBkErrPastEnd, 1, 24, "data size"},
        {"data start inside the header", patch32(good, 20, 20), kBkErrPastEnd, 1, 20, "data start"},
        {"name without its NUL", patch32(good, 20, 33), kBkErrPastEnd, 1, 32, "stream name"},
        {"second id 0", patch32(good, 16, 0), kBkErrNoStream, 1, 16, "stream id"},
        {"duplicate id", patch32(twoStreams, 37, 256), kBkErrNoStream, 2, 37, "stream id"},
        {"two streams", twoStreams, 0, 3, 0, nullptr},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir / "Bad.cvm", c.file);
        cBkStorage r;
        EXPECT_EQ(r.Open((dir / "Bad.cvm").c_str()), c.code);
        // The table and the damage can still be read after a failed Open; Close is what clears the
        // damage.
        EXPECT_EQ(r.GetStreamTable().GetCount(), c.entries);
        ExpectDamage(r, c.code, c.offset, c.field);
        r.Close();
        EXPECT_FALSE(r.GetDamage().IsDamaged());
    }

    // A name longer than the cap.
    Bytes longName = LE32({0, 0, 0, 16});
    Bytes h = LE32({256, 0, 1, 0});
    longName.insert(longName.end(), h.begin(), h.end());
    longName.insert(longName.end(), kBkMaxStreamName + 1, 'n');
    longName.push_back(0);
    longName.push_back('d');
    longName = patch32(longName, 8, static_cast<uint32_t>(longName.size()));
    // Points the data start at the final 'd', so sizes, chain and NUL are all consistent and only
    // the name's length is wrong. The damage is reported at the data start, since that field sets
    // how much room the name takes.
    longName = patch32(longName, 20, static_cast<uint32_t>(longName.size() - 1));
    WriteFileBytes(dir / "Bad.cvm", longName);
    cBkStorage r;
    EXPECT_EQ(r.Open((dir / "Bad.cvm").c_str()), kBkErrPastEnd);
    ExpectDamage(r, kBkErrPastEnd, 20, "data start");

    // A nested container that claims more than its stream.
    Bytes inner = LE32({0, 0, 100, 0});
    Bytes outer = LE32({0, 0, 48, 16});
    Bytes oh = LE32({kTEXT, 32, 16, 0});
    outer.insert(outer.end(), oh.begin(), oh.end());
    outer.insert(outer.end(), inner.begin(), inner.end());
    WriteFileBytes(dir / "Nest.cvm", outer);
    cBkStorage book, nested;
    ASSERT_EQ(book.Open((dir / "Nest.cvm").c_str()), 0);
    EXPECT_EQ(nested.OpenNested(&book, kTEXT), kBkErrPastEnd);
    ExpectDamage(nested, kBkErrPastEnd, 8, "container size");  // offsets in the nested one
    EXPECT_FALSE(book.GetDamage().IsDamaged());
    // And a stream too short to hold header 0.
    outer = patch32(outer, 24, 8);
    outer = patch32(outer, 8, 40);
    outer.resize(40);
    WriteFileBytes(dir / "Nest.cvm", outer);
    cBkStorage book2, nested2;
    ASSERT_EQ(book2.Open((dir / "Nest.cvm").c_str()), 0);
    EXPECT_EQ(nested2.OpenNested(&book2, kTEXT), kBkErrPastEnd);
    ExpectDamage(nested2, kBkErrPastEnd, 0, "stream header");
}

// Random streams, random writes, seeks and bits against a model; read back
// while writing and after the join.
TEST(BkStorage, RandomContentsRoundTrip) {
    ScratchDir dir;
    // The fixed seed makes each run repeat the same operations, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 20; ++round) {
        std::string path = dir / "Book.cvm";
        std::map<uint32_t, Bytes> model;
        std::map<uint32_t, std::string> names;
        {
            cBkStorage s;
            ASSERT_EQ(s.Create(path.c_str()), 0);
            int streams = 1 + rng() % 8;
            std::vector<uint32_t> ids;
            for (int k = 0; k < streams; ++k) {
                if (rng() % 2) {
                    std::string name = "s" + std::to_string(round) + "_" + std::to_string(k);
                    ASSERT_EQ(s.CreateStream(0, name.c_str()), 0);
                    uint32_t id = s.FindStream(name.c_str());
                    names[id] = name;
                    ids.push_back(id);
                } else {
                    uint32_t id = 0x41414141 + k;
                    ASSERT_EQ(s.CreateStream(id, nullptr), 0);
                    ids.push_back(id);
                }
                // Makes an empty entry, so that a stream which gets no data is still counted and
                // compared after the join.
                model[ids.back()];
            }
            for (int op = 0; op < 400; ++op) {
                uint32_t id = ids[rng() % ids.size()];
                Bytes& m = model[id];
                // Taken from the container before each operation, so the model keeps bytes only
                // and no position of its own.
                uint32_t pos = s.Tell(id);
                switch (rng() % 5) {
                    case 0:
                    case 1: {
                        Bytes data(rng() % 300);
                        for (auto& b : data) b = static_cast<uint8_t>(rng());
                        ASSERT_EQ(s.Write(id, static_cast<uint32_t>(data.size()), data.data()), 0);
                        if (pos + data.size() > m.size()) m.resize(pos + data.size());
                        std::copy(data.begin(), data.end(), m.begin() + pos);
                        break;
                    }
                    case 2:
                        // The + 1 lets the seek land exactly on the end, from where the next write
                        // appends.
                        ASSERT_EQ(s.Seek(id, m.empty() ? 0 : rng() % (m.size() + 1)), 0);
                        break;
                    case 3: {
                        // A run of bits from a fresh byte.
                        int n = 1 + rng() % 20;
                        uint32_t at = pos;
                        ASSERT_EQ(s.Write(id, 0, nullptr), 0);
                        // The model puts bit i in byte at + i / 8, which is true only if the run
                        // begins on a fresh byte. If a partial byte is still going, the operation
                        // is skipped.
                        if (s.GetBitIndex(id) != 7) break;
                        for (int i = 0; i < n; ++i) {
                            int bit = rng() % 2;
                            ASSERT_EQ(s.WriteBit(id, bit), 0);
                            uint32_t byte = at + i / 8;
                            if (byte >= m.size()) m.resize(byte + 1);
                            // For example, bit 9 of a run at 5 goes to byte 5 + 1 = 6 with mask
                            // 0x80 >> 1 = 0x40. Setting or clearing through the mask leaves the
                            // byte's other bits as they were, as the container does when bits are
                            // written over existing data.
                            uint8_t mask = 0x80 >> (i % 8);
                            m[byte] = bit ? (m[byte] | mask) : (m[byte] & ~mask);
                        }
                        break;
                    }
                    case 4: {
                        // An empty stream has no offset to pick, and the remainder by zero on the
                        // next line would be undefined. Otherwise at + n is at most the size, so
                        // the read stays inside the stream.
                        if (m.empty()) break;
                        uint32_t at = rng() % m.size();
                        uint32_t n = 1 + rng() % (m.size() - at);
                        Bytes back(n);
                        ASSERT_EQ(s.ReadAt(id, n, back.data(), at), 0);
                        ASSERT_EQ(back, Bytes(m.begin() + at, m.begin() + at + n));
                        break;
                    }
                }
                ASSERT_EQ(s.GetStreamSize(id), m.size());
            }
        }
        cBkStorage r;
        ASSERT_EQ(r.Open(path.c_str()), 0);
        ASSERT_EQ(r.GetStreamTable().GetCount(), static_cast<int>(model.size()) + 1);
        for (auto& [id, bytes] : model) {
            EXPECT_EQ(ReadWhole(r, id), bytes);
            if (names.count(id)) {
                EXPECT_EQ(r.FindStream(names[id].c_str()), id);
            }
        }
        // The size of stream 0 is the whole file, headers and names included.
        EXPECT_EQ(r.GetStreamSize(0), ReadFileBytes(path).size());
    }
}

}  // namespace
