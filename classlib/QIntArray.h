// Growable arrays of 32-bit and 64-bit integers and a stack of 32-bit integers.
//
// The arrays keep a capacity and an upper bound (-1 when empty); reads out of
// range give 0, writes at a negative index answer false, ranges are a first
// index and a count where -1 means "to the upper bound". Growth is explicit:
// SetAtGrow grows to what an index needs but by at least the grow step,
// InsertAt grows in whole grow steps, so callers preset capacity and step with
// SetSize. Slots past the upper bound always hold 0, so a write past the end
// leaves a gap of zeros. cQInt64Array also holds the element pointers of
// cQObjectArray (stored through intptr_t).
#pragma once

#include <cstdint>

template <typename>
class cQObjectArray;

template <typename V>
class cQIntArrayTmpl {
public:
    using ValueType = V;

    cQIntArrayTmpl() = default;
    cQIntArrayTmpl(const cQIntArrayTmpl& other) { Copy(other); }
    cQIntArrayTmpl& operator=(const cQIntArrayTmpl& other) {
        Copy(other);
        return *this;
    }
    ~cQIntArrayTmpl();

    // Capacity and content become the other's size and values; the grow step stays.
    void Copy(const cQIntArrayTmpl& other);

    // Sets the capacity to n (content past it is dropped); a positive step
    // replaces the grow step. n < 0 answers false.
    bool SetSize(int n, int growStep = -1);
    bool SetAtGrow(int index, V value) {
        if (index < 0) return false;
        if (index >= m_capacity && !GrowFor(index)) return false;
        m_data[index] = value;
        if (index > m_upperBound) m_upperBound = index;
        return true;
    }
    bool Add(V value) { return SetAtGrow(m_upperBound + 1, value); }
    bool InsertAt(int index, V value);
    void RemoveAt(int index);
    void RemoveAll();

    V GetAt(int index) const { return index >= 0 && index <= m_upperBound ? m_data[index] : V(0); }
    V operator[](int index) const { return GetAt(index); }
    int GetSize() const { return m_upperBound + 1; }
    int GetUpperBound() const { return m_upperBound; }
    int GetCapacity() const { return m_capacity; }
    V* GetData() { return m_data; }
    const V* GetData() const { return m_data; }

    int Find(V value, int first = 0, int count = -1) const;
    V Sum(int first = 0, int count = -1) const;
    int CountOccurrences(V value, int first = 0, int count = -1) const;
    // Stores the value at first..first + count - 1 (count -1: to the upper bound).
    void Fill(V value, int first = 0, int count = -1);

private:
    template <typename>
    friend class cQObjectArray;

    bool GrowFor(int index);
    // Resolves a range against the content; false when it is empty.
    bool ClipRange(int first, int& count) const;
    // The capacity that `extra` successive Adds would leave, reached at once.
    bool ReserveForAdds(int extra);

    V* m_data = nullptr;
    int m_growStep = 1;
    int m_capacity = 0;
    int m_upperBound = -1;
};

extern template class cQIntArrayTmpl<int32_t>;
extern template class cQIntArrayTmpl<int64_t>;

class cQInt32Array : public cQIntArrayTmpl<int32_t> {
public:
    using cQIntArrayTmpl::cQIntArrayTmpl;
};

class cQInt64Array : public cQIntArrayTmpl<int64_t> {
public:
    using cQIntArrayTmpl::cQIntArrayTmpl;
};

// Stack of 32-bit integers. Pop only moves the top index: the values above it
// stay in the array (GetAt still reads them) until the next Push overwrites them.
class cQInt32Stack {
public:
    cQInt32Stack() = default;
    cQInt32Stack(const cQInt32Stack& other) = default;
    cQInt32Stack& operator=(const cQInt32Stack& other) = default;

    // Presets the array's capacity; refused below the current content.
    bool SetSize(int n, int growStep = -1);
    bool Push(int32_t value);
    bool Pop(int32_t& value);
    void RemoveAll();
    bool IsEmpty() const { return m_top < 0; }
    int GetTopIndex() const { return m_top; }
    int32_t GetAt(int index) const { return m_array.GetAt(index); }
    int32_t operator[](int index) const { return m_array.GetAt(index); }
    int32_t* GetData() { return m_array.GetData(); }
    const int32_t* GetData() const { return m_array.GetData(); }

private:
    cQInt32Array m_array;
    int m_top = -1;
};
