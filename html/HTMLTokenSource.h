// cHTMLTokenSource: the whole assembled source text of a book, handed to the
// parser one token at a time through the parser's token callback (ReadToken,
// with the source as user data).
//
// It alone
//  1. cuts the text into tokens: text runs, comments and tags;
//  2. resolves conditional text ("<!if NAME>", "<!ifn NAME>", "<!else>",
//     "<!endif>" and the ls_if / ls_else / ls_endif tags) against the build's
//     condition words, so the parser sees only tokens of active sections and
//     never a conditional, a comment or any other "<!" declaration;
//  3. builds the block index: one pass over all active tokens that records
//     where each top-level block of the body starts and checks the nesting of
//     block-level tags with their implicit closes.
//
// Positions are byte offsets into the text. The last token returned is cached,
// so reading forward scans each token once. Failures are results: ReadToken
// answers false and leaves its reason, if any, in the error text with the
// source position it refers to. Fill the text before the first request; Reset
// starts over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "classlib/QIntArray.h"
#include "classlib/QMap.h"
#include "classlib/QString.h"
#include "html/HTMLTokenProvider.h"

class cHTMLTokenSource final : public cHTMLTokenProvider {
public:
    // ReadToken commands besides 0 (a token) and n >= 1 (the first token of block n).
    static constexpr int32_t kCommandExcerpt = -4;

    cHTMLTokenSource();
    ~cHTMLTokenSource() override;
    cHTMLTokenSource(const cHTMLTokenSource&) = delete;
    cHTMLTokenSource& operator=(const cHTMLTokenSource&) = delete;

    // Back to the state of a new source, keeping the condition words.
    void Reset();

    cQString& GetSourceText() { return m_text; }
    const cQString& GetSourceText() const { return m_text; }
    // Only the presence of a key matters; null or empty means no condition words.
    void SetConditionWords(const cQMapStringToString* words) { m_conditionWords = words; }
    const cQMapStringToString* GetConditionWords() const { return m_conditionWords; }
    // 0: fail silently; otherwise messages with source excerpts of ten times
    // this many bytes (at least 20).
    void SetReportLevel(uint32_t level) { m_reportLevel = level; }
    uint32_t GetReportLevel() const { return m_reportLevel; }

    const cQString& GetErrorText() const { return m_errorText; }
    int32_t GetErrorPosition() const { return m_errorPosition; }
    bool IsIndexBuilt() const { return m_indexBuilt; }
    const cQInt32Array& GetBlockStarts() const { return m_blockStarts; }
    void GetLastToken(int32_t& start, int32_t& end) const {
        start = m_lastStart;
        end = m_lastEnd;
    }

    // The token callback. Commands: 0 = the first active token at or after the
    // token at `position`, after passing over `count` tokens (0 or 1); n >= 1 =
    // the first token of block n; -4 = up to `count` bytes of source from
    // `position`. A negative count or a position at or past the end gives
    // false; so do all other commands. For 0 and n the answer is whether a
    // token was found; at the end of the input the text is empty and start and
    // end are the source length. A block request that fails because the block
    // index cannot be built answers start and end -1 (the reason is in the
    // error text), so that it is not taken for the end of the blocks.
    static bool ReadToken(void* userData, int32_t command, int32_t position, const char* textIn,
                          int32_t count, cQString& outText, int32_t& outStart, int32_t& outEnd,
                          void* extra);

    // The same requests through the parser's typed interface (commands 0, n
    // and -4). A token's text points into the source text; tags come cut and
    // named, so the parser does not cut and name them again.
    bool ReadTokenAt(int32_t position, int32_t count, cHTMLTokenView& token) override;
    bool ReadBlock(int32_t block, cHTMLTokenView& token) override;
    bool ReadExcerpt(int32_t position, int32_t length, cQString& out) override;
    bool QuerySourceText(const char* name, void* record) override;

    // The block-index pass over a whole text (ReadToken runs it on the first
    // block request). Fails on a nesting error, on elements left open (only
    // when reporting), on a missing "<!endif>" and on a comment or tag that is
    // never closed.
    // The active tokens the pass met, in order, so that requests after it
    // need not cut and name them again.
    struct cTokenTable {
        std::vector<int32_t> starts;
        std::vector<int8_t> ids;  // as ParseTag gives them (75 for text)
        // The ends of the tokens that another token's start does not end (one
        // before a comment, a conditional or an inactive stretch; the last):
        // index and end.
        std::vector<std::pair<int32_t, int32_t>> ends;
        std::vector<bool> endListed;  // per token: its end is in `ends`
        int32_t textLength = -1;      // of the text the table was made from
        void Clear();
    };
    static bool BuildBlockIndex(const cQString& source, cQInt32Array& blockStarts,
                                uint32_t reportLevel, cQString& errorText, int32_t& errorPosition,
                                const cQMapStringToString* conditionWords,
                                cTokenTable* tokens = nullptr);

    // "ERROR: Saw <seen> while looking for <expected>.\nOriginal tag starts
    // here: ...\nBad closing tag starts here: ..." with source excerpts.
    static void NestingErrorMessage(cQString& out, uint32_t reportLevel, int32_t expectedId,
                                    int32_t seenId, const cQString& source, int32_t seenPosition,
                                    int32_t openPosition);

private:
    // Every request starts by clearing the error text.
    void BeginRequest();
    bool Serve(int32_t position, int32_t count, cHTMLTokenView& token);
    // Serve from the token table: false when the request is not for a token
    // the table holds (it is then scanned for).
    bool ServeFromTable(int32_t position, int32_t count, cHTMLTokenView& token, bool& found);
    bool ServeBlock(int32_t block, cHTMLTokenView& token);

    cQString m_text;
    int32_t m_lastStart = 0;
    int32_t m_lastEnd = 0;
    int32_t m_lastId = 0;
    bool m_lastValid = false;  // m_lastStart / m_lastEnd hold a returned token
    int32_t m_lastIndex = -1;  // its index in the token table, when known
    cTokenTable m_tokens;      // filled with the block index
    bool m_indexBuilt = false;
    cQInt32Array m_blockStarts;
    cQString m_errorText;
    uint32_t m_reportLevel = 0;
    int32_t m_errorPosition = 0;
    const cQMapStringToString* m_conditionWords = nullptr;
    struct cScanScratch;  // buffers for evaluating conditionals, made on first use
    std::unique_ptr<cScanScratch> m_scratch;
};
