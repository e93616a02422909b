#include "classlib/QObjectArray.h"

#include <utility>
#include <vector>

template class cQObjectArray<cQStringTmpl<char>>;
template class cQObjectArray<cQStringTmpl<unsigned short>>;

void SplitString(const cQStringTmpl<char>& text, const char* separator,
                 cQObjectArray<cQStringTmpl<char>>& pieces) {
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
