// Builds small sources end to end and reads the books back through the
// format's own readers: the log, TEXT as decoded tokens, sections, the table
// of contents, word lists and concordance rows, the verse syncs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bookformat/BkConcordStg.h"
#include "bookformat/BkSectionStg.h"
#include "bookformat/BkStorage.h"
#include "bookformat/BkTOCStg.h"
#include "bookformat/BkTextCodec.h"
#include "bookformat/BkTextIndexStg.h"
#include "bookformat/BkTextStg.h"
#include "bookformat/BkVerseSyncStg.h"
#include "bookformat/BkWordListStg.h"
#include "compiler/VolumeForge.h"
#include "tests/support/BookSources.h"
#include "tests/support/ScratchDir.h"

namespace vftest {

inline std::string Str(const cQString& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

struct cBuiltBook {
    ScratchDir dir;
    uint32_t result = 0;
    std::string log;
    cBkStorage book;
    bool open = false;

    // Builds "book.htm" with the given content (and other files beside it).
    explicit cBuiltBook(const std::string& source,
                        const std::vector<std::pair<std::string, std::string>>& files = {},
                        const std::function<void(cVolumeForge&)>& setup = nullptr) {
        EXPECT_TRUE(WriteText(dir / "book.htm", source));
        for (const auto& [name, content] : files) EXPECT_TRUE(WriteText(dir / name, content));
        cVolumeForge builder;
        builder.inputPath = (dir / "book.htm").c_str();
        builder.banner = "banner";
        if (setup) setup(builder);
        result = builder.Build();
        log = ReadText(dir / "book.log");
        open = book.Open((dir / "book.cvm").c_str()) == kBkOK;
    }

    // The log from the "--- PASS 1 ---" line on, less the word-list sections.
    bool LogHas(const std::string& text) const { return log.find(text) != std::string::npos; }

    // The decoded tokens of TEXT in stream order.
    std::vector<cBkTextToken> Tokens() {
        std::vector<cBkTextToken> tokens;
        cBkTextStg text;
        if (!open || text.Open(&book) != kBkOK) return tokens;
        cBkTextReader reader(&text);
        for (uint32_t at = cBkTextStg::kHeaderSize; at < reader.End();) {
            cBkTextToken token;
            if (reader.Read(at, token) != kBkOK || token.size == 0) break;
            tokens.push_back(token);
            at += token.size;
        }
        return tokens;
    }

    // Every word of a list, in order.
    std::vector<std::string> Words(const char (&tag)[5]) {
        std::vector<std::string> words;
        cBkWordListStg list(kBkTag(tag));
        if (!open || list.Open(&book) != kBkOK) return words;
        cQString word;
        for (uint32_t n = 0; n < list.GetNumWords(); ++n) {
            list.GetWord(n, word);
            words.push_back(Str(word));
        }
        return words;
    }
    bool HasStream(const char (&tag)[5]) {
        return open && book.GetStreamTable().FindById(kBkTag(tag)) != nullptr;
    }

    // The sections of a concordance row of the word, empty when absent.
    std::vector<uint32_t> Row(const char (&listTag)[5], const char (&concordanceTag)[5],
                              const char* word) {
        std::vector<uint32_t> values;
        const std::vector<std::string> words = Words(listTag);
        size_t n = 0;
        while (n < words.size() && words[n] != word) ++n;
        if (n == words.size()) return values;
        cBkConcordStg concordance(kBkTag(concordanceTag));
        if (concordance.Open(&book) != kBkOK) return values;
        uint32_t count = 0, size = 0;
        concordance.ReadRowBytes(static_cast<uint32_t>(n), &count, &size, nullptr);
        std::vector<uint8_t> bytes(size);
        if (concordance.ReadRowBytes(static_cast<uint32_t>(n), &count, &size, bytes.data()) !=
            kBkOK)
            return values;
        const int width = concordance.GetValueWidth();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t v = 0;
            for (int b = 0; b < width; ++b) v |= uint32_t{bytes[i * width + b]} << (8 * b);
            values.push_back(v);
        }
        return values;
    }

    // (start block, text offset) of every section.
    std::vector<std::pair<uint32_t, uint32_t>> Sections() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        cBkSectionStg sections;
        if (!open || sections.Open(&book) != kBkOK) return out;
        for (uint32_t i = 0; i < sections.GetNumSections(); ++i) {
            uint32_t block = 0, offset = 0;
            sections.GetSection(i, &block, &offset);
            out.emplace_back(block, offset);
        }
        return out;
    }

    // The first block of every page, from PAGE.
    std::vector<uint32_t> Pages() {
        std::vector<uint32_t> out;
        cBkTextIndexStg pages;
        if (!open || pages.Open(&book) != kBkOK) return out;
        for (uint32_t i = 0; i < pages.GetNumValues(); ++i) out.push_back(pages.GetValue(i));
        return out;
    }

    // (level, title) of every table-of-contents entry.
    std::vector<std::pair<int, std::string>> Contents() {
        std::vector<std::pair<int, std::string>> out;
        cBkTOCStg toc;
        if (!open || toc.Open(&book) != kBkOK) return out;
        cQString title;
        for (uint32_t i = 0; i < toc.GetNumEntries(); ++i) {
            int level = 0;
            toc.ReadEntry(static_cast<int>(i), &level, title);
            out.emplace_back(level, Str(title));
        }
        return out;
    }

    // (packed key, datum) of every verse-sync entry.
    std::vector<std::pair<uint32_t, uint32_t>> VerseSyncs() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        cBkVerseSyncStg sync;
        if (!open || sync.Open(&book) != kBkOK) return out;
        uint8_t key[4] = {};
        for (uint32_t i = 0; i < sync.GetNumEntries(); ++i) {
            uint32_t data = 0;
            sync.GetEntry(i, key, &data);
            out.emplace_back(uint32_t{key[2]} << 16 | uint32_t{key[1]} << 8 | key[0], data);
        }
        return out;
    }

    // TEXT written back as words and marks: each word by its number in WRDS
    // (spelled-out words as "!word"), punctuation as "[p]", the end of a text
    // node as "|", and every other token as "<lead byte in hex>".
    std::string Rendered() {
        const std::vector<std::string> words = Words("WRDS");
        const std::vector<std::string> punctuation = Words("PUNC");
        std::vector<int32_t> bestWords, bestPunctuation;
        for (const uint32_t tag : {kBkTag("WRDS"), kBkTag("PUNC")}) {
            cBkWordListStg list(tag);
            if (list.Open(&book) != kBkOK) continue;
            list.LoadWordNumbers();
            auto& best = tag == kBkTag("WRDS") ? bestWords : bestPunctuation;
            for (uint32_t i = 0; i < list.GetNumWordNumbers(); ++i)
                best.push_back(list.GetWordNumber(i));
        }
        const auto at = [](const std::vector<std::string>& list, size_t n) {
            return n < list.size() ? list[n] : std::string("?");
        };
        std::string out;
        for (const cBkTextToken& t : Tokens()) {
            char hex[8];
            switch (t.code) {
                case eBkTextCode::kWord: {
                    const size_t n =
                        t.rank >= 0 ? static_cast<size_t>(bestWords.at(static_cast<size_t>(t.rank)))
                                    : t.number;
                    out += at(words, n) + " ";
                    break;
                }
                case eBkTextCode::kPunctuation: {
                    const size_t n =
                        t.rank >= 0
                            ? static_cast<size_t>(bestPunctuation.at(static_cast<size_t>(t.rank)))
                            : t.number;
                    out += "[" + at(punctuation, n) + "] ";
                    break;
                }
                case eBkTextCode::kEnd:
                    out += "| ";
                    break;
                case eBkTextCode::kSpelledWord:
                    out +=
                        "!" + std::string(reinterpret_cast<const char*>(t.data), t.dataSize) + " ";
                    break;
                default:
                    snprintf(hex, sizeof hex, "<%02X> ", t.lead);
                    out += hex;
                    break;
            }
        }
        return out;
    }
};

}  // namespace vftest
