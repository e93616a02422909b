// The "dump" and "dump-bibleref" subcommands: the dump window on the command
// line. "dump" writes the chosen sections of a compiled book as CSV, into one
// file beside the book or one file a section in a folder named after it;
// "dump-bibleref" writes the built-in Bible reference tables into a folder.
#pragma once

#include <cstdio>
#include <string>

#include "app/DumpCVMWindowController.h"

namespace vf {

// Exit codes of the two commands besides 0 and the usage error.
inline constexpr int kDumpCannotOpen = 1;     // the book (or the folder) is not there
inline constexpr int kDumpSectionFailed = 3;  // a section not written, or the book damaged

// argv[0] is "dump" / "dump-bibleref".
int RunDumpCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
int RunDumpBibleRefCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf
