// Runs every writer of the book dump on mutated books into a temporary
// folder, in both layouts, and renders every stored block of each on its own.
//
// Two modes, by the first byte: an input that starts like a container (a
// zero byte) is the book, dumped into one file; any other input takes the
// place of one stream of a valid book (bit 0: a general book with every table
// such a book can have, or a Bible; bit 1: one file or one a section; the
// rest picks the stream), so that mutations reach the writers behind a book
// that opens. The valid books are built from small sources at start-up. Any
// crash, leak or undefined behaviour is a finding; messages about damage and
// sections that cannot be written are expected.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bibleref/DumpCVM.h"
#include "bookformat/BkBookReader.h"
#include "compiler/VolumeForge.h"
#include "fuzz/FuzzInputFile.h"
#include "fuzz/StreamSwap.h"
#include "html/HTMLRenderState.h"
#include "tests/tools/BookDumpHarness.h"
#include "tools/PageText.h"
#include "tools/StoredSectionRenderer.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/vf_dump_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) abort();
        return std::string(made);
    }();
    return folder;
}

// The streams of a book built from the source.
std::vector<cFuzzStream> BuiltStreams(const std::string& name, const std::string& text) {
    const std::string source = Folder() + "/" + name + ".htm";
    std::FILE* f = std::fopen(source.c_str(), "w");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) abort();
    std::fclose(f);
    cVolumeForge builder;
    builder.inputPath = source.c_str();
    builder.banner = "banner";
    if (builder.Build() != 0) abort();
    ResetBibleRefTables();
    std::vector<cFuzzStream> streams = ReadFuzzStreams(Folder() + "/" + name + ".cvm");
    if (streams.empty()) abort();
    return streams;
}

const std::vector<cFuzzStream>& SeedStreams(int which) {
    static const std::vector<cFuzzStream> books[2] = {
        BuiltStreams("general", vftest::FullBookSource()),
        BuiltStreams("bible",
                     [] {
                         std::FILE* f = std::fopen(
                             (std::string(VF_SOURCE_DIR) + "/tests/data/corpus/jude.htm").c_str(),
                             "r");
                         if (!f) abort();
                         std::string text;
                         char buf[4096];
                         size_t n;
                         while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
                         std::fclose(f);
                         return text;
                     }()),
    };
    return books[which];
}

class cCountingDelegate final : public cDumpCVMProgressDelegate {
public:
    void UpdateStatusText(const char* text) override { count += text[0]; }
    void ShowMessage(const char* text) override { count += text[0]; }
    long count = 0;
};

// Every stored block on its own, whatever the sections say, with one of the
// two configurations (the text bounded as the writers bound it).
void RenderEveryBlock(cBkBookReader& reader, bool pageConfiguration) {
    cBkHTMLNodeStg* nodes = reader.GetNodes();
    if (!nodes || !OpenStoredTree(&reader)) return;
    const uint16_t language = static_cast<uint16_t>(reader.GetGenInfo().GetBookLanguage());
    cSectionTextConfiguration section(language);
    cPageTextConfiguration page(language, kPageTextPlain, 1, 1, false);
    const cHTMLRenderConfiguration& config = pageConfiguration ? page.config : section.config;
    SetStoredTextBudget(StoredTextBudgetOf(reader));
    cHTMLRenderState state;
    cQString out;
    for (uint32_t k = 0, n = nodes->GetNumTopLevelNodes(); k < n; ++k) {
        cHTMLTagElement* node = SeekStoredBlock(static_cast<int32_t>(k));
        if (!node) continue;
        out.MakeEmpty();
        RenderSectionHTML(node, out, k, 0, k, 0xFFFFFFFFu, language, true, state, config);
    }
    SetStoredTextBudget(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> book;
    bool oneFile = true;
    if (size > 0 && data[0] != 0) {
        const std::vector<cFuzzStream>& streams = SeedStreams(data[0] & 1);
        oneFile = (data[0] & 2) != 0;
        book = BookWith(streams, (data[0] >> 2) % streams.size(), data + 1, size - 1);
        data = book.data();
        size = book.size();
    }
    const std::string& path = FuzzInputFile(data, size);
    cCountingDelegate delegate;
    cDumpCVM dump;
    dump.SetDelegate(&delegate);
    dump.SetBookPath(cQString(path.c_str()));
    dump.SetOneFile(oneFile);
    if (dump.OpenBook()) {
        const cQString prefix((Folder() + (oneFile ? "/dump" : "/")).c_str());
        uint16_t publisherID = 0, bookID = 0;
        dump.DumpGenInfo(prefix, publisherID, bookID);
        dump.DumpDateSync(prefix, publisherID, bookID, true);
        dump.DumpTOC(prefix, publisherID, bookID, true);
        dump.DumpVerseSync(prefix, publisherID, bookID, true);
        dump.DumpWordSync(prefix, publisherID, bookID, true);
        dump.DumpVerseRefList(prefix, publisherID, bookID, true);
        dump.DumpCommentaryVerseSync(prefix, publisherID, bookID, true);
        dump.DumpRefSpelling(prefix, publisherID, bookID, true);
        dump.DumpSectionText(prefix, publisherID, bookID, true);
        dump.DumpPageText(prefix, publisherID, bookID, 0, true);
        dump.DumpPageText(prefix, publisherID, bookID, 1, true);
        RenderEveryBlock(*dump.GetReader(), oneFile);
        dump.CommitOutput();
        dump.CloseBook();
    }
    return 0;
}
