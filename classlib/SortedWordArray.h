// cSortedWordArray: the sorted set of 16-bit words that ends a word list, one
// entry per word ignoring case (the first spelling inserted is kept), in
// ascending case-insensitive order. An entry for a word's form without its
// combining marks is stored with U+FFFF in front, so those entries sort after
// every ordinary word; FindStrippedForm looks them up.
//
// Inserts and lookups go through a hash table over the case-folded words;
// the sorted order is made only when it is next read, by one sort of the words
// inserted since, so filling the table never shifts it word by word.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/QString.h"

class cSortedWordArray {
public:
    cSortedWordArray() = default;
    cSortedWordArray(const cSortedWordArray&) = delete;
    cSortedWordArray& operator=(const cSortedWordArray&) = delete;

    // False when a word equal ignoring case is already present.
    bool Insert(const cQString16& word);
    // Index of the word ignoring case, -1 when absent.
    int Find(const cQString16& word) const;
    // Find of U+FFFF followed by the word.
    int FindStrippedForm(const cQString16& word) const;
    // A copy of the word; empty for an index out of range.
    cQString16 GetAt(int index) const;
    int GetSize() const { return static_cast<int>(m_words.size()); }
    void RemoveAll();

private:
    // Index in m_words of the word equal ignoring case, -1 when none.
    int FindInHash(const cQString16& word, uint32_t hash) const;
    void GrowHash();
    bool Less(int a, int b) const;
    // Sorts the words inserted since the last read and merges them in.
    void Settle() const;

    std::vector<cQString16> m_words;   // every word, in insertion order
    std::vector<uint32_t> m_hashes;    // folded hash of each word
    std::vector<uint64_t> m_prefix;    // its first four folded elements, for sorting
    std::vector<int> m_slots;          // open-addressing table of word indexes, -1 free
    mutable std::vector<int> m_order;  // indexes of the words, ascending ignoring case
    mutable std::vector<int> m_rank;   // position of each word in that order
};
