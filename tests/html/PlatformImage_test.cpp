/*
 * Checks that ReadImageHeader finds the pixel size of PNG, GIF, BMP and JPEG data, or gives a
 * reason and leaves the size at -1. Fixture files are compared with what outside command-line
 * tools print, then cut at each length and randomly changed. Small builders write headers byte by
 * byte for the limits and damaged forms that the fixtures lack. Those hand-made cases also go
 * through cPlatformImage::FromData, which must agree with ReadImageHeader on success, reason and
 * size.
 */
#include "html/PlatformImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/Corpus.h"

namespace {

using Bytes = std::vector<unsigned char>;

const std::string kImages = std::string(VF_TEST_DATA_DIR) + "/images/";

// The fixtures scripts/make-image-fixtures.py writes.
const char* const kFixtures[] = {
    "grey.png",           "rgb.png",      "old.gif",          "new.gif",
    "core.bmp",           "info.bmp",     "info-topdown.bmp", "v5.bmp",
    "v5-topdown.bmp",     "baseline.jpg", "progressive.jpg",  "arithmetic.jpg",
    "exif-thumbnail.jpg",
};

// The bytes become unsigned, so values from 0x80 up compare and shift as 128 to 255 on platforms
// where char is signed.
Bytes ReadFixture(const std::string& path) {
    const std::string text = vftest::ReadWholeFile(path);
    return Bytes(text.begin(), text.end());
}

// Returns what the command writes to standard output. A missing tool gives an empty string,
// because the shell's complaint goes to /dev/null and the exit status is not looked at; callers
// judge by the text alone.
std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The size Debian's `file` prints ("37 x 21", a BMP's top-down height as
// "19 x -5", a JPEG's as "45x27" after its density), or for a JPEG it leaves
// out, the one libjpeg's rdjpgcom prints ("33w * 17h"). False when neither
// tool is there or says.
bool OracleSize(const std::string& path, bool jpeg, long& width, long& height) {
    const std::string described = RunTool("file -b '" + path + "'");
    std::smatch m;
    if (jpeg) {
        // The ", components" tail ties the match to the frame size; without it a density such as
        // 72x72, printed earlier in the line, would be taken first.
        const std::regex size(R"((\d+)x(\d+), components)");
        if (std::regex_search(described, m, size)) {
            width = std::stol(m[1]);
            height = std::stol(m[2]);
            return true;
        }
        // Reached only when the first tool's text held no frame size, including when that tool is
        // absent and the text is empty.
        const std::string verbose = RunTool("rdjpgcom -verbose '" + path + "'");
        if (std::regex_search(verbose, m, std::regex(R"(JPEG image is (\d+)w \* (\d+)h)"))) {
            width = std::stol(m[1]);
            height = std::stol(m[2]);
            return true;
        }
        return false;
    }
    if (!std::regex_search(described, m, std::regex(R"((\d+) x (-?\d+))"))) return false;
    width = std::stol(m[1]);
    // The sign only tells the row order, and ReadImageHeader reports heights as positive, so "19 x
    // -5" becomes 19 and 5.
    height = std::labs(std::stol(m[2]));
    return true;
}

bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The length test must come first: for a shorter string the unsigned subtraction would wrap
    // round to a huge position.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

TEST(PlatformImage, FixturesMeasureAsFileSays) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const std::string path = kImages + name;
        const Bytes data = ReadFixture(path);
        ASSERT_FALSE(data.empty());
        long width = 0, height = 0;
        // The skip returns from the whole test, so the first fixture without an expected size also
        // ends the check of those after it.
        if (!OracleSize(path, EndsWith(path, ".jpg"), width, height))
            GTEST_SKIP() << "needs Debian's file and libjpeg-turbo-progs for the expected sizes";
        sImageHeader header;
        ASSERT_TRUE(ReadImageHeader(data.data(), data.size(), header)) << header.failure;
        EXPECT_EQ(header.width, width);
        EXPECT_EQ(header.height, height);
        EXPECT_EQ(header.failure, nullptr);
    }
}

// Every prefix either measures the whole image's size or is cut short.
TEST(PlatformImage, EveryPrefixIsCutShortOrWhole) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const Bytes data = ReadFixture(kImages + name);
        sImageHeader whole;
        ASSERT_TRUE(ReadImageHeader(data.data(), data.size(), whole));
        // The full length is left out because it was measured just above; length 0 is included.
        for (size_t n = 0; n < data.size(); ++n) {
            // A copy of exactly n bytes, so a read past them is caught by the
            // sanitizer build.
            Bytes prefix(data.begin(), data.begin() + n);
            sImageHeader h;
            if (ReadImageHeader(prefix.data(), n, h)) {
                EXPECT_EQ(h.width, whole.width) << n;
                EXPECT_EQ(h.height, whole.height) << n;
            } else {
                // One byte is too little to name a format. From two bytes on, the start of each
                // fixture already matches a known signature, so the reason changes to cut short.
                EXPECT_STREQ(h.failure, n < 2 ? kImageNotRecognised : kImageCutShort) << n;
                // A size read in part must not leak out: even when the width was complete and the
                // height missing, both stay -1.
                EXPECT_EQ(h.width, -1);
                EXPECT_EQ(h.height, -1);
            }
        }
    }
}

// Random byte changes give a size in range or a reason, never a crash or a
// read past the end (the sanitizer build runs this too).
TEST(PlatformImage, ChangedBytesNeverCrash) {
    // The fixed seed repeats the same changes on each run, so a failure can be reproduced.
    std::mt19937 random(17);
    for (const char* name : kFixtures) {
        const Bytes data = ReadFixture(kImages + name);
        for (int round = 0; round < 3000; ++round) {
            Bytes changed = data;
            // One to four edits; two may hit the same byte, or write the value that was already
            // there.
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                // Mostly near the start, where the headers are.
                const size_t span =
                    random() % 2 ? std::min<size_t>(64, changed.size()) : changed.size();
                changed[random() % span] = static_cast<unsigned char>(random());
            }
            // About one round in five also cuts the data, to a length from 0 to one less than the
            // full size. This mixes damaged lengths inside the data with an early end.
            changed.resize(random() % 5 ? changed.size() : random() % changed.size());
            sImageHeader h;
            if (ReadImageHeader(changed.data(), changed.size(), h)) {
                EXPECT_GT(h.width, 0);
                EXPECT_GT(h.height, 0);
            } else {
                ASSERT_NE(h.failure, nullptr);
                EXPECT_EQ(h.width, -1);
            }
        }
    }
    // Code counts that overflow a Huffman table (a decoder that builds the
    // tables while it looks for the frame writes past them).
    const Bytes hostile = ReadFixture(kImages + "hostile/huffman-counts.jpg");
    ASSERT_FALSE(hostile.empty());
    sImageHeader h;
    // The result is left unchecked on purpose: the call only has to return without touching memory
    // outside the data or its own tables.
    ReadImageHeader(hostile.data(), hostile.size(), h);
}

// ---- hand-made headers -------------------------------------------------------

void BE16(Bytes& b, unsigned v) {
    // High byte first. The casts drop bits above the low 16, so 640 (0x0280) is written as 02 80.
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
void BE32(Bytes& b, uint32_t v) {
    // The upper half goes first to keep the whole number in big-endian order: 300 (0x0000012C)
    // gives 00 00 01 2C.
    BE16(b, v >> 16);
    BE16(b, v & 0xFFFF);
}
void LE16(Bytes& b, unsigned v) {
    // Low byte first, the order GIF and BMP use: 640 (0x0280) is written as 80 02.
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void LE32(Bytes& b, uint32_t v) {
    // The lower half goes first here, the reverse of BE32, so that all four bytes run from lowest
    // to highest.
    LE16(b, v & 0xFFFF);
    LE16(b, v >> 16);
}
// The length is passed in because some of the texts contain zero bytes, where a search for the
// terminator would stop too soon.
void Text(Bytes& b, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(text[i]));
}

// chunkLength and type change only the fields as written; 13 body bytes follow whatever they say.
// A case with length 12 therefore differs from a good image in that one field, and the total stays
// 33 bytes.
Bytes PNG(uint32_t width, uint32_t height, uint32_t chunkLength = 13, const char* type = "IHDR") {
    Bytes b;
    Text(b, "\x89PNG\r\n\x1a\n", 8);
    BE32(b, chunkLength);
    Text(b, type, 4);
    BE32(b, width);
    BE32(b, height);
    // Five more bytes after width and height complete the 13 of an IHDR body.
    Text(b, "\x08\x00\x00\x00\x00", 5);
    BE32(b, 0);  // the CRC is not checked
    return b;
}

// Both sizes are 16-bit fields, so 65535 is the largest that can be written; a larger argument
// would lose its upper bits.
Bytes GIF(const char* version, unsigned width, unsigned height) {
    Bytes b;
    Text(b, "GIF", 3);
    Text(b, version, 3);
    LE16(b, width);
    LE16(b, height);
    Text(b, "\x00\x00\x00;", 4);
    return b;
}

// The sizes are 64-bit so that one signature takes unsigned 16-bit values, negative heights and
// INT32_MIN alike. headerSize is written as given, even when no such header exists, and the bytes
// are padded to at least 14 + headerSize, for example 54 for a 40-byte header.
Bytes BMP(uint32_t headerSize, int64_t width, int64_t height) {
    Bytes b;
    Text(b, "BM", 2);
    LE32(b, 0);
    LE32(b, 0);
    LE32(b, 14 + headerSize);
    LE32(b, headerSize);
    // The 12-byte header stores its sizes in 16 bits and the longer ones in 32, so writing the
    // wrong width would shift the height.
    if (headerSize == 12) {
        LE16(b, static_cast<unsigned>(width));
        LE16(b, static_cast<unsigned>(height));
    } else {
        // The conversion keeps the two's complement bits: a height of -600 is stored as 0xFFFFFDA8
        // and reads back as -600 when taken as signed.
        LE32(b, static_cast<uint32_t>(width));
        LE32(b, static_cast<uint32_t>(height));
    }
    while (b.size() < 14 + headerSize) b.push_back(0);
    return b;
}

// A JPEG stream from its pieces: "SOF0 w h" a frame header (any SOFn), "APP1
// n" a segment of n filler bytes, "raw" bytes as given.
struct JPEG {
    // The start marker is there from the outset, so a JPEG nested in another segment is a stream
    // of its own as well.
    Bytes b{0xFF, 0xD8};
    // The length counts its own two bytes, and precision, height and width take five more, so
    // filler starts at 7: the default 11 gives four filler bytes. A smaller length such as 6 still
    // writes the full size but declares too little. Height is written before width, as the format
    // requires.
    JPEG& Frame(unsigned marker, unsigned width, unsigned height, unsigned length = 11) {
        b.push_back(0xFF);
        b.push_back(static_cast<unsigned char>(marker));
        BE16(b, length);
        b.push_back(8);
        BE16(b, height);
        BE16(b, width);
        for (unsigned i = 7; i < length; ++i) b.push_back(1);
        return *this;
    }
    JPEG& Segment(unsigned marker, const Bytes& body) {
        b.push_back(0xFF);
        b.push_back(static_cast<unsigned char>(marker));
        // The two extra bytes are the length field itself, which JPEG includes in the count: the
        // body "hi" is declared as 4.
        BE16(b, static_cast<unsigned>(body.size() + 2));
        b.insert(b.end(), body.begin(), body.end());
        return *this;
    }
    // Adds neither marker nor length, which lets a case write segments that lie about their
    // length, fill bytes and bare markers.
    JPEG& Raw(const Bytes& bytes) {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

// The body of a frame header for w by h, as the bytes of another segment.
Bytes FrameLookalike(unsigned width, unsigned height) {
    // Contains a complete FF C0 frame header. A reader that searches segment bodies for markers
    // instead of jumping by the declared length would report this size and not the real one.
    return JPEG().Frame(0xC0, width, height).b;
}

// Each case checks one limit or one rule. Sizes run from 1 to INT32_MAX, and a BMP height of
// INT32_MIN is refused since its positive counterpart does not fit in 32 bits. In JPEG, frame
// markers C0 to CF count except C4, C8 and CC, which are skipped by length. A scan or end marker
// before the frame is damage, while data that simply stops is cut short.
TEST(PlatformImage, HandMadeHeaders) {
    struct Case {
        const char* what;
        Bytes data;
        // Set for refused data too once the signature is recognised; kNone means it was unknown or
        // incomplete.
        eImageFormat format;
        int32_t width;  // -1: refused with the reason
        int32_t height;
        const char* failure;
    } cases[] = {
        {"png", PNG(300, 200), eImageFormat::kPNG, 300, 200, nullptr},
        {"png largest", PNG(INT32_MAX, 1), eImageFormat::kPNG, INT32_MAX, 1, nullptr},
        {"png width 0", PNG(0, 5), eImageFormat::kPNG, -1, -1, kImageSizeOutOfRange},
        {"png past int32", PNG(0x80000000u, 5), eImageFormat::kPNG, -1, -1, kImageSizeOutOfRange},
        {"png height past int32", PNG(5, 0xFFFFFFFFu), eImageFormat::kPNG, -1, -1,
         kImageSizeOutOfRange},
        {"png other first chunk", PNG(3, 3, 13, "IDAT"), eImageFormat::kPNG, -1, -1,
         kImageHeaderDamaged},
        {"png odd IHDR length", PNG(3, 3, 12), eImageFormat::kPNG, -1, -1, kImageHeaderDamaged},

        {"gif87a", GIF("87a", 640, 480), eImageFormat::kGIF, 640, 480, nullptr},
        {"gif89a largest", GIF("89a", 65535, 65535), eImageFormat::kGIF, 65535, 65535, nullptr},
        {"gif height 0", GIF("89a", 10, 0), eImageFormat::kGIF, -1, -1, kImageSizeOutOfRange},
        {"gif88a", GIF("88a", 10, 10), eImageFormat::kNone, -1, -1, kImageNotRecognised},

        {"bmp core", BMP(12, 65535, 3), eImageFormat::kBMP, 65535, 3, nullptr},
        {"bmp core 0", BMP(12, 0, 3), eImageFormat::kBMP, -1, -1, kImageSizeOutOfRange},
        {"bmp 40", BMP(40, 800, 600), eImageFormat::kBMP, 800, 600, nullptr},
        {"bmp 40 top down", BMP(40, 800, -600), eImageFormat::kBMP, 800, 600, nullptr},
        {"bmp os/2 2.x", BMP(64, 7, 8), eImageFormat::kBMP, 7, 8, nullptr},
        {"bmp v4", BMP(108, 9, -10), eImageFormat::kBMP, 9, 10, nullptr},
        {"bmp top down limit", BMP(124, 1, -INT32_MAX), eImageFormat::kBMP, 1, INT32_MAX, nullptr},
        {"bmp INT32_MIN height", BMP(40, 5, INT32_MIN), eImageFormat::kBMP, -1, -1,
         kImageSizeOutOfRange},
        {"bmp negative width", BMP(40, -5, 5), eImageFormat::kBMP, -1, -1, kImageSizeOutOfRange},
        {"bmp header 13", BMP(13, 5, 5), eImageFormat::kBMP, -1, -1, kImageHeaderDamaged},
        {"bmp header 0", BMP(0, 5, 5), eImageFormat::kBMP, -1, -1, kImageHeaderDamaged},

        {"jpeg sof0", JPEG().Frame(0xC0, 640, 480).b, eImageFormat::kJPEG, 640, 480, nullptr},
        {"jpeg sof3", JPEG().Frame(0xC3, 3, 4).b, eImageFormat::kJPEG, 3, 4, nullptr},
        {"jpeg sof5", JPEG().Frame(0xC5, 5, 4).b, eImageFormat::kJPEG, 5, 4, nullptr},
        {"jpeg sof7", JPEG().Frame(0xC7, 7, 4).b, eImageFormat::kJPEG, 7, 4, nullptr},
        {"jpeg sof9", JPEG().Frame(0xC9, 9, 4).b, eImageFormat::kJPEG, 9, 4, nullptr},
        {"jpeg sof11", JPEG().Frame(0xCB, 11, 4).b, eImageFormat::kJPEG, 11, 4, nullptr},
        {"jpeg sof13", JPEG().Frame(0xCD, 13, 4).b, eImageFormat::kJPEG, 13, 4, nullptr},
        {"jpeg sof15", JPEG().Frame(0xCF, 15, 4).b, eImageFormat::kJPEG, 15, 4, nullptr},
        {"jpeg largest", JPEG().Frame(0xC2, 65535, 65535).b, eImageFormat::kJPEG, 65535, 65535,
         nullptr},
        // DHT, the reserved C8 and DAC hold bytes that would read as a size.
        {"jpeg tables first",
         JPEG()
             .Segment(0xC4, FrameLookalike(1, 1))
             .Segment(0xC8, FrameLookalike(2, 2))
             .Segment(0xCC, FrameLookalike(3, 3))
             .Frame(0xC1, 70, 60)
             .b,
         eImageFormat::kJPEG, 70, 60, nullptr},
        // An EXIF block holding a whole thumbnail stream is passed over whole.
        {"jpeg exif thumbnail",
         JPEG().Segment(0xE1, JPEG().Frame(0xC0, 8, 6).b).Frame(0xC0, 64, 48).b,
         eImageFormat::kJPEG, 64, 48, nullptr},
        {"jpeg fill bytes and standalone markers",
         JPEG()
             .Raw({0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xD0, 0xFF, 0xD7, 0xFF, 0xFF})
             .Segment(0xFE, {'h', 'i'})
             .Frame(0xC0, 12, 34)
             .b,
         eImageFormat::kJPEG, 12, 34, nullptr},
        {"jpeg stray bytes between segments",
         JPEG().Segment(0xE0, {1, 2}).Raw({0x00, 0x12, 0xFF, 0x00}).Frame(0xC0, 5, 6).b,
         eImageFormat::kJPEG, 5, 6, nullptr},
        {"jpeg height 0 (set later by DNL)", JPEG().Frame(0xC0, 5, 0).b, eImageFormat::kJPEG, -1,
         -1, kImageSizeOutOfRange},
        {"jpeg segment length 0", JPEG().Raw({0xFF, 0xE0, 0x00, 0x00}).Frame(0xC0, 1, 1).b,
         eImageFormat::kJPEG, -1, -1, kImageHeaderDamaged},
        {"jpeg segment length 1", JPEG().Raw({0xFF, 0xE0, 0x00, 0x01}).Frame(0xC0, 1, 1).b,
         eImageFormat::kJPEG, -1, -1, kImageHeaderDamaged},
        {"jpeg segment past the end", JPEG().Raw({0xFF, 0xE0, 0x40, 0x00, 1, 2, 3}).b,
         eImageFormat::kJPEG, -1, -1, kImageCutShort},
        {"jpeg frame header too short", JPEG().Frame(0xC0, 5, 5, 6).b, eImageFormat::kJPEG, -1, -1,
         kImageHeaderDamaged},
        {"jpeg scan before the frame", JPEG().Segment(0xDA, {1, 2, 3}).Frame(0xC0, 1, 1).b,
         eImageFormat::kJPEG, -1, -1, kImageHeaderDamaged},
        {"jpeg end before the frame", JPEG().Raw({0xFF, 0xD9}).Frame(0xC0, 1, 1).b,
         eImageFormat::kJPEG, -1, -1, kImageHeaderDamaged},
        {"jpeg no frame", JPEG().Segment(0xE0, {0, 0}).b, eImageFormat::kJPEG, -1, -1,
         kImageCutShort},

        {"empty", {}, eImageFormat::kNone, -1, -1, kImageNotRecognised},
        {"text", {'h', 'e', 'l', 'l', 'o'}, eImageFormat::kNone, -1, -1, kImageNotRecognised},
        {"tiff", {'I', 'I', '*', 0, 8, 0, 0, 0}, eImageFormat::kNone, -1, -1, kImageNotRecognised},
        {"png signature cut", {0x89, 'P', 'N'}, eImageFormat::kNone, -1, -1, kImageCutShort},
        {"gif signature cut",
         {'G', 'I', 'F', '8', '9'},
         eImageFormat::kNone,
         -1,
         -1,
         kImageCutShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sImageHeader h;
        const bool ok = ReadImageHeader(c.data.data(), c.data.size(), h);
        EXPECT_EQ(ok, c.failure == nullptr);
        EXPECT_EQ(h.format, c.format);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_STREQ(h.failure ? h.failure : "", c.failure ? c.failure : "");

        // A marker text that must be overwritten: on success FromData has to store null here, not
        // leave the variable alone.
        const char* failure = "unset";
        cPlatformImage* image = cPlatformImage::FromData(c.data.data(), c.data.size(), &failure);
        EXPECT_EQ(image != nullptr, ok);
        // Compares pointers, not texts, so both functions must hand out the same constant, or null
        // together.
        EXPECT_EQ(failure, h.failure);
        if (image) {
            EXPECT_EQ(image->GetFormat(), c.format);
            EXPECT_EQ(image->GetPixelWidth(), c.width);
            EXPECT_EQ(image->GetPixelHeight(), c.height);
            // The width in points equals the width in pixels; no density from the file changes it.
            EXPECT_EQ(image->GetPointWidth(), c.width);
        }
        // The caller owns the image from FromData. For refused data the pointer is null, and
        // deleting null does nothing.
        delete image;
    }
    sImageHeader h;
    // The claimed length of 10 must not lead to a read through the null pointer; the answer is the
    // same as for empty data.
    EXPECT_FALSE(ReadImageHeader(nullptr, 10, h));
    EXPECT_STREQ(h.failure, kImageNotRecognised);
}

}  // namespace
