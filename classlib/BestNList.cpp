/*
 * Keeps the N largest counts by replacement. Offer overwrites the entry that m_smallestIndex
 * points to and clears m_sorted; the readers sort by word first when that flag is down. Sorting
 * moves entries, so it also has to find the smallest one again.
 */
#include "classlib/BestNList.h"

#include <algorithm>

namespace {

int CompareWords(const cQString16& a, const cQString16& b) {
    return cQString16::CompareChars(a.GetData(), b.GetData(), false);
}

}  // namespace

cBestNList::cBestNList(unsigned int n) : m_n(n) {
    if (n > 0) m_entries = std::make_unique<Entry[]>(n);
    Reset();
}

void cBestNList::Reset() {
    for (unsigned int i = 0; i < m_n; i++) {
        m_entries[i].word.MakeEmpty();
        m_entries[i].count = 0;
    }
    m_sorted = true;
    m_smallest = 0;
    m_smallestIndex = 0;
}

// With counts 5 and 3 in a list of two, an offer of 3 is refused and an offer of 4 replaces the 3.
// While entries are unfilled the smallest is 0, so a count of 0 never gets in. The word is not
// searched for, so offering it twice can fill two entries.
void cBestNList::Offer(const cQString16& word, unsigned int count) {
    if (m_n == 0 || count <= m_smallest) return;
    Entry& e = m_entries[m_smallestIndex];
    e.word.Assign(word);
    e.count = count;
    m_sorted = false;
    UpdateSmallest();
}

void cBestNList::UpdateSmallest() {
    m_smallest = 0;
    m_smallestIndex = 0;
    if (m_n == 0) return;
    m_smallest = m_entries[0].count;
    for (unsigned int i = 1; i < m_n; i++) {
        if (m_entries[i].count < m_smallest) {
            m_smallest = m_entries[i].count;
            m_smallestIndex = i;
        }
    }
}

void cBestNList::Sort() {
    // A bubble pass never swaps an empty word with its neighbour, so empty
    // entries stand fixed and each run between them is sorted stably on its
    // own: the same order as the bubble sort, in O(N log N).
    Entry* begin = m_entries.get();
    Entry* end = begin + m_n;
    auto less = [](const Entry& a, const Entry& b) { return CompareWords(a.word, b.word) < 0; };
    for (Entry* run = begin; run != end;) {
        if (run->word.IsEmpty()) {
            ++run;
            continue;
        }
        Entry* stop = std::find_if(run, end, [](const Entry& e) { return e.word.IsEmpty(); });
        std::stable_sort(run, stop, less);
        run = stop;
    }
    m_sorted = true;
    UpdateSmallest();
}

// Relies on the sorted order to stop at the first larger word. Unfilled entries compare below a
// non-empty word and are stepped over.
int cBestNList::Find(const cQString16& word) {
    SortIfNeeded();
    for (unsigned int i = 0; i < m_n; i++) {
        int c = CompareWords(m_entries[i].word, word);
        if (c == 0) return static_cast<int>(i);
        if (c > 0) return -1;
    }
    return -1;
}

// The pointer leads into the list itself, so a later Offer, Sort or Reset can change the word
// behind it.
const cQString16* cBestNList::GetWordAt(unsigned int index) {
    SortIfNeeded();
    return index < m_n ? &m_entries[index].word : nullptr;
}

unsigned int cBestNList::GetCountAt(unsigned int index) {
    SortIfNeeded();
    return index < m_n ? m_entries[index].count : 0;
}
