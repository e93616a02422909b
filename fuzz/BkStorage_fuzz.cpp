// Opens a book container from arbitrary bytes and walks everything a reader
// can reach: every stream's bytes, strings and bits, every stream as a nested
// container and as a file container, the general information, table of
// contents, text and its tokens, section, verse sync, page, date and node
// substorages with their lookups (every getter, every stored tree loaded),
// and the word lists and concordances under every tag and name with their
// searches. Any crash, leak, hang or undefined behaviour is a finding; error
// codes are expected.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bookformat/BkConcordStg.h"
#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkFileStg.h"
#include "bookformat/BkGenInfoStg.h"
#include "bookformat/BkHTMLNodeStg.h"
#include "bookformat/BkSectionStg.h"
#include "bookformat/BkStorage.h"
#include "bookformat/BkTOCStg.h"
#include "bookformat/BkTextCodec.h"
#include "bookformat/BkTextIndexStg.h"
#include "bookformat/BkTextStg.h"
#include "bookformat/BkVerseSyncStg.h"
#include "bookformat/BkWordListStg.h"
#include "classlib/QBitArray.h"
#include "fuzz/FuzzInputFile.h"

namespace {

// Loops over counts read from the input stop here: enough to reach every
// code path without letting one input run for long.
constexpr uint32_t kMaxItems = 512;

// Caps a count read from the input at kMaxItems. Callers also build probe indexes from the result,
// so with 600 entries the "last" index they try is 511, and index 512 is a real entry and not one
// past the end.
uint32_t Limit(uint32_t n) {
    return n < kMaxItems ? n : kMaxItems;
}

void WalkStream(cBkStorage& s, uint32_t id) {
    uint32_t size = s.GetStreamSize(id);
    std::vector<uint8_t> bytes(size < 65536 ? size : 65536);
    s.ReadAt(id, static_cast<uint32_t>(bytes.size()), bytes.data(), 0);
    s.Read(id, 1, bytes.data());  // usually past the end
    cQString text;
    // Offsets at both edges and the middle of the stream: a size of 10 gives 0, 1, 5, 9, 10 and
    // 11. The test on size keeps an empty stream from wrapping size - 1 round to 0xFFFFFFFF.
    for (uint32_t at : {0u, 1u, size / 2, size > 0 ? size - 1 : 0, size, size + 1}) {
        int code = 0;
        s.GetStringLength(id, at, &code);
        s.ReadString(id, text, at);
    }
    // Puts the position back at the start, so the 24 single-bit reads cross byte boundaries and
    // run off the end of a stream shorter than three bytes.
    s.Seek(id, 0);
    for (int i = 0; i < 24; ++i) s.ReadBit(id);
    s.GetBitIndex(id);
    s.Tell(id);
}

// Callers ignore the result of opening, so this also runs on a table of contents that failed to
// open; n may then be 0 and the loops must cope with it.
void WalkTOC(cBkTOCStg& toc) {
    uint32_t n = Limit(toc.GetNumEntries());
    cQString title;
    int level, a, b, c;
    for (uint32_t i = 0; i < n; ++i) {
        toc.ReadEntry(static_cast<int>(i), &level, title);
        toc.ReadLinks(static_cast<int>(i), &a, &b, &c);
    }
    // An empty table makes the last start -1, an index before the first entry.
    for (int start : {0, 1, static_cast<int>(n) - 1}) {
        int i = start;
        for (int step = 0; step < 16; ++step) {
            // The step number picks one of five moves in turn, so 16 steps make three full rounds
            // and one more NextSibling.
            switch (step % 5) {
                case 0:
                    toc.NextSibling(i, &level, title);
                    break;
                case 1:
                    toc.NextEntry(i, &level, title);
                    break;
                case 2:
                    toc.Parent(i, &level, title);
                    break;
                case 3:
                    toc.PreviousSibling(i, &level, title);
                    break;
                default:
                    toc.PreviousEntry(i, &level, title);
                    break;
            }
        }
    }
    // Once the C++ escapes are resolved the path is \a\b\\c, whose doubled backslash leaves an
    // empty part between b and c.
    toc.FindByPath("\\a\\b\\\\c");
    // Looks up a title the table really holds. The title is used only when ReadEntry returned 0,
    // as it could otherwise be left over from the moves above.
    if (n > 1 && toc.ReadEntry(1, &level, title) == 0) toc.FindByPath(title.GetData());
}

// The result of Open is dropped on purpose of coverage: every getter here must also answer on
// general information that did not open.
void WalkInfo(cBkStorage& s) {
    cBkGenInfoStg info;
    info.Open(&s);
    cQString text;
    int code = 0, a, b, c, d;
    // Runs each text getter with its decode flag off and then on, reusing one string, so each call
    // has to replace what the one before it left.
    for (bool decode : {false, true}) {
        info.GetName(text, decode);
        info.GetAbbreviation(text, decode, &code);
        info.GetCopyright(text, decode);
        info.GetAuthor(text, decode);
        info.GetPublisher(text, decode);
        info.GetPublisherCity(text, decode);
        info.GetPublisherDate(text, decode);
        info.GetNamedRanges(text, decode);
        info.GetSubTitle(text, decode);
        info.GetSortTitle(text, decode, decode);
    }
    info.GetBibleBooks(text);
    info.GetWordAttributes(text);
    info.HasWordAttributes();
    info.GetKeyString(text);
    info.GetVersions(&a, &b, &c, &d);
    info.GetIDs(&a, &b, &c, &d);
    info.GetStrongsHebDict(&a, &b);
    info.GetStrongsGrkDict(&a, &b);
    info.GetBookNameListsVersion();
    info.GetTotalOrderVersion();
    info.IsABible();
    info.GetSyncType();
    info.GetHideVerseNumbers();
    info.GetIgnoreIntraBookSync();
    info.GetCharWidth();
    info.GetStrongsSectionsArePages();
    info.GetBookLanguage();
    info.GetLanguageName();
}

void WalkNodes(cBkStorage& s) {
    cBkHTMLNodeStg nodes;
    nodes.Open(&s);
    int tw, sw;
    nodes.GetWidths(&tw, &sw);
    const int count = static_cast<int>(Limit(nodes.GetNumTopLevelNodes()));
    for (int n = -1; n <= count; ++n) {
        // Reset on each pass, so that a load which stores nothing cannot hand the tree freed on
        // the pass before to DeleteLoaded again.
        cHTMLTagElement* tree = nullptr;
        // The two remainders pair the arguments differently: n = 0 gives 0 and 10, 1 gives 1 and
        // 1033, 2 gives 0 and 1033, 3 gives 1 and 10. For n = -1 both remainders are -1, which
        // counts as true, giving 1 and 1033.
        nodes.LoadTopLevelNode(n, n % 2 ? 1 : 0, n % 3 ? 1033 : 10, &tree);
        cBkHTMLNodeStg::DeleteLoaded(tree);
    }
}

const uint32_t kWordListTags[] = {
    kBkTag("WRDS"), kBkTag("PUNC"), kBkTag("WSYN"), kBkTag("VIDX"), kBkTag("VSYN"),
    kBkTag("SGRK"), kBkTag("SHEA"), kBkTag("STEM"), kBkTag("PHON"), kBkTag("PXSX"),
};
const uint32_t kConcordanceTags[] = {
    kBkTag("CONC"), kBkTag("STMC"), kBkTag("PHNC"), kBkTag("WSCN"),
    kBkTag("VCON"), kBkTag("VSCN"), kBkTag("SHCN"), kBkTag("SGCN"),
};

cQString16 Wide(const char* text) {
    cQString16 s;
    s.SetFromUTF8(text);
    return s;
}

// opened: whether Open succeeded; the scans over all words run only on lists
// whose header was accepted and whose count is small.
void WalkWordList(cBkWordListStg& list, bool opened) {
    // Kept uncapped, unlike the loop bound below, so that the two calls after the loop reach the
    // true end of a long list: index n is one past the last word and n - 1 is the last.
    const uint32_t n = list.GetNumWords();
    cQString word;
    cQString16 wide;
    for (uint32_t i = 0; i < Limit(n); ++i) {
        list.GetWord(i, word);
        if (i % 5 == 0) list.GetWordWide(i, wide);
    }
    list.GetWord(n, word);
    if (n > 0) list.GetWordWide(n - 1, wide);
    for (uint32_t i = 0; i <= Limit(list.GetNumWordNumbers()); ++i) list.GetWordNumber(i);
    if (!opened) return;
    list.HasWordNumber(1);
    // The fourth text is five bytes of UTF-8 that become three UTF-16 units, so lengths in bytes
    // and in units differ.
    for (const char* text : {"", "a", "the", "\xC3\xA9t\xC3\xA9", "zzzz"}) {
        list.FindWord(Wide(text), false);
        list.FindWord(Wide(text), true);
    }
    if (n > 4096) return;
    for (const char* pattern : {"a*", "*e", "-b?", "[ab]*", "ab_", "abandon"}) {
        const cQString16 p = Wide(pattern);
        int at = list.FindWordWildcard(p);
        // Each match is the starting point for the next search. A negative index means no match
        // and ends the chain, which is cut after four further searches in any case.
        for (int k = 0; k < 4 && at >= 0; ++k) at = list.FindNextWildcardMatch(p, at);
    }
}

void WalkConcordance(cBkConcordStg& conc) {
    const uint32_t rows = conc.GetNumRows() < 128 ? conc.GetNumRows() : 128;
    // The bit array has a fixed size, whatever count a row claims, so ReadRowBits also meets rows
    // that do not match the array.
    cQBitArray bits(4096);
    std::vector<uint8_t> buffer;
    for (uint32_t i = 0; i <= rows; ++i) {
        uint32_t count = 0, size = 0;
        conc.GetRowCount(i);
        conc.ReadRowBits(i, &count, &bits);
        // The call without a buffer asks for the row's size, and the second call fills a buffer of
        // that size. Both variables start at 0 for each row, so a failed query skips the second
        // call, and the upper bound keeps a false size from forcing a huge allocation.
        conc.ReadRowBytes(i, &count, &size, nullptr);
        if (size > 0 && size <= 65536) {
            buffer.resize(size);
            conc.ReadRowBytes(i, &count, &size, buffer.data());
        }
    }
}

void WalkLists(cBkStorage& s) {
    for (uint32_t tag : kWordListTags) {
        if (!s.GetStreamTable().FindById(tag)) continue;
        cBkWordListStg list(tag);
        bool opened = list.Open(&s) == 0;
        WalkWordList(list, opened);
    }
    for (uint32_t tag : kConcordanceTags) {
        if (!s.GetStreamTable().FindById(tag)) continue;
        cBkConcordStg conc(tag);
        conc.Open(&s);
        WalkConcordance(conc);
    }
    // Named lists and concordances (an attribute row's "...WL" and "...CONC").
    for (int i = 0; i < s.GetStreamTable().GetCount() && i < 8; ++i) {
        const char* name = s.GetStreamName(i);
        if (!name) continue;
        const std::string copy = name;
        // Every name is tried both as a word list and as a concordance, whatever the stream holds,
        // so each parser also gets data laid out for something else.
        cBkWordListStg list(0);
        bool opened = list.OpenNamed(&s, copy.c_str()) == 0;
        WalkWordList(list, opened);
        cBkConcordStg conc(0);
        conc.OpenNamed(&s, copy.c_str());
        WalkConcordance(conc);
    }
}

// Each substorage lives in its own block and is gone before the next one opens on the same
// storage. Results of Open are ignored, so lookups also run on substorages that refused their
// data.
void WalkSubstorages(cBkStorage& s) {
    WalkInfo(s);
    WalkNodes(s);
    {
        cBkTOCStg toc;
        toc.Open(&s);
        WalkTOC(toc);
    }
    {
        cBkTextStg text;
        text.Open(&s);
        uint8_t buf[256];
        uint32_t len = text.GetTextLength();
        // Positions near the end make the longer reads cross it: a length of 100 gives 95, from
        // where a request for 10 bytes would end at 105.
        for (uint32_t at : {4u, 10u, len / 2, len > 5 ? len - 5 : 0, len}) {
            for (uint32_t n : {1u, 10u, 99u, 200u}) {
                // ReadText takes the wanted length through this variable and may change it, so it
                // is set afresh for each call. The largest request, 200, fits the 256-byte buffer.
                uint32_t got = n;
                text.ReadText(at, buf, &got);
            }
        }
        // The token stream, in both forms of the word escape, from the start
        // and from the middle of a token.
        for (uint32_t from : {4u, 5u}) {
            cBkTextReader reader(&text);
            reader.SetFormatVersion(1, from == 4 ? 35 : 20);
            cBkTextToken token;
            // The next token starts where this one's size ends. The cap on i also ends the loop if
            // a token of size 0 leaves the position unchanged.
            for (uint32_t i = 0, at = from; i < kMaxItems && reader.Read(at, token) == 0; ++i)
                at += token.size;
        }
    }
    {
        cBkSectionStg sections;
        sections.Open(&s);
        uint32_t n = Limit(sections.GetNumSections()), block = 0, offset = 0;
        for (uint32_t i = 0; i < n; ++i) sections.GetSection(i, &block, &offset);
        // After the loop, block and offset hold the values of the last section read, or 0 if there
        // was none, so the probes mix stored values, a near miss and the extremes.
        for (uint32_t probe : {0u, 1u, 2u, block, block + 1, offset, 0xFFFFFFFFu}) {
            int i = 0;
            sections.FindSectionByBlock(&i, probe);
            sections.LastOfRun(probe);
            sections.FindSectionBeforeBlock(probe);
            sections.FindSectionByOffset(probe);
        }
        for (int start : {0, 1, static_cast<int>(n) - 1}) {
            int i = start;
            sections.FirstOfRun(i);
            sections.NextRun(i);
            sections.PreviousRun(i);
        }
    }
    for (int minor : {35, 25}) {
        cBkVerseSyncStg sync;
        sync.OpenWithVersion(&s, 1, minor);
        uint32_t n = Limit(sync.GetNumEntries());
        uint8_t key[4] = {};
        uint32_t data = 0, record = 0;
        for (uint32_t i = 0; i < n; ++i) {
            sync.GetEntry(i, key, &data);
            if (i % 16 == 0) {
                // Joins the key with its first byte lowest: bytes FE 01 01 00 give 0x000101FE. The
                // last byte is widened first because shifting a promoted int left by 24 could
                // reach the sign bit.
                uint32_t k = key[0] | key[1] << 8 | key[2] << 16 | uint32_t{key[3]} << 24;
                sync.FindEntry(k, &record, &data);
                sync.FindEntry(k + 1, &record, &data);
            }
        }
        sync.FindEntry(0x010101, &record, &data);
        for (uint32_t packed : {0x0101FEu, 0x01FEFEu, 0x4203FEu, 0x0203FEu, 0x010101u})
            sync.FindReference(packed, "KJV", &record, &data);
    }
    {
        cBkTextIndexStg pages;
        pages.Open(&s);
        uint32_t n = Limit(pages.GetNumValues()), v = 0;
        // Goes one index beyond the capped count and keeps what the last call returned, so
        // FindValue is then given that answer and not necessarily a stored value.
        for (uint32_t i = 0; i <= n; ++i) v = pages.GetValue(i);
        pages.FindValue(v);
        pages.FindValue(0);
        pages.FindValue(0xFFFFFFFFu);
    }
    {
        cBkDateSyncStg dates;
        dates.Open(&s);
        int m, d, y;
        dates.GetStartDate(&m, &d, &y);
        uint32_t n = Limit(dates.GetNumDates()), v = 0;
        for (uint32_t i = 0; i <= n; ++i) v = dates.GetDate(i);
        dates.FindDate(v);
        dates.FindDate(0);
    }
    // A named stream opened as a substorage by name.
    for (int i = 0; i < s.GetStreamTable().GetCount() && i < 8; ++i) {
        if (const char* name = s.GetStreamName(i)) {
            std::string copy = name;
            cBkTOCStg named;
            named.OpenNamed(&s, copy.c_str());
            WalkTOC(named);
        }
    }
}

// A stream opened as a file container, as the reader opens "IMAGES": every
// file read whole and in ranges by its name.
void WalkFiles(cBkStorage& s, uint32_t id) {
    cBkFileStg files;
    // The only open result that stops a walk here, since the code below works through the pointer
    // from GetStorage.
    if (files.OpenNested(&s, id) != 0) return;
    cBkStorage* c = files.GetStorage();
    cPlatformMemPtr block;
    for (int i = 0; i < c->GetStreamTable().GetCount() && i < 16; ++i) {
        const char* name = c->GetStreamName(i);
        if (!name) continue;
        std::string copy = name;
        uint32_t size = c->GetStreamSize(c->FindStream(copy.c_str()));
        files.ReadFile(copy.c_str(), block);
        for (uint32_t at : {0u, 1u, size / 2, size, size + 1})
            files.ReadFileRange(copy.c_str(), at, 10, block);
    }
}

// A directory refused as damaged says where; one read whole reports nothing.
void CheckDamage(const cBkStorage& s, int code) {
    const bool damaged = code == kBkErrPastEnd || code == kBkErrNoStream || code == kBkErrShortRead;
    // A damage code must be matched by the same code in the damage record, and code 0 must come
    // with no damage recorded. Other error codes are not checked.
    if (damaged ? s.GetDamage().code != code : code == 0 && s.GetDamage().IsDamaged()) abort();
}

void Walk(cBkStorage& s, int depth) {
    int count = s.GetStreamTable().GetCount();
    // The ids are copied out first, so the loops below do not depend on the stream table staying
    // as it was while substorages are opened.
    std::vector<uint32_t> ids;
    for (int i = 0; i < count && i < static_cast<int>(kMaxItems); ++i)
        ids.push_back(s.GetStreamTable().GetAt(i)->id);
    for (uint32_t id : ids) WalkStream(s, id);
    WalkSubstorages(s);
    WalkLists(s);
    if (depth == 0)
        for (uint32_t id : ids) WalkFiles(s, id);
    // Bounds the recursion: the book is depth 0, its streams are opened as containers at depth 1,
    // and theirs at depth 2, which is walked but not opened further.
    if (depth >= 2) return;
    for (uint32_t id : ids) {
        cBkStorage nested;
        // OpenNested has finished before the body of CheckDamage reads the damage record, as
        // arguments are evaluated before the call. The walk goes on even if opening failed.
        CheckDamage(nested, nested.OpenNested(&s, id));
        Walk(nested, depth + 1);
    }
}

}  // namespace

// The book is destroyed on return, before the next input overwrites the single in-memory file that
// all runs share.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FuzzInputFile(data, size);
    cBkStorage book;
    CheckDamage(book, book.Open(path.c_str()));  // a damaged file keeps the streams read so far
    Walk(book, 0);
    return 0;
}
