// cVerseTriple: three numbers (such as book, chapter and verse) compared in
// that order, with a valid flag. Every comparison with an invalid value is
// false, including ==, !=, <= and >=.
#pragma once

#include <cstdint>

// Holds three numbers ranked lexicographically: a later number counts only when the earlier ones
// are equal, so 1, 9, 9 comes before 2, 1, 1. A new object has no value until Set is called, and
// the operators answer through Both and Order, validity first.
class cVerseTriple {
public:
    cVerseTriple() = default;

    void Set(uint32_t first, uint32_t second, int32_t third) {
        m_first = first;
        m_second = second;
        m_third = third;
        m_valid = 1;
    }
    uint32_t GetFirst() const { return m_first; }
    uint32_t GetSecond() const { return m_second; }
    int32_t GetThird() const { return m_third; }
    bool IsValid() const { return m_valid != 0; }
    // The numbers stay, so the getters still return the old ones; IsValid must be asked first.
    void Invalidate() { m_valid = 0; }

    bool operator==(const cVerseTriple& o) const {
        return Both(o) && m_first == o.m_first && m_second == o.m_second && m_third == o.m_third;
    }
    bool operator!=(const cVerseTriple& o) const {
        // Not the negation of ==: with an invalid side both are false.
        return Both(o) && !(m_first == o.m_first && m_second == o.m_second && m_third == o.m_third);
    }
    bool operator<(const cVerseTriple& o) const { return Both(o) && Order(o) < 0; }
    bool operator>(const cVerseTriple& o) const { return Both(o) && Order(o) > 0; }
    // Both is tested again because > is also false for an invalid side, which the negation would
    // turn into true.
    bool operator<=(const cVerseTriple& o) const { return Both(o) && !(*this > o); }
    bool operator>=(const cVerseTriple& o) const { return Both(o) && !(*this < o); }

private:
    bool Both(const cVerseTriple& o) const { return m_valid && o.m_valid; }
    int Order(const cVerseTriple& o) const {
        if (m_first != o.m_first) return m_first < o.m_first ? -1 : 1;
        if (m_second != o.m_second) return m_second < o.m_second ? -1 : 1;
        if (m_third != o.m_third) return m_third < o.m_third ? -1 : 1;
        return 0;
    }

    uint32_t m_first = 0;
    uint32_t m_second = 0;
    int32_t m_third = 0;
    unsigned char m_valid = 0;
};
