/*
 * Stores and edits zero-terminated text of 8-bit or 16-bit elements, and searches, compares and
 * converts it. A block keeps its count in element 0 (1 means a single owner) and the text from
 * element 1, where data_ points; capacity_ counts the slots after the count, terminator included,
 * so length_ stays below it. Growing edits go through AppendRaw or Reserve, both of which can
 * replace the block and make earlier pointers into it stale. Methods that take a pointer therefore
 * copy or rebase one that lies in the string's own block before they change the text.
 */
#include "classlib/QString.h"

#include <algorithm>
#include <vector>

// ---- storage primitives ---------------------------------------------------------

// Appending to a text beyond its block grows the block by half again (at
// least to what is needed), so a text built by appends costs linear time.
// Growth is exact where nothing is appended to a text: a requested total, a
// string that owns nothing yet (copies, construction) and an emptied one
// (assignment, substrings into a given string).
template <typename T>
void cQStringTmpl<T>::AppendRaw(const T* source, int count, int requestedTotal) {
    if (count < 0) count = 0;
    const int64_t total = int64_t{length_} + count;
    // A total beyond kMaxLength leaves the string as it was, without any report to the caller.
    if (total > kMaxLength) return;
    int needed = std::max(std::min(requestedTotal, kMaxLength), static_cast<int>(total));
    // With capacity 10 and length 8, appending 3 needs 11 and one slot for the terminator, so 12;
    // half again gives 15, which wins. The block then has 16 elements, the extra one for the
    // count.
    if (needed >= capacity_) {
        int64_t slots = static_cast<int64_t>(needed) + 1;
        if (requestedTotal < 0 && length_ > 0 && Owns()) {
            // Half again, held within an int capacity (never below what is needed).
            const int64_t grown = static_cast<int64_t>(capacity_) + capacity_ / 2;
            slots = std::max<int64_t>(slots, std::min<int64_t>(grown, INT_MAX));
        }
        T* block = new T[static_cast<size_t>(slots) + 1];
        if (Owns()) {
            // A source inside the old text is moved to the same offset in the new block before the
            // old one is freed, so a string can append a part of itself.
            if (source && PointsIntoBlock(source) && source >= data_)
                source = block + 1 + (source - data_);
            // The whole old capacity is copied, not just length_ elements, because the source may
            // lie past length_: MoveRange lowers length_ before it calls here.
            std::memcpy(block + 1, data_, static_cast<size_t>(capacity_) * sizeof(T));
            GiveBackBlock();
        }
        block[0] = 1;
        block_ = block;
        data_ = block + 1;
        capacity_ = static_cast<int>(slots);
    }
    // The ranges may overlap when a string moves its own text within the block, so memcpy would
    // not do.
    if (count > 0) std::memmove(data_ + length_, source, static_cast<size_t>(count) * sizeof(T));
    length_ += count;
    data_[length_] = 0;
}

// Gives the block back: deleted when owned, its count lowered when shared,
// and the static empty block is never touched.
template <typename T>
void cQStringTmpl<T>::GiveBackBlock() {
    // block_ and data_ still point to the old block afterwards, so a caller must set them anew
    // before anything reads them.
    if (block_ == sEmpty) return;
    if (block_[0] == 1) {
        delete[] block_;
    } else if (block_[0] > 1) {
        --block_[0];
    }
}

// Drops the block together with the cached UTF-8 copy. Callers that want the cache to survive set
// utf8_ to null first and put it back afterwards.
template <typename T>
void cQStringTmpl<T>::Release() {
    GiveBackBlock();
    delete utf8_;
    InitEmpty();
}

// A block with a single owner is kept with its capacity, so the next assignment can reuse it. A
// shared one is let go, as clearing it in place would change the text of its other holders.
template <typename T>
void cQStringTmpl<T>::MakeEmpty() {
    if (block_[0] == 1) {
        SetLength(0);
    } else if (block_[0] > 1) {
        Release();
    }
}

// The slots include the terminator, so callers pass the length plus 1. Growth is exact, unlike
// that of AppendRaw, and a new block belongs to this string alone.
template <typename T>
void cQStringTmpl<T>::Reserve(int slots) {
    if (capacity_ >= slots) return;
    T* block = new T[static_cast<size_t>(slots) + 1];
    block[0] = 1;
    std::memcpy(block + 1, data_, (static_cast<size_t>(length_) + 1) * sizeof(T));
    GiveBackBlock();
    block_ = block;
    data_ = block + 1;
    capacity_ = slots;
}

// Takes over an array made with new[] whose text starts at element 0. It becomes the block itself
// if it has room for the count and the terminator: 5 characters need 7 elements. A smaller array
// is copied and deleted, so in each case the caller gives it up. A negative text length means
// measuring up to the terminator.
template <typename T>
void cQStringTmpl<T>::AdoptBuffer(T* array, int size, int textLength) {
    if (textLength < 0) textLength = array ? StrLen(array) : 0;
    if (!array || size < textLength + 2) {
        MakeEmpty();
        if (array) AppendRaw(array, textLength, -1);
        delete[] array;
        return;
    }
    // The text must move up by one before the count is written, since element 0 still holds its
    // first character.
    std::memmove(array + 1, array, static_cast<size_t>(textLength) * sizeof(T));
    array[0] = 1;
    array[textLength + 1] = 0;
    cQStringTmpl<char>* keep = utf8_;
    utf8_ = nullptr;
    Release();
    utf8_ = keep;
    block_ = array;
    data_ = array + 1;
    capacity_ = size - 1;
    length_ = textLength;
}

// Takes over a new[] array already laid out as a block, with element 0 free for the count and the
// text from element 1, so nothing is moved. An array of 10 gives capacity 9 and at most 8
// characters; a longer stated length is cut to that.
template <typename T>
void cQStringTmpl<T>::AdoptBlock(T* array, int size, int textLength) {
    if (!array || size < 2) {
        delete[] array;
        MakeEmpty();
        return;
    }
    if (textLength < 0) textLength = StrLen(array + 1);
    if (textLength > size - 2) textLength = size - 2;
    array[0] = 1;
    cQStringTmpl<char>* keep = utf8_;
    utf8_ = nullptr;
    Release();
    utf8_ = keep;
    block_ = array;
    data_ = array + 1;
    capacity_ = size - 1;
    SetLength(textLength);
}

// Hands the block to the caller, who must free it with delete[]. The text and its terminator slide
// down over the count, so the array starts with the text. An empty string or a block without a
// single owner gives null and the string stays unchanged; otherwise it is left empty.
template <typename T>
T* cQStringTmpl<T>::DetachBuffer() {
    if (capacity_ <= 0 || length_ <= 0 || block_[0] != 1) return nullptr;
    T* block = block_;
    std::memmove(block, data_, (static_cast<size_t>(length_) + 1) * sizeof(T));
    cQStringTmpl<char>* keep = utf8_;
    InitEmpty();
    utf8_ = keep;
    return block;
}

template <typename T>
const char* cQStringTmpl<T>::GetUTF8() const {
    if constexpr (kIs8Bit) {
        return data_;
    } else {
        // The copy is rebuilt at each call, so a pointer from an earlier call is dead after the
        // next one, even though the method is const.
        delete utf8_;
        utf8_ = new cQStringTmpl<char>;
        utf8_->SetFromUTF16(data_);
        return utf8_->GetData();
    }
}

// ---- assignment -----------------------------------------------------------------

template <typename T>
cQStringTmpl<T>& cQStringTmpl<T>::operator=(const cQStringTmpl& other) {
    // Without this check Release would free the very text about to be copied.
    if (&other == this) return *this;
    Release();
    AppendRaw(other.data_, other.length_, -1);
    return *this;
}

// A null text empties the string. A text from inside the own block is copied first, because
// emptying would overwrite its start: assigning data_ + 3 of "abcdef" gives "def".
template <typename T>
cQStringTmpl<T>& cQStringTmpl<T>::operator=(const T* text) {
    if (text && PointsIntoBlock(text)) {
        cQStringTmpl copy(text);
        return *this = copy;
    }
    MakeEmpty();
    if (text) AppendRaw(text, StrLen(text), -1);
    return *this;
}

// ---- editing --------------------------------------------------------------------

template <typename T>
void cQStringTmpl<T>::MoveRange(int from, int count, int target) {
    // Slides part of the text down to the target and ends the string after it. Deleting 2 at
    // position 1 of "abcdef" calls this with 3, 3 and 1: the length drops to 1, then "def" is
    // appended from its old place, giving "adef". As the result is no longer than the old text, no
    // new block is needed.
    if (!Owns()) return;
    count = std::min(count, length_ - from);
    if (count < 0) count = 0;
    length_ = target;
    AppendRaw(data_ + from, count, -1);
}

template <typename T>
int cQStringTmpl<T>::Insert(int position, T element) {
    T text[2] = {element, 0};
    // A zero element would end the text early, so it is not inserted.
    if (element == 0) return length_;
    return Insert(position, text);
}

template <typename T>
int cQStringTmpl<T>::Insert(int position, const T* text) {
    if (position < 0 || position > length_ || !text) return length_;
    // Inserting at the end goes through AppendRaw to profit from its growth by half; ReplaceAt
    // would reserve the exact size each time.
    if (position == length_) {
        if (PointsIntoBlock(text)) {
            cQStringTmpl copy(text);
            AppendRaw(copy.data_, copy.length_, -1);
        } else {
            AppendRaw(text, StrLen(text), -1);
        }
        return length_;
    }
    ReplaceAt(position, text, 0);
    return length_;
}

// A count past the end is cut to what is there. A position outside the text or a count below 1
// changes nothing; the current length is returned either way.
template <typename T>
int cQStringTmpl<T>::Delete(int position, int count) {
    if (position < 0 || position >= length_ || count <= 0) return length_;
    count = std::min(count, length_ - position);
    MoveRange(position + count, length_ - position - count, position);
    return length_;
}

// Puts the text in place of count elements; a negative count means as many as the text has. In
// "abcdef" at 1, "WXYZ" for 2 elements gives length 6 - 2 + 4 = 8: "def" moves from 3 to 5 and the
// result is "aWXYZdef". A count reaching past the end is cut, so the text may extend the string.
template <typename T>
int cQStringTmpl<T>::ReplaceAt(int position, const T* text, int count) {
    if (!text || position < 0 || position > length_) return length_;
    if (PointsIntoBlock(text)) {
        cQStringTmpl copy(text);
        return ReplaceAt(position, copy.data_, count);
    }
    const int n = StrLen(text);
    if (count < 0) count = n;
    count = std::min(count, length_ - position);
    const int oldLength = length_;
    const int newLength = oldLength - count + n;
    // The room must exist before the tail moves up. The blanks are only filler and get
    // overwritten.
    if (newLength > oldLength) PadRight(newLength, ' ');
    if (n != count) {
        const int tail = oldLength - position - count;
        std::memmove(data_ + position + n, data_ + position + count,
                     static_cast<size_t>(tail) * sizeof(T));
        SetLength(newLength);
    }
    std::memcpy(data_ + position, text, static_cast<size_t>(n) * sizeof(T));
    return length_;
}

template <typename T>
int cQStringTmpl<T>::ReplaceAt(int position, T element, int count) {
    T text[2] = {element, 0};
    return ReplaceAt(position, text, count);
}

template <typename T>
int cQStringTmpl<T>::ReplaceChar(T oldElement, T newElement) {
    int hits = 0;
    if (newElement != 0) {
        for (int i = 0; i < length_; ++i) {
            if (data_[i] == oldElement) {
                data_[i] = newElement;
                ++hits;
            }
        }
        return hits;
    }
    // Replacing by zero removes the element instead: the kept ones are packed to the front, so
    // "a-b-c" without '-' becomes "abc" and 2 is returned.
    int w = 0;
    for (int i = 0; i < length_; ++i) {
        if (data_[i] == oldElement) {
            ++hits;
        } else {
            data_[w++] = data_[i];
        }
    }
    if (hits) SetLength(w);
    return hits;
}

// Same result as replacing hit by hit and searching on after each inserted
// replacement: the hits are the non-overlapping matches of the original text
// from left to right, so the new text is built once.
template <typename T>
int cQStringTmpl<T>::Replace(const T* find, const T* replacement, bool ignoreCase) {
    const int n = StrLen(find);
    if (n == 0 || length_ == 0) return 0;
    cQStringTmpl findCopy, replCopy;
    if (PointsIntoBlock(find)) {
        findCopy = find;
        find = findCopy.data_;
    }
    if (replacement && PointsIntoBlock(replacement)) {
        replCopy = replacement;
        replacement = replCopy.data_;
    }
    const int r = StrLen(replacement);
    std::vector<int> hits;
    // Searching on from i + n keeps hits from overlapping: "aa" is found once in "aaa".
    for (int i = FindText(find, n, 0, 1, ignoreCase); i >= 0;
         i = FindText(find, n, i + n, 1, ignoreCase)) {
        hits.push_back(i);
    }
    if (hits.empty()) return 0;
    const int64_t total = static_cast<int64_t>(length_) +
                          static_cast<int64_t>(hits.size()) * (static_cast<int64_t>(r) - n);
    cQStringTmpl result;
    // With the final size reserved, the appends below never reallocate. Three "," in the 7
    // characters of "a,b,c,d" replaced by "; " give 7 + 3 * (2 - 1) = 10, plus the terminator.
    result.Reserve(static_cast<int>(total) + 1);
    int from = 0;
    for (int hit : hits) {
        result.AppendRaw(data_ + from, hit - from, -1);
        if (r) result.AppendRaw(replacement, r, -1);
        from = hit + n;
    }
    result.AppendRaw(data_ + from, length_ - from, -1);
    Swap(result);
    std::swap(utf8_, result.utf8_);
    return static_cast<int>(hits.size());
}

template <typename T>
void cQStringTmpl<T>::PadRight(int length, T fill) {
    if (length <= length_) return;
    Reserve(length + 1);
    for (int i = length_; i < length; ++i) data_[i] = fill;
    SetLength(length);
}

// Right-aligns the text: "42" padded to 5 with '0' has a shift of 3 and becomes "00042". The text
// moves before the fill, which would otherwise overwrite it.
template <typename T>
void cQStringTmpl<T>::PadLeft(int length, T fill) {
    if (length <= length_) return;
    Reserve(length + 1);
    const int shift = length - length_;
    std::memmove(data_ + shift, data_, static_cast<size_t>(length_) * sizeof(T));
    for (int i = 0; i < shift; ++i) data_[i] = fill;
    SetLength(length);
}

template <typename T>
void cQStringTmpl<T>::KeepRight(int count) {
    // A negative count keeps the whole text, while 0 empties it.
    if (count < 0 || count >= length_) return;
    MoveRange(length_ - count, count, 0);
}

template <typename T>
void cQStringTmpl<T>::KeepMid(int position, int count) {
    if (position < 0) position = 0;
    if (position >= length_) {
        MakeEmpty();
        return;
    }
    // A negative count, or one past the end, means the rest of the text.
    if (count < 0 || count > length_ - position) count = length_ - position;
    MoveRange(position, count, 0);
}

// ---- substrings -----------------------------------------------------------------

template <typename T>
void cQStringTmpl<T>::Mid(cQStringTmpl& out, int position, int count) const {
    // Writing into the source itself needs a separate string, because emptying the output would
    // destroy the text before it is copied.
    if (&out == this) {
        cQStringTmpl part;
        Mid(part, position, count);
        out.Swap(part);
        std::swap(out.utf8_, part.utf8_);
        return;
    }
    out.MakeEmpty();
    if (position < 0) position = 0;
    if (position >= length_) return;
    if (count < 0 || count > length_ - position) count = length_ - position;
    out.AppendRaw(data_ + position, count, -1);
}

template <typename T>
void cQStringTmpl<T>::Right(cQStringTmpl& out, int count) const {
    count = std::clamp(count, 0, length_);
    Mid(out, length_ - count, count);
}

// A null or empty set matches nothing and gives an empty result, whereas SpanExcluding then gives
// the whole text.
template <typename T>
void cQStringTmpl<T>::SpanIncluding(cQStringTmpl& out, const T* set) const {
    int n = 0;
    if (set && *set)
        while (n < length_ && InSet(data_[n], set)) ++n;
    if (n == 0) {
        out.MakeEmpty();
        return;
    }
    Mid(out, 0, n);
}

template <typename T>
void cQStringTmpl<T>::SpanExcluding(cQStringTmpl& out, const T* set) const {
    int n = length_;
    if (set && *set) {
        n = 0;
        while (n < length_ && !InSet(data_[n], set)) ++n;
    }
    if (n == 0) {
        out.MakeEmpty();
        return;
    }
    Mid(out, 0, n);
}

// ---- search ---------------------------------------------------------------------

template <typename T>
int cQStringTmpl<T>::FindText(const T* text, int count, int start, int direction,
                              bool ignoreCase) const {
    // A match must lie wholly inside the text. Searching backwards, start is the last element a
    // match may cover, so the first candidate is start - count + 1: "abc" in "abcabc" is found at
    // 3 from start 5, but at 0 from start 4. The result is the index of the match's first element
    // in both directions.
    if (count <= 0 || !text || start < 0 || start >= length_) return -1;
    if (direction >= 0 ? start + count > length_ : start - count < -1) return -1;
    const int step = direction >= 0 ? 1 : -1;
    int candidate = direction >= 0 ? start : start - count + 1;
    const int last = length_ - count;
    if (!ignoreCase) {
        for (; candidate >= 0 && candidate <= last; candidate += step) {
            if (data_[candidate] == text[0] &&
                std::memcmp(data_ + candidate, text, static_cast<size_t>(count) * sizeof(T)) == 0)
                return candidate;
        }
        return -1;
    }
    // Folding works element by element, so a match has as many elements as the text sought. The
    // first one is folded once, outside the loop.
    const T first = FoldCase(text[0]);
    for (; candidate >= 0 && candidate <= last; candidate += step) {
        if (FoldCase(data_[candidate]) != first) continue;
        int k = 1;
        while (k < count && FoldCase(data_[candidate + k]) == FoldCase(text[k])) ++k;
        if (k == count) return candidate;
    }
    return -1;
}

template <typename T>
int cQStringTmpl<T>::Find(T element, int start, bool ignoreCase) const {
    if (start < 0 || start >= length_) return -1;
    if (!ignoreCase) {
        for (int i = start; i < length_; ++i)
            if (data_[i] == element) return i;
        return -1;
    }
    const T folded = FoldCase(element);
    for (int i = start; i < length_; ++i)
        if (FoldCase(data_[i]) == folded) return i;
    return -1;
}

template <typename T>
int cQStringTmpl<T>::ReverseFind(T element, int start, bool ignoreCase) const {
    // A start out of range means the last element here, while Find answers -1 for it. An empty
    // text gives start -1 and the loop does not run.
    if (start < 0 || start >= length_) start = length_ - 1;
    const T folded = ignoreCase ? FoldCase(element) : element;
    for (int i = start; i >= 0; --i) {
        T c = ignoreCase ? FoldCase(data_[i]) : data_[i];
        if (c == folded) return i;
    }
    return -1;
}

template <typename T>
int cQStringTmpl<T>::FindOneOf(const T* set, int start) const {
    if (!set) return -1;
    for (int i = std::max(start, 0); i < length_; ++i)
        if (InSet(data_[i], set)) return i;
    return -1;
}

// A negative start finds nothing and one past the end is cut to the last element; FindOneOf
// instead takes a negative start as 0.
template <typename T>
int cQStringTmpl<T>::ReverseFindOneOf(const T* set, int start) const {
    if (!set || start < 0) return -1;
    for (int i = std::min(start, length_ - 1); i >= 0; --i)
        if (InSet(data_[i], set)) return i;
    return -1;
}

// ---- case and trimming ------------------------------------------------------------

template <typename T>
cQStringTmpl<T>& cQStringTmpl<T>::MakeLower() {
    for (int i = 0; i < length_; ++i) data_[i] = FoldCase(data_[i]);
    return *this;
}

template <typename T>
cQStringTmpl<T>& cQStringTmpl<T>::MakeUpper() {
    for (int i = 0; i < length_; ++i) {
        T c = data_[i];
        if constexpr (kIs8Bit) {
            // Plain char may be signed, which would make bytes from 0x80 up negative and fail the
            // range tests below.
            unsigned char u = static_cast<unsigned char>(c);
            if (u >= 'a' && u <= 'z') {
                data_[i] = static_cast<char>(u - 0x20);
            } else if (u >= 0x80) {
                data_[i] = static_cast<char>(ToUpper(u));
            }
        } else {
            if (c >= 'a' && c <= 'z') {
                data_[i] = static_cast<T>(c - 0x20);
            } else if (c >= 0x80) {
                data_[i] = static_cast<T>(ToUpper(c));
            }
        }
    }
    return *this;
}

// One case form of an element, or the element itself when it has none (or,
// in the 8-bit form, when the form does not fit a byte: U+0178).
template <typename T>
int cQStringTmpl<T>::CaseForm(int element, bool upperForm) {
    unsigned short upper, lower, base;
    if (ClassifyChar(element, &upper, &lower, &base)) {
        const unsigned short form = upperForm ? upper : lower;
        // A form of 0 means there is none, and the element itself is returned.
        if (form != 0 && (!kIs8Bit || form <= 0xFF)) return Widen(static_cast<T>(form));
    }
    return Widen(static_cast<T>(element));
}

template <typename T>
int cQStringTmpl<T>::ToLower(int element) {
    return CaseForm(element, false);
}

template <typename T>
int cQStringTmpl<T>::ToUpper(int element) {
    return CaseForm(element, true);
}

template <typename T>
void cQStringTmpl<T>::TrimLeft(const T* set) {
    static const T kBlanks[] = {' ', '\t', '\n', '\r', 0};
    // A null set stands for the four blanks, while an empty set trims nothing.
    if (!set) set = kBlanks;
    if (!*set) return;
    int n = 0;
    while (n < length_ && InSet(data_[n], set)) ++n;
    if (n > 0) MoveRange(n, length_ - n, 0);
}

template <typename T>
void cQStringTmpl<T>::TrimRight(const T* set) {
    static const T kBlanks[] = {' ', '\t', '\n', '\r', 0};
    if (!set) set = kBlanks;
    if (!*set) return;
    int n = length_;
    while (n > 0 && InSet(data_[n - 1], set)) --n;
    if (n < length_) SetLength(n);
}

template <typename T>
void cQStringTmpl<T>::TrimLeftPunct() {
    int n = 0;
    while (n < length_ &&
           (IsPunct(static_cast<std::make_unsigned_t<T>>(data_[n])) || IsBlank(data_[n])))
        ++n;
    if (n > 0) MoveRange(n, length_ - n, 0);
}

template <typename T>
void cQStringTmpl<T>::TrimRightPunct() {
    int n = length_;
    // The unsigned cast keeps 8-bit elements from 0x80 up from reaching IsPunct as negative
    // numbers.
    while (n > 0 &&
           (IsPunct(static_cast<std::make_unsigned_t<T>>(data_[n - 1])) || IsBlank(data_[n - 1])))
        --n;
    if (n < length_) SetLength(n);
}

// ---- comparison ---------------------------------------------------------------------

template <typename T>
int cQStringTmpl<T>::CompareChars(const T* a, const T* b, bool ignoreCase, int maximum) {
    static const T kNothing[1] = {0};
    if (!a) a = kNothing;
    if (!b) b = kNothing;
    // A negative maximum turns into a huge unsigned limit, so the comparison runs to a terminator.
    // A maximum of 0 makes any two texts equal.
    const unsigned limit = static_cast<unsigned>(maximum);
    using U = std::make_unsigned_t<T>;
    for (unsigned i = 0; i < limit; ++i) {
        T x = a[i], y = b[i];
        // A text that ends first is the smaller one, so "ab" comes before "abc".
        if (x == 0) return y == 0 ? 0 : -1;
        if (y == 0) return 1;
        if (!ignoreCase) {
            if (x != y) return static_cast<U>(x) < static_cast<U>(y) ? -1 : 1;
            continue;
        }
        x = FoldCase(x);
        y = FoldCase(y);
        if (x == y) continue;
        // Ignoring case, 8-bit elements are ordered as signed values: a folded byte 0xE9 counts as
        // -23 and comes before 'z'. The case-sensitive order above is unsigned and puts it after,
        // so data sorted one way can't be bisected the other way.
        if constexpr (kIs8Bit) {
            return static_cast<signed char>(x) < static_cast<signed char>(y) ? -1 : 1;
        } else {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// ---- numbers ------------------------------------------------------------------------

template <typename T>
bool cQStringTmpl<T>::ParseInteger(int64_t& value, int& position, int base, int maximum) const {
    // True means that the digits ran up to the end of the text or of the maximum, which counts the
    // '-' too. Otherwise the value so far is kept and position shows where parsing stopped: "129"
    // in base 8 gives 10, position 2 and false.
    value = 0;
    int i = position;
    int end = length_;
    if (maximum >= 0 && static_cast<int64_t>(position) + maximum < end) end = position + maximum;
    if (base < 2 || base > 36 || i < 0 || i >= end) return false;
    bool negative = false;
    if (base == 10 && data_[i] == '-') {
        negative = true;
        position = ++i;
    }
    uint64_t v = 0;
    while (i < end) {
        const int digit = DigitValue(static_cast<std::make_unsigned_t<T>>(data_[i]));
        if (digit >= base) break;
        uint64_t next;
        // Overflow of 64 bits yields 0 and false, with position left at the digit that did not
        // fit.
        if (__builtin_mul_overflow(v, static_cast<uint64_t>(base), &next) ||
            __builtin_add_overflow(next, static_cast<uint64_t>(digit), &next)) {
            value = 0;
            return false;
        }
        v = next;
        position = ++i;
    }
    const bool reachedEnd = i >= end;
    if (!negative) {
        // Magnitudes from 2^63 up wrap to negative values and still succeed, so 16 hexadecimal F
        // digits give -1.
        value = static_cast<int64_t>(v);
        return reachedEnd;
    }
    // The magnitude must stay below 2^63, so the lowest 64-bit value is refused as well.
    if (v >= (uint64_t{1} << 63)) {
        value = 0;
        return false;
    }
    value = -static_cast<int64_t>(v);
    // A lone "-" and "-0" both end with a magnitude of 0 and are refused.
    return v != 0 && reachedEnd;
}

template <typename T>
bool cQStringTmpl<T>::IsInteger() const {
    int64_t v;
    int position = 0;
    // A text without '-' from 2^63 up parses to a negative value; such a number
    // does not fit 32 bits even when its wrapped value does.
    return ParseInteger(v, position, 10, -1) && v >= INT32_MIN && v <= INT32_MAX &&
           (v >= 0 || data_[0] == '-');
}

// Digits come out lowest first and are written from the right end of the field; the do loop gives
// "0" for zero. For -42 with width 6, blanks put the sign at 6 - 1 - 2 = 3, giving "   -42", and
// zeros put it at 0, giving "-00042". A width too small for the number is widened, never cutting
// digits.
template <typename T>
template <typename V>
bool cQStringTmpl<T>::FormatMagnitude(bool negative, V magnitude, int base, bool append,
                                      int minimumWidth, bool zeroPadding) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Base 2 needs up to 64 digits for a 64-bit value.
    char digits[72];
    int n = 0;
    do {
        digits[n++] = kDigits[magnitude % static_cast<V>(base)];
        magnitude /= static_cast<V>(base);
    } while (magnitude != 0);
    const int needed = n + (negative ? 1 : 0);
    const int width = std::max(needed, minimumWidth);
    if (!append) MakeEmpty();
    const int start = length_;
    Reserve(start + width + 1);
    // Taken only after Reserve, which may have moved the text.
    T* field = data_ + start;
    for (int k = 0; k < width; ++k) field[k] = zeroPadding ? '0' : ' ';
    for (int k = 0; k < n; ++k) field[width - 1 - k] = digits[k];
    if (negative) field[zeroPadding ? 0 : width - 1 - n] = '-';
    SetLength(start + width);
    return true;
}

template <typename T>
bool cQStringTmpl<T>::FormatInteger(int32_t value, int base, bool append, int minimumWidth,
                                    bool zeroPadding, bool isUnsigned) {
    if (base < 2 || base > 36) return false;
    const bool negative = base == 10 && value < 0 && !isUnsigned;
    // Subtracting in unsigned arithmetic also works for INT32_MIN, whose magnitude 2147483648 does
    // not fit an int32_t. Only base 10 gets a sign; in other bases the bits are shown, so -1 in
    // base 16 is FFFFFFFF.
    const uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return FormatMagnitude(negative, magnitude, base, append, minimumWidth, zeroPadding);
}

// Not interchangeable with the 32-bit form for negative values: -1 in base 16 gives 16 digits here
// instead of 8. A base outside 2 to 36 returns false and leaves the text alone.
template <typename T>
bool cQStringTmpl<T>::FormatInteger(int64_t value, int base, bool append, int minimumWidth,
                                    bool zeroPadding, bool isUnsigned) {
    if (base < 2 || base > 36) return false;
    const bool negative = base == 10 && value < 0 && !isUnsigned;
    const uint64_t magnitude =
        negative ? 0ull - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return FormatMagnitude(negative, magnitude, base, append, minimumWidth, zeroPadding);
}

// The member bodies above live in this source file, so another element type would need its own
// instantiation here.
template class cQStringTmpl<char>;
template class cQStringTmpl<unsigned short>;
