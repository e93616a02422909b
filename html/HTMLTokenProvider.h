// cHTMLTokenProvider: where the parse tree reads its tokens in token mode.
// The token source (cHTMLTokenSource) is one; cHTMLTokenCallbackAdapter puts
// any token callback of the system's own form behind the same interface, so
// the callback and its untyped user data stay at the edge.
#pragma once

#include <climits>
#include <cstdint>

#include "classlib/QString.h"

// The token callback: (user data, command, position, text in, count, out
// text, out start, out end, extra) -> bool. Commands: 0 = the first active
// token at or after the token at `position` after passing over `count` tokens;
// n >= 1 = the first token of block n; -4 = an excerpt of `count` bytes from
// `position`; -3 = a source-text query (text in: the name, extra: the
// caller's record).
using tHTMLTokenCallback = bool (*)(void* userData, int32_t command, int32_t position,
                                    const char* textIn, int32_t count, cQString& outText,
                                    int32_t& outStart, int32_t& outEnd, void* extra);

// One token as a provider hands it over. The text stays valid until the next
// request to the same provider. A tag id of kUnknownTagId means the parser
// tokenizes the text itself; a provider that has cut the token already gives
// its id (the id ParseTag would give) and the text ends where the tag ends.
// Start and end come in as the caller's current token and stay so when the
// provider has nothing to say about them.
struct cHTMLTokenView {
    static constexpr int32_t kUnknownTagId = INT32_MIN;

    const char* text = "";
    int32_t length = 0;  // 0: no token (the end of the input)
    int32_t start = 0;   // source offsets, end exclusive
    int32_t end = 0;
    int32_t tagId = kUnknownTagId;
};

class cHTMLTokenProvider {
public:
    virtual ~cHTMLTokenProvider() = default;

    // The first active token at or after the token at `position`, after
    // passing over `count` tokens (0 or 1); false at the end of the input.
    virtual bool ReadTokenAt(int32_t position, int32_t count, cHTMLTokenView& token) = 0;
    // The first token of top-level block n >= 1; false past the last block.
    virtual bool ReadBlock(int32_t block, cHTMLTokenView& token) = 0;
    // Up to `length` bytes of source from `position`, for an error's excerpt.
    virtual bool ReadExcerpt(int32_t position, int32_t length, cQString& out) = 0;
    // QuerySourceText of the parse tree.
    virtual bool QuerySourceText(const char* name, void* record) = 0;
};

// A token callback with its user data as a provider.
class cHTMLTokenCallbackAdapter final : public cHTMLTokenProvider {
public:
    cHTMLTokenCallbackAdapter(tHTMLTokenCallback callback, void* userData)
        : m_callback(callback), m_userData(userData) {}

    bool ReadTokenAt(int32_t position, int32_t count, cHTMLTokenView& token) override;
    bool ReadBlock(int32_t block, cHTMLTokenView& token) override;
    bool ReadExcerpt(int32_t position, int32_t length, cQString& out) override;
    bool QuerySourceText(const char* name, void* record) override;

private:
    bool Read(int32_t command, int32_t position, int32_t count, cHTMLTokenView& token);

    tHTMLTokenCallback m_callback;
    void* m_userData;
    cQString m_text;  // the last token's text
};
