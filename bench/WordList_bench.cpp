// Counting, sorting and storing the word list of a whole Bible, and coding its
// concordance: the words of the KJV source with Strong's numbers (21 MB) that
// scripts/corpus/make-source writes, as plain words (tags removed, a
// whitespace split, punctuation trimmed), with one section per verse. The
// source is made once per build tree (tests/support/Corpus.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bookformat/BkConcordStg.h"
#include "bookformat/BkStorage.h"
#include "bookformat/BkWordListStg.h"
#include "bookformat/Concordance.h"
#include "bookformat/WordList.h"
#include "classlib/QBitArray.h"
#include "tests/support/Corpus.h"

namespace {

struct Token {
    uint32_t at, length;  // of the lower-cased word in Corpus::text
    int capClass;
    int32_t mask;
    int section;
};

// The words one after another in one UTF-16 buffer, so that reading them
// costs what the tokenizer's fresh words cost, not a cache miss per word.
struct Corpus {
    std::vector<unsigned short> text;
    std::vector<Token> tokens;
    int sections = 0;

    void Word(const Token& t, cQString16& out) const {
        out.MakeEmpty();
        out.Append(text.data() + t.at, static_cast<int>(t.length));
    }
};

int ClassOf(const std::string& w, int32_t* mask) {
    *mask = 0;
    bool anyUpper = false, anyLower = false, restLower = true;
    for (size_t i = 0; i < w.size(); ++i) {
        bool up = isupper(static_cast<unsigned char>(w[i]));
        anyUpper |= up;
        anyLower |= islower(static_cast<unsigned char>(w[i])) != 0;
        if (i > 0 && up) restLower = false;
        if (up && i < 32) *mask |= static_cast<int32_t>(0x80000000u >> i);
    }
    if (!anyUpper) return 0;
    if (isupper(static_cast<unsigned char>(w[0])) && restLower) return 2;
    if (!anyLower) return 1;
    return 7;
}

const Corpus* LoadCorpus() {
    static const Corpus* corpus = []() -> const Corpus* {
        std::string path = vftest::KjvSourcePath();
        if (path.empty()) return nullptr;
        const std::string source = vftest::ReadWholeFile(path);
        auto* c = new Corpus;
        c->tokens.reserve(1000000);
        std::string word;
        int section = 0;
        auto flush = [&] {
            size_t b = 0, e = word.size();
            while (b < e && ispunct(static_cast<unsigned char>(word[b]))) ++b;
            while (e > b && ispunct(static_cast<unsigned char>(word[e - 1]))) --e;
            if (e > b) {
                std::string w = word.substr(b, e - b);
                Token t;
                t.capClass = ClassOf(w, &t.mask);
                for (char& ch : w) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
                cQString16 wide;
                wide.SetFromUTF8(w.c_str());
                t.at = static_cast<uint32_t>(c->text.size());
                t.length = static_cast<uint32_t>(wide.GetLength());
                c->text.insert(c->text.end(), wide.GetData(), wide.GetData() + wide.GetLength());
                t.section = section;
                c->tokens.push_back(std::move(t));
            }
            word.clear();
        };
        static const std::string kVerse = "<ls_sync type=\"verse\"";
        for (size_t i = 0; i < source.size(); ++i) {
            char ch = source[i];
            if (ch == '<') {
                if (source.compare(i, kVerse.size(), kVerse) == 0) ++section;
                size_t close = source.find('>', i);
                if (close == std::string::npos) break;
                i = close;
                continue;
            }
            if (isspace(static_cast<unsigned char>(ch))) {
                flush();
            } else {
                word += ch;
            }
        }
        flush();
        c->sections = section + 1;
        return c;
    }();
    return corpus;
}

std::string ScratchBook(const char* name) {
    std::error_code error;
    return (std::filesystem::temp_directory_path(error) / name).string();
}

// The word-list writer prints its trial sizes on standard output; keep them
// out of the benchmark's report.
class QuietStdout {
public:
    QuietStdout() {
        fflush(stdout);
        m_saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }

private:
    int m_saved;
};

void CountAll(cWordList& list, const Corpus& c) {
    cQString16 word;
    word.Reserve(64);
    for (const Token& t : c.tokens) {
        c.Word(t, word);
        list.CountWord(word, t.capClass, t.mask);
    }
}

void BM_CountWords(benchmark::State& state) {
    const Corpus* c = LoadCorpus();
    if (!c) return state.SkipWithError("no KJV source (needs sword-text-kjv)");
    for (auto _ : state) {
        cWordList list(63);
        CountAll(list, *c);
        benchmark::DoNotOptimize(list.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c->tokens.size()));
}
BENCHMARK(BM_CountWords)->Unit(benchmark::kMillisecond);

// What the build does with its word list: count, pick the best words, choose
// the written forms, store ("WRDS", trial limit 16) and write the book.
void BM_CountChooseAndStoreWordList(benchmark::State& state) {
    const Corpus* c = LoadCorpus();
    if (!c) return state.SkipWithError("no KJV source (needs sword-text-kjv)");
    const std::string path = ScratchBook("volumeforge-bench-words.cvm");
    int words = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        cWordList list(63);
        CountAll(list, *c);
        list.CollectMostFrequent();
        list.ChooseCapitalization();
        cBkStorage book;
        book.Create(path.c_str());
        list.WriteStorage(&book, kBkTag("WRDS"), 16);
        book.Commit();
        words = list.GetFinalList().GetSize();
    }
    state.counters["words"] = words;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c->tokens.size()));
}
BENCHMARK(BM_CountChooseAndStoreWordList)->Unit(benchmark::kMillisecond);

// The same without the counting: the steps that run once per list.
void BM_ChooseAndStoreWordList(benchmark::State& state) {
    const Corpus* c = LoadCorpus();
    if (!c) return state.SkipWithError("no KJV source (needs sword-text-kjv)");
    const std::string path = ScratchBook("volumeforge-bench-words.cvm");
    cWordList list(63);
    CountAll(list, *c);
    for (auto _ : state) {
        QuietStdout quiet;
        list.CollectMostFrequent();
        list.ChooseCapitalization();
        cBkStorage book;
        book.Create(path.c_str());
        list.WriteStorage(&book, kBkTag("WRDS"), 16);
        book.Commit();
    }
    state.counters["words"] = list.GetFinalList().GetSize();
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_ChooseAndStoreWordList)->Unit(benchmark::kMillisecond);

// The word numbers of every token in the final list, as Pass 3 finds them.
std::vector<int> RowsOf(const Corpus& c, cWordList& list) {
    std::vector<int> rows;
    rows.reserve(c.tokens.size());
    cQString16 word;
    for (const Token& t : c.tokens) {
        c.Word(t, word);
        rows.push_back(list.GetFinalList().Find(word));
    }
    return rows;
}

// Pass 3's postings (one per token, the section of its verse) and storing
// the concordance ("CONC").
void BM_CodeConcordance(benchmark::State& state) {
    const Corpus* c = LoadCorpus();
    if (!c) return state.SkipWithError("no KJV source (needs sword-text-kjv)");
    cWordList list(63);
    CountAll(list, *c);
    list.ChooseCapitalization();
    const std::vector<int> rows = RowsOf(*c, list);
    const std::string path = ScratchBook("volumeforge-bench-conc.cvm");
    int64_t postings = 0;
    for (auto _ : state) {
        cConcordance conc(list.GetFinalList().GetSize());
        postings = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            postings += conc.Add(rows[i], c->tokens[i].section);
        cBkStorage book;
        book.Create(path.c_str());
        conc.Store(&book, kBkTag("CONC"));
        book.Commit();
    }
    state.counters["postings"] = static_cast<double>(postings);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_CodeConcordance)->Unit(benchmark::kMillisecond);

// Reading back: every row of the concordance as a bit array of sections, and
// every word of the list.
void BM_ReadBack(benchmark::State& state) {
    const Corpus* c = LoadCorpus();
    if (!c) return state.SkipWithError("no KJV source (needs sword-text-kjv)");
    const std::string path = ScratchBook("volumeforge-bench-read.cvm");
    {
        QuietStdout quiet;
        cWordList list(63);
        CountAll(list, *c);
        list.CollectMostFrequent();
        list.ChooseCapitalization();
        const std::vector<int> rows = RowsOf(*c, list);
        cConcordance conc(list.GetFinalList().GetSize());
        for (size_t i = 0; i < rows.size(); ++i) conc.Add(rows[i], c->tokens[i].section);
        cBkStorage book;
        book.Create(path.c_str());
        list.WriteStorage(&book, kBkTag("WRDS"), 16);
        conc.Store(&book, kBkTag("CONC"));
        book.Commit();
    }
    const bool words = state.range(0) == 1;
    for (auto _ : state) {
        cBkStorage book;
        book.Open(path.c_str());
        if (words) {
            cBkWordListStg stg(kBkTag("WRDS"));
            stg.Open(&book);
            cQString w;
            for (uint32_t i = 0; i < stg.GetNumWords(); ++i) stg.GetWord(i, w);
            state.counters["items"] = stg.GetNumWords();
        } else {
            cBkConcordStg stg(kBkTag("CONC"));
            stg.Open(&book);
            cQBitArray bits(static_cast<unsigned>(c->sections));
            uint32_t count = 0;
            for (uint32_t i = 0; i < stg.GetNumRows(); ++i) stg.ReadRowBits(i, &count, &bits);
            state.counters["items"] = stg.GetNumRows();
        }
    }
}
BENCHMARK(BM_ReadBack)->Arg(0)->Arg(1)->ArgName("words")->Unit(benchmark::kMillisecond);

}  // namespace
