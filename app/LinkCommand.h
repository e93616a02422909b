// The "link" subcommand: the Verse Linker window on the command line. FILE is
// backed up as the window does ("N (1).E" the newest of nine) and its "(1)"
// backup linked into FILE; each proposal is shown on stderr and decided by one
// command a line on stdin, or all of them at once with --decide.
#pragma once

#include <cstdio>

namespace vf {

// argv[0] is "link". Answers 0 (linked to the end or finished), 1 (FILE
// unreadable, a backup or the output not written: FILE unchanged), 2 (usage),
// 3 and 4 (the source ended inside an ls_context or a tag: FILE written),
// 130 (abandoned: FILE unchanged).
int RunLinkCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
// The same with the commands read from the descriptor `in`.
int RunLinkCommand(int argc, const char* const* argv, int in, std::FILE* out, std::FILE* err);

}  // namespace vf
