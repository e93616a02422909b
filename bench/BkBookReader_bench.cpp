// Decoding every section of a KJV-sized book beside SWORD reading every verse
// of its KJV module, in one run. The book is written in set-up from the KJV
// source's verse texts: a plain split into words (stored in lower case, with
// their capitalisation as class codes) and punctuation with its blanks, a
// section per verse, each Strong's number as a token after its word, notes
// left out. Decoding uses the default options, as the dump does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bookformat/BkBookReader.h"
#include "tests/bookformat/ReaderBooks.h"
#include "tests/support/Corpus.h"

#ifdef VF_HAVE_SWORD
#include <swmgr.h>
#include <swmodule.h>
#endif

namespace {

// One record serves all kinds: words use wordClass and mask, punctuation uses blanks, and the
// Strong's kinds use number and suffix with an empty text. Fields a kind doesn't use stay zero.
struct Token {
    enum Kind { kWord, kPunctuation, kHebrew, kGreek } kind;
    std::string text;  // word (lower case) or punctuation
    int wordClass = 0;
    uint32_t mask = 0;
    int blanks = 0;
    uint32_t number = 0;  // Strong's
    int suffix = 0;
};

// Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 character is never cut in two. An
// ASCII apostrophe does not count, so "don't" becomes three tokens.
bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// The capitalisation class of an ASCII word, as the tokenizer gives it.
int ClassOf(const std::string& word, uint32_t* mask) {
    int upper = 0, letters = 0;
    uint32_t bits = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 'A' && c <= 'Z') {
            ++upper;
            // The mask is filled from the top bit down, the first byte at bit 31: "LORD" gives
            // 0xF0000000. Capitals after the 32nd byte still count in upper but leave no bit.
            if (i < 32) bits |= 0x80000000u >> i;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
    }
    *mask = bits;
    if (upper == 0) return 0;
    // This test has to come before the one for all capitals: "I" satisfies both and is to get 2.
    // So "Lord" gives 2, "LORD" 1 and "McCoy" 7 with mask 0xA0000000.
    if (upper == 1 && (bits & 0x80000000u)) return 2;
    if (upper == letters) return 1;
    return 7;
}

// The verse paragraphs of the source, split into tokens.
std::vector<std::vector<Token>> SplitVerses(const std::string& source) {
    std::vector<std::vector<Token>> verses;
    static const char kVerse[] = "<p><ls_sync type=\"verse\"";
    for (size_t at = source.find(kVerse); at != std::string::npos;
         at = source.find(kVerse, at + 1)) {
        // The inner search finds the end of the <p> tag and the outer one the end of the ls_sync
        // tag, so from is the first byte of the verse's text.
        size_t from = source.find('>', source.find('>', at) + 1) + 1;
        const size_t end = source.find("</p>", from);
        // The entry is added even if the verse yields no token, which keeps one section per verse.
        // The reference stays valid because verses doesn't grow again until the next round.
        std::vector<Token>& out = verses.emplace_back();
        bool blankBefore = false;
        for (size_t i = from; i < end;) {
            const unsigned char c = static_cast<unsigned char>(source[i]);
            if (c == '<') {
                const size_t close = source.find('>', i);
                const std::string tag = source.substr(i, close - i + 1);
                i = close + 1;
                if (tag.rfind("<ls_note", 0) == 0) {
                    // Jumps over the note's whole content; 10 is the length of the closing tag.
                    i = source.find("</ls_note>", i) + 10;
                } else if (tag.rfind("<ls_attr name=\"strongs", 0) == 0) {
                    const bool hebrew = tag.find("strongshebrew") != std::string::npos;
                    const char* value = strstr(tag.c_str(), "value=\"") + 7;
                    Token t{hebrew ? Token::kHebrew : Token::kGreek, ""};
                    t.number = static_cast<uint32_t>(strtoul(value, nullptr, 10));
                    while (*value >= '0' && *value <= '9') ++value;
                    // A letter after the digits becomes a suffix from 1 to 4: "1254a" gives number
                    // 1254 and suffix 1. Numbers outside the range tested below yield no token at
                    // all.
                    if (*value >= 'a' && *value <= 'd') t.suffix = *value - 'a' + 1;
                    if (t.number >= 1 && t.number <= (hebrew ? 16383u : 8191u)) out.push_back(t);
                }
            } else if (c == ' ' || c == '\n' || c == '\t') {
                blankBefore = true;
                // In blanks, bit 1 stands for a blank after the punctuation and bit 2 for one
                // before it, so a dash between blanks ends up with 3. A blank between two words
                // leaves no token.
                if (!out.empty() && out.back().kind == Token::kPunctuation) out.back().blanks |= 1;
                ++i;
            } else {
                const bool word = IsWordByte(c);
                size_t j = i;
                // The first byte always meets the condition, so the run has at least one byte and
                // the outer loop moves on. "light;" is cut into "light" and ";".
                while (j < end && source[j] != '<' && source[j] != ' ' &&
                       IsWordByte(static_cast<unsigned char>(source[j])) == word)
                    ++j;
                Token t{word ? Token::kWord : Token::kPunctuation, source.substr(i, j - i)};
                if (word) {
                    // The class and mask must be taken before the letters are lowered, or the
                    // capitalisation would be lost.
                    t.wordClass = ClassOf(t.text, &t.mask);
                    for (char& ch : t.text)
                        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
                } else if (blankBefore) {
                    t.blanks = 2;
                }
                out.push_back(t);
                blankBefore = false;
                i = j;
            }
        }
    }
    return verses;
}

// A sorted list with the numbers of its `ranks` most frequent entries.
struct List {
    // An entry's number is its index in words. ranks holds the numbers of the most frequent
    // entries, best first, and numberAndRank gives both for a text, with rank -1 for those outside
    // that group.
    std::vector<std::string> words;
    std::vector<int32_t> ranks;
    std::map<std::string, std::pair<uint32_t, int>> numberAndRank;
};

// The map yields its keys in sorted order, so numbering them as they come also numbers the sorted
// list.
List MakeList(const std::map<std::string, int>& counts, size_t ranks) {
    List list;
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto& [word, count] : counts) {
        list.numberAndRank[word] = {static_cast<uint32_t>(list.words.size()), -1};
        list.words.push_back(word);
        byCount.push_back({-count, word});
    }
    // Negated counts put the most frequent first, and ties fall into text order. With and 5, in 2,
    // the 5 and two ranks, ranks becomes 0, 2 and "in" keeps rank -1.
    std::sort(byCount.begin(), byCount.end());
    for (size_t i = 0; i < byCount.size() && i < ranks; ++i) {
        auto& entry = list.numberAndRank[byCount[i].second];
        entry.second = static_cast<int>(i);
        list.ranks.push_back(static_cast<int32_t>(entry.first));
    }
    return list;
}

// The process id keeps runs at the same time from sharing a file. The path must come out the same
// on each call, since the clean-up at exit works it out again. An empty TMPDIR counts as unset.
std::string BookPath() {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vf-reader-bench-" +
           std::to_string(getpid()) + ".cvm";
}

// The book, written once; empty when there is no source.
const std::string& Book() {
    // Built on the first call and kept for the whole process; a failure is kept as well, as an
    // empty path, and not tried again.
    static const std::string path = []() -> std::string {
        const std::string& source = vftest::KjvText();
        if (source.empty()) return "";
        const std::vector<std::vector<Token>> verses = SplitVerses(source);
        std::map<std::string, int> wordCounts, punctuationCounts;
        for (const auto& verse : verses)
            for (const Token& t : verse) {
                if (t.kind == Token::kWord) ++wordCounts[t.text];
                if (t.kind == Token::kPunctuation) ++punctuationCounts[t.text];
            }
        const List words = MakeList(wordCounts, 63), punctuation = MakeList(punctuationCounts, 15);
        vftest::ReaderBook spec;
        spec.words = words.words;
        spec.wordNumbers = words.ranks;
        spec.punctuation = punctuation.words;
        spec.punctuationNumbers = punctuation.ranks;
        // The lambda holds references to verses and both lists, so the book has to be written
        // while they are in scope, as happens below.
        spec.write = [&](cBkTextStg& text, cBkTextWriter& writer,
                         std::vector<std::pair<uint32_t, uint32_t>>& sections) {
            for (size_t v = 0; v < verses.size(); ++v) {
                // The text's size is noted before the verse's first token is appended, so it is
                // the offset where the section starts; section entries count from 1.
                sections.push_back({static_cast<uint32_t>(v + 1), text.GetSize()});
                for (const Token& t : verses[v]) {
                    if (t.kind == Token::kWord) {
                        // The lookup can't fail, because the lists were counted from these same
                        // verses. Words outside the 63 most frequent are passed with rank -1.
                        const auto& [number, rank] = words.numberAndRank.at(t.text);
                        writer.AppendWord(rank, number, t.wordClass, 0, t.mask);
                    } else if (t.kind == Token::kPunctuation) {
                        const auto& [number, rank] = punctuation.numberAndRank.at(t.text);
                        writer.AppendPunctuation(rank, number, t.blanks);
                    } else if (t.kind == Token::kHebrew) {
                        writer.AppendStrongsHebrew(t.number, t.suffix);
                    } else {
                        writer.AppendStrongsGreek(t.number, t.suffix);
                    }
                }
                writer.AppendEnd();
            }
        };
        const std::string out = BookPath();
        if (vftest::WriteReaderBook(out, spec) != 0) return "";
        // A handler for atexit can't capture anything, so it asks BookPath again instead of using
        // out.
        atexit([] { unlink(BookPath().c_str()); });
        return out;
    }();
    return path;
}

void BM_DecodeEverySection(benchmark::State& state) {
    if (Book().empty()) return state.SkipWithError("no KJV source (needs sword-text-kjv)");
    cBkBookReader reader;
    if (reader.OpenBook(Book().c_str()) != 0) return state.SkipWithError("cannot open the book");
    cBkSectionStg& sections = reader.GetSections();
    const uint32_t count = sections.GetNumSections();
    std::vector<uint32_t> offsets;
    // The offsets are gathered before the timed loop, so the figure holds decoding alone and no
    // section lookups. Section 0 is left out, here and in the counter.
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t block = 0, offset = 0;
        sections.GetSection(i, &block, &offset);
        offsets.push_back(offset);
    }
    cQString text;
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (uint32_t offset : offsets) {
            reader.DecodeSectionText(offset, 1033, false, nullptr, text, nullptr);
            bytes += static_cast<uint64_t>(text.GetLength());
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Items are sections, and the book has one per verse, so the rate can be set beside the verses
    // per second of the SWORD runs.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * offsets.size()));
    state.counters["sections"] = static_cast<double>(offsets.size());
}
BENCHMARK(BM_DecodeEverySection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef VF_HAVE_SWORD
// SWORD's KJV module, every verse: its raw entry (the stored OSIS text) or
// its plain text (stripText, through the module's filters).
template <bool kStrip>
void SwordEveryVerse(benchmark::State& state) {
    // The manager owns the module, so it has to live until the last read.
    sword::SWMgr manager;
    sword::SWModule* module = manager.getModule("engKJV2006eb");
    if (!module) return state.SkipWithError("no SWORD KJV module (needs sword-text-kjv)");
    uint64_t bytes = 0, verses = 0;
    for (auto _ : state) {
        // Set back on each pass so that it ends as the count of one pass, which is then multiplied
        // by the iterations; bytes just keeps growing to hold the reads in place.
        verses = 0;
        // Stepping past the last verse raises the module's error flag, and popError reads and
        // clears it, which ends the pass and leaves the next one a clear start.
        for (module->setPosition(sword::TOP); !module->popError(); module->increment()) {
            bytes += kStrip ? strlen(module->stripText()) : module->getRawEntryBuf().size();
            ++verses;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * verses));
    state.counters["verses"] = static_cast<double>(verses);
}
void BM_SwordRawEntries(benchmark::State& state) {
    SwordEveryVerse<false>(state);
}
void BM_SwordStripText(benchmark::State& state) {
    SwordEveryVerse<true>(state);
}
BENCHMARK(BM_SwordRawEntries)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SwordStripText)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
