#include "classlib/QObjectArray.h"

#include <utility>
#include <vector>

template class cQObjectArray<cQStringTmpl<char>>;
template class cQObjectArray<cQStringTmpl<unsigned short>>;

void SplitString(const cQStringTmpl<char>& text, const char* separator,
                 cQObjectArray<cQStringTmpl<char>>& pieces) {
    // The text or the separator may be one of the pieces about to be deleted
    // (splitting a piece further into the same array): split copies then.
    for (int i = 0; i <= pieces.GetUpperBound(); i++) {
        const cQStringTmpl<char>* piece = pieces.GetAt(i);
        if (piece == nullptr) continue;
        const auto begin = reinterpret_cast<uintptr_t>(piece->GetData());
        const auto at = reinterpret_cast<uintptr_t>(separator);
        if (piece == &text || (at >= begin && at <= begin + piece->GetLength())) {
            const cQStringTmpl<char> textCopy(text), separatorCopy(separator);
            SplitString(textCopy, separatorCopy.GetData(), pieces);
            return;
        }
    }
    pieces.RemoveAll();
    const int n = cQStringTmpl<char>::StrLen(separator);
    const int length = text.GetLength();

    // The piece boundaries first, so the pointer array grows once.
    std::vector<std::pair<int, int>> spans;
    int start = 0;
    while (start < length) {
        int end = n > 0 ? text.Find(separator, start) : -1;
        if (end < 0) end = length;
        spans.emplace_back(start, end);
        start = end + n;
    }
    if (start == length) spans.emplace_back(length, length);

    pieces.ReserveForAdds(static_cast<int>(spans.size()));
    for (const auto& [from, to] : spans) {
        auto* piece = new cQStringTmpl<char>;
        if (to > from) piece->AppendRaw(text.GetData() + from, to - from);
        pieces.AddOwned(piece);
    }
}
