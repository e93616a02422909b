/*
 * Converts RTF strings to UTF-8 text and compares the result, from single constructs through
 * extreme nesting to the credits file in the resources. Control words either become characters or
 * vanish, and groups that hold data rather than text, such as font tables, pictures and \*
 * destinations, are left out whole. Broken input must still give the text that can be read from
 * it.
 */
#include "app/RtfText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checked by hand against the RTF 1.9.1 rules for each construct.
TEST(RtfText, Constructs) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "\\f0 text}",
         "text"},
        {"{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}}body}", "body"},
        {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
        {"{\\rtf1 caf\\'e9 \\'80 \\'81}", "caf\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD"},
        {"{\\rtf1 \\u8212?dash \\u-3913?x}",
         "\xE2\x80\x94"
         "dash \xEF\x82\xB7x"},
        {"{\\rtf1\\uc2 \\u233\\'65\\'65!}", "\xC3\xA9!"},
        {"{\\rtf1\\uc0 \\u233 e}",
         "\xC3\xA9"
         "e"},
        {"{\\rtf1 \\u55357?\\u56832?}", "\xF0\x9F\x98\x80"},
        {"{\\rtf1 \\{braces\\} and \\\\ back}", "{braces} and \\ back"},
        {"{\\rtf1 non\\~breaking soft\\-hyphen non\\_breaking}",
         "non\xC2\xA0"
         "breaking softhyphen non\xE2\x80\x91"
         "breaking"},
        {"{\\rtf1 \\ldblquote q\\rdblquote  \\lquote s\\rquote  \\emdash \\endash \\bullet}",
         "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99 "
         "\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2"},
        {"{\\rtf1 {\\b bold} {\\i it}\\par\r\n next}", "bold it\n next"},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}after}", "after"},
        {"{\\rtf1 \\fs24\\cf1\\qc centred}", "centred"},
        {"{\\rtf1 line\\\nbreak}", "line\nbreak"},
        {"unterminated {\\rtf1 text", "unterminated text"},
        {"}}} stray {\\b closes}", " stray closes"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(vf::RtfToText(c.rtf), c.text) << c.rtf;
}

TEST(RtfText, DeepNestingIsLeftOut) {
    std::string rtf = "{\\rtf1 top";
    // Text nested too deeply is dropped, yet the closing braces must still be matched: a miscount
    // would lose " end" too. The depth also rules out one recursive call for each brace.
    for (int i = 0; i < 100000; ++i) rtf += "{";
    rtf += "deep";
    for (int i = 0; i < 100000; ++i) rtf += "}";
    rtf += " end}";
    EXPECT_EQ(vf::RtfToText(rtf), "top end");
}

TEST(RtfText, TheShippedCreditsReadAsText) {
    std::FILE* f = std::fopen(VF_SOURCE_DIR "/resources/Credits.rtf", "rb");
    ASSERT_NE(f, nullptr);
    std::string rtf;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) rtf.append(buffer, n);
    std::fclose(f);
    std::string text = vf::RtfToText(rtf);
    // A font name in the output would mean the font table was read as text, and a backslash that a
    // control word got through. The next two checks make sure that real content, a curly
    // apostrophe included, is still there.
    EXPECT_EQ(text.find("Helvetica"), std::string::npos);
    EXPECT_EQ(text.find('\\'), std::string::npos);
    EXPECT_NE(text.find("Snowball"), std::string::npos);
    EXPECT_NE(text.find("Strong\xE2\x80\x99s numbers"), std::string::npos);
}

}  // namespace
