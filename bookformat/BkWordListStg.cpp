/*
 * Writes and reads a sorted word list as front-coded blocks in a stream, with a packed index of
 * block offsets and a table of word numbers. A writer sets counts, widths and block size first,
 * then adds words; their records collect in m_recordBuffer until FlushRecords appends them, and
 * the destructor writes the block index. A reader checks the header, loads index and table, then
 * decodes a word by going to its block and stepping over the records before it. The searches fetch
 * words the same way and rely on the list being sorted without regard to case.
 */
#include "bookformat/BkWordListStg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bookformat/BkBytes.h"
#include "bookformat/BkStreamWindow.h"
#include "classlib/WildcardMatch.h"

namespace {

// The byte 255 cannot occur in UTF-8, so as a first byte it marks a canonical entry without
// clashing with an ordinary word.
constexpr unsigned char kCanonicalByte = 255;
// The canonical mark of lists written by older versions.
constexpr unsigned char kOldCanonicalByte = 159;
// U+FFFF is a noncharacter in Unicode, so it can stand for the mark in the UTF-16 form.
constexpr unsigned short kCanonicalUnit = 0xFFFF;

// Shared prefix of a word and a block head: 0 when either is empty or their
// first bytes differ.
size_t CommonPrefix(const char* word, size_t wordLength, const std::string& head) {
    size_t n = wordLength < head.size() ? wordLength : head.size();
    size_t p = 0;
    while (p < n && word[p] == head[p]) ++p;
    return p;
}

bool IsWildcardChar(unsigned short ch) {
    return ch == '?' || ch == '*' || ch == '_' || ch == '[';
}

// The text of the pattern before its first wildcard character.
int LiteralPrefixLength(const cQString16& pattern) {
    int n = pattern.GetLength();
    const unsigned short* p = pattern.GetData();
    for (int i = 0; i < n; ++i)
        if (IsWildcardChar(p[i])) return i;
    return n;
}

bool HasWildcardChar(const cQString16& pattern) {
    return LiteralPrefixLength(pattern) < pattern.GetLength();
}

// An empty text matches every word. The length test comes before the comparison because exactly
// length characters are compared, and a shorter word does not have them.
bool BeginsWithNoCase(const cQString16& word, const unsigned short* text, int length) {
    if (length == 0) return true;
    if (word.GetLength() < length) return false;
    return cQString16::CompareChars(word.GetData(), text, true, length) == 0;
}

}  // namespace

cBkWordListStg::cBkWordListStg(uint32_t tag) {
    InitSubstorage(tag, m_record, kHeaderSize);
    m_blockOffsets.SetSize(0, 256);
}

cBkWordListStg::~cBkWordListStg() {
    if (!IsAttachedForWriting() || !m_container->IsOpen() || m_wordsAdded == 0) return;
    // The last records may still be in memory; they have to reach the stream before the index that
    // points at them is written.
    FlushRecords();
    int mod = GetIndexMod();
    if (mod < 1) return;
    // Rounds up, so a partly filled last block is counted: 9 words in blocks of 4 give (9 - 1) / 4
    // + 1 = 3. The subtraction cannot wrap because a count of 0 has already returned.
    int blocks = static_cast<int>((m_wordsAdded - 1) / static_cast<uint32_t>(mod) + 1);
    WritePackedIndex(m_blockOffsets, blocks, kIndexCounts, kIndexStarts);
}

// ---- writing ---------------------------------------------------------------

int cBkWordListStg::SetNumWords(uint32_t count) {
    SetHeaderField(0, count, 4);
    // Only an estimate for sizing the offset array, with 4 assumed while no block size is set.
    // AddWord grows the array when more blocks come, and a huge count does not cause a huge
    // allocation here.
    uint32_t mod = GetIndexMod() ? static_cast<uint32_t>(GetIndexMod()) : 4;
    uint32_t blocks = count / mod;
    if (blocks < 0x1000000 && static_cast<int>(blocks) > m_blockOffsets.GetCapacity())
        m_blockOffsets.SetSize(static_cast<int>(blocks));
    return WriteHeader();
}

int cBkWordListStg::SetCompTechnique(int technique) {
    if (technique != 0 && technique != 1) return kBkErrBadArgument;
    SetHeaderField(4, static_cast<uint32_t>(technique), 1);
    // With whole words each word is a head with its own index entry. A larger block size would
    // make AddWord put several heads into the same slot n / mod.
    if (technique == 0) SetHeaderField(6, 1, 1);
    return WriteHeader();
}

// The width has to be set before the table is reserved, since both the reserved size and the
// position of each entry are computed from it.
int cBkWordListStg::SetWordNumWidth(int width) {
    if (width < 1 || width > 4) return kBkErrBadArgument;
    SetHeaderField(5, static_cast<uint32_t>(width), 1);
    return WriteHeader();
}

// AddWord and the destructor both divide by the current block size, so it must not change once the
// first word is added.
int cBkWordListStg::SetIndexMod(int wordsPerBlock) {
    if (wordsPerBlock < 1 || wordsPerBlock > kMaxIndexMod) return kBkErrBadArgument;
    SetHeaderField(6, static_cast<uint32_t>(wordsPerBlock), 1);
    if (wordsPerBlock != 1 && GetCompTechnique() == 0) SetHeaderField(4, 1, 1);
    return WriteHeader();
}

int cBkWordListStg::SetCharWidth(int width) {
    if (width != 1) return kBkErrBadArgument;
    SetHeaderField(7, 1, 1);
    return WriteHeader();
}

// Keeps running totals for every block size from 1 to the limit side by side, as if the list were
// being written with each of them. The limit should stay the same from call to call: a candidate
// that joins late has missed the earlier words and looks too small. Does nothing for a list of
// whole words, as SetIndexMod could otherwise turn front coding on.
void cBkWordListStg::MeasureIndexMod(const cQString& word, int limit) {
    if (GetCompTechnique() == 0) return;
    int k = limit < kMaxIndexMod ? limit : kMaxIndexMod;
    if (k < 0) k = 0;
    m_candidates = k;
    const char* w = word.GetData();
    const size_t length = static_cast<size_t>(word.GetLength());
    const uint32_t i = m_wordsMeasured;
    for (int c = 0; c < k; ++c) {
        const uint32_t s = static_cast<uint32_t>(c + 1);
        // Word i starts a block of size s when s divides i. For "and" then "andy", size 1 counts
        // two heads, 4 + 5 = 9 data bytes, while size 2 counts one head and a coded record, 4 + 2
        // = 6.
        if (i % s != 0) {
            size_t p = CommonPrefix(w, length, m_trialHead[c]);
            size_t r = length - p;
            // Both lengths must fit in four bits; otherwise the record costs a 0 code, the whole
            // word and its NUL.
            m_trialData[c] += static_cast<uint32_t>(p <= 15 && r <= 15 ? r + 1 : length + 2);
        } else {
            m_trialData[c] += static_cast<uint32_t>(length + 1);
            // A head also costs an index entry, estimated at the width of the data size reached so
            // far.
            m_trialIndex[c] += static_cast<uint32_t>(BkWidthOf(m_trialData[c]));
            m_trialHead[c].assign(w, length);
        }
    }
    m_wordsMeasured = i + 1;
    int best = 1;
    if (k >= 2) {
        uint64_t bestSize = uint64_t{m_trialData[0]} + m_trialIndex[0];
        for (int c = 1; c < k; ++c) {
            uint64_t size = uint64_t{m_trialData[c]} + m_trialIndex[c];
            // The strict comparison lets the smaller block size win a tie, which leaves fewer
            // records to step over when reading.
            if (size < bestSize) {
                bestSize = size;
                best = c + 1;
            }
        }
    }
    SetIndexMod(best);
}

// Sets aside a zero-filled table at the present end of the stream, for AddWordNumber to overwrite.
// The count and width of the entries must be final by now. Pending records are flushed first
// because the table's offset is taken from the stream size.
int cBkWordListStg::ReserveWordNumbers() {
    if (!IsAttachedForWriting()) return kBkErrNotOpen;
    if (int code = FlushRecords()) return code;
    SetHeaderField(44, StreamSize(), 4);
    if (int code = WriteHeader()) return code;
    uint64_t bytes = uint64_t{GetNumWordNumbers()} * GetWordNumWidth();
    if (bytes == 0) return kBkOK;
    if (bytes > 0x7FFFFFFF) return kBkErrBadArgument;
    std::vector<uint8_t> zeros(bytes, 0);
    return AppendBytes(zeros.data(), static_cast<uint32_t>(bytes));
}

// Appends one record for the next word; words must arrive in list order, as their positions become
// their numbers. SetNumWords has to come first, since a list with a count of 0 ignores the word
// and still returns kBkOK.
int cBkWordListStg::AddWord(const cQString& word) {
    if (!IsAttachedForWriting()) return kBkErrNotOpen;
    if (!m_sizesPrinted) {
        m_sizesPrinted = true;
        // Printed once, at the first word; index c is block size c + 1.
        for (int c = 0; c < m_candidates; ++c) printf("CIMSize[%d]=%u\n", c, m_trialData[c]);
    }
    const uint32_t mod = static_cast<uint32_t>(GetIndexMod());
    if (GetNumWords() == 0 || mod == 0) return kBkOK;
    // An offset of 0 means that the table has no place yet. Reserving it before the first record
    // keeps it from landing among the words.
    if (m_wordsAdded == 0 && GetWordNumberTableOffset() == 0) {
        if (int code = ReserveWordNumbers()) return code;
    }
    const char* w = word.GetData();
    const size_t length = static_cast<size_t>(word.GetLength());
    const uint32_t n = m_wordsAdded;
    // Records collect in memory and reach the stream in large writes.
    if (m_recordBuffer.empty()) m_recordBase = StreamSize();
    if (m_recordBuffer.size() >= kRecordFlush) {
        if (int code = FlushRecords()) return code;
        m_recordBase = StreamSize();
    }
    // The record's offset once the buffer is flushed. It must fit in 32 bits together with the
    // largest form of the record, the word plus two bytes.
    const uint64_t offset = uint64_t{m_recordBase} + m_recordBuffer.size();
    if (offset + length + 2 > 0xFFFFFFFFu) return kBkErrPastEnd;
    if (n % mod != 0 && GetCompTechnique() == 1) {
        size_t p = CommonPrefix(w, length, m_head);
        size_t r = length - p;
        // With the head "and", "andrew" shares 3 bytes and has 3 of its own, giving the code 0x33
        // and then "rew". An empty word is kept out because its code would be 0, which means a
        // whole word.
        if (p <= 15 && r <= 15 && length > 0) {
            m_recordBuffer.push_back(static_cast<uint8_t>(p << 4 | r));
            m_recordBuffer.insert(m_recordBuffer.end(), w + p, w + length);
        } else {
            // The whole word and its NUL; an empty word is 0x00 0x00, so that
            // the reader, which takes a 0 code as "whole word follows", keeps
            // its place.
            m_recordBuffer.push_back(0);
            m_recordBuffer.insert(m_recordBuffer.end(), w, w + length);
            m_recordBuffer.push_back(0);
        }
    } else {
        size_t l = length < kMaxHeadLength ? length : kMaxHeadLength;
        m_recordBuffer.push_back(static_cast<uint8_t>(l));
        m_recordBuffer.insert(m_recordBuffer.end(), w, w + l);
        // The head is kept as stored, cut at 99 bytes, so that later words share only bytes that
        // the reader can get back.
        m_head.assign(w, l);
        m_blockOffsets.SetAtGrow(static_cast<int>(n / mod), static_cast<int64_t>(offset));
    }
    m_wordsAdded = n + 1;
    return kBkOK;
}

int cBkWordListStg::FlushRecords() {
    if (m_recordBuffer.empty()) return kBkOK;
    int code = AppendBytes(m_recordBuffer.data(), static_cast<uint32_t>(m_recordBuffer.size()));
    m_recordBuffer.clear();
    return code;
}

// Entries past the declared count are dropped with kBkOK. A value of -1 becomes all ones at any
// width, which LoadWordNumbers turns back into -1.
int cBkWordListStg::AddWordNumber(int32_t value) {
    if (!IsAttachedForWriting()) return kBkErrNotOpen;
    const uint32_t entries = GetNumWordNumbers();
    if (entries == 0 || m_wordNumbersAdded >= entries) return kBkOK;
    if (GetWordNumberTableOffset() == 0) {
        if (int code = ReserveWordNumbers()) return code;
    }
    const int width = GetWordNumWidth();
    if (width < 1 || width > 4) return kBkErrBadArgument;
    uint8_t raw[4];
    uint8_t* p = raw;
    BkPutLE(&p, raw + sizeof raw, static_cast<uint32_t>(value), width);
    // Written at its own place in the reserved table, so numbers and words may be added in any
    // interleaving.
    uint64_t at = GetWordNumberTableOffset() + uint64_t{m_wordNumbersAdded} * width;
    if (at > 0xFFFFFFFFu) return kBkErrPastEnd;
    if (int code = m_container->WriteAt(m_streamId, static_cast<uint32_t>(width), raw,
                                        static_cast<uint32_t>(at)))
        return code;
    ++m_wordNumbersAdded;
    return kBkOK;
}

// ---- reading ---------------------------------------------------------------

int cBkWordListStg::CheckHeader() {
    if (GetCompTechnique() > 1) return BadHeader(4, "technique");
    // A block size of 0 is accepted only for an empty list; with words it would be a divisor of 0
    // in DecodeWord.
    if (GetNumWords() > 0 && (GetIndexMod() < 1 || GetIndexMod() > kMaxIndexMod))
        return BadHeader(6, "words per block");
    if (GetNumWordNumbers() > 0 && (GetWordNumWidth() < 1 || GetWordNumWidth() > 4))
        return BadHeader(5, "word-number width");
    m_blockIndexLoaded = false;
    m_window.reset(new cBkStreamWindow(m_container, m_streamId, true));
    if (int code = LoadPackedIndex(kIndexCounts, kIndexStarts, m_blockIndex)) return code;
    m_blockIndexLoaded = true;
    return kBkOK;
}

int cBkWordListStg::BlockOffset(uint32_t block, uint32_t* offset) {
    if (m_blockIndexLoaded)
        *offset = block < m_blockIndex.size() ? m_blockIndex[block] : kBkNone;
    else
        *offset = ReadPackedIndex(block, kIndexCounts, kIndexStarts);
    // A block the index does not reach.
    return *offset == kBkNone ? BadHeader(kIndexCounts, "block index") : kBkOK;
}

// A header that cannot describe the stream is not kept: nothing is read
// with its widths.
int cBkWordListStg::ReadHeader() {
    if (int code = cBkSubstorageSupport::ReadHeader()) return code;
    int code = CheckHeader();
    if (code == kBkOK) code = LoadWordNumbers();
    if (code != kBkOK) {
        // A zeroed header reports no words and a CharWidth of 0, so GetWord gives empty words and
        // FindWord gives -1.
        memset(m_record, 0, sizeof m_record);
        m_blockIndex.clear();
        m_blockIndexLoaded = false;
    }
    return code;
}

int cBkWordListStg::LoadWordNumbers() {
    // Cached words are keyed by number alone, so those of a list read earlier would be returned
    // for this one.
    m_cache.Clear();
    m_cacheOn = true;
    m_wordNumbers.clear();
    m_wordNumbersLoaded = false;
    if (!m_container) return kBkErrNotOpen;
    const uint32_t entries = GetNumWordNumbers();
    const int width = GetWordNumWidth();
    if (entries == 0) {
        m_wordNumbersLoaded = true;
        return kBkOK;
    }
    if (width < 1 || width > 4) return BadHeader(5, "word-number width");
    const uint64_t bytes = uint64_t{entries} * width;
    const uint64_t offset = GetWordNumberTableOffset();
    // The sum is made in 64 bits and checked before the buffer is allocated, so a false entry
    // count cannot ask for more memory than the stream has bytes.
    if (offset < kHeaderSize || offset + bytes > StreamSize())
        return BadHeader(44, "word-number table");
    std::vector<uint8_t> raw(bytes);
    cBkCursor in = ReadRecord(offset, raw.data(), static_cast<uint32_t>(bytes), "word numbers");
    const uint32_t none = BkAllOnes(width);
    m_wordNumbers.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t v = in.LE(width, "word number");
        // All ones at the stored width means "none": 65,535 at width 2 becomes -1.
        m_wordNumbers[i] = v == none ? -1 : static_cast<int32_t>(v);
    }
    if (int code = Result(in)) {
        m_wordNumbers.clear();
        return code;
    }
    m_wordNumbersLoaded = true;
    return kBkOK;
}

int32_t cBkWordListStg::GetWordNumber(uint32_t i) {
    if (i >= GetNumWordNumbers()) return -1;
    if (m_wordNumbersLoaded) return i < m_wordNumbers.size() ? m_wordNumbers[i] : -1;
    const int width = GetWordNumWidth();
    if (!m_container || width < 1 || width > 4) return -1;
    uint32_t v = 0;
    if (ReadField(GetWordNumberTableOffset() + uint64_t{i} * width, width, &v, "word number") !=
        kBkOK)
        return 0;
    return v == BkAllOnes(width) ? -1 : static_cast<int32_t>(v);
}

bool cBkWordListStg::HasWordNumber(int32_t value) {
    const uint32_t entries = GetNumWordNumbers();
    for (uint32_t i = 0; i < entries; ++i)
        if (GetWordNumber(i) == value) return true;
    return false;
}

// Finds the block of word n through the index and reads forward from its head. In blocks of 4,
// word 10 is in block 2 at position 2: the head is read, one record is passed and the next is
// decoded. Read errors are tested after the loop, and a failed read leaves the word empty.
int cBkWordListStg::DecodeWord(uint32_t n, std::string& word) {
    word.clear();
    const uint32_t mod = GetCompTechnique() == 0 ? 1 : static_cast<uint32_t>(GetIndexMod());
    if (mod < 1 || mod > kMaxIndexMod) return BadHeader(6, "words per block");
    const uint32_t k = n % mod;
    uint32_t offset;
    if (int code = BlockOffset(n / mod, &offset)) return code;
    if (!m_window) m_window.reset(new cBkStreamWindow(m_container, m_streamId, false));
    cBkStreamWindow& in = *m_window;
    in.Start(offset, "block");

    // The block head: its first 99 bytes at most, the rest of a longer head
    // skipped.
    const uint32_t length = in.U8("head length");
    const uint32_t take = length < kMaxHeadLength ? length : kMaxHeadLength;
    uint8_t head[kMaxHeadLength];
    in.Bytes(head, take, "head");
    in.Skip(length - take, "head");
    if (k == 0) word.assign(reinterpret_cast<const char*>(head), take);
    // Then the records up to the word's, each a code byte: 0 for a whole word
    // and its NUL, else the bytes shared with the head and the own bytes.
    for (uint32_t j = 1; j <= k && in.Ok(); ++j) {
        const uint32_t c = in.U8("word code");
        if (c == 0) {
            // A passed whole word has to be read too, since only its NUL tells where the next
            // record starts.
            in.CString(word, SIZE_MAX, "whole word");  // as long as the stream holds
        } else if (j < k) {
            in.Skip(c & 15, "word");
        } else {
            // Limited to the head bytes actually read; the rest of the array is not set.
            const uint32_t shared = (c >> 4) < take ? (c >> 4) : take;
            uint8_t rest[15];
            in.Bytes(rest, c & 15, "word");
            word.assign(reinterpret_cast<const char*>(head), shared);
            word.append(reinterpret_cast<const char*>(rest), c & 15);
        }
    }
    if (!in.Ok()) {
        word.clear();
        return Result(in);
    }
    if (!word.empty() && static_cast<unsigned char>(word[0]) == kOldCanonicalByte)
        word[0] = static_cast<char>(kCanonicalByte);
    return kBkOK;
}

int cBkWordListStg::GetWord(uint32_t n, cQString& word) {
    word.MakeEmpty();
    if (GetCharWidth() != 1) return kBkOK;
    if (!m_container) return kBkErrNotOpen;
    if (n >= GetNumWords()) return kBkErrBadArgument;
    if (m_cacheOn && m_cache.Lookup(static_cast<int32_t>(n), word)) return kBkOK;
    // DecodeWord reads from the stream, where words still held in the buffer would be missing.
    if (int code = FlushRecords()) return code;
    std::string decoded;
    int code = DecodeWord(n, decoded);
    if (code != kBkOK) return code;
    word.Append(decoded.data(), static_cast<int>(decoded.size()));
    if (m_cacheOn) m_cache.Put(static_cast<int32_t>(n), word);
    return kBkOK;
}

int cBkWordListStg::GetWordWide(uint32_t n, cQString16& word) {
    cQString bytes;
    int code = GetWord(n, bytes);
    word.MakeEmpty();
    // Covers failures as well as empty words, because GetWord empties its result before anything
    // can fail.
    if (bytes.IsEmpty()) return code;
    if (static_cast<unsigned char>(bytes.GetData()[0]) == kCanonicalByte) {
        cQString16 rest;
        // The mark is not UTF-8, so only the bytes after it are converted.
        rest.SetFromUTF8(bytes.GetData() + 1);
        word.Reserve(rest.GetLength() + 1);
        word += kCanonicalUnit;
        word += rest;
    } else {
        word.SetFromUTF8(bytes.GetData());
    }
    return code;
}

// Words that begin with the same text stand together, so prefix mode looks for one whose
// predecessor does not match. For "bat" in ant, bat, bath, cat: bath matches but so does bat
// before it, the upper bound moves down, and bat is found at 1. When several words differ only in
// case, an exact search may return whichever it meets first. A word that cannot be read ends the
// search with -1.
int cBkWordListStg::FindWord(const cQString16& text, bool prefixMode) {
    const uint32_t count = GetNumWords();
    if (count == 0) return -1;
    if (prefixMode && text.IsEmpty()) return 0;
    const int length = text.GetLength();
    uint32_t lo = 0, hi = count;
    cQString16 word;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (GetWordWide(mid, word) != kBkOK) return -1;
        if (prefixMode) {
            if (BeginsWithNoCase(word, text.GetData(), length)) {
                if (mid == 0) return 0;
                cQString16 before;
                if (GetWordWide(mid - 1, before) != kBkOK) return -1;
                if (!BeginsWithNoCase(before, text.GetData(), length)) return static_cast<int>(mid);
                hi = mid;
                continue;
            }
        }
        int cmp = word.CompareNoCase(text.GetData());
        if (cmp == 0 && !prefixMode) return static_cast<int>(mid);
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

int cBkWordListStg::FindWordWildcard(const cQString16& pattern) {
    const bool negated = pattern.GetLength() > 0 && pattern.GetData()[0] == '-';
    // A negated pattern can match anywhere, so there is no prefix to search for.
    if (negated) return FindNextWildcardMatch(pattern, -1);
    if (!HasWildcardChar(pattern)) return FindWord(pattern, false);
    cQString16 literal;
    pattern.Left(literal, LiteralPrefixLength(pattern));
    int first = FindWord(literal, true);
    if (first < 0) return -1;
    // The scan starts after the given number, so one less makes it include the first candidate. A
    // pattern that opens with a wildcard has an empty literal, for which FindWord gives 0, and the
    // whole list is scanned.
    return FindNextWildcardMatch(pattern, first - 1);
}

int cBkWordListStg::FindNextWildcardMatch(const cQString16& pattern, int n) {
    const bool negated = pattern.GetLength() > 0 && pattern.GetData()[0] == '-';
    if (!negated && !HasWildcardChar(pattern)) return -1;
    const int literal = negated ? 0 : LiteralPrefixLength(pattern);
    const uint32_t count = GetNumWords();
    cQString16 word;
    // The 64-bit index avoids overflow when n is the largest int.
    for (int64_t i = int64_t{n} + 1; i < count; ++i) {
        if (GetWordWide(static_cast<uint32_t>(i), word) != kBkOK) return -1;
        // In a sorted list no later word can have the prefix once one has failed it. The caller
        // must therefore start inside or just before the matching run.
        if (literal > 0 && !BeginsWithNoCase(word, pattern.GetData(), literal)) return -1;
        if (WildcardMatch(pattern, word, false)) return static_cast<int>(i);
    }
    return -1;
}
