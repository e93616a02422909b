/*
 * Builds and reads a table of contents kept as one stream of variable-length records plus an index
 * of their offsets. While writing, Add appends a record, patches the next link of the sibling
 * before it and remembers the offset in memory; the destructor turns those offsets into the packed
 * index. While reading, ReadHeader checks the header first, then entries, links and paths are
 * reached through EntryOffset, with field positions computed from the header's widths. The widths
 * therefore have to be set before the first Add and left alone afterwards.
 */
#include "bookformat/BkTOCStg.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>

#include "bookformat/BkBytes.h"

namespace {

// Byte offsets in the 44-byte header; each u32[4] array takes 16 bytes, so the starts fill 8 to 23
// and the counts 24 to 39. The getters in the class repeat some of these offsets as literals, so
// both must change together.
constexpr int kNumEntries = 0;
constexpr int kNumFirstLevel = 4;
constexpr int kIndexStarts = 8;
constexpr int kIndexCounts = 24;
constexpr int kData1Width = 40;
constexpr int kData2Width = 41;
constexpr int kSectionWidth = 42;
constexpr int kCharWidth = 43;

// The order of the links in a record, also used to index the arrays in ReadLinks and Follow.
enum { kLinkNext, kLinkPrevious, kLinkParent };

}  // namespace

cBkTOCStg::cBkTOCStg() {
    InitSubstorage(kBkTag("TOFC"), m_record, kHeaderSize);
    // Has to follow InitSubstorage, which clears the record and would wipe the default widths.
    ResetRecord();
    m_entryOffsets.reserve(1000);
    m_lastIndexAtLevel.reserve(10);
    m_lastOffsetAtLevel.reserve(10);
}

cBkTOCStg::~cBkTOCStg() {
    if (IsAttachedForWriting() && m_container->IsOpen()) {
        // The members outlive this body, so the header record can still take the index's starts
        // and counts here.
        std::vector<int64_t> offsets(m_entryOffsets.begin(), m_entryOffsets.end());
        WritePackedIndex(offsets.data(), static_cast<int>(offsets.size()), kIndexCounts,
                         kIndexStarts);
    }
}

void cBkTOCStg::ResetRecord() {
    memset(m_record, 0, sizeof m_record);
    m_record[kSectionWidth] = 2;
    m_record[kCharWidth] = 1;
}

int cBkTOCStg::ReadHeader() {
    int code = cBkSubstorageSupport::ReadHeader();
    if (code) return code;
    const int sw = m_record[kSectionWidth], cw = m_record[kCharWidth];
    const int d1 = m_record[kData1Width], d2 = m_record[kData2Width];
    // Every record takes at least its links, values, level and a NUL.
    const uint64_t minRecord = 3 * sw + d1 + d2 + 2;
    // The widths are checked before the entry count because minRecord is computed from them: with
    // 2-byte links and no values it is 8, so 100 entries need at least 800 bytes after the header.
    uint64_t indexed = 0;
    if (sw < 1 || sw > 4)
        code = BadHeader(kSectionWidth, "section width");
    else if (cw < 1 || cw > 4)
        code = BadHeader(kCharWidth, "character width");
    else if (d1 > 4)
        code = BadHeader(kData1Width, "first value width");
    else if (d2 > 4)
        code = BadHeader(kData2Width, "second value width");
    else if (GetNumFirstLevelEntries() > GetNumEntries())
        code = BadHeader(kNumFirstLevel, "first-level entries");
    else if (uint64_t{GetNumEntries()} * minRecord > StreamSize() - uint64_t{kHeaderSize})
        code = BadHeader(kNumEntries, "entry count");
    else if ((code = CheckPackedIndex(kIndexCounts, kIndexStarts, &indexed)) == kBkOK &&
             indexed > GetNumEntries())
        code = BadHeader(kIndexCounts, "entry index");
    // Back to zero entries, so ReadEntry and ReadLinks answer -1 for every index.
    if (code) ResetRecord();
    return code;
}

int cBkTOCStg::SetSectionWidth(int width) {
    if (width < 1 || width > 4) return kBkOK;
    m_record[kSectionWidth] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkTOCStg::SetCharWidth(int width) {
    if (width < 1 || width > 4) return kBkOK;
    m_record[kCharWidth] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkTOCStg::SetData1Width(int width) {
    if (width < 1 || width > 4) return kBkOK;
    m_record[kData1Width] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkTOCStg::SetData2Width(int width) {
    if (width < 1 || width > 4) return kBkOK;
    m_record[kData2Width] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkTOCStg::Add(const char* title, int level, uint32_t value1, uint32_t value2) {
    // m_lastLevel starts at 0, so the first entry must be at level 1; after a level 2 entry, level
    // 3 is accepted and level 4 refused. This also guarantees that the parent's slot at level - 1
    // is filled.
    if (level < 1 || level > m_lastLevel + 1 || level > 255) return -2;
    if (!IsAttachedForWriting()) return kBkErrNotOpen;
    // Only 8-bit titles can be written; refuse before any byte of the record.
    if (GetCharWidth() != 1) return kBkErrBadArgument;
    if (!title) title = "";

    const int sw = GetSectionWidth();
    const int d1 = GetData1Width(), d2 = GetData2Width();
    const uint32_t n = GetNumEntries();
    uint32_t parent = level == 1 ? kBkNone : static_cast<uint32_t>(m_lastIndexAtLevel[level - 1]);
    // A slot at this level can be left over from another parent. For levels 1, 2, 1, 2 the last
    // entry has no previous sibling, because the level 1 entry before it started a new branch.
    bool hasPrevious = m_lastLevel >= level;
    uint32_t previous = hasPrevious ? static_cast<uint32_t>(m_lastIndexAtLevel[level]) : kBkNone;
    uint32_t previousOffset = hasPrevious ? m_lastOffsetAtLevel[level] : 0;

    size_t titleBytes = strlen(title) + 1;
    size_t recordBytes = 3 * sw + d1 + d2 + 1 + titleBytes;
    if (recordBytes > 0xFFFFFFFFu) return kBkErrPastEnd;
    std::string record(recordBytes, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(record.data());
    const uint8_t* end = p + recordBytes;
    // The next sibling is not known yet; a later Add overwrites this field.
    BkPutLE(&p, end, BkAllOnes(sw), sw);
    BkPutLE(&p, end, previous == kBkNone ? BkAllOnes(sw) : previous, sw);
    BkPutLE(&p, end, parent == kBkNone ? BkAllOnes(sw) : parent, sw);
    BkPutLE(&p, end, value1, d1);
    BkPutLE(&p, end, value2, d2);
    BkPutLE(&p, end, static_cast<uint32_t>(level), 1);
    assert(static_cast<size_t>(end - p) == titleBytes);
    memcpy(p, title, titleBytes);

    // Taken before the append, when the end of the stream is where the record will start.
    uint32_t offset = StreamSize();
    if (int code = AppendBytes(record.data(), static_cast<uint32_t>(recordBytes))) return code;
    if (hasPrevious) {
        uint8_t link[4];
        uint8_t* at = link;
        BkPutLE(&at, link + sizeof link, n, sw);
        // The next link is the record's first field, so the record's own offset is the place to
        // patch.
        if (int code = m_container->WriteAt(m_streamId, sw, link, previousOffset)) return code;
    }

    if (static_cast<int>(m_lastIndexAtLevel.size()) <= level) {
        m_lastIndexAtLevel.resize(level + 1, -1);
        m_lastOffsetAtLevel.resize(level + 1, 0);
    }
    // The bookkeeping changes only after both writes succeed, so a failed Add is not counted as an
    // entry.
    m_entryOffsets.push_back(offset);
    m_lastIndexAtLevel[level] = static_cast<int>(n);
    m_lastOffsetAtLevel[level] = offset;
    m_lastLevel = level;
    SetHeaderField(kNumEntries, n + 1, 4);
    if (level == 1) SetHeaderField(kNumFirstLevel, GetNumFirstLevelEntries() + 1, 4);
    return WriteHeader();
}

// While writing, the packed index is not in the stream yet, so offsets come from memory.
uint32_t cBkTOCStg::EntryOffset(int i) {
    if (m_readOnly) return ReadPackedIndex(static_cast<uint32_t>(i), kIndexCounts, kIndexStarts);
    return static_cast<size_t>(i) < m_entryOffsets.size() ? m_entryOffsets[i] : kBkNone;
}

int cBkTOCStg::ReadEntry(int i, int* level, cQString& title) {
    title.MakeEmpty();
    if (i < 0 || static_cast<uint32_t>(i) >= GetNumEntries()) return -1;
    if (!m_container) return kBkErrNotOpen;
    // A book being read keeps the window's bytes, so neighbouring entries
    // come from memory.
    if (!m_window) m_window.reset(new cBkStreamWindow(m_container, m_streamId, m_readOnly != 0));
    cBkStreamWindow& in = *m_window;
    // Skips the links and values: with 2-byte links, a 4-byte first value and no second, the level
    // is at byte 10 and the title at 11. The sum is 64-bit so that a huge offset fails the next
    // check instead of wrapping round.
    const uint64_t at =
        uint64_t{EntryOffset(i)} + 3 * GetSectionWidth() + GetData1Width() + GetData2Width();
    if (at > 0xFFFFFFFFu) return BadHeader(kIndexStarts, "entry index");
    in.Start(static_cast<uint32_t>(at), "entry");
    const int entryLevel = in.U8("level");
    in.CString(title, SIZE_MAX, "title");
    if (in.Ok() && level) *level = entryLevel;
    return Result(in);
}

int cBkTOCStg::ReadLinks(int i, int* previous, int* next, int* parent) {
    if (i < 0 || static_cast<uint32_t>(i) >= GetNumEntries()) return -1;
    const int sw = GetSectionWidth();
    // Room for three links at the widest width, 4 bytes.
    uint8_t record[12];
    cBkCursor in = ReadRecord(EntryOffset(i), record, static_cast<uint32_t>(3 * sw), "links");
    uint32_t links[3];
    for (uint32_t& link : links) link = in.LE(sw, "link");
    if (int code = Result(in)) return code;
    // "None" depends on the width: 65535 means -1 with 2-byte links but is an ordinary index with
    // 4-byte ones.
    auto link = [sw](uint32_t v) { return v == BkAllOnes(sw) ? -1 : static_cast<int>(v); };
    if (next) *next = link(links[kLinkNext]);
    if (previous) *previous = link(links[kLinkPrevious]);
    if (parent) *parent = link(links[kLinkParent]);
    return kBkOK;
}

int cBkTOCStg::NextEntry(int& index, int* level, cQString& title) {
    // An index of -1 is accepted and leads to entry 0, so a full walk can start there.
    if (index < -1 || static_cast<int64_t>(index) + 1 >= int64_t{GetNumEntries()}) return -1;
    ++index;
    return ReadEntry(index, level, title);
}

int cBkTOCStg::PreviousEntry(int& index, int* level, cQString& title) {
    // An index equal to the entry count is accepted, so a backward walk can start one past the
    // end.
    if (index <= 0 || static_cast<uint32_t>(index) > GetNumEntries()) return -1;
    --index;
    return ReadEntry(index, level, title);
}

int cBkTOCStg::Follow(int& index, int which, int* level, cQString& title) {
    int links[3];
    if (ReadLinks(index, &links[kLinkPrevious], &links[kLinkNext], &links[kLinkParent]) != 0)
        return -2;
    int target = links[which];
    if (target == -1) return -1;
    // A link to no entry only comes from a damaged file.
    if (target < 0 || static_cast<uint32_t>(target) >= GetNumEntries()) return -2;
    // Moved only once the target is known to be an entry; if the read then fails, the index stays
    // on the target.
    index = target;
    return ReadEntry(index, level, title);
}

int cBkTOCStg::NextSibling(int& index, int* level, cQString& title) {
    return Follow(index, kLinkNext, level, title);
}

int cBkTOCStg::PreviousSibling(int& index, int* level, cQString& title) {
    return Follow(index, kLinkPrevious, level, title);
}

int cBkTOCStg::Parent(int& index, int* level, cQString& title) {
    return Follow(index, kLinkParent, level, title);
}

int cBkTOCStg::FindByPath(const char* path) {
    if (!path) return -1;
    while (*path == '\\') ++path;
    std::vector<cQString> parts;
    SplitTitlePath(path, parts);
    // Drops the empty part a closing backslash leaves, so "A\B\" finds the same entry as "A\B".
    if (parts.size() > 1 && parts.back().IsEmpty()) parts.pop_back();
    if (parts.size() == 1 && parts[0].IsEmpty()) return -1;
    return FindByTitles(parts.data(), static_cast<int>(parts.size()));
}

void cBkTOCStg::SplitTitlePath(const char* path, std::vector<cQString>& titles) {
    // Starting with one empty title keeps back() valid and makes an empty or null path give one
    // empty title.
    titles.assign(1, cQString());
    for (const char* p = path ? path : ""; *p; ++p) {
        if (*p != '\\') {
            titles.back() += *p;
        } else if (p[1] == '\\') {
            // Pairs are taken from the left: three backslashes in a row give a backslash in the
            // title, then a separator.
            titles.back() += '\\';
            ++p;
        } else {
            titles.emplace_back();
        }
    }
}

int cBkTOCStg::FindByTitles(const cQString* titles, int count) {
    if (!titles || count <= 0) return -1;
    const int64_t entries = GetNumEntries();
    int match = 0;
    cQString title;
    for (int depth = 1; depth <= count; ++depth) {
        // In document order a first child directly follows its parent, so match + 1 is where the
        // children would start.
        int candidate = depth == 1 ? 1 : match + 1;
        int found = -1;
        while (candidate > 0 && candidate < entries) {
            int level = 0;
            if (ReadEntry(candidate, &level, title) != kBkOK) return -1;
            // Without children, the entry after the match is at its level or higher up, and the
            // search ends here.
            if (level != depth) return -1;
            if (cQString::CompareChars(title.GetData(), titles[depth - 1].GetData(), true) == 0) {
                found = candidate;
                break;
            }
            int next = -1;
            if (ReadLinks(candidate, nullptr, &next, nullptr) != kBkOK) return -1;
            // Siblings follow each other; a link that does not move forward is damage.
            if (next != -1 && next <= candidate) return -1;
            // Each step moves forward or becomes -1, so the loop ends even on damaged links.
            candidate = next;
        }
        if (found < 0) return -1;
        match = found;
    }
    return match;
}
