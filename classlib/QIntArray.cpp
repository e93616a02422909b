#include "classlib/QIntArray.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

template <typename V>
cQIntArrayTmpl<V>::~cQIntArrayTmpl() {
    std::free(m_data);
}

template <typename V>
void cQIntArrayTmpl<V>::Copy(const cQIntArrayTmpl& other) {
    if (&other == this) return;
    // One allocation of the other's size, then its values: the same content and
    // capacity as storing them one by one after SetSize.
    int n = other.GetSize();
    if (!SetSize(n)) return;
    if (n > 0) std::memcpy(m_data, other.m_data, sizeof(V) * n);
    m_upperBound = n - 1;
}

template <typename V>
bool cQIntArrayTmpl<V>::SetSize(int n, int growStep) {
    if (growStep > 0) m_growStep = growStep;
    if (n == m_capacity) return true;
    if (n < 0) return false;
    if (n == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_upperBound = -1;
        m_capacity = 0;
        return true;
    }
    // Slots past the upper bound are always 0, so resizing in place gives the
    // same block as copying the content into a fresh zeroed one.
    V* block = static_cast<V*>(std::realloc(m_data, sizeof(V) * static_cast<size_t>(n)));
    if (block == nullptr) return false;
    m_data = block;
    if (n > m_capacity) std::memset(m_data + m_capacity, 0, sizeof(V) * (n - m_capacity));
    if (m_upperBound >= n) m_upperBound = n - 1;
    m_capacity = n;
    return true;
}

template <typename V>
bool cQIntArrayTmpl<V>::GrowFor(int index) {
    // At least one grow step, or exactly what a far index needs.
    long long wanted = static_cast<long long>(m_capacity) + m_growStep;
    if (wanted < static_cast<long long>(index) + 1) wanted = static_cast<long long>(index) + 1;
    if (wanted > INT32_MAX) return false;
    return SetSize(static_cast<int>(wanted));
}

template <typename V>
bool cQIntArrayTmpl<V>::ReserveForAdds(int extra) {
    if (extra <= 0) return true;
    long long needed = static_cast<long long>(m_upperBound) + 1 + extra;
    if (needed <= m_capacity) return true;
    // Each Add that meets the capacity grows it by exactly one grow step.
    long long steps = (needed - m_capacity + m_growStep - 1) / m_growStep;
    long long wanted = m_capacity + steps * m_growStep;
    if (wanted > INT32_MAX) return false;
    return SetSize(static_cast<int>(wanted));
}

template <typename V>
bool cQIntArrayTmpl<V>::InsertAt(int index, V value) {
    if (index < 0) return false;
    long long needed = index > m_upperBound ? static_cast<long long>(index) + 1
                                            : static_cast<long long>(m_upperBound) + 2;
    if (m_capacity < needed) {
        long long steps = (needed - m_capacity + m_growStep - 1) / m_growStep;
        long long wanted = m_capacity + steps * m_growStep;
        if (wanted > INT32_MAX || !SetSize(static_cast<int>(wanted))) return false;
    }
    if (index <= m_upperBound) {
        std::memmove(m_data + index + 1, m_data + index, sizeof(V) * (m_upperBound - index + 1));
        m_upperBound++;
    } else {
        m_upperBound = index;
    }
    m_data[index] = value;
    return true;
}

template <typename V>
void cQIntArrayTmpl<V>::RemoveAt(int index) {
    if (index < 0 || index > m_upperBound) return;
    std::memmove(m_data + index, m_data + index + 1, sizeof(V) * (m_upperBound - index));
    // Keep the freed slot zero so a later write past the end leaves a gap of zeros.
    m_data[m_upperBound] = 0;
    m_upperBound--;
}

template <typename V>
void cQIntArrayTmpl<V>::RemoveAll() {
    if (m_data == nullptr) return;
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_upperBound = -1;
}

template <typename V>
bool cQIntArrayTmpl<V>::ClipRange(int first, int& count) const {
    if (first < 0 || first > m_upperBound) return false;
    int available = m_upperBound - first + 1;
    if (count == -1 || count > available) count = available;
    return count > 0;
}

template <typename V>
int cQIntArrayTmpl<V>::Find(V value, int first, int count) const {
    if (!ClipRange(first, count)) return -1;
    for (int i = first; i < first + count; i++) {
        if (m_data[i] == value) return i;
    }
    return -1;
}

template <typename V>
V cQIntArrayTmpl<V>::Sum(int first, int count) const {
    if (!ClipRange(first, count)) return 0;
    // Wrapping arithmetic without signed overflow.
    using U = std::make_unsigned_t<V>;
    U sum = 0;
    for (int i = first; i < first + count; i++) sum += static_cast<U>(m_data[i]);
    return static_cast<V>(sum);
}

template <typename V>
int cQIntArrayTmpl<V>::CountOccurrences(V value, int first, int count) const {
    if (!ClipRange(first, count)) return 0;
    int n = 0;
    for (int i = first; i < first + count; i++) n += m_data[i] == value;
    return n;
}

template <typename V>
void cQIntArrayTmpl<V>::Fill(V value, int first, int count) {
    if (first < 0) return;
    if (count == -1) count = m_upperBound - first + 1;
    if (count <= 0) return;
    long long last = static_cast<long long>(first) + count - 1;
    if (last > INT32_MAX) return;
    // The highest index first, so the array grows only once.
    if (!SetAtGrow(static_cast<int>(last), value)) return;
    for (int i = first; i < last; i++) m_data[i] = value;
}

template class cQIntArrayTmpl<int32_t>;
template class cQIntArrayTmpl<int64_t>;

bool cQInt32Stack::SetSize(int n, int growStep) {
    if (n < 0 || n <= m_top) return false;
    return m_array.SetSize(n, growStep);
}

bool cQInt32Stack::Push(int32_t value) {
    if (!m_array.SetAtGrow(m_top + 1, value)) return false;
    m_top++;
    return true;
}

bool cQInt32Stack::Pop(int32_t& value) {
    if (m_top < 0) return false;
    value = m_array.GetAt(m_top);
    m_top--;
    return true;
}

void cQInt32Stack::RemoveAll() {
    m_array.RemoveAll();
    m_top = -1;
}
