// cWordList: one word list of a build collected in memory (the words of the
// text, punctuation, sync keys, verse keys, Strong's numbers, stems, phonetic
// keys, attribute values). Each distinct spelling carries nine counters: the
// occurrences per capitalisation class 0-6, the mixed-case mask (class 7) and
// the total. After the passes the list picks its N most frequent spellings,
// chooses one written form per word (the final list, unique ignoring case)
// and is written as a cBkWordListStg substorage.
//
// Capitalisation classes: 0 no capital, 1 all capitals, 2 first letter
// capital, 4 a capital after each hyphen, 7 any other mixture, whose 32-bit
// mask has bit 31 for the first character, bit 30 for the second and so on.
// A word that begins with U+FFFF is a canonical entry: the mark-stripped form
// of a word of the list.
#pragma once

#include <cstdint>
#include <vector>

#include "bookformat/BkStorage.h"
#include "classlib/BestNList.h"
#include "classlib/QString.h"
#include "classlib/SortedWordArray.h"

class cBkWordListStg;

class cWordList {
public:
    static constexpr int kNumCounters = 9;
    static constexpr int kMaskCounter = 7;
    static constexpr int kTotalCounter = 8;
    static constexpr unsigned short kCanonicalMark = 0xFFFF;

    // bestN: how many of the most frequent spellings the list keeps (0: none).
    explicit cWordList(int bestN);
    ~cWordList();
    cWordList(const cWordList&) = delete;
    cWordList& operator=(const cWordList&) = delete;

    // Counts one occurrence of the word in a capitalisation class (with its
    // mask for class 7); class -1 only registers the word.
    void CountWord(const cQString16& word, int capClass, int32_t mask);
    // Registers U+FFFF followed by the stripped form.
    void AddCanonicalWord(const cQString16& strippedForm);

    // False (counters untouched) when the word is absent.
    bool GetCounters(const cQString16& word, int32_t counters[kNumCounters]) const;
    // Inserts the word with the counters, or overwrites its counters.
    void SetCounters(const cQString16& word, const int32_t counters[kNumCounters]);
    // Position of the word in code-unit order, -1 when absent; the insertion
    // point (where it would go) is given either way.
    int FindWord(const cQString16& word, int* insertionPoint);
    // The word's total (0 when absent); its counters when asked.
    int32_t GetWordCount(const cQString16& word, int32_t* counters) const;
    // Walks the words in code-unit order: start with position 1; each call
    // yields the word at position - 1 and advances; position becomes 0 after
    // the last word (and at once when it is out of range).
    bool NextWord(int& position, cQString16& word, int32_t counters[kNumCounters]);
    bool HasWords() const { return !m_entries.empty(); }
    int GetSize() const { return static_cast<int>(m_entries.size()); }
    void Clear();
    bool RemoveWord(const cQString16& word);

    // Offers every word with its total to the best-N list, afresh.
    void CollectMostFrequent();
    // Builds the final list: one written form per word (see WordList.cpp).
    void ChooseCapitalization();

    // Creates the substorage in the container and writes the final list into
    // it; the creation code is returned. trialLimit: the largest block size
    // the trial may pick; 1 stores every word whole.
    int WriteStorage(cBkStorage* container, uint32_t tag, int trialLimit);
    int WriteNamedStorage(cBkStorage* container, const char* name, int trialLimit);
    // Writes the final list and the best-N word numbers into a storage
    // attached for writing; the storage writes its block index when it is
    // destroyed.
    void WriteWords(cBkWordListStg& storage, int trialLimit);

    cSortedWordArray& GetFinalList() { return m_final; }
    cBestNList& GetBestList() { return m_best; }

    // The word as stored: UTF-8, a canonical entry as the byte 255 and the
    // UTF-8 of the rest.
    static void StoredForm(const cQString16& word, cQString& out);
    // The written form that the counters choose for a collected word.
    static void ChooseForm(const cQString16& word, const int32_t counters[kNumCounters],
                           cQString16& out);

private:
    struct Entry {
        cQString16 word;
        int32_t c[kNumCounters] = {};
    };

    // Counting goes through a hash table (open addressing over the entries,
    // which stay in the order they came); the code-unit order that the
    // interface speaks of is sorted out only when it is asked for.
    int Lookup(const cQString16& word, uint64_t hash) const;
    Entry& FindOrAdd(const cQString16& word);
    // Puts entry `index` in the first free slot of the hash's probe sequence.
    void Place(uint64_t hash, size_t index);
    void Rehash(size_t slots);
    // The entries in code-unit order, rebuilt after a word was added or removed.
    const std::vector<uint32_t>& Order();

    cBestNList m_best;
    cSortedWordArray m_final;
    std::vector<Entry> m_entries;
    std::vector<uint64_t> m_slots;  // 0 empty, else hash tag << 32 | entry index + 1
    std::vector<uint32_t> m_order;
    bool m_orderValid = true;
};
