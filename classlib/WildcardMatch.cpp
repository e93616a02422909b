#include "classlib/WildcardMatch.h"

#include <cstdint>
#include <vector>

namespace {

using Unit = unsigned short;

bool IsBlankUnit(Unit c) {
    return c == ' ' || c == '\t';
}
bool IsMarkUnit(Unit c) {
    return c >= 0x300 && cQString16::IsCombiningMark(c);
}

// Failed (pattern index, text index) states of the branches after a '*',
// stamped with the generation of the match that found them, so one buffer
// serves every call on a thread without clearing.
struct FailureMemo {
    std::vector<uint32_t> stamps;
    uint32_t generation = 0;
};

class cWildcardMatcher {
public:
    cWildcardMatcher(const Unit* pattern, int patternLength, const Unit* text, int textLength,
                     bool caseSensitive)
        : m_p(pattern), m_np(patternLength), m_t(text), m_nt(textLength), m_cs(caseSensitive) {}

    bool Match(int pi, int ti);

private:
    enum { kFail = -1 };

    bool Equal(Unit p, Unit t) const {
        return p == t || (!m_cs && cQString16::FoldCase(p) == cQString16::FoldCase(t));
    }
    bool InRange(Unit first, Unit last, Unit t) const {
        if (first <= t && t <= last) return true;
        if (m_cs) return false;
        const Unit f = cQString16::FoldCase(first), l = cQString16::FoldCase(last),
                   c = cQString16::FoldCase(t);
        return f <= c && c <= l;
    }
    // The text consumed by the group from pattern index open ('[') to close
    // (']') at text index ti, or kFail.
    int MatchGroup(int open, int close, int ti) const;
    int MatchAlternative(int a, int b, int ti, bool groupEndsPattern, bool& failAll) const;
    bool KnownFailure(int pi, int ti);
    void RecordFailure(int pi, int ti);

    const Unit* m_p;
    int m_np;
    const Unit* m_t;
    int m_nt;
    bool m_cs;
    FailureMemo* m_memo = nullptr;
};

thread_local FailureMemo tMemo;

bool cWildcardMatcher::KnownFailure(int pi, int ti) {
    if (!m_memo) return false;
    return m_memo->stamps[static_cast<size_t>(pi) * (m_nt + 1) + ti] == m_memo->generation;
}

void cWildcardMatcher::RecordFailure(int pi, int ti) {
    if (!m_memo) {
        m_memo = &tMemo;
        const size_t cells = static_cast<size_t>(m_np + 1) * (m_nt + 1);
        if (m_memo->stamps.size() < cells) m_memo->stamps.resize(cells, 0);
        if (++m_memo->generation == 0) {
            // Wrapped: old stamps could read as current.
            std::fill(m_memo->stamps.begin(), m_memo->stamps.end(), 0);
            m_memo->generation = 1;
        }
    }
    m_memo->stamps[static_cast<size_t>(pi) * (m_nt + 1) + ti] = m_memo->generation;
}

bool cWildcardMatcher::Match(int pi, int ti) {
    for (;;) {
        if (pi == m_np) return ti == m_nt || IsBlankUnit(m_t[ti]);
        const Unit c = m_p[pi];
        if (IsBlankUnit(c)) {
            if (ti == m_nt || !IsBlankUnit(m_t[ti])) return false;
            while (pi < m_np && IsBlankUnit(m_p[pi])) ++pi;
            while (ti < m_nt && IsBlankUnit(m_t[ti])) ++ti;
            continue;
        }
        switch (c) {
            case '*': {
                ++pi;
                while (pi < m_np && (m_p[pi] == '*' || m_p[pi] == '_')) ++pi;
                if (pi == m_np) return true;
                int wordEnd = ti;
                while (wordEnd < m_nt && !IsBlankUnit(m_t[wordEnd])) ++wordEnd;
                if (IsBlankUnit(m_p[pi])) {
                    ti = wordEnd;
                    continue;
                }
                for (int t = ti; t <= wordEnd; ++t) {
                    if (KnownFailure(pi, t)) continue;
                    if (Match(pi, t)) return true;
                    RecordFailure(pi, t);
                }
                return false;
            }
            case '_':
                while (ti < m_nt && IsMarkUnit(m_t[ti])) ++ti;
                ++pi;
                continue;
            case '?':
                if (ti == m_nt || IsBlankUnit(m_t[ti]) || IsMarkUnit(m_t[ti])) return false;
                ++ti;
                while (ti < m_nt && IsMarkUnit(m_t[ti])) ++ti;
                ++pi;
                continue;
            case '[': {
                int close = -1;
                bool quoted = false;
                for (int i = pi + 1; i < m_np; ++i) {
                    if (m_p[i] == '"') {
                        quoted = !quoted;
                    } else if (m_p[i] == ']' && !quoted) {
                        close = i;
                        break;
                    }
                }
                if (close < 0) return false;
                const int consumed = MatchGroup(pi, close, ti);
                if (consumed == kFail) return false;
                ti += consumed;
                pi = close + 1;
                continue;
            }
            default:
                if (ti == m_nt || !Equal(c, m_t[ti])) return false;
                ++pi;
                ++ti;
                continue;
        }
    }
}

int cWildcardMatcher::MatchGroup(int open, int close, int ti) const {
    const bool endsPattern = close + 1 == m_np;
    int best = kFail;
    bool quoted = false;
    int start = open + 1;
    for (int i = open + 1; i <= close; ++i) {
        if (i < close && m_p[i] == '"') quoted = !quoted;
        if (i < close && (quoted || m_p[i] != '|')) continue;
        bool failAll = false;
        const int consumed = MatchAlternative(start, i, ti, endsPattern, failAll);
        if (failAll) return kFail;
        if (consumed > best) best = consumed;
        start = i + 1;
    }
    return best;
}

int cWildcardMatcher::MatchAlternative(int a, int b, int ti, bool groupEndsPattern,
                                       bool& failAll) const {
    while (a < b && IsBlankUnit(m_p[a])) ++a;
    while (b > a && IsBlankUnit(m_p[b - 1])) --b;
    bool negated = false;
    if (a < b && m_p[a] == '!') {
        negated = true;
        ++a;
        while (a < b && IsBlankUnit(m_p[a])) ++a;
    }
    const int rest = m_nt - ti;
    if (a < b && m_p[a] == '"') {
        const int q = a + 1;
        int qEnd = q;
        while (qEnd < b && m_p[qEnd] != '"') ++qEnd;
        const int length = qEnd - q;
        bool matches = length <= rest;
        for (int k = 0; matches && k < length; ++k) matches = Equal(m_p[q + k], m_t[ti + k]);
        if (!negated) return matches ? length : kFail;
        if (groupEndsPattern) {
            if (matches && length == rest) {
                failAll = true;
                return kFail;
            }
            return rest;
        }
        if (matches) {
            failAll = true;
            return kFail;
        }
        return length < rest ? length : rest;
    }
    bool has = false;
    if (ti < m_nt) {
        const Unit t = m_t[ti];
        for (int i = a; i < b && !has; ++i) {
            if (i + 2 < b && m_p[i + 1] == '-') {
                has = InRange(m_p[i], m_p[i + 2], t);
                i += 2;
            } else {
                has = Equal(m_p[i], t);
            }
        }
    }
    if (!negated) return has ? 1 : kFail;
    if (has) {
        failAll = true;
        return kFail;
    }
    return ti < m_nt ? 1 : kFail;
}

template <typename S>
bool HasWildcardsIn(const S& text) {
    const int n = text.GetLength();
    if (n > 0 && text.GetAt(0) == '-') return true;
    for (int i = 0; i < n; ++i) {
        const int c = text.GetAt(i);
        if (c == '*' || c == '?' || c == '_' || c == '[') return true;
    }
    return false;
}

}  // namespace

bool WildcardMatch(const unsigned short* pattern, int patternLength, const unsigned short* text,
                   int textLength, bool caseSensitive) {
    if (!pattern || patternLength < 0) patternLength = 0;
    if (!text || textLength < 0) textLength = 0;
    static const unsigned short kEmpty[1] = {0};
    if (!pattern) pattern = kEmpty;
    if (!text) text = kEmpty;
    if (patternLength > 0 && pattern[0] == '-') {
        cWildcardMatcher matcher(pattern + 1, patternLength - 1, text, textLength, caseSensitive);
        return !matcher.Match(0, 0);
    }
    cWildcardMatcher matcher(pattern, patternLength, text, textLength, caseSensitive);
    return matcher.Match(0, 0);
}

bool WildcardMatch(const cQString16& pattern, const cQString16& text, bool caseSensitive) {
    return WildcardMatch(pattern.GetData(), pattern.GetLength(), text.GetData(), text.GetLength(),
                         caseSensitive);
}

bool WildcardMatch(const cQString& pattern, const cQString& text, bool caseSensitive) {
    return WildcardMatch(cQString16(pattern), cQString16(text), caseSensitive);
}

bool WildcardMatch(const char* pattern, const char* text, bool caseSensitive) {
    return WildcardMatch(cQString16(pattern), cQString16(text), caseSensitive);
}

bool HasWildcards(const cQString16& text) {
    return HasWildcardsIn(text);
}

bool HasWildcards(const cQString& text) {
    return HasWildcardsIn(text);
}
