/*
 * Builds colours from rows, channels, fractions, hex text or keywords, keeping an RGB number and a
 * table row in step. Separate channels are clamped and joined by PackRGB, and the row comes from a
 * bisection of constant tables, which must therefore stay sorted. A search without a match ends at
 * row 0. The contrast functions form a chain: AdjustForContrast moves the channels apart and hands
 * over to EnsureContrast, which tries ScaleColor and, for some colours, plain black or white. The
 * highlight names at the end read the same row table.
 */
#include "classlib/ColorValue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int ClampChannel(int c) {
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

// The product is truncated, not rounded, so 0.5 gives 127. The negated comparison sends NaN to 0
// before the cast, which would be undefined for it.
int ClampFraction(double f) {
    if (!(f > 0.0)) return 0;  // also NaN
    if (f >= 1.0) return 255;
    return static_cast<int>(f * 255.0);
}

// Clamping first keeps a channel from spilling into its neighbour and leaves the top byte 0, so no
// packed colour can equal kTransparentRGB.
unsigned int PackRGB(int red, int green, int blue) {
    return static_cast<unsigned int>(ClampChannel(red)) << 16 |
           static_cast<unsigned int>(ClampChannel(green)) << 8 |
           static_cast<unsigned int>(ClampChannel(blue));
}

// The result is 0 to 15 for any character, so two of them always fit one channel. A digit's low
// four bits are its value ('7' is 0x37, giving 7); other characters pass through the same mask, so
// 'g' (0x67) also gives 7.
int HexDigitBits(char c) {
    const int lower = cQString::FoldCase(c) & 0xFF;
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return lower & 0x0F;
}

bool ValidRow(int row) {
    return row >= 0 && row < kColorRowCount;
}

int BrightnessDifference(const cColorValue& a, const cColorValue& b) {
    return std::abs(a.Brightness() - b.Brightness());
}

// Either limit alone is enough. Brightness differences reach 255 and colour distances 765, and
// both comparisons are strict: exactly 125 or 500 does not count.
bool IsReadable(const cColorValue& text, const cColorValue& background) {
    return BrightnessDifference(text, background) > 125 ||
           cColorValue::ColorDistance(text, background) > 500;
}

}  // namespace

// An invalid row leaves both members at their header defaults, RGB 0 and row 0.
cColorValue::cColorValue(int row) {
    if (ValidRow(row)) {
        m_rgb = kColorRows[row].rgb;
        m_row = row;
    }
}

cColorValue::cColorValue(int red, int green, int blue, bool transparent)
    : m_rgb(transparent ? kTransparentRGB : PackRGB(red, green, blue)),
      m_row(FindRowByRGB(red, green, blue, transparent)) {}

cColorValue::cColorValue(double red, double green, double blue)
    : cColorValue(ClampFraction(red), ClampFraction(green), ClampFraction(blue), false) {}

void cColorValue::SetFromText(const char* text) {
    // A length above 6 guarantees that text[1] to text[6] exist; characters after them are
    // ignored. Shorter text such as "#FFF" goes to the keyword search instead.
    if (text && text[0] == '#' && std::strlen(text) > 6) {
        const int red = HexDigitBits(text[1]) << 4 | HexDigitBits(text[2]);
        const int green = HexDigitBits(text[3]) << 4 | HexDigitBits(text[4]);
        const int blue = HexDigitBits(text[5]) << 4 | HexDigitBits(text[6]);
        m_rgb = PackRGB(red, green, blue);
        m_row = FindRowByRGB(red, green, blue, false);
        return;
    }
    m_row = FindCSSName(text);
    m_rgb = kColorRows[m_row].rgb;
}

// The value is stored as given, including its top byte. A nonzero top byte makes the row search
// look for the transparent value.
void cColorValue::SetFromRGB(unsigned int rgb) {
    m_rgb = rgb;
    m_row = FindRowByRGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, (rgb >> 24) != 0);
}

void cColorValue::FormatHex(cQString& out) const {
    static const char kDigits[] = "0123456789ABCDEF";
    char text[7];
    // The shift runs 20, 16, 12, 8, 4, 0, so red's high digit comes first. The top byte is never
    // read, and a transparent colour is written as FFFFFF.
    for (int i = 0; i < 6; ++i) text[i] = kDigits[(m_rgb >> (20 - 4 * i)) & 0x0F];
    text[6] = 0;
    out = text;
}

int cColorValue::FindRowByRGB(int red, int green, int blue, bool transparent) {
    // Packing here repeats the constructor's clamping, so a caller may pass raw channels: red 300
    // is searched as 255 and matches the stored RGB.
    const unsigned int value = transparent ? kTransparentRGB : PackRGB(red, green, blue);
    int low = 0, high = kColorReverseRowCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const unsigned int rgb = kColorReverseRows[middle].rgb;
        if (rgb == value) return kColorReverseRows[middle].row;
        if (rgb < value) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return 0;
}

int cColorValue::FindCSSName(const char* text) {
    if (!text) return 0;
    // The longest keyword has 20 characters; anything longer names nothing.
    char key[32];
    int n = 0;
    for (const char* p = text; *p; ++p) {
        // Blanks are skipped before the length test and so take no room in the key: "Light Blue"
        // becomes "lightblue".
        if (cQString::IsBlank(*p)) continue;
        // One element stays reserved for the terminator, so a 32nd non-blank character ends the
        // search as unknown.
        if (n == static_cast<int>(sizeof key) - 1) return 0;
        key[n++] = cQString::FoldCase(*p);
    }
    key[n] = 0;
    int low = 0, high = kColorKeywordCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        // The table must be in strcmp's byte order, or the bisection can miss a keyword that is
        // there.
        const int c = std::strcmp(key, kColorKeywords[middle].keyword);
        if (c == 0) return kColorKeywords[middle].row;
        if (c > 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return 0;
}

const char* cColorValue::GetRowName(int row) {
    return ValidRow(row) ? kColorRows[row].name : "";
}

unsigned int cColorValue::GetRowRGB(int row) {
    return ValidRow(row) ? kColorRows[row].rgb : 0;
}

const sColorRow* cColorValue::GetColorTable(int* rowCount) {
    if (rowCount) *rowCount = kColorRowCount;
    return kColorRows;
}

const sColorRow* cColorValue::GetShortColorTable(int* rowCount) {
    if (rowCount) *rowCount = kShortColorRowCount;
    return kShortColorRows;
}

const char* cColorValue::GetRowKeyword(int row) {
    if (row <= 0) return nullptr;
    // Keywords are sorted by spelling, not by row, so this has to be a linear scan. Where two
    // spellings share a row, "gray" is met before "grey".
    for (const sColorKeyword& k : kColorKeywords)
        if (k.row == row) return k.keyword;
    return nullptr;
}

int cColorValue::ColorDistance(const cColorValue& a, const cColorValue& b) {
    return std::abs(a.GetRed() - b.GetRed()) + std::abs(a.GetGreen() - b.GetGreen()) +
           std::abs(a.GetBlue() - b.GetBlue());
}

// The weights add up to 1000, so the result stays within 0 to 255, and white gives exactly 255.
int cColorValue::Brightness() const {
    return (299 * GetRed() + 587 * GetGreen() + 114 * GetBlue()) / 1000;
}

cColorValue cColorValue::ScaleColor(double factor) const {
    double c[3] = {GetRed() * factor, GetGreen() * factor, GetBlue() * factor};
    // Negative products and NaN become 0, so a negative or NaN factor yields black.
    for (double& v : c)
        if (!(v > 0.0)) v = 0.0;
    const double largest = std::max({c[0], c[1], c[2]});
    const double sum = c[0] + c[1] + c[2];
    if (largest > 255.0) {
        // Three channels hold at most 765, so a larger sum cannot be kept. Returning here also
        // keeps the divisor below above zero, since three equal channels past 255 always exceed
        // that sum.
        if (sum > 765.0) return cColorValue(kRowWhite);
        // Pull every channel toward the grey of the same sum until the largest
        // is 255: the sum, and with it the hue, stays.
        const double o = (767.997 - sum) / (3.0 * largest - sum);
        for (double& v : c) v = v * o + 255.999 - largest * o;
    }
    auto channel = [](double v) { return v >= 255.0 ? 255 : static_cast<int>(v); };
    return cColorValue(channel(c[0]), channel(c[1]), channel(c[2]));
}

cColorValue cColorValue::EnsureContrast(const cColorValue& text, const cColorValue& background) {
    if (IsReadable(text, background)) return text;
    const int backgroundBrightness = background.Brightness();
    const bool brightBackground = backgroundBrightness > 125;
    // Aims 125 away from the background on its roomier side, with the target held to at least 50
    // on bright and at most 180 on dark backgrounds. Background 200 gives 75, and background 40
    // gives 165.
    const int target = brightBackground ? std::max(backgroundBrightness, 175) - 125
                                        : std::min(backgroundBrightness, 55) + 125;
    cColorValue best = text;
    const cColorValue scaled =
        text.ScaleColor(static_cast<double>(target) / std::max(text.Brightness(), 1));
    if (BrightnessDifference(scaled, background) > BrightnessDifference(best, background))
        best = scaled;
    const int row = text.GetRow();
    // Scaling leaves black black and turns white grey, so these neutral colours, and the default
    // colour with RGB 0, may also switch to the opposite extreme.
    if (row == kRowWhite || row == kRowBlack || (row == kRowDefault && text.GetRGB() == 0)) {
        const cColorValue plain(brightBackground ? kRowBlack : kRowWhite);
        if (BrightnessDifference(plain, background) > BrightnessDifference(best, background))
            best = plain;
    }
    return best;
}

cColorValue cColorValue::AdjustForContrast(const cColorValue& text, const cColorValue& background) {
    const int distance = ColorDistance(text, background);
    // Distance 0 offers no direction to stretch in and would divide by zero below. Above 500 the
    // text is already readable and comes back unchanged.
    if (distance <= 0 || distance > 500) return EnsureContrast(text, background);
    const int bg[3] = {background.GetRed(), background.GetGreen(), background.GetBlue()};
    int c[3] = {text.GetRed(), text.GetGreen(), text.GetBlue()};
    // Stretches each channel's offset from the background so the distances add up to about 500.
    // Background (100, 100, 100) with text (150, 100, 100) gives 600 for red, clamped to 255,
    // which leaves a distance of only 155.
    for (int i = 0; i < 3; ++i) c[i] = ClampChannel(bg[i] + (c[i] - bg[i]) * 500 / distance);
    // Makes up what clamping and integer division lost. In that example 345 is missing: red cannot
    // move, green and blue rise to 255, and the next pass moves nothing and stops at 465. Channels
    // only move away from the background, so the loop ends.
    for (;;) {
        const int now = std::abs(c[0] - bg[0]) + std::abs(c[1] - bg[1]) + std::abs(c[2] - bg[2]);
        if (now >= 500) break;
        const int missing = 500 - now;
        int moved = 0;
        for (int i = 0; i < 3; ++i) {
            // The shares are a third, half of the rest, then all of the rest, so a later channel
            // takes over what an earlier one could not move.
            const int want =
                i == 0 ? missing / 3 : (i == 1 ? (missing - moved) / 2 : missing - moved);
            // A channel equal to the background has no side yet and takes the one with more room.
            const int direction = c[i] > bg[i] ? 1 : (c[i] < bg[i] ? -1 : (bg[i] < 128 ? 1 : -1));
            const int next = ClampChannel(c[i] + direction * want);
            moved += std::abs(next - c[i]);
            c[i] = next;
        }
        if (moved == 0) break;
    }
    return EnsureContrast(cColorValue(c[0], c[1], c[2]), background);
}

void HighlightStyleName(int code, cQString& out, bool compact) {
    const char* name = "";
    // Row codes and style codes do not overlap, so one integer can carry either.
    if (code >= 0 && code < kColorRowCount) {
        name = kColorRows[code].name;
    } else {
        switch (code) {
            case kHighlightBold:
                name = "Bold";
                break;
            case kHighlightItalic:
                name = "Italic";
                break;
            case kHighlightUnderline:
                name = "Underline";
                break;
            case kHighlightDottedUnderline:
                name = "Dotted Underline";
                break;
            case kHighlightDashedUnderline:
                name = "Dashed Underline";
                break;
            default:
                break;
        }
    }
    out = name;
    if (compact) {
        out.MakeLower();
        out.ReplaceChar(' ', 0);
    }
}

// Several names share a code, so a round trip may change the spelling: "Strike" comes back from
// HighlightStyleName as "Dotted Underline". Compact names such as "bold" do not match.
int ParseHighlightStyle(const char* name) {
    struct Entry {
        const char* name;
        int code;
    };
    static const Entry kStyles[] = {
        {"Bold", kHighlightBold},
        {"Italic", kHighlightItalic},
        {"Underline", kHighlightUnderline},
        {"Dotted Underline", kHighlightDottedUnderline},
        {"Strike", kHighlightDottedUnderline},
        {"Dashed Underline", kHighlightDashedUnderline},
        {"Underline Strike", kHighlightDashedUnderline},
        {"Strike Underline", kHighlightDashedUnderline},
    };
    if (!name) return 0;
    for (const Entry& e : kStyles)
        if (std::strcmp(name, e.name) == 0) return e.code;
    return 0;
}
