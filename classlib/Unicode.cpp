#include "classlib/Unicode.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "classlib/UnicodeTables.h"

namespace {

// Nothing below these has a weight or a decomposition, so plain text skips the
// bisections.
constexpr unsigned short kFirstMark = 0x0300;
constexpr unsigned short kFirstDecomposable = 0x00C0;

int FindMarkRow(unsigned short ch) {
    int low = 0, high = kMarkWeightCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        const unsigned short code = kMarkWeights[mid].code;
        if (ch < code) {
            high = mid;
        } else if (ch > code) {
            low = mid + 1;
        } else {
            return mid;
        }
    }
    return -1;
}

// The one-step mapping of ch (0-terminated), or null.
const unsigned short* FindDecomposition(unsigned short ch) {
    if (ch < kFirstDecomposable) return nullptr;
    int low = 0, high = kDecompositionCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        const unsigned short code = kDecompositions[mid].code;
        if (ch < code) {
            high = mid;
        } else if (ch > code) {
            low = mid + 1;
        } else {
            return kDecompositionPool + kDecompositions[mid].offset;
        }
    }
    return nullptr;
}

// Full canonical decomposition of ch into out; answers its length. Canonical
// mappings decompose further only in their first character, so only that one
// is looked up again.
int FullDecomposition(unsigned short ch, unsigned short (&out)[kMaxDecompositionLength]) {
    out[0] = ch;
    int n = 1;
    for (int step = 0; step < kMaxDecompositionLength; ++step) {
        const unsigned short* mapping = FindDecomposition(out[0]);
        if (!mapping) break;
        int m = 0;
        while (mapping[m]) ++m;
        if (n - 1 + m > kMaxDecompositionLength) break;  // not in the built-in tables
        std::move_backward(out + 1, out + n, out + n - 1 + m);
        std::copy(mapping, mapping + m, out);
        n += m - 1;
    }
    return n;
}

// First character of the full decomposition (the base letter of a composite).
unsigned short FirstOfDecomposition(unsigned short ch) {
    for (int step = 0; step < kMaxDecompositionLength; ++step) {
        const unsigned short* mapping = FindDecomposition(ch);
        if (!mapping) break;
        ch = mapping[0];
    }
    return ch;
}

unsigned short FindComposite(unsigned short first, unsigned short second) {
    int low = 0, high = kCompositionCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        const sCompositionRow& row = kCompositions[mid];
        if (first < row.first || (first == row.first && second < row.second)) {
            high = mid;
        } else if (first > row.first || second > row.second) {
            low = mid + 1;
        } else {
            return row.composite;
        }
    }
    return 0;
}

// Sorts one run of marks by weight, keeping the order of equal weights: the
// result of swapping neighbours until no pair is out of order, without the
// quadratic cost on a long run.
void SortMarkRun(unsigned short* chars, uint32_t* weights, int count,
                 std::vector<std::pair<uint32_t, unsigned short>>& scratch) {
    if (count <= 16) {
        for (int i = 1; i < count; ++i) {
            const unsigned short c = chars[i];
            const uint32_t w = weights[i];
            int j = i;
            for (; j > 0 && weights[j - 1] > w; --j) {
                chars[j] = chars[j - 1];
                weights[j] = weights[j - 1];
            }
            chars[j] = c;
            weights[j] = w;
        }
        return;
    }
    scratch.clear();
    for (int i = 0; i < count; ++i) scratch.emplace_back(weights[i], chars[i]);
    std::stable_sort(scratch.begin(), scratch.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < count; ++i) {
        weights[i] = scratch[i].first;
        chars[i] = scratch[i].second;
    }
}

// Weights of every character of text (with the language), for reordering and
// composing.
void ComputeWeights(const unsigned short* text, int length, unsigned short languageId,
                    std::vector<uint32_t>& weights) {
    weights.resize(length);
    for (int i = 0; i < length; ++i)
        weights[i] = text[i] < kFirstMark ? 0 : MarkWeight(text[i], languageId);
}

// Reorders text in place; weights are the characters' weights and are reordered
// with them.
void ReorderInPlace(unsigned short* text, uint32_t* weights, int length) {
    thread_local std::vector<std::pair<uint32_t, unsigned short>> scratch;
    for (int i = 0; i < length;) {
        if (weights[i] == 0) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < length && weights[end] != 0) ++end;
        if (end - i > 1) SortMarkRun(text + i, weights + i, end - i, scratch);
        i = end;
    }
}

}  // namespace

uint32_t MarkWeight(unsigned short ch, unsigned short languageId) {
    if (ch < kFirstMark) return 0;
    int i = FindMarkRow(ch);
    if (i < 0) return 0;
    while (i > 0 && kMarkWeights[i - 1].code == ch) --i;
    uint32_t weight = 0;
    for (; i < kMarkWeightCount && kMarkWeights[i].code == ch; ++i) {
        if (kMarkWeights[i].language == languageId) return kMarkWeights[i].weight;
        if (kMarkWeights[i].language == 0) weight = kMarkWeights[i].weight;
    }
    return weight;
}

cQString16 DecomposeChar(unsigned short ch, bool belowFirstPageToo) {
    unsigned short buffer[kMaxDecompositionLength];
    int n = 1;
    buffer[0] = ch;
    if (ch >= 256 || belowFirstPageToo) n = FullDecomposition(ch, buffer);
    cQString16 result;
    result.AppendRaw(buffer, n, -1);
    return result;
}

namespace {

// The length of text[0, length) fully decomposed (characters below 256 left
// composed); -1 when no character decomposes.
int64_t DecomposedLength(const unsigned short* s, int length) {
    unsigned short buffer[kMaxDecompositionLength];
    int64_t total = 0;
    bool changed = false;
    for (int i = 0; i < length; ++i) {
        if (s[i] < 256) {
            ++total;
            continue;
        }
        const int n = FullDecomposition(s[i], buffer);
        total += n;
        if (n != 1 || buffer[0] != s[i]) changed = true;
    }
    return changed ? total : -1;
}

// Appends text[0, length) fully decomposed to out, which has room for it.
void AppendDecomposed(const unsigned short* s, int length, cQString16& out) {
    unsigned short buffer[kMaxDecompositionLength];
    int runStart = 0;
    for (int i = 0; i < length; ++i) {
        if (s[i] < 256) continue;
        const int n = FullDecomposition(s[i], buffer);
        if (n == 1 && buffer[0] == s[i]) continue;
        out.AppendRaw(s + runStart, i - runStart, -1);
        out.AppendRaw(buffer, n, -1);
        runStart = i + 1;
    }
    out.AppendRaw(s + runStart, length - runStart, -1);
}

void ReorderString(cQString16& text, unsigned short languageId) {
    const int length = text.GetLength();
    if (length < 2) return;
    // Only marks move, and nothing below the first mark is one.
    const unsigned short* s = text.GetData();
    int i = 0;
    while (i < length && s[i] < kFirstMark) ++i;
    if (i == length) return;
    thread_local std::vector<uint32_t> weights;
    ComputeWeights(text.GetData(), length, languageId, weights);
    ReorderInPlace(text.GetData(), weights.data(), length);
}

}  // namespace

cQString16 DecomposeString(const cQString16& text) {
    const int64_t total = DecomposedLength(text.GetData(), text.GetLength());
    if (total < 0) return text;
    cQString16 result;
    result.Reserve(static_cast<int>(total) + 1);
    AppendDecomposed(text.GetData(), text.GetLength(), result);
    return result;
}

cQString16 ReorderMarks(const cQString16& text, unsigned short languageId) {
    cQString16 result(text);
    ReorderString(result, languageId);
    return result;
}

void DecomposeAndReorder(const unsigned short* text, int length, unsigned short languageId,
                         cQString16& out) {
    out.MakeEmpty();
    if (!text || length <= 0) return;
    const int64_t total = DecomposedLength(text, length);
    if (total < 0) {
        out.AppendRaw(text, length, -1);
    } else {
        out.Reserve(static_cast<int>(total) + 1);
        AppendDecomposed(text, length, out);
    }
    ReorderString(out, languageId);
}

cQString16 DecomposeAndReorder(const cQString16& text, unsigned short languageId) {
    cQString16 result;
    DecomposeAndReorder(text.GetData(), text.GetLength(), languageId, result);
    return result;
}

cQString16 ComposeString(const cQString16& text, unsigned short languageId) {
    cQString16 result(text);
    const int length = result.GetLength();
    if (length < 2) return result;
    unsigned short* s = result.GetData();
    std::vector<uint32_t> weights;
    ComputeWeights(s, length, languageId, weights);
    ReorderInPlace(s, weights.data(), length);

    // A mark composes only with the last starter, so each starter and the marks
    // after it compose on their own; a hit restarts that segment, since the new
    // composite may take a mark it skipped before. Composites are starters.
    int out = 0;
    int i = 0;
    while (i < length && weights[i] != 0) s[out++] = s[i++];  // marks before any starter
    while (i < length) {
        int end = i + 1;
        while (end < length && weights[end] != 0) ++end;
        // Compact the segment [i, end) into [out, out + n).
        int n = end - i;
        if (out != i) {
            std::move(s + i, s + end, s + out);
            std::move(weights.begin() + i, weights.begin() + end, weights.begin() + out);
        }
        unsigned short* seg = s + out;
        uint32_t* w = weights.data() + out;
        for (int j = 1; j < n;) {
            if (w[j] > w[j - 1]) {
                const unsigned short composite = FindComposite(seg[0], seg[j]);
                if (composite) {
                    seg[0] = composite;
                    std::move(seg + j + 1, seg + n, seg + j);
                    std::move(w + j + 1, w + n, w + j);
                    --n;
                    j = 1;
                    continue;
                }
            }
            ++j;
        }
        out += n;
        i = end;
    }
    result.Truncate(out);
    return result;
}

void StripMarks(const unsigned short* text, int length, cQString16& out) {
    out.MakeEmpty();
    if (!text || length <= 0) return;
    out.Reserve(length + 1);
    unsigned short piece[64];
    int n = 0;
    for (int i = 0; i < length; ++i) {
        unsigned short ch = text[i];
        if (ch >= kFirstDecomposable) {
            if (MarkWeight(ch, 0) != 0) continue;
            ch = FirstOfDecomposition(ch);
            if (MarkWeight(ch, 0) != 0) continue;  // a mark-led decomposition (U+0F73)
        }
        piece[n++] = ch;
        if (n == 64) {
            out.AppendRaw(piece, n, -1);
            n = 0;
        }
    }
    out.AppendRaw(piece, n, -1);
}

cQString16 StripMarks(const cQString16& text) {
    cQString16 result;
    StripMarks(text.GetData(), text.GetLength(), result);
    return result;
}
