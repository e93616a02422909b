// Loaders that read one CSV section of the Bible reference export (DumpCVM.h)
// back into its table. Each reads from an open file positioned at the start of
// a section and leaves it after the section's end line (or where it stopped).
// A table changes only when its section was read completely and found sound,
// and then in one step.
//
// Results: 0 loaded, or skipped because its version is not acceptable (the
// section is still read through to its end line); 1 malformed (a line outside
// the header and data parts, a row with too few fields, an end line without a
// data part, the file ending inside the section or before its column line);
// 2 Version or Count missing or 0; 3 Count differs from the rows read, a count
// beyond what the table can hold, or a value out of range or out of order.
//
// The list loaders and BibleBooks accept a version greater than the table's;
// BookNumToNameNum and TotalOrderOnBookNumber any version that differs.
#pragma once

#include <cstdio>

// The English list for language 1033, the Spanish list for any other id.
int LoadBookNameList(FILE* file, int languageId);
int LoadEnglishBookNameList(FILE* file);
int LoadSpanishBookNameList(FILE* file);
int LoadBookNumToNameNum(FILE* file);
int LoadTranslationList(FILE* file);
int LoadBibleBooks(FILE* file);
int LoadNameNumberToBookCategories(FILE* file);
int LoadVerseMap(FILE* file);  // rows must already be in (FromBookNum, FromChapNum) order
int LoadTotalOrderOnBookNumber(FILE* file);
