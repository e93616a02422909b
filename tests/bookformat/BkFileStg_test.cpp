/*
 * Packs files into a container on disk, stores that container whole as one stream of a book, and
 * reads the files back from inside the book. The tests add files by name, let Commit() or the
 * destructor finish the container, then reach the contents through OpenNested() while the book
 * stays open. Two more tests cover a Create() that fails and a container given up with Abandon().
 */
#include "bookformat/BkFileStg.h"

#include "bookformat/BkSubstorageSupport.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/bookformat/BkTestFiles.h"

namespace {

// A null pointer gives an empty vector, so a block without memory compares equal to no bytes.
Bytes BlockBytes(const cPlatformMemPtr& block) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(block.GetPtr());
    return p ? Bytes(p, p + block.GetSize()) : Bytes();
}

// A book holding a file container as its "IMAGES" stream, as the builder
// stores one, read back through a nested file container.
TEST(BkFileStg, FilesRoundTripThroughABook) {
    ScratchDir dir;
    WriteFileBytes(dir / "lamb.png", {1, 2, 3, 4, 5});
    WriteFileBytes(dir / "empty.gif", {});
    {
        cBkFileStg files;
        EXPECT_EQ(files.AddFile((dir / "lamb.png").c_str(), nullptr), -1);  // none held
        EXPECT_FALSE(files.IsOpen());
        ASSERT_EQ(files.Create((dir / "ImageFiles.bin").c_str()), 0);
        // A holder takes one container: a second Create() is refused and the first stays in use,
        // as the next AddFile() shows.
        EXPECT_EQ(files.Create((dir / "Other.bin").c_str()), -1);
        ASSERT_EQ(files.AddFile((dir / "lamb.png").c_str(), "lamb.png"), 0);
        ASSERT_EQ(files.AddFile((dir / "empty.gif").c_str(), nullptr), 0);  // named by its path
        // Names are compared without regard to case, so this one is already taken.
        EXPECT_EQ(files.AddFile((dir / "lamb.png").c_str(), "LAMB.PNG"), kBkErrNoStream);
    }  // joins ImageFiles.bin
    {
        cBkStorage book;
        ASSERT_EQ(book.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(book.AddFileStream(0, (dir / "ImageFiles.bin").c_str(), "IMAGES"), 0);
    }
    cBkStorage book;
    ASSERT_EQ(book.Open((dir / "Book.cvm").c_str()), 0);
    cBkFileStg images;
    cPlatformMemPtr block;
    EXPECT_EQ(images.ReadFile("lamb.png", block), kBkErrNotOpen);
    EXPECT_EQ(images.OpenNested(nullptr, 256), kBkErrNotOpen);
    // The book must be open by now. The stream was stored as "IMAGES" and is found in lower case
    // too.
    ASSERT_EQ(images.OpenNested(&book, book.FindStream("images")), 0);
    EXPECT_EQ(images.GetStorage()->GetStreamTable().GetCount(), 3);

    ASSERT_EQ(images.ReadFile("Lamb.png", block), 0);
    EXPECT_EQ(BlockBytes(block), (Bytes{1, 2, 3, 4, 5}));
    // An empty file reads as a success with no bytes, unlike an unknown name, which gives
    // kBkErrNoStream.
    ASSERT_EQ(images.ReadFile((dir / "empty.gif").c_str(), block), 0);
    EXPECT_EQ(block.GetSize(), 0);
    EXPECT_EQ(images.ReadFile("none.png", block), kBkErrNoStream);

    // The offset must lie below the file's length of 5. The length is then cut to what remains:
    // offset 3 with length 10 gives 5 - 3 = 2 bytes.
    struct Case {
        uint32_t offset, length;
        int code;
        Bytes bytes;
    } cases[] = {
        {1, 3, 0, {2, 3, 4}},       {3, 10, 0, {4, 5}},  // clipped to the end
        {0, 5, 0, {1, 2, 3, 4, 5}}, {5, 1, kBkErrPastEnd, {}}, {9, 1, kBkErrPastEnd, {}},
    };
    for (const Case& c : cases) {
        cPlatformMemPtr range;
        EXPECT_EQ(images.ReadFileRange("lamb.png", c.offset, c.length, range), c.code)
            << c.offset << "+" << c.length;
        if (c.code == 0) {
            EXPECT_EQ(BlockBytes(range), c.bytes) << c.offset << "+" << c.length;
        }
    }
    // A block of the right size is reused.
    cPlatformMemPtr reused;
    ASSERT_EQ(images.ReadFileRange("lamb.png", 0, 2, reused), 0);
    char* first = reused.GetPtr();
    ASSERT_EQ(images.ReadFileRange("lamb.png", 3, 2, reused), 0);
    // On char pointers EXPECT_EQ compares addresses, not text, so this checks that the block
    // stayed where it was.
    EXPECT_EQ(reused.GetPtr(), first);
    EXPECT_EQ(BlockBytes(reused), (Bytes{4, 5}));
}

// The file container written by the holder and stored whole in a book gives
// the golden nested layout, and reads back in place.
TEST(BkFileStg, NestedBookMatchesTheGoldenFile) {
    ScratchDir dir;
    WriteFileBytes(dir / "a.png", {0x89, 'P', 'N', 'G'});
    WriteFileBytes(dir / "b.png", {});
    {
        cBkFileStg files;
        ASSERT_EQ(files.Create((dir / "ImageFiles.bin").c_str()), 0);
        ASSERT_EQ(files.AddFile((dir / "a.png").c_str(), "a.png"), 0);
        ASSERT_EQ(files.AddFile((dir / "b.png").c_str(), "b.png"), 0);
        ASSERT_EQ(files.Commit(), 0);
    }
    {
        // Nothing commits this book, so its scope has to end before the bytes on disk are
        // compared.
        cBkStorage book;
        ASSERT_EQ(book.Create((dir / "Book.cvm").c_str()), 0);
        ASSERT_EQ(book.CreateStream(kBkTag("TEXT"), nullptr), 0);
        ASSERT_EQ(book.Write(kBkTag("TEXT"), 3, "txt"), 0);
        ASSERT_EQ(book.AddFileStream(0, (dir / "ImageFiles.bin").c_str(), "IMAGES"), 0);
    }
    EXPECT_EQ(ReadFileBytes(dir / "Book.cvm"), Golden("nested.cvm"));

    cBkStorage book;
    ASSERT_EQ(book.Open((dir / "Book.cvm").c_str()), 0);
    cBkFileStg images;
    ASSERT_EQ(images.OpenNested(&book, book.FindStream("IMAGES")), 0);
    cPlatformMemPtr block;
    ASSERT_EQ(images.ReadFile("a.png", block), 0);
    EXPECT_EQ(BlockBytes(block), (Bytes{0x89, 'P', 'N', 'G'}));
    const cBkStreamEntry* a = images.GetStorage()->GetStreamTable().GetAt(1);
    // The sum is 58 + 38 = 96: the base of a nested entry already includes where the stream starts
    // in the book.
    EXPECT_EQ(a->base, 0x3Au + 0x26u);  // offsets inside count from the stream's data start
}

TEST(BkFileStg, FailedCreateKeepsTheContainer) {
    ScratchDir dir;
    cBkFileStg files;
    EXPECT_EQ(files.Create((dir / "missing/ImageFiles.bin").c_str()), -1);
    EXPECT_TRUE(files.IsOpen());  // the unopened container stays held
    // A holder with nothing in it answers -1 here; this one has a container, but its file is not
    // open.
    EXPECT_EQ(files.AddFile((dir / "x").c_str(), nullptr), kBkErrNotOpen);
    // A good path no longer helps, because a holder that has a container refuses another Create().
    EXPECT_EQ(files.Create((dir / "ImageFiles.bin").c_str()), -1);
}

TEST(BkFileStg, AbandonLeavesNoFile) {
    ScratchDir dir;
    WriteFileBytes(dir / "a.png", {9});
    {
        cBkFileStg files;
        ASSERT_EQ(files.Create((dir / "ImageFiles.bin").c_str()), 0);
        ASSERT_EQ(files.AddFile((dir / "a.png").c_str(), "a.png"), 0);
        EXPECT_EQ(files.Abandon(), 0);
    }
    // The full listing also shows that no working file stays behind.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"a.png"});
    cBkFileStg files;
    ASSERT_EQ(files.Create((dir / "ImageFiles.bin").c_str()), 0);
    ASSERT_EQ(files.AddFile((dir / "a.png").c_str(), "a.png"), 0);
    EXPECT_EQ(files.Commit(), 0);
    // Checked while the holder is still alive, so Commit() itself leaves just the finished
    // container beside the source file.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"ImageFiles.bin", "a.png"}));
}

}  // namespace
