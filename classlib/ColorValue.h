// cColorValue: an RGB colour (0x00RRGGBB, 0xFFFFFFFF for transparent) with the
// row of the built-in named-colour table it matches (0 = "<default>" or no
// name). Renderers read colours from "#RRGGBB" text or a CSS 3 keyword and
// write them back as six hexadecimal digits. The parsers never fail: unknown
// names give the default colour and odd digits whatever their low bits say.
//
// Also here: the text-style names that share the row numbering (row codes up
// to 140, style codes from 32770) and the contrast helpers.
#pragma once

#include "classlib/ColorValueTables.h"
#include "classlib/QString.h"

class cColorValue {
public:
    static constexpr unsigned int kTransparentRGB = 0xFFFFFFFFu;
    static constexpr int kRowDefault = 0;
    static constexpr int kRowTransparent = 1;
    static constexpr int kRowRed = 126;
    static constexpr int kRowWhite = 131;
    static constexpr int kRowBlack = 139;
    static constexpr int kRowEndMarker = 140;

    cColorValue() = default;
    // A row outside 0..140 gives the default colour.
    explicit cColorValue(int row);
    // Components are clamped to 0..255.
    cColorValue(int red, int green, int blue, bool transparent = false);
    // Components as fractions of full intensity (clamped to 0..1).
    cColorValue(double red, double green, double blue);

    void SetFromText(const char* text);
    void SetFromText(const cQString& text) { SetFromText(text.GetData()); }
    void SetFromRGB(unsigned int rgb);

    bool operator==(const cColorValue& other) const {
        return m_rgb == other.m_rgb && m_row == other.m_row;
    }
    bool operator!=(const cColorValue& other) const { return !(*this == other); }

    // Six upper-case hexadecimal digits, red first, no '#'.
    void FormatHex(cQString& out) const;

    unsigned int GetRGB() const { return m_rgb; }
    int GetRow() const { return m_row; }
    int GetRed() const { return (m_rgb >> 16) & 0xFF; }
    int GetGreen() const { return (m_rgb >> 8) & 0xFF; }
    int GetBlue() const { return m_rgb & 0xFF; }
    int GetAlpha() const { return (m_rgb >> 24) & 0xFF; }
    bool IsTransparent() const { return m_rgb == kTransparentRGB; }

    // The row of the exact value (transparent: row 1); 0 when no row has it.
    static int FindRowByRGB(int red, int green, int blue, bool transparent = false);
    // The row named by a CSS keyword, any case, blanks ignored; 0 when unknown.
    static int FindCSSName(const char* text);

    // Table access; rows outside the table read as an empty name and RGB 0.
    static const char* GetRowName(int row);
    static unsigned int GetRowRGB(int row);
    static const sColorRow* GetColorTable(int* rowCount = nullptr);
    static const sColorRow* GetShortColorTable(int* rowCount = nullptr);
    // The first keyword (in keyword order) that names the row; null when none.
    static const char* GetRowKeyword(int row);

    // Contrast helpers.
    static int ColorDistance(const cColorValue& a, const cColorValue& b);
    int Brightness() const;
    // Each channel times the factor; a result past 255 is pulled back so the
    // sum of the channels (and so the hue) is kept, or becomes White.
    cColorValue ScaleColor(double factor) const;
    // A text colour that is readable on the background (brightness difference
    // above 125 or colour difference above 500), the given one when it is.
    static cColorValue EnsureContrast(const cColorValue& text, const cColorValue& background);
    static cColorValue AdjustForContrast(const cColorValue& text, const cColorValue& background);

private:
    unsigned int m_rgb = 0;
    int m_row = 0;
};

// Text styles beside the colour rows of a highlight.
inline constexpr int kHighlightBold = 32770;
inline constexpr int kHighlightItalic = 32772;
inline constexpr int kHighlightUnderline = 32776;
inline constexpr int kHighlightDottedUnderline = 32784;
inline constexpr int kHighlightDashedUnderline = 32792;

// The name of a row (codes 0..140) or style code; empty for any other code.
// With compact set the name is lower-cased with its blanks removed.
void HighlightStyleName(int code, cQString& out, bool compact = false);
// The style code of a style name (case-sensitive); 0 for anything else.
int ParseHighlightStyle(const char* name);
