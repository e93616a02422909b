// Books for the book reader's tests and benchmark, written through the
// substorages: the general information, the word and punctuation lists with
// their frequent-word tables, sections, page index, text, table of contents
// and verse sync, and on request the optional list and concordance pairs,
// word-attribute lists, the prefix-and-suffix list, date sync and images.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bookformat/BkConcordStg.h"
#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkGenInfoStg.h"
#include "bookformat/BkSectionStg.h"
#include "bookformat/BkStorage.h"
#include "bookformat/BkTOCStg.h"
#include "bookformat/BkTextCodec.h"
#include "bookformat/BkTextIndexStg.h"
#include "bookformat/BkTextStg.h"
#include "bookformat/BkVerseSyncStg.h"
#include "bookformat/BkWordListStg.h"
#include "bookformat/Concordance.h"

namespace vftest {

struct ReaderBook {
    int minMajor = 1, minMinor = 50, major = 1, minor = 35;
    bool bible = false;
    int syncType = 0;
    uint16_t language = 1033;
    std::string name = "Reader test";
    std::string abbreviation = "RT";
    // Sorted as the lists are; the numbers are the frequent-word tables
    // (rank i is entry i; -1 for none).
    std::vector<std::string> words = {"a",
                                      "b",
                                      "god",
                                      "stra\xC3\x9F"
                                      "e",
                                      "the",
                                      "word"};
    std::vector<int32_t> wordNumbers = {4, 0, 1, 2, 3, 5};
    std::vector<std::string> punctuation = {",", ".", "&", "<b>", "x\xE2\x80\x8By", " "};
    std::vector<int32_t> punctuationNumbers = {0, 1, 2, 3, 4, 5};
    // The word-attribute rows, and the values of the rows whose list and
    // concordance are written (as row name + "WL" and + "CONC").
    std::string attributes;
    std::vector<std::pair<std::string, std::vector<std::string>>> attributeLists;
    bool writeAffixes = false;
    std::vector<std::string> affixes;
    // Optional pairs by list tag and concordance tag, each with that many
    // words and rows; a tag written alone when its partner's is empty.
    struct Pair {
        const char* list;
        const char* concordance;
        int rows;
        // The list's words in place of "w0", "w1", ... (rows of them).
        std::vector<std::string> words = {};
    };
    std::vector<Pair> pairs;
    bool dateSync = false;
    // The first section of each date, from the start date 1/1/2024.
    std::vector<uint32_t> dates = {1};
    // Sections after section 0 as (start block, text offset); none: one at 4.
    std::vector<std::pair<uint32_t, uint32_t>> sections;
    // Table-of-contents entries after the untitled entry 0, as (title, level).
    std::vector<std::pair<std::string, int>> tocEntries;
    // Verse-sync records after the zero record, as (packed key, data).
    std::vector<std::pair<uint32_t, uint32_t>> verses;
    // The streams left out ("WRDS", "TEXT", ...).
    std::set<std::string> omit;
    // The named streams added as they are: name, bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extraStreams;
    // The text's tokens: bytes, then what `write` adds; it may add sections
    // (the text's size tells where each starts).
    std::vector<uint8_t> tokens;
    std::function<void(cBkTextStg& text, cBkTextWriter& writer,
                       std::vector<std::pair<uint32_t, uint32_t>>& sections)>
        write;
    // Runs once every stream is written, before the book is committed: a
    // test damages the bytes a writer would not write (WriteAt).
    std::function<void(cBkStorage& book)> patch;
};

// The stream id of a four-character tag given at run time.
inline uint32_t TagOf(const char* tag) {
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 |
           uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
}

inline void WriteWordList(cBkStorage& book, uint32_t tag, const char* name,
                          const std::vector<std::string>& words,
                          const std::vector<int32_t>& numbers = {}) {
    cBkWordListStg list(tag);
    if ((name ? list.CreateNamed(name, &book) : list.Create(&book)) != kBkOK) return;
    list.SetCharWidth(1);
    list.SetCompTechnique(1);
    list.SetIndexMod(4);
    list.SetWordNumWidth(words.size() > 65535 ? 4 : 2);
    list.SetNumWordNumbers(static_cast<uint32_t>(numbers.size()));
    list.SetNumWords(static_cast<uint32_t>(words.size()));
    for (const std::string& w : words) list.AddWord(cQString(w.c_str()));
    for (int32_t n : numbers) list.AddWordNumber(n);
}

// A concordance of `rows` rows, row i holding section i + 1.
inline void WriteConcordance(cBkStorage& book, uint32_t tag, const char* name, int rows) {
    cConcordance c(rows);
    for (int i = 0; i < rows; ++i) c.Add(i, i + 1);
    if (name)
        c.StoreNamed(&book, name);
    else
        c.Store(&book, tag);
}

// Standard output goes nowhere while one lives (the general information
// prints its KeyString when it is finished).
class QuietStdout {
public:
    QuietStdout() {
        fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

// Writes the book at path; 0 or the first failed step's code.
inline int WriteReaderBook(const std::string& path, const ReaderBook& spec) {
    cBkStorage book;
    if (int code = book.Create(path.c_str())) return code;
    const auto wanted = [&](const char* stream) { return !spec.omit.count(stream); };
    std::vector<std::pair<uint32_t, uint32_t>> sections = spec.sections;
    if (wanted("INFO")) {
        QuietStdout quiet;
        cBkGenInfoStg info;
        info.Create(&book);
        info.SetVersions(static_cast<uint8_t>(spec.minMajor), static_cast<uint8_t>(spec.minMinor),
                         static_cast<uint8_t>(spec.major), static_cast<uint8_t>(spec.minor));
        info.SetIDs(7, 42, 1, 2);
        info.SetName(spec.name.c_str());
        info.SetAbbreviation(spec.abbreviation.c_str());
        if (!spec.attributes.empty()) info.SetWordAttributes(spec.attributes.c_str());
        info.SetIsABible(spec.bible);
        if (!spec.bible) info.SetSyncType(spec.syncType);
        info.SetBookLanguage(spec.language);
    }
    if (wanted("PUNC"))
        WriteWordList(book, kBkTag("PUNC"), nullptr, spec.punctuation, spec.punctuationNumbers);
    if (wanted("TEXT")) {
        cBkTextStg text;
        text.Create(&book);
        if (!spec.tokens.empty())
            text.AppendText(spec.tokens.data(), static_cast<uint32_t>(spec.tokens.size()));
        if (spec.write) {
            cBkTextWriter writer(&text);
            spec.write(text, writer, sections);
        }
    }
    if (wanted("SECT")) {
        cBkSectionStg stg;
        stg.Create(&book);
        stg.SetBlockWidth(4);
        stg.SetTextOffsetWidth(4);
        stg.AddSection(0, 4);
        if (sections.empty()) stg.AddSection(0, 4);
        for (const auto& [block, offset] : sections) stg.AddSection(block, offset);
    }
    if (wanted("PAGE")) {
        cBkTextIndexStg pages;
        pages.Create(&book);
        pages.AddValue(0);
        pages.WriteValues();
    }
    if (wanted("TOFC")) {
        cBkTOCStg toc;
        toc.Create(&book);
        toc.SetSectionWidth(2);
        toc.SetCharWidth(1);
        toc.Add("", 1, 0, 0);
        for (const auto& [title, level] : spec.tocEntries) toc.Add(title.c_str(), level, 0, 0);
    }
    if (wanted("SYNC")) {
        cBkVerseSyncStg sync;
        sync.Create(&book);
        sync.SetKeyWidth(3);
        sync.SetDataWidth(2);
        sync.SetIsABible(spec.bible ? 1 : 0);
        const uint8_t zero[3] = {};
        sync.AddEntry(zero, 0);
        for (const auto& [key, data] : spec.verses) {
            const uint8_t bytes[3] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                      static_cast<uint8_t>(key >> 16)};
            sync.AddEntry(bytes, data);
        }
    }
    if (wanted("WRDS")) WriteWordList(book, kBkTag("WRDS"), nullptr, spec.words, spec.wordNumbers);
    for (const ReaderBook::Pair& pair : spec.pairs) {
        std::vector<std::string> words = pair.words;
        if (words.empty())
            for (int i = 0; i < pair.rows; ++i) words.push_back("w" + std::to_string(i));
        if (*pair.list) WriteWordList(book, TagOf(pair.list), nullptr, words);
        if (*pair.concordance) WriteConcordance(book, TagOf(pair.concordance), nullptr, pair.rows);
    }
    for (const auto& [row, values] : spec.attributeLists) {
        WriteWordList(book, 0, (row + "WL").c_str(), values);
        WriteConcordance(book, 0, (row + "CONC").c_str(), static_cast<int>(values.size()));
    }
    if (spec.writeAffixes) WriteWordList(book, kBkTag("PXSX"), nullptr, spec.affixes);
    if (spec.dateSync) {
        cBkDateSyncStg dates;
        dates.Create(&book);
        dates.SetStartDate(1, 1, 2024);
        for (uint32_t section : spec.dates) dates.AddDate(section);
    }
    for (const auto& [name, bytes] : spec.extraStreams) {
        book.CreateStream(0, name.c_str());
        const uint32_t id = book.FindStream(name.c_str());
        if (!bytes.empty()) book.Write(id, static_cast<uint32_t>(bytes.size()), bytes.data());
    }
    if (spec.patch) spec.patch(book);
    return book.Commit();
}

}  // namespace vftest
