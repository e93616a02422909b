/*
 * Collects words with their counters and turns them into a stored list. Counting goes through
 * FindOrAdd, which probes m_slots and appends new words to m_entries; the sorted view in m_order
 * is rebuilt by Order only when m_orderValid has been cleared. CollectMostFrequent and
 * ChooseCapitalization read the entries in that order and fill m_best and m_final. WriteWords
 * takes its words from those two, so both steps must come before it, and Clear leaves both as they
 * are.
 */
#include "bookformat/WordList.h"

#include <algorithm>

#include "bookformat/BkWordListStg.h"

namespace {

bool CodeUnitLess(const cQString16& a, const cQString16& b) {
    return cQString16::CompareChars(a.GetData(), b.GetData(), false) < 0;
}

void UpperAt(cQString16& word, int i) {
    word.SetAt(i, static_cast<unsigned short>(cQString16::ToUpper(word.GetAt(i))));
}

uint64_t HashOf(const cQString16& word) {
    return std::hash<cQString16>()(word);
}

}  // namespace

// A negative bestN becomes 0; cast as it is, it would ask m_best for billions of entries.
cWordList::cWordList(int bestN) : m_best(bestN > 0 ? static_cast<unsigned int>(bestN) : 0) {}

cWordList::~cWordList() = default;

// The low hash bits choose the first slot; the high 32 are kept in the slot, so strings are
// compared only when those match. The mask works because the table size is a power of two (1024,
// then doubled), and the loop ends because at least half of the slots are 0.
int cWordList::Lookup(const cQString16& word, uint64_t hash) const {
    if (m_slots.empty()) return -1;
    const size_t mask = m_slots.size() - 1;
    const uint64_t tag = hash >> 32;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0) return -1;
        if (slot >> 32 == tag) {
            const uint32_t index = static_cast<uint32_t>(slot) - 1;
            if (m_entries[index].word == word) return static_cast<int>(index);
        }
    }
}

// Does not look for duplicates, so the caller must know that the word has no slot yet and that one
// is free. Storing index + 1 keeps 0 for empty: entry 0 with a tag of 0 is stored as 1.
void cWordList::Place(uint64_t hash, size_t index) {
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i] != 0) i = (i + 1) & mask;
    m_slots[i] = (hash >> 32) << 32 | (index + 1);
}

void cWordList::Rehash(size_t slots) {
    m_slots.assign(slots, 0);
    for (size_t k = 0; k < m_entries.size(); ++k) Place(HashOf(m_entries[k].word), k);
}

cWordList::Entry& cWordList::FindOrAdd(const cQString16& word) {
    const uint64_t hash = HashOf(word);
    int index = Lookup(word, hash);
    if (index >= 0) return m_entries[index];
    // At most half full, so that misses end soon.
    if ((m_entries.size() + 1) * 2 > m_slots.size()) {
        if (m_entries.empty()) m_entries.reserve(256);
        // Must come before the new entry is appended, since Rehash places all entries and the new
        // one would get two slots. 512 words fit in 1024 slots; the 513th gives 1026 > 1024 and
        // doubles the table.
        Rehash(m_slots.empty() ? 1024 : m_slots.size() * 2);
    }
    m_entries.emplace_back();
    m_entries.back().word = word;
    Place(hash, m_entries.size() - 1);
    m_orderValid = false;
    return m_entries.back();
}

const std::vector<uint32_t>& cWordList::Order() {
    if (!m_orderValid) {
        m_order.resize(m_entries.size());
        for (size_t k = 0; k < m_entries.size(); ++k) m_order[k] = static_cast<uint32_t>(k);
        std::sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
            return CodeUnitLess(m_entries[a].word, m_entries[b].word);
        });
        m_orderValid = true;
    }
    return m_order;
}

void cWordList::CountWord(const cQString16& word, int capClass, int32_t mask) {
    Entry& e = FindOrAdd(word);
    if (capClass == -1) return;
    int32_t* c = e.c;
    // The first mask is kept while later ones agree; a differing one turns the counter to -1 for
    // good. Masks 0x40000000, 0x40000000, 0x20000000 leave 0x40000000 twice, then -1.
    if (capClass == kMaskCounter) {
        c[kMaskCounter] = c[kMaskCounter] == 0 || c[kMaskCounter] == mask ? mask : -1;
    } else if (capClass >= 0 && capClass < kMaskCounter) {
        ++c[capClass];
    }
    ++c[kTotalCounter];
}

void cWordList::AddCanonicalWord(const cQString16& strippedForm) {
    cQString16 entry;
    entry.Reserve(strippedForm.GetLength() + 1);
    entry += kCanonicalMark;
    entry += strippedForm;
    CountWord(entry, -1, 0);
}

bool cWordList::GetCounters(const cQString16& word, int32_t counters[kNumCounters]) const {
    int index = Lookup(word, HashOf(word));
    if (index < 0) return false;
    std::copy(m_entries[index].c, m_entries[index].c + kNumCounters, counters);
    return true;
}

void cWordList::SetCounters(const cQString16& word, const int32_t counters[kNumCounters]) {
    Entry& e = FindOrAdd(word);
    std::copy(counters, counters + kNumCounters, e.c);
}

// The result counts from 0 while NextWord counts from 1, so a walk from a found word starts at the
// result plus 1.
int cWordList::FindWord(const cQString16& word, int* insertionPoint) {
    const auto& order = Order();
    auto at = std::lower_bound(
        order.begin(), order.end(), word,
        [this](uint32_t e, const cQString16& w) { return CodeUnitLess(m_entries[e].word, w); });
    int point = static_cast<int>(at - order.begin());
    if (insertionPoint) *insertionPoint = point;
    return at != order.end() && m_entries[*at].word == word ? point : -1;
}

int32_t cWordList::GetWordCount(const cQString16& word, int32_t* counters) const {
    int index = Lookup(word, HashOf(word));
    if (index < 0) return 0;
    const Entry& e = m_entries[index];
    if (counters) std::copy(e.c, e.c + kNumCounters, counters);
    return e.c[kTotalCounter];
}

// Positions refer to the sorted order, so adding or removing a word during a walk shifts them.
// With three words, positions 1, 2 and 3 yield words and the third call sets 0.
bool cWordList::NextWord(int& position, cQString16& word, int32_t counters[kNumCounters]) {
    const auto& order = Order();
    if (position < 1 || position > static_cast<int>(order.size())) {
        position = 0;
        return false;
    }
    const Entry& e = m_entries[order[position - 1]];
    word = e.word;
    if (counters) std::copy(e.c, e.c + kNumCounters, counters);
    position = position == static_cast<int>(order.size()) ? 0 : position + 1;
    return true;
}

void cWordList::Clear() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_order.clear();
    m_orderValid = true;
}

bool cWordList::RemoveWord(const cQString16& word) {
    int index = Lookup(word, HashOf(word));
    if (index < 0) return false;
    // The last entry fills the gap; the check avoids moving an entry onto itself. Its index
    // changes, and clearing a single slot would cut probe sequences that run across it, so the
    // whole table is rebuilt at its present size.
    if (static_cast<size_t>(index) + 1 != m_entries.size())
        m_entries[index] = std::move(m_entries.back());
    m_entries.pop_back();
    Rehash(m_slots.size());
    m_orderValid = false;
    return true;
}

// Offer takes only a count above the smallest kept, so words registered without an occurrence
// (total 0) are passed over. Going through Order makes the choice among equal totals independent
// of the order of collection.
void cWordList::CollectMostFrequent() {
    m_best.Reset();
    if (m_best.GetSize() == 0) return;
    for (uint32_t k : Order())
        m_best.Offer(m_entries[k].word, static_cast<unsigned int>(m_entries[k].c[kTotalCounter]));
}

// The first rule that applies: a canonical entry stays; a word always seen
// with a first capital, in capitals, or with a capital after each hyphen is
// written so; a word only ever seen mixed, always with the same mask, gets
// capitals where the mask says; anything else keeps its collected form.
void cWordList::ChooseForm(const cQString16& word, const int32_t counters[kNumCounters],
                           cQString16& out) {
    out = word;
    const int n = out.GetLength();
    if (n > 0 && out.GetAt(0) == kCanonicalMark) return;
    const int32_t* c = counters;
    const int32_t total = c[kTotalCounter];
    if (c[2] == total) {
        if (n > 0) UpperAt(out, 0);
    } else if (c[1] == total) {
        out.MakeUpper();
    } else if (c[4] == total) {
        for (int i = 0; i < n; ++i)
            if (i == 0 || out.GetAt(i - 1) == '-') UpperAt(out, i);
    } else if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[4] == 0 && c[kMaskCounter] != -1) {
        // 0xA0000000 has bits 31 and 29 set and turns mcdonald into McDonald. Characters past the
        // 32nd have no bit and stay as collected.
        const uint32_t mask = static_cast<uint32_t>(c[kMaskCounter]);
        for (int i = 0; i < n && i < 32; ++i)
            if (mask & (0x80000000u >> i)) UpperAt(out, i);
    }
}

void cWordList::ChooseCapitalization() {
    m_final.RemoveAll();
    cQString16 form;
    for (uint32_t k : Order()) {
        ChooseForm(m_entries[k].word, m_entries[k].c, form);
        m_final.Insert(form);
    }
}

void cWordList::StoredForm(const cQString16& word, cQString& out) {
    if (word.GetLength() > 0 && word.GetAt(0) == kCanonicalMark) {
        cQString rest;
        rest.SetFromUTF16(word.GetData() + 1);
        out.MakeEmpty();
        out.Reserve(rest.GetLength() + 1);
        // The byte 255 never occurs in UTF-8, so the mark cannot be mistaken for text.
        out += static_cast<char>(0xFF);
        out += rest;
    } else {
        out.SetFromUTF16(word.GetData());
    }
}

int cWordList::WriteStorage(cBkStorage* container, uint32_t tag, int trialLimit) {
    cBkWordListStg storage(tag);
    int code = storage.Create(container);
    if (code == kBkOK) WriteWords(storage, trialLimit);
    return code;  // the storage writes its block index as it goes out of scope
}

int cWordList::WriteNamedStorage(cBkStorage* container, const char* name, int trialLimit) {
    cBkWordListStg storage(0);
    int code = storage.CreateNamed(name, container);
    if (code == kBkOK) WriteWords(storage, trialLimit);
    return code;
}

void cWordList::WriteWords(cBkWordListStg& storage, int trialLimit) {
    storage.SetCharWidth(1);
    if (trialLimit > 1) {
        storage.SetCompTechnique(1);
        storage.SetIndexMod(8);
    } else {
        storage.SetCompTechnique(0);
    }
    const int size = m_final.GetSize();
    storage.SetNumWordNumbers(m_best.GetSize());
    storage.SetNumWords(static_cast<uint32_t>(size));
    // With 65535 words the highest index is 65534, so 0xFFFF, which is -1 in 16 bits, names no
    // word. From 65536 words on, two bytes would no longer keep the two apart.
    storage.SetWordNumWidth(size > 65535 ? 4 : 2);

    std::vector<cQString> stored(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) StoredForm(m_final.GetAt(i), stored[i]);
    // The trial measures the whole list before the first AddWord; the forms converted once into
    // stored serve both passes.
    if (storage.GetCompTechnique() == 1)
        for (const cQString& w : stored) storage.MeasureIndexMod(w, trialLimit);
    for (const cQString& w : stored) storage.AddWord(w);

    for (unsigned int i = 0; i < m_best.GetSize(); ++i) {
        const cQString16* w = m_best.GetWordAt(i);
        // Unfilled entries and words not found get -1, so that as many numbers are written as
        // SetNumWordNumbers announced.
        int index = w && !w->IsEmpty() ? m_final.Find(*w) : -1;
        storage.AddWordNumber(index);
    }
}
