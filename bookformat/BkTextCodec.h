// The codec of the book text: the token stream of the TEXT substorage. Words
// and punctuation are referred to by their numbers in the WRDS and PUNC word
// lists; notes, no-index spans, Bible references, language changes, Strong's
// numbers, word-attribute values and capitalisation classes have codes of
// their own. Every number inside a token is big-endian.
//
// cBkTextWriter appends one token per call (the compiler's last pass writes
// through it); cBkTextReader decodes the token at an offset with all its
// numbers (the book reader's section decoder and the dump read through it).
// These two are the only places that know the codes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bookformat/BkTextStg.h"

class cBibleReference;

// What a token is, by its lead byte.
enum class eBkTextCode : uint8_t {
    kWord,            // 0x00-0x7F: rank (0x00-0x3E) or number
    kPunctuation,     // 0x80-0xBF: rank or number, blanks
    kNoIndexStart,    // 0xC1
    kNoIndexEnd,      // 0xC2
    kNoteStart,       // 0xC3 (aligned right) and 0xC7
    kNoteEnd,         // 0xC4
    kReference,       // 0xC8: data is the binary form, its length field included
    kLanguage,        // 0xCB: number is the language id
    kStrongsHebrew,   // 0xCC: number, suffix
    kStrongsGreek,    // 0xCD: number, suffix
    kEnd,             // 0xCE: end of the text of one text node
    kAttribute,       // 0xCF, 0xD0: attributeIndex, number (value), prefix, suffix
    kCapitalization,  // 0xE0-0xEF: wordClass (lead & 7), mask for class 7
    kNoBlank,         // 0xF0-0xF7
    kStop,            // 0xF8-0xFE: undefined, decoding stops
    kSpelledWord,     // 0xFF: data is the word's UTF-8
    kUnused,          // any other lead of 0xC0-0xDF: a byte that means nothing
};

// One decoded token. Fields that its code does not use keep their defaults.
struct cBkTextToken {
    eBkTextCode code = eBkTextCode::kUnused;
    uint8_t lead = 0;
    uint32_t size = 0;  // bytes of the whole token
    // Words and punctuation: the frequent rank, or -1 when `number` gives it.
    int rank = -1;
    // Word or punctuation number, language id, Strong's number, attribute value.
    uint32_t number = 0;
    int blanks = 0;           // punctuation: bit 0 a blank after, bit 1 a blank before
    int suffix = 0;           // Strong's: 0 none, 1 to 4 the letters a to d
    bool alignRight = false;  // note start 0xC3
    int attributeIndex = 0;
    int64_t prefixNumber = -1;  // attribute affix numbers, -1 for none
    int64_t suffixNumber = -1;
    int wordClass = 0;  // capitalisation class
    uint32_t mask = 0;  // class 7: bit 31 is the first character
    // Reference form or spelled-out word; valid until the reader's next Read.
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
};

// The limits of the format.
struct cBkTextLimits {
    static constexpr uint32_t kMaxWordNumber = 147453;
    static constexpr uint32_t kMaxPunctuationNumber = 66045;
    static constexpr int kWordRanks = 63;         // 0x00-0x3E
    static constexpr int kPunctuationRanks = 15;  // rank 15 is the escape
    static constexpr uint32_t kMaxHebrew = 16383;
    static constexpr uint32_t kMaxGreek = 8191;
    static constexpr int kMaxSuffix = 4;
    static constexpr uint32_t kMaxAttributeIndex = 255;
    static constexpr uint32_t kMaxLanguage = 0xFFFF;
    static constexpr uint32_t kMaxSpelledWord = 255;
};

// Answer of cBkTextWriter::AppendSpelledWord for a word longer than 255
// bytes: written, but cut at the last whole UTF-8 character within 255 bytes.
constexpr int kBkTextWordCut = 1;

class cBkTextWriter {
public:
    // text: attached for writing.
    explicit cBkTextWriter(cBkTextStg* text) : m_text(text) {}
    cBkTextWriter(const cBkTextWriter&) = delete;
    cBkTextWriter& operator=(const cBkTextWriter&) = delete;

    // Each call writes one token, or, when an argument lies outside what the
    // format holds, nothing and 103. Other codes are the container's.

    // A word of WRDS: its frequent rank (0 to 62; -1 when not frequent) or
    // its number (0 to 147453). When the class of this occurrence differs
    // from the class of the word as stored, its class code (with the mask for
    // class 7) comes first.
    int AppendWord(int rank, uint32_t number, int wordClass = 0, int storedClass = 0,
                   uint32_t mask = 0);
    // A word missing from WRDS, spelled out: its class code when the class is
    // not 0, then the word. Longer than 255 bytes: see kBkTextWordCut.
    int AppendSpelledWord(const char* bytes, uint32_t length, int wordClass = 0, uint32_t mask = 0);
    // The class code (0 to 7) alone; class 7 carries the mask.
    int AppendCapitalization(int wordClass, uint32_t mask = 0);
    // Rank 0 to 14, or -1 and the number (0 to 66045); blanks as in the token
    // (bits above 1 are ignored).
    int AppendPunctuation(int rank, uint32_t number, int blanks);
    int AppendNoIndexStart() { return AppendByte(0xC1); }
    int AppendNoIndexEnd() { return AppendByte(0xC2); }
    int AppendNoteStart(bool alignRight) { return AppendByte(alignRight ? 0xC3 : 0xC7); }
    int AppendNoteEnd() { return AppendByte(0xC4); }
    int AppendEnd() { return AppendByte(0xCE); }
    // Lead 0xF0; the compiler never writes it.
    int AppendNoBlank() { return AppendByte(0xF0); }
    // The reference in its binary form; displayFlags 0, kRefNoBook or
    // kRefVerseOnly (others count as 0).
    int AppendReference(const cBibleReference& reference, uint32_t displayFlags);
    int AppendLanguage(uint32_t languageId);
    // Number 1 to 16383, suffix 0 to 4.
    int AppendStrongsHebrew(uint32_t number, int suffix);
    // Number 1 to 8191, suffix 0 to 4.
    int AppendStrongsGreek(uint32_t number, int suffix);
    // Attribute index 0 to 255 and value number; prefix and suffix numbers
    // (-1 for none, else up to 0xFFFFFFFF) make the token 0xD0 when either is
    // present.
    int AppendAttribute(uint32_t index, uint32_t value, int64_t prefix = -1, int64_t suffix = -1);

private:
    int AppendByte(uint8_t lead) { return Append(&lead, 1); }
    int Append(const uint8_t* bytes, uint32_t n) {
        return m_text ? m_text->AppendText(bytes, n) : kBkErrNotOpen;
    }

    cBkTextStg* m_text;
    std::vector<uint8_t> m_reference;  // the reference form being written
};

class cBkTextReader {
public:
    // text: opened, or attached for writing (reads see what was appended).
    explicit cBkTextReader(cBkTextStg* text) : m_text(text) {}
    cBkTextReader(const cBkTextReader&) = delete;
    cBkTextReader& operator=(const cBkTextReader&) = delete;

    // The word escape 0x7F 0xFF counts from 16383 in books whose format major
    // is not 0 and minor is 20 or less (the oldest books a reader opens are
    // 1.20), from 81918 in all others.
    void SetFormatVersion(int major, int minor) { m_oldWordEscape = major != 0 && minor <= 20; }

    // Decodes the token at a stream offset. 0; 107 when the offset is at or
    // past the end of the text or the token does not fit before it (token
    // then holds nothing); otherwise the container's code of the read.
    int Read(uint32_t offset, cBkTextToken& token);

    // The end of the text: the stream offset after its last byte.
    uint32_t End() const { return m_text ? m_text->GetTextLength() : 0; }

private:
    // At least the fixed part of the longest token (0xD0 with three escaped
    // numbers, 20 bytes): a field that this many bytes from the token's start
    // do not hold lies past the end of the text.
    static constexpr uint32_t kFetch = 24;
    // Tokens are read from a block of the text, read at once, so that a walk
    // through the text makes one container read per block.
    static constexpr uint32_t kBlock = 16384;

    cBkTextStg* m_text;
    bool m_oldWordEscape = false;
    std::unique_ptr<uint8_t[]> m_block;
    uint32_t m_blockStart = 0;
    uint32_t m_blockLength = 0;
    std::unique_ptr<uint8_t[]> m_data;  // a reference or word longer than the block holds
    uint32_t m_dataCapacity = 0;
};
