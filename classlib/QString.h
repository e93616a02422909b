// cQStringTmpl: the engine's only string type, over 8-bit elements (UTF-8 text,
// Latin-1 in a few built-in tables) and 16-bit elements (one UTF-16 code unit
// per element). Nothing throws: bad positions and counts are clipped or
// ignored, searches answer -1, conversions and parses answer false.
//
// Storage: the text lives in a heap block whose element 0 is a share count
// (1 = owned); data is block + 1 and is always terminated. A string that owns
// nothing points at a static two-element empty block with capacity 0.
// Appending to a text beyond its block grows the block by half again, so a
// text built piece by piece costs linear time; Reserve, assignment, copies and
// every other operation size the block exactly. Nothing depends on the
// capacity beyond that.
//
// The character classifier, case forms and UTF-8 / UTF-16 / Latin-1
// conversions are static members defined in CharClass.cpp and TextEncoding.cpp.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

template <typename T>
class cQStringTmpl;

using cQString = cQStringTmpl<char>;
using cQString16 = cQStringTmpl<unsigned short>;

template <typename T>
class cQStringTmpl {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, unsigned short>,
                  "cQStringTmpl is instantiated for char and unsigned short only");

public:
    using Element = T;
    static constexpr bool kIs8Bit = std::is_same_v<T, char>;
    using OtherElement = std::conditional_t<kIs8Bit, unsigned short, char>;
    using OtherString = cQStringTmpl<OtherElement>;

    // ---- construction -------------------------------------------------------
    cQStringTmpl() noexcept { InitEmpty(); }
    cQStringTmpl(const T* text) {
        InitEmpty();
        if (text) AppendRaw(text, StrLen(text), -1);
    }
    cQStringTmpl(const OtherElement* text) {
        InitEmpty();
        if (text) SetFromOther(text);
    }
    cQStringTmpl(const cQStringTmpl* other) {
        InitEmpty();
        if (other && other->length_ > 0) AppendRaw(other->data_, other->length_, -1);
    }
    cQStringTmpl(const OtherString* other) {
        InitEmpty();
        if (other && !other->IsEmpty()) SetFromOther(other->GetData());
    }
    cQStringTmpl(const cQStringTmpl& other) {
        InitEmpty();
        if (other.length_ > 0) AppendRaw(other.data_, other.length_, -1);
    }
    cQStringTmpl(const OtherString& other) {
        InitEmpty();
        if (!other.IsEmpty()) SetFromOther(other.GetData());
    }
    cQStringTmpl(cQStringTmpl&& other) noexcept {
        InitEmpty();
        Swap(other);
    }
    virtual ~cQStringTmpl() {
        if (block_ != sEmpty || utf8_) Release();  // nothing to give back: no call
    }

    // ---- storage primitives -------------------------------------------------
    static int StrLen(const T* text) {
        if (!text) return 0;
        if constexpr (kIs8Bit) {
            return static_cast<int>(std::strlen(text));
        } else {
            const T* p = text;
            while (*p) ++p;
            return static_cast<int>(p - text);
        }
    }

    // Appends count elements from source; the only operation that grows the
    // block. requestedTotal (-1: none) asks for room for that many elements,
    // exactly; without it, appending to a text grows the block by half again.
    // An append that would make the text longer than kMaxLength is ignored.
    void AppendRaw(const T* source, int count, int requestedTotal = -1);
    // The longest text: its terminator still has a slot within an int capacity.
    static constexpr int kMaxLength = INT_MAX - 1;
    void Release();
    void MakeEmpty();
    void Reserve(int slots);
    void Preallocate(int slots) {
        if (slots > 0) Reserve(slots);
    }
    // Sets the static empty state without releasing anything (raw memory only).
    void InitEmpty() noexcept {
        capacity_ = 0;
        length_ = 0;
        block_ = sEmpty;
        data_ = sEmpty + 1;
        utf8_ = nullptr;
    }
    void AdoptBuffer(T* array, int size, int textLength = -1);
    void AdoptBlock(T* array, int size, int textLength = -1);
    T* DetachBuffer();
    const char* GetUTF8() const;

    // ---- assignment and appending -------------------------------------------
    cQStringTmpl& operator=(const cQStringTmpl& other);
    cQStringTmpl& operator=(cQStringTmpl&& other) noexcept {
        if (&other != this) {
            Release();
            Swap(other);
        }
        return *this;
    }
    cQStringTmpl& operator=(const T* text);
    cQStringTmpl& operator=(T element) {
        MakeEmpty();
        AppendRaw(&element, 1, -1);
        return *this;
    }
    cQStringTmpl& Assign(const cQStringTmpl& other) {
        if (&other == this) return *this;
        MakeEmpty();
        AppendRaw(other.data_, other.length_, -1);
        return *this;
    }
    void CopyTo(cQStringTmpl& other) const { other = *this; }
    cQStringTmpl& operator+=(const cQStringTmpl& other) {
        AppendRaw(other.data_, other.length_, -1);
        return *this;
    }
    cQStringTmpl& operator+=(T element) {
        if (length_ + 1 < capacity_) {  // room in the block: no call
            data_[length_] = element;
            data_[++length_] = 0;
            return *this;
        }
        AppendRaw(&element, 1, -1);
        return *this;
    }
    cQStringTmpl& operator+=(const T* text) {
        if (text) AppendRaw(text, StrLen(text), -1);
        return *this;
    }
    cQStringTmpl& Append(const T* text, int count = -1) {
        if (!text) return *this;
        if (count < 0) count = StrLen(text);
        AppendRaw(text, count, -1);
        return *this;
    }

    // ---- access -------------------------------------------------------------
    int GetLength() const { return length_; }
    int GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }
    const T* GetData() const { return data_; }
    T* GetData() { return data_; }
    // Element i widened (8-bit: with its sign); index length reads the
    // terminator and any index outside 0..length reads 0.
    int GetAt(int i) const {
        return static_cast<unsigned>(i) <= static_cast<unsigned>(length_) ? Widen(data_[i]) : 0;
    }
    int operator[](int i) const { return GetAt(i); }
    // Writes one element in place; ignored outside 0..length-1.
    void SetAt(int i, T element) {
        if (static_cast<unsigned>(i) < static_cast<unsigned>(length_)) data_[i] = element;
    }

    // ---- editing ------------------------------------------------------------
    int Insert(int position, T element);
    int Insert(int position, const T* text);
    int Delete(int position, int count = 1);
    int ReplaceAt(int position, const T* text, int count = -1);
    int ReplaceAt(int position, T element, int count = -1);
    int ReplaceChar(T oldElement, T newElement);
    int Replace(const T* find, const T* replacement, bool ignoreCase = false);
    int ReplaceNoCase(const T* find, const T* replacement) {
        return Replace(find, replacement, true);
    }
    void PadRight(int length, T fill = ' ');
    void PadLeft(int length, T fill = ' ');
    void Truncate(int length) {
        if (length >= 0 && length < length_) SetLength(length);
    }
    void KeepRight(int count);
    void KeepMid(int position, int count = -1);

    // ---- substrings ---------------------------------------------------------
    cQStringTmpl Mid(int position, int count = -1) const {
        cQStringTmpl r;
        Mid(r, position, count);
        return r;
    }
    void Mid(cQStringTmpl& out, int position, int count = -1) const;
    cQStringTmpl Left(int count) const {
        cQStringTmpl r;
        Left(r, count);
        return r;
    }
    void Left(cQStringTmpl& out, int count) const { Mid(out, 0, count < 0 ? -1 : count); }
    cQStringTmpl Right(int count) const {
        cQStringTmpl r;
        Right(r, count);
        return r;
    }
    void Right(cQStringTmpl& out, int count) const;
    cQStringTmpl SpanIncluding(const T* set) const {
        cQStringTmpl r;
        SpanIncluding(r, set);
        return r;
    }
    void SpanIncluding(cQStringTmpl& out, const T* set) const;
    cQStringTmpl SpanExcluding(const T* set) const {
        cQStringTmpl r;
        SpanExcluding(r, set);
        return r;
    }
    void SpanExcluding(cQStringTmpl& out, const T* set) const;

    // ---- search -------------------------------------------------------------
    int FindText(const T* text, int count, int start, int direction, bool ignoreCase) const;
    int Find(T element, int start = 0, bool ignoreCase = false) const;
    int Find(const T* text, int start = 0, bool ignoreCase = false) const {
        return FindText(text, StrLen(text), start, 1, ignoreCase);
    }
    int Find(const cQStringTmpl& text, int start = 0, bool ignoreCase = false) const {
        return FindText(text.data_, text.length_, start, 1, ignoreCase);
    }
    // start -1 or at/after the end: from the last element.
    int ReverseFind(T element, int start = -1, bool ignoreCase = false) const;
    int ReverseFind(const T* text, bool ignoreCase = false) const {
        return FindText(text, StrLen(text), length_ - 1, -1, ignoreCase);
    }
    int ReverseFind(const cQStringTmpl& text, bool ignoreCase = false) const {
        return FindText(text.data_, text.length_, length_ - 1, -1, ignoreCase);
    }
    int FindOneOf(const T* set, int start = 0) const;
    // start at/after the end: from the last element.
    int ReverseFindOneOf(const T* set, int start = INT_MAX) const;

    // ---- case and trimming --------------------------------------------------
    // Both change the string in place and return it (the caller copies it when
    // it needs a separate result).
    cQStringTmpl& MakeLower();
    cQStringTmpl& MakeUpper();
    static int ToLower(int element);
    static int ToUpper(int element);
    void TrimLeft(const T* set = nullptr);
    void TrimRight(const T* set = nullptr);
    void TrimLeftPunct();
    void TrimRightPunct();

    // ---- comparison ---------------------------------------------------------
    static int CompareChars(const T* a, const T* b, bool ignoreCase, int maximum = -1);
    int Compare(const T* text, int maximum = -1) const {
        return CompareChars(data_, text, false, maximum);
    }
    int CompareNoCase(const T* text, int maximum = -1) const {
        return CompareChars(data_, text, true, maximum);
    }

    // ---- numbers ------------------------------------------------------------
    bool ParseInteger(int64_t& value, int& position, int base = 10, int maximum = -1) const;
    bool IsInteger() const;
    int ToInt(int base = 10, int position = 0, int maximum = -1) const {
        return static_cast<int>(static_cast<uint32_t>(ToInt64(base, position, maximum)));
    }
    int64_t ToInt64(int base = 10, int position = 0, int maximum = -1) const {
        int64_t v = 0;
        ParseInteger(v, position, base, maximum);
        return v;
    }
    // The value of an element as a digit of a base up to 36: '0'-'9', then
    // 'a'-'z' or 'A'-'Z' for 10-35; 36 for anything else, so that one
    // comparison with the base turns it away.
    static constexpr int DigitValue(unsigned int element) {
        if (element >= '0' && element <= '9') return static_cast<int>(element - '0');
        if (element >= 'a' && element <= 'z') return static_cast<int>(element - 'a' + 10);
        if (element >= 'A' && element <= 'Z') return static_cast<int>(element - 'A' + 10);
        return 36;
    }
    bool FormatInteger(int32_t value, int base = 10, bool append = false, int minimumWidth = -1,
                       bool zeroPadding = false, bool isUnsigned = false);
    bool FormatInteger(int64_t value, int base = 10, bool append = false, int minimumWidth = -1,
                       bool zeroPadding = false, bool isUnsigned = false);

    // ---- character classes (CharClass.cpp) ------------------------------------
    // The 8-bit forms classify the argument's low byte as Latin-1; the 16-bit
    // forms its low 16 bits as a UTF-16 unit. Each out pointer may be null.
    static bool ClassifyChar(int ch, unsigned short* upper, unsigned short* lower,
                             unsigned short* base);
    static bool IsAlpha(int ch);
    static bool IsUpper(int ch);
    static bool IsLower(int ch);
    static bool IsCombiningMark(int ch);
    static bool IsDigit(int ch);
    static bool IsControl(int ch);
    static bool IsPunct(int ch);
    static bool IsBlank(int ch) { return ch == ' ' || ch == '\t'; }

    // ---- encodings (TextEncoding.cpp) ----------------------------------------
    // One 16-bit value as 1-3 UTF-8 bytes; answers the byte count.
    static int EncodeUTF8Char(unsigned int unit, unsigned char* out);
    static int UTF8SequenceLength(unsigned char lead);
    // One lenient UTF-8 sequence (never fails; stops at any non-continuation
    // byte, the terminator included); answers the bytes used.
    static int DecodeUTF8Char(const unsigned char* bytes, unsigned int* value);
    // One decoded value as the UTF-16 units the 16-bit form stores for it: a
    // surrogate pair for U+10000-U+10FFFF, U+FFFD past U+10FFFF (no pair can
    // hold it), else the value itself. Answers the unit count.
    static int EncodeUTF16Units(unsigned int value, unsigned short* out) {
        if (value >= 0x10000 && value <= 0x10FFFF) {
            value -= 0x10000;
            out[0] = static_cast<unsigned short>(0xD800 + (value >> 10));
            out[1] = static_cast<unsigned short>(0xDC00 + (value & 0x3FF));
            return 2;
        }
        out[0] = value > 0x10FFFF ? 0xFFFD : static_cast<unsigned short>(value);
        return 1;
    }
    void SetFromUTF16(const unsigned short* text);
    void SetFromUTF8(const char* text);
    void SetFromLatin1(const char* text);

    void Swap(cQStringTmpl& other) noexcept {
        std::swap(capacity_, other.capacity_);
        std::swap(length_, other.length_);
        std::swap(data_, other.data_);
        std::swap(block_, other.block_);
        std::swap(utf8_, other.utf8_);
    }

    // The element's lower-case form as the case-insensitive comparisons and
    // searches fold it (itself when it has none).
    static T FoldCase(T element) {
        if constexpr (kIs8Bit) {
            return static_cast<T>(kFold8[static_cast<unsigned char>(element)]);
        } else {
            if (element < 0x100) return kFold8[element];
            return FoldWide(element);
        }
    }

private:
    static int Widen(T element) {
        if constexpr (kIs8Bit) {
            return static_cast<signed char>(element);
        } else {
            return element;
        }
    }
    static bool InSet(T element, const T* set) {
        for (; *set; ++set)
            if (*set == element) return true;
        return false;
    }
    bool Owns() const { return block_[0] != 0; }
    bool PointsIntoBlock(const T* p) const {
        auto u = reinterpret_cast<uintptr_t>(p);
        return Owns() && u >= reinterpret_cast<uintptr_t>(block_) &&
               u < reinterpret_cast<uintptr_t>(data_ + capacity_);
    }
    void SetLength(int length) {
        length_ = length;
        data_[length_] = 0;
    }
    void MoveRange(int from, int count, int target);
    void GiveBackBlock();
    void SetFromOther(const OtherElement* text) {
        if constexpr (kIs8Bit) {
            SetFromUTF16(text);
        } else {
            SetFromUTF8(text);
        }
    }
    static T FoldWide(T element);
    static int CaseForm(int element, bool upperForm);
    template <typename V>
    bool FormatMagnitude(bool negative, V magnitude, int base, bool append, int minimumWidth,
                         bool zeroPadding);

    // Lower-case forms of the Latin-1 range.
    static constexpr unsigned char MakeFold8(unsigned c) {
        if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
        return static_cast<unsigned char>(c);
    }
    struct Fold8Table {
        unsigned char v[256];
        constexpr Fold8Table() : v() {
            for (unsigned c = 0; c < 256; ++c) v[c] = MakeFold8(c);
        }
        constexpr unsigned char operator[](unsigned i) const { return v[i]; }
    };
    static constexpr Fold8Table kFold8{};

    static inline T sEmpty[2] = {0, 0};

    int capacity_;
    int length_;
    T* data_;
    T* block_;
    mutable cQStringTmpl<char>* utf8_;
};

// ---- free operators -----------------------------------------------------------

template <typename T>
cQStringTmpl<T> QStringConcat(const T* a, int na, const T* b, int nb) {
    cQStringTmpl<T> r;
    const int64_t total = int64_t{na} + nb;
    r.AppendRaw(a, na, total <= cQStringTmpl<T>::kMaxLength ? static_cast<int>(total) : -1);
    r.AppendRaw(b, nb, -1);
    return r;
}

template <typename T>
cQStringTmpl<T> operator+(const cQStringTmpl<T>& a, const cQStringTmpl<T>& b) {
    return QStringConcat(a.GetData(), a.GetLength(), b.GetData(), b.GetLength());
}
template <typename T>
cQStringTmpl<T> operator+(const cQStringTmpl<T>& a, const T* b) {
    return QStringConcat(a.GetData(), a.GetLength(), b, cQStringTmpl<T>::StrLen(b));
}
template <typename T>
cQStringTmpl<T> operator+(const T* a, const cQStringTmpl<T>& b) {
    return QStringConcat(a, cQStringTmpl<T>::StrLen(a), b.GetData(), b.GetLength());
}
template <typename T>
cQStringTmpl<T> operator+(const cQStringTmpl<T>& a, T b) {
    return QStringConcat(a.GetData(), a.GetLength(), &b, 1);
}
template <typename T>
cQStringTmpl<T> operator+(T a, const cQStringTmpl<T>& b) {
    return QStringConcat(&a, 1, b.GetData(), b.GetLength());
}

// Two strings compare by their whole texts, element by element as unsigned
// values and then by length, so that ordering agrees with == (and with the
// hash) on texts that hold a 0 element; without one it is CompareChars. A C
// string ends at its terminator.
template <typename T>
int QStringCompareWhole(const cQStringTmpl<T>& a, const cQStringTmpl<T>& b) {
    const int na = a.GetLength(), nb = b.GetLength();
    const int n = na < nb ? na : nb;
    const T* pa = a.GetData();
    const T* pb = b.GetData();
    if constexpr (std::is_same_v<T, char>) {
        const int c = std::memcmp(pa, pb, static_cast<size_t>(n));
        if (c != 0) return c < 0 ? -1 : 1;
    } else {
        for (int i = 0; i < n; ++i)
            if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    }
    return na == nb ? 0 : na < nb ? -1 : 1;
}

#define VF_QSTRING_COMPARISON(op)                                          \
    template <typename T>                                                  \
    bool operator op(const cQStringTmpl<T>& a, const cQStringTmpl<T>& b) { \
        return QStringCompareWhole(a, b) op 0;                             \
    }                                                                      \
    template <typename T>                                                  \
    bool operator op(const cQStringTmpl<T>& a, const T* b) {               \
        return cQStringTmpl<T>::CompareChars(a.GetData(), b, false) op 0;  \
    }                                                                      \
    template <typename T>                                                  \
    bool operator op(const T* a, const cQStringTmpl<T>& b) {               \
        return cQStringTmpl<T>::CompareChars(a, b.GetData(), false) op 0;  \
    }
VF_QSTRING_COMPARISON(<)
VF_QSTRING_COMPARISON(>)
VF_QSTRING_COMPARISON(<=)
VF_QSTRING_COMPARISON(>=)
#undef VF_QSTRING_COMPARISON

template <typename T>
bool operator==(const cQStringTmpl<T>& a, const cQStringTmpl<T>& b) {
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetData(), b.GetData(), a.GetLength() * sizeof(T)) == 0;
}
template <typename T>
bool operator==(const cQStringTmpl<T>& a, const T* b) {
    return cQStringTmpl<T>::CompareChars(a.GetData(), b, false) == 0;
}
template <typename T>
bool operator==(const T* a, const cQStringTmpl<T>& b) {
    return cQStringTmpl<T>::CompareChars(a, b.GetData(), false) == 0;
}
template <typename T>
bool operator!=(const cQStringTmpl<T>& a, const cQStringTmpl<T>& b) {
    return !(a == b);
}
template <typename T>
bool operator!=(const cQStringTmpl<T>& a, const T* b) {
    return !(a == b);
}
template <typename T>
bool operator!=(const T* a, const cQStringTmpl<T>& b) {
    return !(a == b);
}

// Hashing, so the engine's strings can key standard hash maps while counting.
template <typename T>
struct std::hash<cQStringTmpl<T>> {
    size_t operator()(const cQStringTmpl<T>& s) const noexcept {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        const T* p = s.GetData();
        for (int i = 0, n = s.GetLength(); i < n; ++i) {
            h ^= static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(p[i]));
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h);
    }
};

// The statics and members defined in CharClass.cpp, TextEncoding.cpp and
// QString.cpp are explicitly instantiated there for both element types.
extern template class cQStringTmpl<char>;
extern template class cQStringTmpl<unsigned short>;
