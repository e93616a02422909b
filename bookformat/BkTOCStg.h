// cBkTOCStg ("TOFC"): the table of contents, a tree of titled entries stored
// flat in document order. Each record links to its next and previous sibling
// and its parent, so a reader walks the tree without loading it; an entry
// index (packed index of record offsets) follows the records and is written
// when a substorage attached for writing is destroyed while its container is
// open. Entry i is section i; the builder starts with an untitled level-1
// entry 0.
//
// Header (44 bytes): NumEntries, NumFirstLevelEntries, the entry index's group
// starts[4] and counts[4], the widths of the two optional values (0 = absent),
// SectionWidth (link fields, 1 to 4) and CharWidth (1). Record: next, previous,
// parent (SectionWidth bytes each, "none" all ones), the optional values, the
// level byte, the title and its NUL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bookformat/BkStreamWindow.h"
#include "bookformat/BkSubstorageSupport.h"

class cBkTOCStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 44;

    cBkTOCStg();
    ~cBkTOCStg();

    int ReadHeader() override;

    int SetSectionWidth(int width);
    int SetCharWidth(int width);
    int SetData1Width(int width);
    int SetData2Width(int width);

    // Appends an entry: 0, -2 when the level is 0, above 255 or more than one
    // deeper than the previous entry's (nothing written), or a container code.
    int Add(const char* title, int level, uint32_t value1, uint32_t value2);

    uint32_t GetNumEntries() const { return HeaderField(0, 4); }
    uint32_t GetNumFirstLevelEntries() const { return HeaderField(4, 4); }
    int GetSectionWidth() const { return m_record[42]; }
    int GetCharWidth() const { return m_record[43]; }
    int GetData1Width() const { return m_record[40]; }
    int GetData2Width() const { return m_record[41]; }

    // -1 when i is not an entry; else the string read's code (title empty on failure).
    int ReadEntry(int i, int* level, cQString& title);
    // -1 when i is not an entry; else the read's code. Links that are none read -1.
    int ReadLinks(int i, int* previous, int* next, int* parent);

    // Move the caller's index and read the entry there: ReadEntry's code, or
    // -2 when the links can't be read and -1 when there is no such entry (the
    // index is then left as it was).
    int NextEntry(int& index, int* level, cQString& title);
    int PreviousEntry(int& index, int* level, cQString& title);
    int NextSibling(int& index, int* level, cQString& title);
    int PreviousSibling(int& index, int* level, cQString& title);
    int Parent(int& index, int* level, cQString& title);

    // Entry of a title path: parts separated by single backslashes ("\\\\" is
    // a backslash in a title), compared ignoring case, one level per part.
    int FindByPath(const char* path);
    // Entry of titles[0, count): title k an entry of level k, found from entry 1
    // for the first title and from the entry after the one before for the
    // others, each along the next siblings; -1 when one is missing or a read fails.
    int FindByTitles(const cQString* titles, int count);
    // The titles of a path: single backslashes part them, a doubled one is a
    // backslash inside a title.
    static void SplitTitlePath(const char* path, std::vector<cQString>& titles);

private:
    void ResetRecord();
    uint32_t EntryOffset(int i);
    int Follow(int& index, int which, int* level, cQString& title);

    uint8_t m_record[kHeaderSize];
    std::vector<uint32_t> m_entryOffsets;  // while writing
    std::vector<int> m_lastIndexAtLevel;   // [level]
    std::vector<uint32_t> m_lastOffsetAtLevel;
    int m_lastLevel = 0;
    std::unique_ptr<cBkStreamWindow> m_window;  // titles are read through it
};
