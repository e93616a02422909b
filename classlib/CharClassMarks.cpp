// The classifier tests that consult the combining-mark table; kept apart from
// CharClass.cpp so the plain case tests don't pull the Unicode tables in.
#include "classlib/QString.h"
#include "classlib/Unicode.h"

template <typename T>
bool cQStringTmpl<T>::IsCombiningMark(int ch) {
    // Every weighted character lies at U+0300 or above, so no byte is a mark.
    if constexpr (kIs8Bit) {
        (void)ch;
        return false;
    } else {
        return MarkWeight(static_cast<unsigned short>(ch), 0) != 0;
    }
}

template <typename T>
bool cQStringTmpl<T>::IsAlpha(int ch) {
    unsigned short upper, lower, base;
    if (ClassifyChar(ch, &upper, &lower, &base)) {
        const unsigned short c = static_cast<unsigned short>(ch);
        if (c == upper || c == lower) return true;
    }
    return IsCombiningMark(ch);
}

template bool cQStringTmpl<char>::IsCombiningMark(int);
template bool cQStringTmpl<unsigned short>::IsCombiningMark(int);
template bool cQStringTmpl<char>::IsAlpha(int);
template bool cQStringTmpl<unsigned short>::IsAlpha(int);
