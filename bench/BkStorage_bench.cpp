// The book container's hot paths during a build and a read: the text stream
// takes a few million small appends (each rewriting its header), a
// concordance millions of single bits, and the decoder many small reads
// through the text window. Each run writes and joins a real file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bookformat/BkStorage.h"
#include "bookformat/BkTextStg.h"

namespace {

std::string BenchPath(const char* name) {
    return std::string(VF_BINARY_DIR) + "/" + name + "-" + std::to_string(getpid()) + ".cvm";
}

// 3 million tokens of 1 to 4 bytes, about a whole Bible's text stream.
void TextAppends(benchmark::State& state) {
    std::string path = BenchPath("bk-text");
    for (auto _ : state) {
        cBkStorage book;
        book.Create(path.c_str());
        {
            cBkTextStg text;
            text.Create(&book);
            const uint8_t token[4] = {0x12, 0x34, 0x56, 0x78};
            for (uint32_t i = 0; i < 3000000; ++i) text.AppendText(token, 1 + i % 4);
        }
        if (book.Commit() != 0) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * 3000000);
    unlink(path.c_str());
}
BENCHMARK(TextAppends)->Unit(benchmark::kMillisecond);

// 20 million bits, written then read back.
void Bits(benchmark::State& state) {
    std::string path = BenchPath("bk-bits");
    const uint32_t id = 0x434E4F43;  // CONC
    for (auto _ : state) {
        {
            cBkStorage book;
            book.Create(path.c_str());
            book.CreateStream(id, nullptr);
            for (uint32_t i = 0; i < 20000000; ++i) book.WriteBit(id, (i * 2654435761u) >> 31);
        }
        cBkStorage book;
        book.Open(path.c_str());
        int sum = 0;
        for (uint32_t i = 0; i < 20000000; ++i) sum += book.ReadBit(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 40000000);
    unlink(path.c_str());
}
BENCHMARK(Bits)->Unit(benchmark::kMillisecond);

// Small reads walking a 3 MB text stream as the decoder does.
void TextWindowReads(benchmark::State& state) {
    std::string path = BenchPath("bk-window");
    {
        cBkStorage book;
        book.Create(path.c_str());
        cBkTextStg text;
        text.Create(&book);
        std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 3; ++i) text.AppendText(chunk.data(), chunk.size());
    }
    cBkStorage book;
    book.Open(path.c_str());
    cBkTextStg text;
    text.Open(&book);
    uint32_t end = text.GetTextLength();
    for (auto _ : state) {
        uint8_t buf[8];
        uint64_t reads = 0;
        for (uint32_t at = 4; at + 8 < end; at += 3, ++reads) {
            uint32_t n = 1 + at % 4;
            text.ReadText(at, buf, &n);
        }
        state.SetItemsProcessed(state.items_processed() + reads);
    }
    unlink(path.c_str());
}
BENCHMARK(TextWindowReads)->Unit(benchmark::kMillisecond);

}  // namespace
