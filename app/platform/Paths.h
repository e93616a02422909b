// Path and file helpers of the shell: every path a user gives becomes
// absolute before it reaches a control or the store, so a later run from
// another folder finds the same file.
#pragma once

#include <sys/types.h>

#include <string>

namespace vf {

// The path from the current folder when it is relative; "./" steps and
// repeated or trailing slashes are dropped. ".." is kept as written (a link
// may stand before it). Empty stays empty.
std::string AbsolutePath(const std::string& path);

// $HOME when it is absolute, else the home folder of the user's account
// entry, else "/".
std::string HomeFolder();

// Makes the folder (mode) and any missing folder above it (as
// MakeDirectoryPath does); true when it is there.
bool MakeFolders(const std::string& folder, mode_t mode);

// The last part of a path ("b" of "/a/b").
std::string LastPathComponent(const std::string& path);

// The whole file; false with *error ("PATH: reason") when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);

}  // namespace vf
