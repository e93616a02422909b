// Times the string class on the verse text of the KJV source that
// scripts/corpus/make-source writes (tags removed: about 4.5 MB of real
// text): appending word by word after Reserve, UTF-8 to UTF-16 and back,
// StripMarks (whole text and word by word, as index words are) and
// case-insensitive comparison in both widths. The source is made once per build tree
// (tests/support/Corpus.h).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "classlib/QString.h"
#include "classlib/Unicode.h"
#include "tests/support/Corpus.h"

namespace {

struct Corpus {
    std::string text;                        // UTF-8 verse text, tags removed
    std::vector<std::pair<int, int>> words;  // offset and length of each word
    cQString narrow;
    cQString16 wide;
};

// The text between the tags of the source, each tag replaced by a blank.
const Corpus* LoadCorpus() {
    static Corpus* corpus = [] {
        const std::string path = vftest::KjvSourcePath();
        if (path.empty()) return static_cast<Corpus*>(nullptr);
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string source = ss.str();
        auto* c = new Corpus;
        c->text.reserve(source.size() / 4);
        bool inTag = false, inHead = true;
        for (size_t i = 0; i < source.size(); ++i) {
            const char ch = source[i];
            if (inHead) {  // skip the head's meta tags and titles
                if (source.compare(i, 7, "</head>") == 0) inHead = false;
                continue;
            }
            if (ch == '<') {
                inTag = true;
            } else if (ch == '>') {
                inTag = false;
                if (!c->text.empty() && c->text.back() != ' ') c->text += ' ';
            } else if (!inTag && ch != '\n') {
                c->text += ch;
            }
        }
        for (size_t i = 0; i < c->text.size();) {
            while (i < c->text.size() && c->text[i] == ' ') ++i;
            const size_t start = i;
            while (i < c->text.size() && c->text[i] != ' ') ++i;
            if (i > start)
                c->words.emplace_back(static_cast<int>(start), static_cast<int>(i - start));
        }
        c->narrow = c->text.c_str();
        c->wide = cQString16(c->text.c_str());
        return c;
    }();
    return corpus;
}

#define VF_NEED_CORPUS(state, c)                                     \
    const Corpus* c = LoadCorpus();                                  \
    if (!c) {                                                        \
        state.SkipWithError(                                         \
            "no KJV source (needs ../shared/corpus, libsword-utils " \
            "and sword-text-kjv)");                                  \
        return;                                                      \
    }

void BM_AppendWordsAfterReserve(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    for (auto _ : state) {
        cQString out;
        out.Reserve(static_cast<int>(c->text.size()) + 1);
        for (const auto& [offset, length] : c->words) {
            out.Append(c->text.data() + offset, length);
            out += ' ';
        }
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(state.iterations() * c->text.size());
    state.counters["words"] = static_cast<double>(c->words.size());
}
BENCHMARK(BM_AppendWordsAfterReserve)->Unit(benchmark::kMillisecond);

// The same without Reserve: appends grow the block by half again.
void BM_AppendWordsNoReserve(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    int64_t bytes = 0;
    for (auto _ : state) {
        cQString out;
        for (const auto& [offset, length] : c->words) {
            out.Append(c->text.data() + offset, length);
            out += ' ';
        }
        bytes = out.GetLength();
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_AppendWordsNoReserve)->Unit(benchmark::kMillisecond);

// 200,000 one-byte appends to an empty string, ours and std::string's side by
// side.
void BM_AppendOneByte(benchmark::State& state) {
    constexpr int kAppends = 200000;
    for (auto _ : state) {
        cQString out;
        for (int i = 0; i < kAppends; ++i) out += static_cast<char>('a' + (i & 15));
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_AppendOneByte)->Unit(benchmark::kMicrosecond);

void BM_StdStringAppendOneByte(benchmark::State& state) {
    constexpr int kAppends = 200000;
    for (auto _ : state) {
        std::string out;
        for (int i = 0; i < kAppends; ++i) out += static_cast<char>('a' + (i & 15));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_StdStringAppendOneByte)->Unit(benchmark::kMicrosecond);

void BM_UTF8ToUTF16(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    for (auto _ : state) {
        cQString16 wide;
        wide.SetFromUTF8(c->narrow.GetData());
        benchmark::DoNotOptimize(wide.GetData());
    }
    state.SetBytesProcessed(state.iterations() * c->narrow.GetLength());
}
BENCHMARK(BM_UTF8ToUTF16)->Unit(benchmark::kMillisecond);

void BM_UTF16ToUTF8(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    for (auto _ : state) {
        cQString narrow;
        narrow.SetFromUTF16(c->wide.GetData());
        benchmark::DoNotOptimize(narrow.GetData());
    }
    state.SetBytesProcessed(state.iterations() * c->narrow.GetLength());
}
BENCHMARK(BM_UTF16ToUTF8)->Unit(benchmark::kMillisecond);

void BM_StripMarksWholeText(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    for (auto _ : state) {
        cQString16 stripped = StripMarks(c->wide);
        benchmark::DoNotOptimize(stripped.GetData());
    }
    state.SetBytesProcessed(state.iterations() * c->narrow.GetLength());
}
BENCHMARK(BM_StripMarksWholeText)->Unit(benchmark::kMillisecond);

// Index words are stripped one by one (each a new string).
void BM_StripMarksPerWord(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    std::vector<cQString16> words;
    words.reserve(c->words.size());
    for (const auto& [offset, length] : c->words)
        words.emplace_back(cQString(c->text.substr(offset, length).c_str()));
    for (auto _ : state) {
        for (const cQString16& word : words) {
            cQString16 stripped = StripMarks(word);
            benchmark::DoNotOptimize(stripped.GetData());
        }
    }
    state.SetItemsProcessed(state.iterations() * words.size());
    state.SetBytesProcessed(state.iterations() * c->narrow.GetLength());
}
BENCHMARK(BM_StripMarksPerWord)->Unit(benchmark::kMillisecond);

// StripMarks on text with marks to strip: every a, e and o of the text given
// an accent (U+0101, U+0115, U+1ED9) and decomposed, since the KJV's own text
// is nearly all ASCII.
void BM_StripMarksDecomposedLatin(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    cQString16 accented(c->wide);
    unsigned short* s = accented.GetData();
    for (int i = 0; i < accented.GetLength(); ++i) {
        if (s[i] == 'a') s[i] = 0x0101;
        if (s[i] == 'e') s[i] = 0x0115;
        if (s[i] == 'o') s[i] = 0x1ED9;
    }
    const cQString16 decomposed = DecomposeString(accented);
    for (auto _ : state) {
        cQString16 stripped = StripMarks(decomposed);
        benchmark::DoNotOptimize(stripped.GetData());
    }
    state.SetBytesProcessed(state.iterations() * decomposed.GetLength() * 2);
    state.counters["elements"] = decomposed.GetLength();
}
BENCHMARK(BM_StripMarksDecomposedLatin)->Unit(benchmark::kMillisecond);

// Case-insensitive comparison of the text with its upper-cased copy: equal
// ignoring case, so every element is folded.
void BM_CompareNoCase8(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    cQString upper(c->narrow);
    upper.MakeUpper();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cQString::CompareChars(c->narrow.GetData(), upper.GetData(), true));
    state.SetBytesProcessed(state.iterations() * c->narrow.GetLength());
}
BENCHMARK(BM_CompareNoCase8)->Unit(benchmark::kMillisecond);

void BM_CompareNoCase16(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    cQString16 upper(c->wide);
    upper.MakeUpper();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cQString16::CompareChars(c->wide.GetData(), upper.GetData(), true));
    state.SetBytesProcessed(state.iterations() * c->wide.GetLength());
}
BENCHMARK(BM_CompareNoCase16)->Unit(benchmark::kMillisecond);

// Word against word, as sorting a word list does.
void BM_CompareNoCaseWords(benchmark::State& state) {
    VF_NEED_CORPUS(state, c);
    std::vector<cQString> words;
    words.reserve(c->words.size());
    for (const auto& [offset, length] : c->words)
        words.emplace_back(c->text.substr(offset, length).c_str());
    for (auto _ : state) {
        int sum = 0;
        for (size_t i = 1; i < words.size(); ++i)
            sum += words[i - 1].CompareNoCase(words[i].GetData());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (words.size() - 1));
}
BENCHMARK(BM_CompareNoCaseWords)->Unit(benchmark::kMillisecond);

}  // namespace
