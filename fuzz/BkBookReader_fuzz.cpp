// Opens arbitrary bytes as a book through the book reader and decodes every
// section under four option sets (the defaults; word-start markers and
// attributes hidden; right to left with language tags; notes hidden with the
// next section as end offset), capitalises what came out, loads every
// top-level node and probes the book with GetBookInfo.
//
// Two modes, by the first byte: an input that starts like a container (a
// zero byte) is the book; any other input takes the place of one stream of
// a valid book (tests/data/bookformat/reader-general.cvm), the stream picked
// by its first byte, so that mutations reach the decoders behind a book that
// opens. Work per input is bounded. Any crash, leak or undefined behaviour is
// a finding; error codes and short texts are expected.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bookformat/BkBookReader.h"
#include "fuzz/FuzzInputFile.h"
#include "fuzz/StreamSwap.h"
#include "html/HTMLRenderConfiguration.h"

namespace {

// Sections decoded and nodes loaded per input.
constexpr uint32_t kMaxItems = 64;

// The streams of the valid book, read once.
const std::vector<cFuzzStream>& SeedStreams() {
    static const std::vector<cFuzzStream> streams = [] {
        std::vector<cFuzzStream> out = ReadFuzzStreams(std::string(VF_SOURCE_DIR) +
                                                       "/tests/data/bookformat/reader-general.cvm");
        if (out.empty()) abort();
        return out;
    }();
    return streams;
}

void Walk(cBkBookReader& reader) {
    cBkSectionStg& sections = reader.GetSections();
    const uint32_t count = sections.GetNumSections();
    const uint32_t sectionsToDecode = count < kMaxItems ? count : kMaxItems;
    cHTMLRenderConfiguration plain, hiddenRows;
    const bool on = true;
    plain.HideWordStartMarkers = &on;
    plain.HideWordAttributes = &on;
    hiddenRows.HiddenAttributeIndexes.Add(1);
    DecodeTextOptions tags, notesHidden;
    tags.LanguageTags = 1;
    notesHidden.ShowNotes = 0;
    cQString out;
    for (uint32_t i = 0; i < sectionsToDecode; ++i) {
        uint32_t block = 0, offset = 0, next = kBkNone;
        sections.GetSection(i, &block, &offset);
        if (i + 1 < count) sections.GetSection(i + 1, &block, &next);
        notesHidden.EndOffset = next;
        reader.DecodeSectionText(offset, 1033, false, nullptr, out, nullptr);
        CapitalizeAll(out);
        CapitalizeByMask(out, 0xA5A5A5A5u);
        reader.DecodeSectionText(offset, 1033, false, &plain, out, nullptr);
        CapitalizeAfterHyphens(out);
        reader.DecodeSectionText(offset, 13, true, &hiddenRows, out, &tags);
        CapitalizeFirst(out);
        reader.DecodeSectionText(offset, 1033, false, nullptr, out, &notesHidden);
        reader.FindSectionAt(block, i);
    }
    if (cBkHTMLNodeStg* nodes = reader.GetNodes()) {
        const uint32_t total = nodes->GetNumTopLevelNodes();
        const int last = static_cast<int>(total < kMaxItems ? total : kMaxItems);
        for (int n = -1; n < last; ++n) {
            cHTMLTagElement* tree = nullptr;
            nodes->LoadTopLevelNode(n, 0, 1033, &tree);
            cBkHTMLNodeStg::DeleteLoaded(tree);
        }
    }
    reader.HasAbbreviation();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> book;
    if (size > 0 && data[0] != 0) {
        const std::vector<cFuzzStream>& streams = SeedStreams();
        book = BookWith(streams, data[0] % streams.size(), data + 1, size - 1);
        data = book.data();
        size = book.size();
    }
    const std::string& path = FuzzInputFile(data, size);
    {
        cBkBookReader reader;
        if (reader.OpenBook(path.c_str()) == kBkOK) Walk(reader);
    }
    cBkBookInfoFields info;
    GetBookInfo(path.c_str(), info, true);
    return 0;
}
