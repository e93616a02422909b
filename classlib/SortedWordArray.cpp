/*
 * Stores each word once, in insertion order, in arrays that share one index, with a hash table for
 * membership and a separate sorted view over those indexes. Insert touches only the arrays and the
 * table, so the view falls behind. Find and GetAt call Settle first, which brings m_order and
 * m_rank up to date. Those two members change inside const methods, so concurrent reads of one
 * object need a lock outside it. Positions answered to callers hold only until the next Insert
 * that adds a word.
 */
#include "classlib/SortedWordArray.h"

#include <algorithm>
#include <utility>

namespace {

// The word as the case-insensitive comparison sees it: each element folded,
// up to the first 0 element. Words equal ignoring case give the same hash and
// prefix; prefixes order as the comparison orders (a missing element is 0,
// which sorts before every element).
void Fold(const cQString16& word, uint32_t& hash, uint64_t& prefix) {
    hash = 2166136261u;  // FNV-1a
    prefix = 0;
    const unsigned short* p = word.GetData();
    for (int i = 0, n = word.GetLength(); i < n && p[i] != 0; i++) {
        unsigned short f = cQString16::FoldCase(p[i]);
        hash = (hash ^ (f & 0xFF)) * 16777619u;
        hash = (hash ^ (f >> 8)) * 16777619u;
        // The first element lands in the top 16 bits, so comparing two prefixes as integers
        // compares elements left to right: folded 0x61, 0x62 give 0x0061006200000000.
        if (i < 4) prefix |= static_cast<uint64_t>(f) << (48 - 16 * i);
    }
}

}  // namespace

// The probe has no bound of its own: it ends because Insert leaves at least half the slots free.
// The mask works because the size starts at 64 and only doubles.
int cSortedWordArray::FindInHash(const cQString16& word, uint32_t hash) const {
    if (m_slots.empty()) return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        int i = m_slots[s];
        if (i < 0) return -1;
        if (m_hashes[i] == hash &&
            cQString16::CompareChars(m_words[i].GetData(), word.GetData(), true) == 0) {
            return i;
        }
    }
}

void cSortedWordArray::GrowHash() {
    std::vector<int> slots(m_slots.empty() ? 64 : m_slots.size() * 2, -1);
    const size_t mask = slots.size() - 1;
    // Stored hashes are reused and no words are compared, since m_words holds no duplicates.
    for (size_t i = 0; i < m_words.size(); i++) {
        size_t s = m_hashes[i] & mask;
        while (slots[s] >= 0) s = (s + 1) & mask;
        slots[s] = static_cast<int>(i);
    }
    m_slots.swap(slots);
}

bool cSortedWordArray::Insert(const cQString16& word) {
    uint32_t hash;
    uint64_t prefix;
    Fold(word, hash, prefix);
    if (FindInHash(word, hash) >= 0) return false;
    // Keep the table at most half full.
    if ((m_words.size() + 1) * 2 > m_slots.size()) GrowHash();
    m_words.push_back(word);
    m_hashes.push_back(hash);
    m_prefix.push_back(prefix);
    // Taken after GrowHash, which may have changed the table size.
    const size_t mask = m_slots.size() - 1;
    size_t s = hash & mask;
    while (m_slots[s] >= 0) s = (s + 1) & mask;
    m_slots[s] = static_cast<int>(m_words.size() - 1);
    return true;
}

bool cSortedWordArray::Less(int a, int b) const {
    // Words are read only when the first four folded elements tie.
    if (m_prefix[a] != m_prefix[b]) return m_prefix[a] < m_prefix[b];
    return cQString16::CompareChars(m_words[a].GetData(), m_words[b].GetData(), true) < 0;
}

void cSortedWordArray::Settle() const {
    // Entries of m_order are the words already settled; those from this index on are new.
    const size_t sorted = m_order.size();
    const size_t total = m_words.size();
    if (sorted == total) return;
    // No two words are equal ignoring case, so any sort gives the one order.
    std::vector<std::pair<uint64_t, int>> fresh;
    fresh.reserve(total - sorted);
    for (size_t i = sorted; i < total; i++) fresh.emplace_back(m_prefix[i], static_cast<int>(i));
    std::sort(fresh.begin(), fresh.end(), [this](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first < y.first;
        return Less(x.second, y.second);
    });
    for (const auto& f : fresh) m_order.push_back(f.second);
    std::inplace_merge(m_order.begin(), m_order.begin() + sorted, m_order.end(),
                       [this](int a, int b) { return Less(a, b); });
    m_rank.resize(total);
    // The inverse of m_order: {2, 0, 1} gives ranks {1, 2, 0}.
    for (size_t k = 0; k < total; k++) m_rank[m_order[k]] = static_cast<int>(k);
}

int cSortedWordArray::Find(const cQString16& word) const {
    uint32_t hash;
    uint64_t prefix;
    Fold(word, hash, prefix);
    int i = FindInHash(word, hash);
    if (i < 0) return -1;
    // Reached only on a hit, so looking up an absent word never costs a sort.
    Settle();
    return m_rank[i];
}

int cSortedWordArray::FindStrippedForm(const cQString16& word) const {
    cQString16 key;
    key.Reserve(word.GetLength() + 1);
    key += static_cast<unsigned short>(0xFFFF);
    key += word;
    return Find(key);
}

cQString16 cSortedWordArray::GetAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_words.size())) return cQString16();
    Settle();
    return m_words[m_order[index]];
}

void cSortedWordArray::RemoveAll() {
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<cQString16>().swap(m_words);
    std::vector<uint32_t>().swap(m_hashes);
    std::vector<uint64_t>().swap(m_prefix);
    std::vector<int>().swap(m_slots);
    std::vector<int>().swap(m_order);
    std::vector<int>().swap(m_rank);
}
