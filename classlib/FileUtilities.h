// File and directory helpers over POSIX calls. Null paths are tolerated and
// answer false (or null). DeleteDirectoryTree never follows a symbolic link:
// a link is removed as a link, whatever it points at.
#pragma once

#include <dirent.h>

#include <cstddef>

// Removes one file (unlink); true when it is gone.
bool RemoveFile(const char* path);
// stat succeeds (links are followed).
bool PathExists(const char* path);

DIR* OpenDirectory(const char* path);
void CloseDirectory(DIR* directory);

// Reads the open directory's remaining entries and answers true at the first
// one other than "." and ".." that is a directory (when wantDirectories) or a
// file (when wantFiles); an entry is classified by stat, or by the entry's own
// type when stat fails. Each entry's full path, directoryPath + "/" + name, is
// built in pathBuffer (bufferSize bytes); an entry whose path does not fit is
// still classified and leaves an empty text in the buffer.
bool DirectoryHasEntries(const char* directoryPath, DIR* directory, bool wantDirectories,
                         bool wantFiles, char* pathBuffer, size_t bufferSize);

// Deletes every file and, recursively, every subdirectory, then the directory
// itself; true when the directory is gone. A symbolic link at any level,
// the path itself included, is unlinked and never followed.
bool DeleteDirectoryTree(const char* path);

// Creates the directory and any missing parents; each new directory takes its
// parent's permission bits (0777, less the umask, when the parent cannot be
// read). True when the directory exists afterwards.
bool MakeDirectoryPath(const char* path);
