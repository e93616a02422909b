// cBkWordListStg: a sorted word list stored in a book ("WRDS", "PUNC", the
// sync, verse, Strong's, stem and phonetic lists, or a named attribute list).
// Words are UTF-8 (a mark-stripped canonical entry is the byte 255 and its
// UTF-8); positions in the list are the word numbers that the text stream and
// the concordances use.
//
// Front coding in blocks of IndexMod words: the first word of a block is a
// head record (length byte L <= 99, then L bytes); each other word is a code
// byte c (c >> 4 bytes shared with the head, then c & 15 own bytes), or 0 and
// the whole word with its NUL when that does not fit. A packed index gives
// each block's offset. A table of word numbers names the most frequent words.
//
// Header (48 bytes, little-endian): u32 NumWords; u8 CompTechnique (0 whole
// words, 1 front coding); u8 WordNumWidth; u8 IndexMod (1-100); u8 CharWidth
// (1); u32[4] block-index group starts; u32[4] group counts; u32 number of
// word-number entries; u32 offset of the word-number table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bookformat/BkStreamWindow.h"
#include "bookformat/BkSubstorageSupport.h"
#include "bookformat/RecentStringCache.h"
#include "classlib/QIntArray.h"
#include "classlib/QString.h"

class cBkWordListStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr int kMaxIndexMod = 100;
    static constexpr int kMaxHeadLength = 99;

    // tag: the stream id (kBkTag("WRDS") ...), 0 for a list created by name.
    explicit cBkWordListStg(uint32_t tag);
    // Writes the block index when attached for writing and words were added.
    ~cBkWordListStg();

    // Through Open or OpenNamed: the header, its block index and the
    // word-number table. A header that cannot describe the stream gives 107.
    int ReadHeader() override;

    // ---- writing (each setter rewrites the header) --------------------------
    int SetNumWords(uint32_t count);
    // 0 also sets IndexMod to 1.
    int SetCompTechnique(int technique);
    int SetWordNumWidth(int width);
    // 1 to 100; a value other than 1 while CompTechnique is 0 also sets it to 1.
    int SetIndexMod(int wordsPerBlock);
    // Only 1 (bytes of UTF-8) is accepted.
    int SetCharWidth(int width);
    // Sets the count of word-number entries without rewriting the header.
    void SetNumWordNumbers(uint32_t count) { SetHeaderField(40, count, 4); }

    // One step of the trial that picks the block size: word is the next word
    // of the list, limit the largest block size tried (at most 100). Leaves
    // the best block size so far in IndexMod.
    void MeasureIndexMod(const cQString& word, int limit);
    int AddWord(const cQString& word);
    int ReserveWordNumbers();
    // Stores the low WordNumWidth bytes of the value as the next entry.
    int AddWordNumber(int32_t value);

    // ---- reading --------------------------------------------------------------
    int LoadWordNumbers();
    // Word n; empty (and 103) for n at or past NumWords, empty when CharWidth
    // is not 1.
    int GetWord(uint32_t n, cQString& word);
    // As GetWord, as UTF-16; a canonical entry starts with U+FFFF.
    int GetWordWide(uint32_t n, cQString16& word);
    // Entry i of the word-number table; -1 past the end and for "none".
    int32_t GetWordNumber(uint32_t i);
    bool HasWordNumber(int32_t value);
    // Binary search ignoring case. Exact: the index of an equal word. Prefix
    // mode: the first word that begins with the text. -1 when none.
    int FindWord(const cQString16& text, bool prefixMode);
    // A pattern with wildcards (or a leading '-' for negation): the first
    // matching word; without them an exact search.
    int FindWordWildcard(const cQString16& pattern);
    // The first word after word n that matches the pattern (n = -1: from the
    // start). A literal prefix in the pattern ends the scan at the first word
    // that does not begin with it.
    int FindNextWildcardMatch(const cQString16& pattern, int n);

    uint32_t GetNumWords() const { return HeaderField(0, 4); }
    int GetCompTechnique() const { return static_cast<int>(HeaderField(4, 1)); }
    int GetWordNumWidth() const { return static_cast<int>(HeaderField(5, 1)); }
    int GetIndexMod() const { return static_cast<int>(HeaderField(6, 1)); }
    int GetCharWidth() const { return static_cast<int>(HeaderField(7, 1)); }
    uint32_t GetNumWordNumbers() const { return HeaderField(40, 4); }
    uint32_t GetWordNumberTableOffset() const { return HeaderField(44, 4); }
    uint32_t GetWordsAdded() const { return m_wordsAdded; }
    uint32_t GetWordNumbersAdded() const { return m_wordNumbersAdded; }

    void SetWordCacheEnabled(bool on) { m_cacheOn = on; }

private:
    static constexpr int kIndexStarts = 8;
    static constexpr int kIndexCounts = 24;

    // Checks the header of a list opened for reading and loads its block index.
    int CheckHeader();
    // Appends the records that AddWord holds in memory.
    int FlushRecords();
    int BlockOffset(uint32_t block, uint32_t* offset);
    int DecodeWord(uint32_t n, std::string& word);

    uint8_t m_record[kHeaderSize];
    uint32_t m_wordsAdded = 0;
    uint32_t m_wordNumbersAdded = 0;
    std::string m_head;  // the current block head, at most 99 bytes
    cQInt64Array m_blockOffsets;
    std::vector<int32_t> m_wordNumbers;  // loaded when opened for reading
    bool m_wordNumbersLoaded = false;
    std::vector<uint32_t> m_blockIndex;  // loaded when opened for reading
    bool m_blockIndexLoaded = false;
    std::unique_ptr<cBkStreamWindow> m_window;
    bool m_cacheOn = true;
    bool m_sizesPrinted = false;
    cRecentStringCache m_cache;
    static constexpr size_t kRecordFlush = 64 * 1024;
    std::vector<uint8_t> m_recordBuffer;  // records not yet in the stream
    uint32_t m_recordBase = 0;            // stream offset of m_recordBuffer[0]

    // The trial: per candidate block size s = index + 1, the last head word,
    // the data and index bytes counted so far.
    std::string m_trialHead[kMaxIndexMod];
    uint32_t m_trialData[kMaxIndexMod] = {};
    uint32_t m_trialIndex[kMaxIndexMod] = {};
    uint32_t m_wordsMeasured = 0;
    int m_candidates = 0;
};
