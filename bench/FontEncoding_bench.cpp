// The font check of the tokenizer: every word of a build goes through
// ToLegacyFontEncoding in its UTF-8 form, with the caller's output string
// reused. Items are words.
#include "classlib/FontEncoding.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each benchmark repeats a small table of UTF-8 words into a list before timing starts, then
// converts the whole list once per iteration. RunWords does this for the English, Hebrew and Greek
// tables after calling SetupFonts. The transliteration benchmark has its own loop because it needs
// a different font setup, which RunWords would replace. That setup is shared by the whole process,
// so the order of setup calls matters.
std::vector<cQString> Words(const char* const* words, int n, int copies) {
    std::vector<cQString> out;
    for (int c = 0; c < copies; ++c)
        for (int i = 0; i < n; ++i) out.emplace_back(words[i]);
    return out;
}

void RunWords(benchmark::State& state, int languageId, const std::vector<cQString>& words) {
    // Done before the loop, so the setup cost stays out of the time per word.
    SetupFonts();
    cQString out;
    long long converted = 0;
    for (auto _ : state) {
        for (const cQString& w : words)
            benchmark::DoNotOptimize(ToLegacyFontEncoding(languageId, w, out));
        // Adds the list length once per pass, so the rate is per word and not per list.
        converted += static_cast<long long>(words.size());
    }
    state.SetItemsProcessed(converted);
}

const char* const kEnglish[] = {
    "In",   "the", "beginning", "was",  "the",  "Word", "and",    "the",  "Word", "was",
    "with", "God", "and",       "the",  "Word", "was",  "God",    "The",  "same", "was",
    "in",   "the", "beginning", "with", "God",  "All",  "things", "were", "made"};

// Decomposed, with the marks in the order DecomposeAndReorder leaves them.
const char* const kHebrew[] = {
    "\xD7\x91\xD6\xBC\xD6\xB0\xD7\xA8\xD6\xB5\xD7\x90\xD7\xA9\xD7\x81\xD6\xB4\xD7\x99\xD7\xAA",
    "\xD7\x91\xD6\xBC\xD6\xB8\xD7\xA8\xD6\xB8\xD7\x90",
    "\xD7\x90\xD6\xB1\xD7\x9C\xD6\xB9\xD7\x94\xD6\xB4\xD7\x99\xD7\x9D",
    "\xD7\x90\xD6\xB5\xD7\xAA",
    "\xD7\x94\xD6\xB7\xD7\xA9\xD7\x81\xD6\xBC\xD6\xB8\xD7\x9E\xD6\xB7\xD7\x99\xD6\xB4\xD7\x9D",
};

const char* const kGreek[] = {
    "\xCE\x95\xCC\x93\xCE\xBD",
    "\xCE\xB1\xCC\x93\xCF\x81\xCF\x87\xCE\xB7\xCD\x82\xCD\x85",
    "\xCE\xB7\xCC\x93\xCD\x82\xCE\xBD",
    "\xCE\xBF\xCC\x94",
    "\xCE\xBB\xCE\xBF\xCC\x81\xCE\xB3\xCE\xBF\xCF\x82",
};

void BM_EnglishWords(benchmark::State& state) {
    // 29 words in 40 copies make 1,160 conversions per iteration; the Hebrew and Greek lists hold
    // 1,000 each.
    RunWords(state, 1033, Words(kEnglish, std::size(kEnglish), 40));
}
BENCHMARK(BM_EnglishWords);

void BM_HebrewWords(benchmark::State& state) {
    RunWords(state, 13, Words(kHebrew, std::size(kHebrew), 200));
}
BENCHMARK(BM_HebrewWords);

void BM_GreekWords(benchmark::State& state) {
    RunWords(state, 535, Words(kGreek, std::size(kGreek), 200));
}
BENCHMARK(BM_GreekWords);

void BM_TransliteratedWords(benchmark::State& state) {
    SetupFontsWithTransliteration();
    // Adjacent literals join, so the first three pieces form one word and the array holds three
    // words, matching the count passed to Words below.
    const char* const words[] = {
        "b\xC9\x99r\xC4\x93\xCA\xBE"
        "s\xC3\xAE"
        "t",
        "b\xC4\x81r\xC4\x81\xCA\xBE", "\xCA\xBE\xC3\xA9l\xC5\x8Dh\xC3\xAEm"};
    const std::vector<cQString> list = Words(words, 3, 300);
    cQString out;
    long long converted = 0;
    for (auto _ : state) {
        for (const cQString& w : list)
            benchmark::DoNotOptimize(ToLegacyFontEncoding(33356, w, out));
        converted += static_cast<long long>(list.size());
    }
    state.SetItemsProcessed(converted);
    // Puts the plain setup back, so code that runs later in the process does not inherit the
    // transliteration fonts.
    SetupFonts();
}
BENCHMARK(BM_TransliteratedWords);

}  // namespace
