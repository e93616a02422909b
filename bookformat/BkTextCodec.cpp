#include "bookformat/BkTextCodec.h"

#include <cstring>
#include <new>

#include "bibleref/BibleReference.h"
#include "bookformat/BkCursor.h"

using L = cBkTextLimits;

namespace {

// The word escapes: two-byte numbers below 16383, then 0x3F and a u16, then
// 0x7F 0xFF and a u16.
constexpr uint32_t kWordEscape1 = 16383;
constexpr uint32_t kWordEscape2 = 81918;
// The punctuation escapes: a byte, 0xFF and a byte, 0xFF 0xFF and a u16.
constexpr uint32_t kPunctuationEscape1 = 255;
constexpr uint32_t kPunctuationEscape2 = 510;
// Attribute numbers: a u16 below these, else 0xFFFF and a u32.
constexpr uint32_t kValueEscape = 0xFFFF;
constexpr uint32_t kAffixNone = 0xFFFE;

// One token put together front to back before it is appended in one piece,
// so that a refused token leaves nothing behind.
struct cTokenOut {
    uint8_t bytes[8 + L::kMaxSpelledWord];
    uint32_t n = 0;

    void Put(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) bytes[n++] = static_cast<uint8_t>(value >> (8 * i));
    }
    void PutClass(int wordClass, uint32_t mask) {
        Put(0xE0 | wordClass, 1);
        if (wordClass == 7) Put(mask, 4);
    }
    void PutAffix(int64_t number) {
        if (number < 0) {
            Put(kAffixNone, 2);
        } else if (number < kAffixNone) {
            Put(static_cast<uint32_t>(number), 2);
        } else {
            Put(kValueEscape, 2);
            Put(static_cast<uint32_t>(number), 4);
        }
    }
};

bool IsClass(int wordClass) {
    return wordClass >= 0 && wordClass <= 7;
}
bool IsAffix(int64_t number) {
    return number >= -1 && number <= 0xFFFFFFFFll;
}

// Where a word longer than the length byte allows is cut: after the last
// whole UTF-8 character within the limit. A character is at most four bytes,
// so at most three continuation bytes are stepped back over; a longer run is
// no character and is cut at the limit.
uint32_t CutAtCharacter(const uint8_t* word) {
    uint32_t n = L::kMaxSpelledWord;
    for (int back = 0; back < 3 && (word[n] & 0xC0) == 0x80; ++back) --n;
    return (word[n] & 0xC0) == 0x80 ? L::kMaxSpelledWord : n;
}

}  // namespace

// ---- writing ------------------------------------------------------------------------

int cBkTextWriter::AppendWord(int rank, uint32_t number, int wordClass, int storedClass,
                              uint32_t mask) {
    if (rank < -1 || rank >= L::kWordRanks || !IsClass(wordClass)) return kBkErrBadArgument;
    if (rank < 0 && number > L::kMaxWordNumber) return kBkErrBadArgument;
    cTokenOut out;
    if (wordClass != storedClass) out.PutClass(wordClass, mask);
    if (rank >= 0) {
        out.Put(static_cast<uint32_t>(rank), 1);
    } else if (number < kWordEscape1) {
        out.Put(0x4000 | number, 2);
    } else if (number < kWordEscape2) {
        out.Put(0x3F, 1);
        out.Put(number - kWordEscape1, 2);
    } else {
        out.Put(0x7FFF, 2);
        out.Put(number - kWordEscape2, 2);
    }
    return Append(out.bytes, out.n);
}

int cBkTextWriter::AppendSpelledWord(const char* bytes, uint32_t length, int wordClass,
                                     uint32_t mask) {
    if (!IsClass(wordClass) || (!bytes && length)) return kBkErrBadArgument;
    const uint8_t* word = reinterpret_cast<const uint8_t*>(bytes);
    int answer = kBkOK;
    if (length > L::kMaxSpelledWord) {
        length = CutAtCharacter(word);
        answer = kBkTextWordCut;
    }
    cTokenOut out;
    if (wordClass != 0) out.PutClass(wordClass, mask);
    out.Put(0xFF, 1);
    out.Put(length, 1);
    if (length) memcpy(out.bytes + out.n, word, length);
    out.n += length;
    int code = Append(out.bytes, out.n);
    return code ? code : answer;
}

int cBkTextWriter::AppendCapitalization(int wordClass, uint32_t mask) {
    if (!IsClass(wordClass)) return kBkErrBadArgument;
    cTokenOut out;
    out.PutClass(wordClass, mask);
    return Append(out.bytes, out.n);
}

int cBkTextWriter::AppendPunctuation(int rank, uint32_t number, int blanks) {
    if (rank < -1 || rank >= L::kPunctuationRanks) return kBkErrBadArgument;
    if (rank < 0 && number > L::kMaxPunctuationNumber) return kBkErrBadArgument;
    const uint32_t lead = 0x80 | (blanks & 3) << 4;
    cTokenOut out;
    if (rank >= 0) {
        out.Put(lead | rank, 1);
        return Append(out.bytes, out.n);
    }
    out.Put(lead | 0x0F, 1);
    if (number < kPunctuationEscape1) {
        out.Put(number, 1);
    } else if (number < kPunctuationEscape2) {
        out.Put(0xFF, 1);
        out.Put(number - kPunctuationEscape1, 1);
    } else {
        out.Put(0xFFFF, 2);
        out.Put(number - kPunctuationEscape2, 2);
    }
    return Append(out.bytes, out.n);
}

int cBkTextWriter::AppendReference(const cBibleReference& reference, uint32_t displayFlags) {
    const int size = reference.BinaryReferenceSize();
    m_reference.resize(1 + static_cast<size_t>(size));
    m_reference[0] = 0xC8;
    int capacity = size;
    reference.EncodeBinaryReference(m_reference.data() + 1, capacity, displayFlags);
    if (capacity != size) return kBkErrBadArgument;
    return Append(m_reference.data(), static_cast<uint32_t>(m_reference.size()));
}

int cBkTextWriter::AppendLanguage(uint32_t languageId) {
    if (languageId > L::kMaxLanguage) return kBkErrBadArgument;
    cTokenOut out;
    out.Put(0xCB, 1);
    out.Put(languageId, 2);
    return Append(out.bytes, out.n);
}

int cBkTextWriter::AppendStrongsHebrew(uint32_t number, int suffix) {
    if (number < 1 || number > L::kMaxHebrew || suffix < 0 || suffix > L::kMaxSuffix)
        return kBkErrBadArgument;
    // The two suffix bits hold 0 to 2; 3 says that a byte with 3 or 4 follows.
    cTokenOut out;
    out.Put(0xCC, 1);
    out.Put(number << 2 | (suffix < 3 ? suffix : 3), 2);
    if (suffix >= 3) out.Put(suffix, 1);
    return Append(out.bytes, out.n);
}

int cBkTextWriter::AppendStrongsGreek(uint32_t number, int suffix) {
    if (number < 1 || number > L::kMaxGreek || suffix < 0 || suffix > L::kMaxSuffix)
        return kBkErrBadArgument;
    cTokenOut out;
    out.Put(0xCD, 1);
    out.Put(number << 3 | suffix, 2);
    return Append(out.bytes, out.n);
}

int cBkTextWriter::AppendAttribute(uint32_t index, uint32_t value, int64_t prefix, int64_t suffix) {
    if (index > L::kMaxAttributeIndex || !IsAffix(prefix) || !IsAffix(suffix))
        return kBkErrBadArgument;
    const bool affixes = prefix >= 0 || suffix >= 0;
    cTokenOut out;
    out.Put(affixes ? 0xD0 : 0xCF, 1);
    out.Put(index, 1);
    if (value < kValueEscape) {
        out.Put(value, 2);
    } else {
        out.Put(kValueEscape, 2);
        out.Put(value, 4);
    }
    if (affixes) {
        out.PutAffix(prefix);
        out.PutAffix(suffix);
    }
    return Append(out.bytes, out.n);
}

// ---- reading ------------------------------------------------------------------------

namespace {

// Decodes the fixed part of the token whose lead is the next byte of `in`, at
// stream offset `offset`. A reference or spelled-out word also gives where its
// data starts in the token and how long it is (dataAt stays 0 for the other
// codes). A field past the bytes fetched fails the cursor.
void DecodeFixedPart(cBkCursor& in, uint32_t offset, bool oldWordEscape, cBkTextToken& token,
                     uint32_t& dataAt, uint64_t& dataSize) {
    const uint32_t lead = in.BE(1);
    token.lead = static_cast<uint8_t>(lead);
    if (lead < 0x80) {
        token.code = eBkTextCode::kWord;
        if (lead < 0x3F) {
            token.rank = static_cast<int>(lead);
        } else if (lead == 0x3F) {
            token.number = kWordEscape1 + in.BE(2);
        } else {
            const uint32_t low = in.BE(1);
            if (lead == 0x7F && low == 0xFF)
                token.number = (oldWordEscape ? kWordEscape1 : kWordEscape2) + in.BE(2);
            else
                token.number = (lead & 0x3F) << 8 | low;
        }
    } else if (lead < 0xC0) {
        token.code = eBkTextCode::kPunctuation;
        token.blanks = static_cast<int>(lead >> 4 & 3);
        if ((lead & 0x0F) != 0x0F) {
            token.rank = static_cast<int>(lead & 0x0F);
        } else if (uint32_t p = in.BE(1); p != 0xFF) {
            token.number = p;
        } else if (uint32_t q = in.BE(1); q != 0xFF) {
            token.number = kPunctuationEscape1 + q;
        } else {
            token.number = kPunctuationEscape2 + in.BE(2);
        }
    } else if (lead >= 0xE0 && lead < 0xF0) {
        token.code = eBkTextCode::kCapitalization;
        token.wordClass = static_cast<int>(lead & 7);
        if (token.wordClass == 7) token.mask = in.BE(4);
    } else if (lead >= 0xF0 && lead < 0xF8) {
        token.code = eBkTextCode::kNoBlank;
    } else if (lead >= 0xF8 && lead < 0xFF) {
        token.code = eBkTextCode::kStop;
    } else if (lead == 0xFF) {
        token.code = eBkTextCode::kSpelledWord;
        dataSize = in.BE(1);
        dataAt = in.Offset() - offset;
    } else {
        switch (lead) {
            case 0xC1:
                token.code = eBkTextCode::kNoIndexStart;
                break;
            case 0xC2:
                token.code = eBkTextCode::kNoIndexEnd;
                break;
            case 0xC3:
            case 0xC7:
                token.code = eBkTextCode::kNoteStart;
                token.alignRight = lead == 0xC3;
                break;
            case 0xC4:
                token.code = eBkTextCode::kNoteEnd;
                break;
            case 0xC8: {
                // The form starts with its own size n: n - 1 in a byte, or 0
                // and n - 5 as a u32. The data is the whole form.
                token.code = eBkTextCode::kReference;
                dataAt = 1;
                const uint32_t first = in.BE(1);
                dataSize = first != 0 ? uint64_t{first} + 1 : uint64_t{in.BE(4)} + 5;
                break;
            }
            case 0xCB:
                token.code = eBkTextCode::kLanguage;
                token.number = in.BE(2);
                break;
            case 0xCC: {
                token.code = eBkTextCode::kStrongsHebrew;
                const uint32_t v = in.BE(2);
                token.number = v >> 2;
                token.suffix = static_cast<int>(v & 3);
                if (token.suffix == 3) token.suffix = static_cast<int>(in.BE(1));
                break;
            }
            case 0xCD: {
                token.code = eBkTextCode::kStrongsGreek;
                const uint32_t v = in.BE(2);
                token.number = v >> 3;
                token.suffix = static_cast<int>(v & 7);
                break;
            }
            case 0xCE:
                token.code = eBkTextCode::kEnd;
                break;
            case 0xCF:
            case 0xD0: {
                token.code = eBkTextCode::kAttribute;
                token.attributeIndex = static_cast<int>(in.BE(1));
                token.number = in.BE(2);
                if (token.number == kValueEscape) token.number = in.BE(4);
                if (lead == 0xD0) {
                    for (int64_t* affix : {&token.prefixNumber, &token.suffixNumber}) {
                        const uint32_t a = in.BE(2);
                        *affix = a == kAffixNone     ? int64_t{-1}
                                 : a == kValueEscape ? int64_t{in.BE(4)}
                                                     : int64_t{a};
                    }
                }
                break;
            }
            default:
                token.code = eBkTextCode::kUnused;
                break;
        }
    }
}

}  // namespace

int cBkTextReader::Read(uint32_t offset, cBkTextToken& token) {
    token = cBkTextToken{};
    if (!m_text) return kBkErrNotOpen;
    const uint32_t end = End();
    if (offset >= end) return kBkErrPastEnd;
    // The block holds the token's fixed part, or all the text has from the
    // offset; else it is read again from the offset.
    const uint32_t want = end - offset < kFetch ? end - offset : kFetch;
    if (!m_block || offset < m_blockStart ||
        uint64_t{offset} + want > uint64_t{m_blockStart} + m_blockLength) {
        if (!m_block) {
            m_block.reset(new (std::nothrow) uint8_t[kBlock]);
            if (!m_block) return kBkErrNoMemory;
        }
        uint32_t n = end - offset < kBlock ? end - offset : kBlock;
        m_blockStart = offset;
        m_blockLength = 0;
        if (int code = m_text->ReadText(offset, m_block.get(), &n)) return code;
        if (n == 0) return kBkErrPastEnd;
        m_blockLength = n;
    }
    const uint8_t* bytes = m_block.get() + (offset - m_blockStart);
    const uint32_t fetched = m_blockStart + m_blockLength - offset;

    cBkCursor in(bytes, fetched, offset);
    uint32_t dataAt = 0;
    uint64_t dataSize = 0;
    DecodeFixedPart(in, offset, m_oldWordEscape, token, dataAt, dataSize);
    if (!in.Ok() || uint64_t{offset} + dataAt + dataSize > end) {
        token = cBkTextToken{};
        return kBkErrPastEnd;
    }
    if (dataAt == 0) {
        token.size = in.Offset() - offset;
        return kBkOK;
    }
    token.size = dataAt + static_cast<uint32_t>(dataSize);
    token.dataSize = static_cast<uint32_t>(dataSize);
    if (token.size <= fetched) {
        token.data = bytes + dataAt;
        return kBkOK;
    }
    // Longer than the block holds: read it whole. Its size was checked
    // against the text above, so the buffer never grows past what the stream
    // holds.
    if (m_dataCapacity < token.dataSize) {
        m_data.reset(new (std::nothrow) uint8_t[token.dataSize]);
        m_dataCapacity = m_data ? token.dataSize : 0;
    }
    uint32_t n = token.dataSize;
    int code = m_data ? m_text->ReadText(offset + dataAt, m_data.get(), &n) : kBkErrNoMemory;
    if (code == kBkOK && n != token.dataSize) code = kBkErrPastEnd;
    if (code) {
        token = cBkTextToken{};
        return code;
    }
    token.data = m_data.get();
    return kBkOK;
}
