/*
 * Takes a cPlatformImageInfo through its states: empty, loaded, replaced, refused, resized by hand
 * and released. The tests read real image files from the test data directory and compare the
 * sizes, name, data length, image pointer and failure reason after each call. An empty or refused
 * record answers 50 x 24. The order of calls within a test matters, because each step checks what
 * the earlier ones left in the same record.
 */
#include "html/PlatformImageInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Corpus.h"

namespace {

std::string Fixture(const char* name) {
    return vftest::ReadWholeFile(std::string(VF_TEST_DATA_DIR) + "/images/" + name);
}

TEST(PlatformImageInfo, NewRecordAnswersTheDefaultSize) {
    cPlatformImageInfo info;
    EXPECT_EQ(info.GetWidth(), 50);
    EXPECT_EQ(info.GetHeight(), 24);
    EXPECT_EQ(info.GetImage(), nullptr);
    EXPECT_STREQ(info.GetName().GetData(), "");
    EXPECT_EQ(info.GetDataLength(), 0u);
    EXPECT_FALSE(info.MeasurePixels());
    EXPECT_FALSE(info.MeasurePoints());
}

TEST(PlatformImageInfo, MeasuresAndForgetsOnFailure) {
    const std::string gif = Fixture("new.gif");   // 300 x 2
    const std::string png = Fixture("grey.png");  // 37 x 21
    ASSERT_FALSE(gif.empty());
    cPlatformImageInfo info;
    ASSERT_TRUE(info.SetImageData(gif.data(), gif.size(), "new.gif"));
    EXPECT_EQ(info.GetWidth(), 300);
    EXPECT_EQ(info.GetHeight(), 2);
    EXPECT_STREQ(info.GetName().GetData(), "new.gif");
    EXPECT_EQ(info.GetDataLength(), gif.size());
    EXPECT_STREQ(info.GetFailureReason(), "");
    ASSERT_NE(info.GetImage(), nullptr);
    EXPECT_EQ(info.GetImage()->GetFormat(), eImageFormat::kGIF);

    // Another name makes a new image.
    ASSERT_TRUE(info.SetImageData(png.data(), png.size(), "grey.png"));
    EXPECT_EQ(info.GetWidth(), 37);
    EXPECT_EQ(info.GetHeight(), 21);

    // The record still holds grey.png here, so the refusal must also clear the earlier image, name
    // and length.
    const std::string text = "<html>";
    EXPECT_FALSE(info.SetImageData(text.data(), text.size(), "page.png"));
    EXPECT_EQ(info.GetWidth(), 50);
    EXPECT_EQ(info.GetHeight(), 24);
    EXPECT_STREQ(info.GetFailureReason(), "not a PNG, GIF, JPEG or BMP image");
    EXPECT_STREQ(info.GetName().GetData(), "");
    EXPECT_EQ(info.GetDataLength(), 0u);
    EXPECT_EQ(info.GetImage(), nullptr);

    // Twenty bytes reach the end of the PNG width (8 signature, 4 length, 4 type, 4 width) but
    // hold no height, so the format is known and the data too short.
    EXPECT_FALSE(info.SetImageData(png.data(), 20, "grey.png"));
    EXPECT_STREQ(info.GetFailureReason(), "image data cut short");
    EXPECT_FALSE(info.SetImageData(nullptr, 0, nullptr));
}

// The same name and length reuse the image made before: the data is not
// looked at again.
TEST(PlatformImageInfo, SameNameAndLengthKeepTheImage) {
    const std::string png = Fixture("grey.png");
    cPlatformImageInfo info;
    ASSERT_TRUE(info.SetImageData(png.data(), png.size(), "a.png"));
    const cPlatformImage* image = info.GetImage();
    // Sizes set by hand differ from the image's, so the reuse below must visibly put back 37 x 21.
    info.SetWidth(5);
    info.SetHeight(6);
    EXPECT_EQ(info.GetWidth(), 5);
    // These bytes are no image, so the next call can succeed only by reuse.
    std::string other(png.size(), 'x');
    ASSERT_TRUE(info.SetImageData(other.data(), other.size(), "a.png"));
    EXPECT_EQ(info.GetImage(), image);
    EXPECT_EQ(info.GetWidth(), 37);
    EXPECT_EQ(info.GetHeight(), 21);
    // The name compares with case, and a length change counts too.
    EXPECT_FALSE(info.SetImageData(other.data(), other.size(), "A.png"));
    // The refused call dropped the image, so it is loaded again before the length alone is
    // changed.
    ASSERT_TRUE(info.SetImageData(png.data(), png.size(), "a.png"));
    EXPECT_FALSE(info.SetImageData(other.data(), other.size() - 1, "a.png"));
}

TEST(PlatformImageInfo, SettersReleaseAndMeasureAgain) {
    const std::string bmp = Fixture("v5-topdown.bmp");  // 5 x 31, top down
    cPlatformImageInfo info;
    ASSERT_TRUE(info.SetImageData(bmp.data(), bmp.size(), "v5-topdown.bmp"));
    EXPECT_EQ(info.GetWidth(), 5);
    EXPECT_EQ(info.GetHeight(), 31);
    // -1 brings back the default answer while the image stays, so measuring can still find 5.
    info.SetWidth(-1);
    info.SetHeight(-1);
    EXPECT_EQ(info.GetWidth(), 50);
    EXPECT_TRUE(info.MeasurePoints());
    EXPECT_EQ(info.GetWidth(), 5);
    info.SetWidth(1);
    EXPECT_TRUE(info.MeasurePixels());
    EXPECT_EQ(info.GetWidth(), 5);
    // Releasing drops the image but keeps the size and name; measuring then has nothing to read
    // and fails.
    info.ReleaseImage();
    EXPECT_EQ(info.GetImage(), nullptr);
    EXPECT_EQ(info.GetHeight(), 31);
    EXPECT_STREQ(info.GetName().GetData(), "v5-topdown.bmp");
    EXPECT_FALSE(info.MeasurePixels());
}

TEST(PlatformImageInfo, IsBitmapName) {
    struct Case {
        const char* name;
        bool bitmap;
    } cases[] = {
        {"a.bmp", true},      {"A.BMP", true},  {"x.png.Bmp", true},     {".bmp", true},
        {"a.bmp.png", false}, {"bmp", false},   {"a.bmpx", false},       {"a.", false},
        {"", false},          {nullptr, false}, {"dir.bmp/file", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cPlatformImageInfo::IsBitmapName(c.name), c.bitmap) << (c.name ? c.name : "null");
}

}  // namespace
