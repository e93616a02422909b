/*
 * Checks cColorValue through the ways a colour can enter it: text, row number, components and
 * packed RGB. Row numbers tie the tests together: row 0 is the default, 1 is transparent, 2 to 139
 * hold the named colours and 140 is the end marker. A lookup goes from text to a row and its
 * value, and the tests then go back from the value to the same row. Expected values come from a
 * CSS keyword file and from fixed cases. The last tests cover brightness, scaling and the helpers
 * that move a text colour away from its background.
 */
#include "classlib/ColorValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// CSS 3 keyword -> value, from tests/data/css3-colours.txt (python3-webcolors).
std::map<std::string, unsigned int> LoadCSSColours() {
    // A file that can't be opened gives an empty map, which the size check in the caller turns
    // into a failure.
    std::map<std::string, unsigned int> colours;
    std::ifstream in(std::string(VF_TEST_DATA_DIR) + "/css3-colours.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, hex;
        fields >> name >> hex;
        // The hex column has no prefix, so the base is given; std::stoul throws if a line has a
        // name but no value.
        colours[name] = static_cast<unsigned int>(std::stoul(hex, nullptr, 16));
    }
    return colours;
}

// Returns a std::string copy because the buffer behind GetData belongs to the local cQString.
std::string Hex(const cColorValue& c) {
    cQString out;
    c.FormatHex(out);
    return out.GetData();
}

TEST(ColorValueTest, EveryCSSKeywordGivesItsValue) {
    const auto colours = LoadCSSColours();
    // Stops here if the data file is missing or cut short, since the loop below would otherwise
    // pass without checking anything.
    ASSERT_EQ(colours.size(), 147u);
    for (const auto& [name, rgb] : colours) {
        SCOPED_TRACE(name);
        cColorValue c;
        c.SetFromText(name.c_str());
        if (name == "cyan" || name == "magenta") {
            // The table has no separate rows for them: unknown, the default.
            EXPECT_EQ(c.GetRow(), 0);
            EXPECT_EQ(c.GetRGB(), 0u);
            continue;
        }
        EXPECT_EQ(c.GetRGB(), rgb);
        // Keywords must land on a real colour row, so the default, transparent and end-marker rows
        // are excluded.
        ASSERT_GT(c.GetRow(), 1);
        ASSERT_LT(c.GetRow(), 140);
        EXPECT_EQ(cColorValue::GetRowRGB(c.GetRow()), rgb);
        // The row's display name is the keyword in words (gray for grey).
        cQString compact;
        // The last argument asks for the compact form, in lower case and without spaces: "Light
        // Pink" becomes "lightpink", which can be compared with a keyword.
        HighlightStyleName(c.GetRow(), compact, true);
        std::string gray = name;
        // Both spellings share one row, named with "gray", so darkslategrey is compared as
        // darkslategray.
        if (auto at = gray.find("grey"); at != std::string::npos) gray.replace(at, 4, "gray");
        EXPECT_EQ(std::string(compact.GetData()), gray);
        // The value finds the same row back.
        EXPECT_EQ(cColorValue::FindRowByRGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF), c.GetRow());
    }
}

TEST(ColorValueTest, SetFromText) {
    // A '#' text is read as hex, other text as a keyword with case and white space ignored. A hex
    // value that matches a table entry also gets its row, so "#FF0000" gives 126 while "#0a0B0c"
    // gives 0. In "#GG0000" each 'G' is 0x47, whose low four bits are 7, hence 0x77 for red.
    struct Case {
        const char* text;
        unsigned int rgb;
        int row;
    } cases[] = {
        {"#FF0000", 0xFF0000, 126},
        {"#ff0000", 0xFF0000, 126},
        {"#0a0B0c", 0x0A0B0C, 0},
        {"#FF000099", 0xFF0000, 126},  // digits past the sixth are ignored
        {"#GG0000", 0x770000, 0},      // no validation: 'g' counts its low four bits
        {"#12345", 0, 0},              // six characters: a keyword lookup
        {"Light Pink", 0xFFB6C1, 2},
        {"lightpink", 0xFFB6C1, 2},
        {"  LIGHT\tPINK ", 0xFFB6C1, 2},
        {"aliceblue", 0xF0F8FF, 39},    // first keyword
        {"yellowgreen", 0x9ACD32, 78},  // last keyword
        {"grey", 0x808080, 137},
        {"Gray", 0x808080, 137},
        {"darkslategrey", 0x2F4F4F, 54},
        {"transparent", 0xFFFFFFFF, 1},
        {"cyan", 0, 0},
        {"magenta", 0, 0},
        {"", 0, 0},
        {"no such colour name at all, far too long", 0, 0},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Starts from red so that text which is not found must reset both value and row; a call
        // that left the object alone would show up as 126.
        cColorValue v(cColorValue::kRowRed);
        v.SetFromText(c.text);
        EXPECT_EQ(v.GetRGB(), c.rgb);
        EXPECT_EQ(v.GetRow(), c.row);
    }
    cColorValue v;
    // The cQString overload must follow the same lookup as the plain character pointer.
    v.SetFromText(cQString("White Smoke"));
    EXPECT_EQ(v.GetRow(), 132);
}

TEST(ColorValueTest, FormatHex) {
    cColorValue c;
    c.SetFromRGB(0x0A0B0C);
    // The leading zero has to stay: the result is six upper-case digits without a '#'.
    EXPECT_EQ(Hex(c), "0A0B0C");
    EXPECT_EQ(Hex(cColorValue()), "000000");
    EXPECT_EQ(Hex(cColorValue(cColorValue::kRowWhite)), "FFFFFF");
    // The transparent value is 0xFFFFFFFF, but only its low 24 bits are printed, so the hex text
    // alone can't tell it from white.
    EXPECT_EQ(Hex(cColorValue(cColorValue::kRowTransparent)), "FFFFFF");
}

TEST(ColorValueTest, Construction) {
    // A single int is a row number, not a packed RGB value.
    EXPECT_EQ(cColorValue(126).GetRGB(), 0xFF0000u);
    EXPECT_EQ(cColorValue(126).GetRow(), 126);
    // The end marker is still a valid row to construct from, with value 0; 141 is the first number
    // past the table.
    EXPECT_EQ(cColorValue(140).GetRGB(), 0u);
    // Numbers outside the table give the default colour. 32770 is the code for the Bold highlight
    // style, which is not a row.
    for (int bad : {-1, -1000, 141, 32770}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cColorValue(bad), cColorValue());
    }
    cColorValue red(255, 0, 0);
    EXPECT_EQ(red.GetRGB(), 0xFF0000u);
    EXPECT_EQ(red.GetRow(), 126);
    EXPECT_EQ(red, cColorValue(126));
    EXPECT_EQ(cColorValue(300, -5, 0), red);  // components are clamped
    // Arguments of type double choose the constructor that takes fractions from 0.0 to 1.0, so 1.0
    // means 255 here.
    EXPECT_EQ(cColorValue(1.0, 0.0, 0.0), red);
    // Fractions are clamped as well: 2.0 counts as 1.0, and both -1.0 and NaN end as 0.
    EXPECT_EQ(cColorValue(2.0, -1.0, std::nan("")).GetRGB(), 0xFF0000u);
    // 0.5 * 255 is 127.5, and the fraction is dropped, giving 0x7F and not 0x80.
    EXPECT_EQ(cColorValue(0.5, 0.5, 0.5).GetRGB(), 0x7F7F7Fu);
    // The transparent flag decides the row, whatever the three components are.
    cColorValue clear(1, 2, 3, true);
    EXPECT_TRUE(clear.IsTransparent());
    EXPECT_EQ(clear.GetRow(), 1);
    // A value that no table entry has is still a usable colour; it just reports row 0.
    EXPECT_EQ(cColorValue(1, 2, 3).GetRow(), 0);
    EXPECT_NE(cColorValue(1, 2, 3), cColorValue(1, 2, 4));
    cColorValue copy;
    copy = red;
    EXPECT_EQ(copy, red);
    EXPECT_EQ(red.GetRed(), 255);
    EXPECT_EQ(cColorValue(1, 2, 3).GetGreen(), 2);
    EXPECT_EQ(cColorValue(1, 2, 3).GetBlue(), 3);
}

TEST(ColorValueTest, SetFromRGB) {
    cColorValue c;
    c.SetFromRGB(0x808080);
    EXPECT_EQ(c.GetRow(), 137);
    c.SetFromRGB(0x01000000);  // a top byte means transparent for the row
    EXPECT_EQ(c.GetRGB(), 0x01000000u);
    // GetRGB returns the packed value whole, and the alpha is its top byte, here 0x01.
    EXPECT_EQ(c.GetAlpha(), 1);
    EXPECT_EQ(c.GetRow(), 1);
    // The row is worked out again on each call, so the transparent row from the step above must
    // not survive.
    c.SetFromRGB(0x123456);
    EXPECT_EQ(c.GetRow(), 0);
}

TEST(ColorValueTest, Tables) {
    int count = 0;
    // The table's length comes back through the pointer, and the checks below index by it.
    const sColorRow* rows = cColorValue::GetColorTable(&count);
    ASSERT_EQ(count, 141);
    // A row number is also the position in the table, which lets rows[n] serve as a lookup by row.
    for (int i = 0; i < count; ++i) EXPECT_EQ(rows[i].row, i);
    EXPECT_STREQ(rows[0].name, "<default>");
    EXPECT_STREQ(rows[1].name, "Transparent");
    EXPECT_STREQ(rows[2].name, "Light Pink");
    EXPECT_STREQ(rows[139].name, "Black");
    EXPECT_STREQ(rows[140].name, "<end-marker>");
    // The first and last entries are left out because they are not colours: row 140 has the value
    // 0, as Black does, and a search for 0 must give 139.
    for (int i = 1; i < 140; ++i) {
        SCOPED_TRACE(rows[i].name);
        const unsigned int rgb = rows[i].rgb;
        // For the transparent row the shift yields 0xFFFF, which is no component value, so the
        // fourth argument has to select row 1.
        EXPECT_EQ(cColorValue::FindRowByRGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF,
                                            rgb == cColorValue::kTransparentRGB),
                  i);
        // With its terminator a name therefore fits in 28 bytes.
        EXPECT_LE(std::strlen(rows[i].name), 27u);
    }

    // The short table is a selection from the full one. Its row fields hold positions in the full
    // table, so here basic[i].row is generally not i.
    const sColorRow* basic = cColorValue::GetShortColorTable(&count);
    ASSERT_EQ(count, 18);
    const char* names[] = {"<default>", "Transparent", "Purple", "Blue",   "Navy",  "Aqua",
                           "Teal",      "Lime",        "Green",  "Yellow", "Olive", "Red",
                           "Maroon",    "White",       "Silver", "Gray",   "Black", "<end-marker>"};
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(basic[i].name, names[i]);
        // The bounds are asserted before the row is used as an index into the full table.
        ASSERT_GE(basic[i].row, 0);
        ASSERT_LT(basic[i].row, 141);
        EXPECT_STREQ(rows[basic[i].row].name, basic[i].name);
        EXPECT_EQ(rows[basic[i].row].rgb, basic[i].rgb);
    }

    EXPECT_STREQ(cColorValue::GetRowName(126), "Red");
    // Out-of-range rows give an empty string and not a null pointer, so the result can be printed
    // directly.
    EXPECT_STREQ(cColorValue::GetRowName(-1), "");
    EXPECT_STREQ(cColorValue::GetRowName(141), "");
    EXPECT_EQ(cColorValue::GetRowRGB(-5), 0u);
    EXPECT_EQ(cColorValue::GetRowRGB(1), 0xFFFFFFFFu);
}

TEST(ColorValueTest, RowKeywords) {
    struct Case {
        int row;
        const char* keyword;
    } cases[] = {
        {1, "transparent"}, {2, "lightpink"}, {137, "gray"},  {138, "dimgray"},
        {126, "red"},       {0, nullptr},     {140, nullptr}, {-3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const char* k = cColorValue::GetRowKeyword(c.row);
        if (!c.keyword) {
            // Unlike GetRowName, the keyword lookup returns null for rows without a keyword,
            // including the default and the end marker.
            EXPECT_EQ(k, nullptr);
        } else {
            ASSERT_NE(k, nullptr);
            EXPECT_STREQ(k, c.keyword);
            // The keyword must lead back to the row it came from.
            EXPECT_EQ(cColorValue::FindCSSName(k), c.row);
        }
    }
}

TEST(ColorValueTest, HighlightStyles) {
    // Colour rows and text styles share one range of codes: up to 140 the code is a row, and the
    // styles are 32768 plus an offset. Underline has offset 8, Dotted Underline 16, and Dashed
    // Underline 24, the sum of the two. 32771 has offset 3, which names no style.
    struct Case {
        int code;
        const char* name;
        const char* compact;
    } cases[] = {
        {0, "<default>", "<default>"},
        {2, "Light Pink", "lightpink"},
        {126, "Red", "red"},
        {140, "<end-marker>", "<end-marker>"},
        {141, "", ""},
        {-1, "", ""},
        {-32770, "", ""},
        {32770, "Bold", "bold"},
        {32772, "Italic", "italic"},
        {32776, "Underline", "underline"},
        {32784, "Dotted Underline", "dottedunderline"},
        {32792, "Dashed Underline", "dashedunderline"},
        {32771, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The old content must be replaced even when the code is unknown, in which case the result
        // is empty.
        cQString out("stale");
        HighlightStyleName(c.code, out);
        EXPECT_STREQ(out.GetData(), c.name);
        HighlightStyleName(c.code, out, true);
        EXPECT_STREQ(out.GetData(), c.compact);
    }

    // Parsing accepts more names than the formatter writes: "Strike" gives 32784, which is written
    // as "Dotted Underline". Names must match in case, and colour names are not styles, so "bold"
    // and "Red" both give 0.
    struct Parse {
        const char* name;
        int code;
    } parses[] = {
        {"Bold", 32770},
        {"Italic", 32772},
        {"Underline", 32776},
        {"Dotted Underline", 32784},
        {"Strike", 32784},
        {"Dashed Underline", 32792},
        {"Underline Strike", 32792},
        {"Strike Underline", 32792},
        {"bold", 0},
        {"Red", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.name ? p.name : "(null)");
        EXPECT_EQ(ParseHighlightStyle(p.name), p.code);
    }
}

int BrightnessDifference(const cColorValue& a, const cColorValue& b) {
    return std::abs(a.Brightness() - b.Brightness());
}

// Either measure is enough by itself. Greys 120 and 100 are only 60 apart in distance and close in
// brightness, so that pair fails both.
bool Readable(const cColorValue& text, const cColorValue& background) {
    return BrightnessDifference(text, background) > 125 ||
           cColorValue::ColorDistance(text, background) > 500;
}

TEST(ColorValueTest, BrightnessAndDistance) {
    const cColorValue white(cColorValue::kRowWhite), black(cColorValue::kRowBlack);
    EXPECT_EQ(white.Brightness(), 255);
    EXPECT_EQ(black.Brightness(), 0);
    // The components are weighted: pure red gives 76, where a plain average would give 85.
    EXPECT_EQ(cColorValue(255, 0, 0).Brightness(), 76);
    // Distance is the sum of the three component differences, so its maximum is 3 * 255 = 765.
    EXPECT_EQ(cColorValue::ColorDistance(white, black), 765);
    // 20 + 0 + 20: the differences are taken as absolute values, otherwise they would cancel to 0
    // here.
    EXPECT_EQ(cColorValue::ColorDistance(cColorValue(10, 20, 30), cColorValue(30, 20, 10)), 40);
}

TEST(ColorValueTest, ScaleColorKeepsTheHue) {
    const cColorValue c(100, 50, 25);
    EXPECT_EQ(c.ScaleColor(2.0), cColorValue(200, 100, 50));
    // 25 * 0.5 is 12.5, which is cut to 12.
    EXPECT_EQ(c.ScaleColor(0.5), cColorValue(50, 25, 12));
    EXPECT_EQ(c.ScaleColor(-1.0), cColorValue(0, 0, 0));
    // 400, 200, 100 overflows: pulled toward grey with the sum kept.
    const cColorValue bright = cColorValue(200, 100, 50).ScaleColor(2.0);
    // The scaled sum is 400 + 200 + 100 = 700, and 255 + 228 + 215 = 698; the missing 2 are lost
    // in rounding. Clipping each component instead would give 255, 200, 100 and shift the hue.
    EXPECT_EQ(bright.GetRed(), 255);
    EXPECT_EQ(bright.GetGreen(), 228);
    EXPECT_EQ(bright.GetBlue(), 215);
    // Here the sum would be 1200, more than the 765 that white holds, so it can't be kept and the
    // result is white.
    EXPECT_EQ(cColorValue(200, 200, 200).ScaleColor(2.0), cColorValue(cColorValue::kRowWhite));
}

TEST(ColorValueTest, ContrastHelpersGiveReadableColours) {
    const cColorValue white(cColorValue::kRowWhite), black(cColorValue::kRowBlack);
    EXPECT_EQ(cColorValue::EnsureContrast(black, white), black);  // already readable
    // When text and background are equal there is no direction to follow, so the result is the
    // opposite extreme.
    EXPECT_EQ(cColorValue::EnsureContrast(black, black), white);
    EXPECT_EQ(cColorValue::EnsureContrast(white, white), black);
    // Each pair starts too close to read well, with light, medium and dark backgrounds among them.
    struct Pair {
        cColorValue text, background;
    } pairs[] = {
        {cColorValue(255, 255, 0), white},
        {cColorValue(120, 120, 120), cColorValue(100, 100, 100)},
        {cColorValue(0, 0, 139), black},
        {cColorValue(250, 128, 114), cColorValue(255, 160, 122)},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(Hex(p.text) + " on " + Hex(p.background));
        const cColorValue ensured = cColorValue::EnsureContrast(p.text, p.background);
        EXPECT_GT(BrightnessDifference(ensured, p.background),
                  BrightnessDifference(p.text, p.background));
        const cColorValue adjusted = cColorValue::AdjustForContrast(p.text, p.background);
        // Distance may stay equal, while the brightness difference checked next must really grow.
        EXPECT_GE(cColorValue::ColorDistance(adjusted, p.background),
                  cColorValue::ColorDistance(p.text, p.background));
        EXPECT_GT(BrightnessDifference(adjusted, p.background),
                  BrightnessDifference(p.text, p.background));
    }
    // Only this pair is held to the full readability test; the loop asks just for an improvement.
    EXPECT_TRUE(Readable(
        cColorValue::AdjustForContrast(cColorValue(120, 120, 120), cColorValue(100, 100, 100)),
        cColorValue(100, 100, 100)));
}

}  // namespace
