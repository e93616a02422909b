// cBestNList: the N (word, count) pairs with the largest counts seen, read
// back in word order. A word list offers every word with its total and keeps
// the most frequent spellings. An offer replaces the entry with the smallest
// count when its count is larger; entries not yet filled are empty with count
// 0 and stay at the end. A list of capacity 0 keeps nothing.
#pragma once

#include <memory>

#include "classlib/QString.h"

class cBestNList {
public:
    explicit cBestNList(unsigned int n);
    cBestNList(const cBestNList&) = delete;
    cBestNList& operator=(const cBestNList&) = delete;

    void Reset();
    void Offer(const cQString16& word, unsigned int count);
    void UpdateSmallest();
    // Ascending by word (case-sensitive); an empty entry never moves forward.
    void Sort();
    // Index of the entry holding the word (case-sensitive), -1 when none.
    int Find(const cQString16& word);
    // Null (or 0) past the end.
    const cQString16* GetWordAt(unsigned int index);
    unsigned int GetCountAt(unsigned int index);
    unsigned int GetSize() const { return m_n; }

private:
    struct Entry {
        cQString16 word;
        unsigned int count = 0;
    };
    void SortIfNeeded() {
        if (!m_sorted) Sort();
    }

    unsigned int m_n;
    bool m_sorted = true;
    std::unique_ptr<Entry[]> m_entries;
    unsigned int m_smallest = 0;
    unsigned int m_smallestIndex = 0;
};
