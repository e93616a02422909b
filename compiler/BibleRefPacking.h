// The Bible reference tables packed for a book: the tables exported as CSV
// files into the build's scratch folder and joined into one container file,
// "BibleRefFiles.bin", whose streams are named after the files. A Bible's
// book holds that file as its stream "BIBLEREF", so the reader knows the
// tables the book was built with.
#pragma once

#include "bibleref/DumpCVM.h"
#include "compiler/BuildHost.h"

constexpr const char* kBibleRefFilesName = "BibleRefFiles.bin";

// Exports the tables into folder (a folder of the build's own: the files
// are written under their fixed names), packs them into folder + "/" +
// kBibleRefFilesName and removes the CSV files again. Every failure is
// logged; true when the packed file was completed, false when it is
// missing.
bool PackBibleRefTables(const char* folder, cDumpCVMProgressDelegate* status, cBuildHost& host);
