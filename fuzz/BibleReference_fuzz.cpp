// Feeds arbitrary bytes to everything that reads a Bible reference from
// outside: the binary form a book stores (with exactly the bytes given), the
// parser in both languages and "bible:" links; each result is formatted under
// flags taken from the input, copied, mapped and encoded again. Any crash,
// leak, overread or undefined behaviour is a finding.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"

namespace {

void Exercise(cBibleReference& ref, uint32_t flags, int translation) {
    ref.FormatRefList(flags);
    cBibleReference copy(ref);
    copy.SetTranslation(translation);
    copy.FormatRefList(flags ^ 0x1);
    int capacity = 0;
    copy.EncodeBinaryReference(nullptr, capacity, flags & 0x14000);
    std::vector<unsigned char> bytes(static_cast<size_t>(capacity));
    copy.EncodeBinaryReference(bytes.data(), capacity, flags & 0x14000);
    cBibleReference back;
    back.DecodeBinaryReference(bytes.data(), capacity);
    cQInt32Array starts, ends;
    back.GetEquivalentReferences(starts, ends);
    back.GetReverseEquivalentReferences(starts, ends);
    back.NextVerse();
    back.PreviousChapter();
    back.NextBook();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t flags =
        (static_cast<uint32_t>(data[0]) << 16 | data[1] << 8 | data[2]) & 0x1FFFFF;
    const int translation = data[3] % 48;
    data += 4;
    size -= 4;

    // The binary form, in a buffer of exactly the input's size.
    std::vector<unsigned char> exact(data, data + size);
    cBibleReference binary;
    binary.DecodeBinaryReference(exact.empty() ? nullptr : exact.data(),
                                 static_cast<int>(exact.size()));
    Exercise(binary, flags, translation);

    // The same bytes as text and as a link.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int language : {1033, 10}) {
        cBibleReference parsed;
        parsed.SetLanguage(language);
        parsed.SetTranslation(translation);
        int end = 0;
        parsed.ParseRefList(text.c_str(), end);
        if (end < 0 || static_cast<size_t>(end) > std::strlen(text.c_str())) __builtin_trap();
        Exercise(parsed, flags, translation);
    }
    cBibleReference linked;
    linked.ParseBibleHref(text.c_str(), "NIV");
    Exercise(linked, flags, translation);
    return 0;
}
