// Writing and reading a book text the size of a whole Bible with Strong's
// numbers: 940,000 words (most of them among the frequent or the two-byte
// numbers), 150,000 punctuation marks, 300,000 Strong's numbers and an end
// code per verse, 31,000 verses, in a seeded random order.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bookformat/BkStorage.h"
#include "bookformat/BkTextCodec.h"

namespace {

// Both benchmarks run on one seeded token list, which Tokens builds on its first call and then
// shares. WriteBook replays that list into a new book through cBkTextWriter, choosing the append
// call by the token's kind. The read benchmark first writes such a book, then opens it again and
// steps through its text with cBkTextReader. Both take their item counts from the length of the
// list, not from a count of calls made.
struct Token {
    int kind;  // 0 word, 1 punctuation, 2 Hebrew, 3 Greek, 4 end
    // Drawn from 0 to 62 for words and 0 to 14 for punctuation; -1 where no rank is given, and
    // then the number alone tells tokens of that kind apart.
    int rank;
    uint32_t number;
};

const std::vector<Token>& Tokens() {
    static const std::vector<Token> tokens = [] {
        std::vector<Token> out;
        // The fixed seed repeats the same list on each run with the same standard library. Another
        // library may map the generator's output to ranges differently.
        std::mt19937 rng(7);
        const auto in = [&](uint32_t lo, uint32_t hi) {
            return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
        };
        for (int verse = 0; verse < 31000; ++verse) {
            for (int i = 0; i < 45; ++i) {
                // One draw fixes the kind by its share of 1000: 42% ranked words, 24% unranked
                // words, 12% punctuation, 12% Hebrew and 10% Greek. A pick of 655, for instance,
                // gives an unranked word numbered 16383 or higher.
                const uint32_t pick = in(0, 999);
                if (pick < 420) {
                    out.push_back({0, static_cast<int>(in(0, 62)), 0});
                } else if (pick < 660) {
                    out.push_back({0, -1, pick < 650 ? in(0, 16382) : in(16383, 20000)});
                } else if (pick < 780) {
                    // Braced values are evaluated left to right, so the rank is drawn before the
                    // number and the random sequence stays defined.
                    out.push_back({1, pick < 760 ? static_cast<int>(in(0, 14)) : -1, in(0, 300)});
                } else if (pick < 900) {
                    out.push_back({2, -1, in(1, 8674)});
                } else {
                    out.push_back({3, -1, in(1, 5624)});
                }
            }
            out.push_back({4, -1, 0});
        }
        return out;
    }();
    return tokens;
}

// Creates the book at path and writes every token into its text.
bool WriteBook(cBkStorage& book, const std::string& path) {
    // A nonzero result from Create means failure, and nothing has been written to the text by
    // then.
    if (book.Create(path.c_str())) return false;
    cBkTextStg text;
    text.Create(&book);
    cBkTextWriter writer(&text);
    for (const Token& t : Tokens()) {
        switch (t.kind) {
            case 0:
                writer.AppendWord(t.rank, t.number);
                break;
            case 1:
                writer.AppendPunctuation(t.rank, t.number, 1);
                break;
            case 2:
                writer.AppendStrongsHebrew(t.number, 0);
                break;
            case 3:
                writer.AppendStrongsGreek(t.number, 0);
                break;
            default:
                writer.AppendEnd();
                break;
        }
    }
    return true;
}

std::string ScratchPath(const char* name) {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + std::to_string(getpid()) + ".cvm";
}

void BM_WriteText(benchmark::State& state) {
    const std::string path = ScratchPath("vf-text-write-");
    for (auto _ : state) {
        cBkStorage book;
        if (!WriteBook(book, path)) {
            state.SkipWithError("cannot create the book");
            return;
        }
        book.Abandon();
    }
    state.SetItemsProcessed(state.iterations() * Tokens().size());
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

void BM_ReadText(benchmark::State& state) {
    const std::string path = ScratchPath("vf-text-read-");
    {
        // This scope destroys the writing storage before the same path is opened for reading
        // below.
        cBkStorage book;
        if (!WriteBook(book, path)) {
            state.SkipWithError("cannot create the book");
            return;
        }
    }
    cBkStorage book;
    cBkTextStg text;
    if (book.Open(path.c_str()) || text.Open(&book)) {
        state.SkipWithError("cannot open the book");
        return;
    }
    cBkTextReader reader(&text);
    cBkTextToken token;
    for (auto _ : state) {
        uint64_t sum = 0;
        // Each token's size gives the offset of the next, and the first result other than kBkOK
        // ends the pass.
        for (uint32_t at = 4; reader.Read(at, token) == kBkOK; at += token.size)
            sum += token.number;
        // Using the sum keeps the compiler from dropping the reads as dead work.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Tokens().size());
    unlink(path.c_str());
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

}  // namespace
