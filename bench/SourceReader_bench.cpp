// Times the tokenizer over every running text of the whole KJV as the build's
// passes hand them over (the source of tests/support/Corpus.h, parsed once
// and untimed: language 1033, translation "KJV", font check on, the merged
// Strong's numbers included), and in the same run a plain whitespace split
// of the same texts, libstemmer's "english" and our "earlyenglish" on every
// word, and the keys the build derives from each word.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/IndexKeys.h"
#include "compiler/SourceReader.h"
#include "compiler/Stemmer.h"
#include "tests/support/Corpus.h"
#include "tests/support/SourceTexts.h"

namespace {

struct Corpus {
    size_t sourceBytes = 0;
    std::vector<std::string> texts;
    std::vector<cQString> words;  // every word token, as the tokenizer gives it
    size_t wordBytes = 0;
};

const Corpus& Kjv() {
    static const Corpus corpus = [] {
        Corpus c;
        const std::string path = vftest::KjvSourcePath();
        if (path.empty()) return c;
        const std::string source = vftest::ReadWholeFile(path);
        c.sourceBytes = source.size();
        if (!vftest::CollectSourceTexts(source, c.texts)) c.texts.clear();
        cSourceReader reader;
        SourceToken token;
        bool fontProblem = false;
        for (const std::string& text : c.texts) {
            reader.PushText(text.data(), static_cast<int>(text.size()));
            while (reader.NextToken(token, "KJV", false, 1033, fontProblem, nullptr, nullptr,
                                    nullptr) != kTokenEnd) {
                if (token.kind != kTokenWord) continue;
                c.words.push_back(token.text);
                c.wordBytes += static_cast<size_t>(token.text.GetLength());
            }
        }
        return c;
    }();
    return corpus;
}

bool Ready(benchmark::State& state, const Corpus& c) {
    if (c.texts.empty()) {
        state.SkipWithError("no KJV source (needs libsword-utils and sword-text-kjv)");
        return false;
    }
    return true;
}

void BM_Tokenize(benchmark::State& state) {
    const Corpus& c = Kjv();
    if (!Ready(state, c)) return;
    cSourceReader reader;
    SourceToken token;
    bool fontProblem = false;
    int64_t tokens = 0;
    for (auto _ : state) {
        for (const std::string& text : c.texts) {
            reader.PushText(text.data(), static_cast<int>(text.size()));
            while (reader.NextToken(token, "KJV", false, 1033, fontProblem, nullptr, nullptr,
                                    nullptr) != kTokenEnd)
                ++tokens;
        }
    }
    benchmark::DoNotOptimize(tokens);
    // Megabytes of source per second: the goal counts the whole source.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.sourceBytes));
    state.counters["tokens"] =
        static_cast<double>(tokens) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_WhitespaceSplit(benchmark::State& state) {
    const Corpus& c = Kjv();
    if (!Ready(state, c)) return;
    int64_t pieces = 0;
    for (auto _ : state) {
        for (const std::string& text : c.texts) {
            const char* p = text.data();
            const char* end = p + text.size();
            while (p < end) {
                const void* blank = std::memchr(p, ' ', static_cast<size_t>(end - p));
                const char* stop = blank ? static_cast<const char*>(blank) : end;
                if (stop > p) ++pieces;
                p = stop + 1;
            }
        }
    }
    benchmark::DoNotOptimize(pieces);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.sourceBytes));
}
BENCHMARK(BM_WhitespaceSplit)->Unit(benchmark::kMillisecond);

void StemAll(benchmark::State& state, const char* algorithm) {
    const Corpus& c = Kjv();
    if (!Ready(state, c)) return;
    auto stemmer = cStemmer::Create(algorithm, "UTF_8");
    cQString stem;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const cQString& word : c.words) {
            stemmer->Stem(word, stem);
            bytes += stem.GetLength();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.words.size()));
}

void BM_StemEnglish(benchmark::State& state) {
    StemAll(state, "english");
}
BENCHMARK(BM_StemEnglish)->Unit(benchmark::kMillisecond);

void BM_StemEarlyEnglish(benchmark::State& state) {
    StemAll(state, "earlyenglish");
}
BENCHMARK(BM_StemEarlyEnglish)->Unit(benchmark::kMillisecond);

// What the build derives from each English word: the index form, its stem
// and the phonetic key, lower-cased.
void BM_WordKeys(benchmark::State& state) {
    const Corpus& c = Kjv();
    if (!Ready(state, c)) return;
    auto stemmer = cStemmer::Create("earlyenglish", "UTF_8");
    cQString index, stem, key;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const cQString& word : c.words) {
            NormalizeIndexWord(index, word, 1033);
            stemmer->Stem(index, stem);
            MakeMetaphoneKey(key, word);
            key.MakeLower();
            bytes += index.GetLength() + stem.GetLength() + key.GetLength();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.words.size()));
}
BENCHMARK(BM_WordKeys)->Unit(benchmark::kMillisecond);

// The index form and the phonetic key alone.
void BM_IndexFormAndPhoneticKey(benchmark::State& state) {
    const Corpus& c = Kjv();
    if (!Ready(state, c)) return;
    cQString index, key;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const cQString& word : c.words) {
            NormalizeIndexWord(index, word, 1033);
            MakeMetaphoneKey(key, word);
            bytes += index.GetLength() + key.GetLength();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.words.size()));
}
BENCHMARK(BM_IndexFormAndPhoneticKey)->Unit(benchmark::kMillisecond);

}  // namespace
