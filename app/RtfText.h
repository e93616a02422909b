// The plain text of an RTF document, for the About panel's credits: a
// paragraph or line break becomes a line feed, a tab a tab; "\'hh" bytes are
// Windows-1252 (the usual ANSI code page), "\uN" a Unicode character with its
// fallback characters ("\ucN", 1 by default) skipped; the font and colour
// tables, the style sheet, the document information, pictures and every
// "\*" destination are left out. Groups nested deeper than 100 levels are left
// out too. The result is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vf {

std::string RtfToText(std::string_view rtf);

}  // namespace vf
