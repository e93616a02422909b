/*
 * Opens a book container and turns its tokenised text into readable, lightly marked-up text.
 * OpenBook must succeed first: it checks the versions, opens the streams a book must have and then
 * those it may lack. DecodeSectionText then reads token after token, and the Decode methods append
 * to the shared buffer m_built, while cDecodeState carries blanks, notes and pending capitals from
 * one token to the next. What they append is closed by EndPiece, which can drop it again or note
 * its end so that right-to-left text can be put together in reverse. GetBookInfo identifies a book
 * without a reader.
 */
#include "bookformat/BkBookReader.h"

#include <charconv>
#include <cstring>

#include "html/HTMLRenderConfiguration.h"
#include "html/InterlinearRowTable.h"

namespace {

// The decoded text's marker bytes.
constexpr char kWordStart = 0x01;
// A shown attribute is the start byte, its index in decimal, a field byte and its word, then
// perhaps two more fields for prefix and suffix. The end byte comes once, after the last attribute
// of a run, not after each one.
constexpr char kAttributeStart = 0x02;
constexpr char kAttributeEnd = 0x03;
constexpr char kAttributeField = 0x04;
// Followed by 'g' or 'h', the number in decimal and perhaps one letter.
constexpr char kGreekMarker = 0x05;
constexpr char kHebrewMarker = 0x06;

// Pending capitalisations, each noted by itself.
enum : int { kPendingFirst = 1, kPendingAll = 2, kPendingHyphens = 4, kPendingMask = 8 };

// 111 or 112 for a book this reader must refuse, else 0.
int CheckVersions(const cBkGenInfoStg& info) {
    int minMajor, minMinor, fileMajor, fileMinor;
    info.GetVersions(&minMajor, &minMinor, &fileMajor, &fileMinor);
    // The book's minimum is compared major first; the minor counts only when the majors are equal.
    if (minMajor > kBkReaderVersionMajor ||
        (minMajor == kBkReaderVersionMajor && minMinor > kBkReaderVersionMinor))
        return kBkErrNeedsNewerReader;
    // A Bible needs a higher minor than other books: with 25 another book passes and a Bible is
    // refused.
    if (fileMinor < 20 || (info.IsABible() && fileMinor < 27)) return kBkErrFormatTooOld;
    return kBkOK;
}

// A word list and its concordance, both opened or both dropped.
bool OpenPair(cBkStorage* book, uint32_t listTag, uint32_t concordanceTag,
              std::unique_ptr<cBkWordListStg>& list, std::unique_ptr<cBkConcordStg>& concordance) {
    list = std::make_unique<cBkWordListStg>(listTag);
    concordance = std::make_unique<cBkConcordStg>(concordanceTag);
    // When the list fails to open the concordance is not tried. Since both are dropped together, a
    // list that is not null has its concordance beside it.
    if (list->Open(book) == kBkOK && concordance->Open(book) == kBkOK) return true;
    list.reset();
    concordance.reset();
    return false;
}

// ---- capitalisers ---------------------------------------------------------------------

enum class eCapitals { kFirst, kAll, kAfterHyphens, kMask };

bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The bytes of the character at p[0] (at most `left`) and its value: a lead
// byte from 0xC0 with its continuation bytes within the word makes one
// character, anything else is one byte.
int CharacterAt(const uint8_t* p, int left, uint32_t* value) {
    const uint8_t b = p[0];
    *value = b;
    // The lead byte tells the length. For C3 A9 it is 2, and the value is 3 shifted left by 6 plus
    // 0x29, which is 0xE9.
    const int length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
    // A character cut off by the end of the word counts as a single byte, so nothing past the word
    // is read and the caller still moves on.
    if (length == 1 || length > left) return 1;
    for (int k = 1; k < length; ++k)
        if (!IsContinuation(p[k])) return 1;
    if (length == 2)
        *value = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    else if (length == 3)
        *value = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    else
        *value = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    return length;
}

// The capital of one character as UTF-8 into out; its byte count, 0 when the
// character stays as it is.
int CapitalOf(const uint8_t* p, int length, uint32_t value, uint8_t out[3]) {
    if (length == 1) {
        if (p[0] >= 0xC0) return 0;  // a lead byte standing alone
        // The mask keeps the result within one byte before it is compared with the input.
        const int upper = cQString::ToUpper(p[0]) & 0xFF;
        if (upper == p[0]) return 0;
        out[0] = static_cast<uint8_t>(upper);
        return 1;
    }
    if (value > 0xFFFF) return 0;  // beyond the 16-bit mapping
    // The byte count of the capital can differ from that of the input, which is why Capitalize has
    // a second way of storing it.
    const unsigned upper = static_cast<unsigned>(cQString16::ToUpper(static_cast<int>(value)));
    if (upper == value) return 0;
    // The three bytes of out are enough for the UTF-8 form of a 16-bit value.
    return cQString::EncodeUTF8Char(upper, out);
}

// Walks the word by characters, not bytes: i is the byte position and index the character number
// that the rules and the mask refer to. Capitals of unchanged length are written in place, and the
// first one of another length switches to copying.
void Capitalize(cQString& word, eCapitals which, uint32_t mask) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(word.GetData());
    const int n = word.GetLength();
    // A capital of another length moves the rest: from there the word is
    // copied into `rebuilt`, which then replaces it.
    cQString rebuilt;
    bool rebuilding = false;
    bool afterHyphen = false;
    for (int i = 0, index = 0; i < n; ++index) {
        uint32_t value;
        const int length = CharacterAt(p + i, n - i, &value);
        bool wanted;
        switch (which) {
            case eCapitals::kFirst:
                wanted = index == 0;
                break;
            case eCapitals::kAll:
                wanted = true;
                break;
            case eCapitals::kAfterHyphens:
                // The first character counts as well, so "anna-maria" becomes "Anna-Maria".
                wanted = index == 0 || afterHyphen;
                break;
            default:
                // The top bit of the mask stands for the first character: 0xA0000000 capitalises
                // characters 0 and 2. The test for 32 comes first because a negative shift count
                // would be undefined.
                wanted = index < 32 && (mask >> (31 - index) & 1);
                break;
        }
        uint8_t capital[3];
        const int capitalLength = wanted ? CapitalOf(p + i, length, value, capital) : 0;
        // Once rebuilding has begun, writing in place would change the old word and be lost, so
        // this way is closed from then on.
        if (capitalLength && capitalLength == length && !rebuilding) {
            memcpy(word.GetData() + i, capital, static_cast<size_t>(length));
        } else if (capitalLength || rebuilding) {
            if (!rebuilding) {
                rebuilding = true;
                rebuilt.Reserve(n + 8);
                // Takes over what lies before this character, including capitals already written
                // in place.
                rebuilt.Append(word.GetData(), i);
            }
            // While rebuilding, unchanged characters have to be copied too, or they would be
            // missing from the result.
            if (capitalLength)
                rebuilt.Append(reinterpret_cast<const char*>(capital), capitalLength);
            else
                rebuilt.Append(reinterpret_cast<const char*>(p + i), length);
        }
        // Noted before i moves on, for use by the next character.
        afterHyphen = length == 1 && p[i] == '-';
        i += length;
        const bool done = (which == eCapitals::kFirst && index == 0) ||
                          (which == eCapitals::kMask && index >= 31);
        // Nothing after this point can change, so the walk ends early. A rebuilt word still needs
        // its remaining bytes, and i already stands behind the current character.
        if (done) {
            if (rebuilding) rebuilt.Append(reinterpret_cast<const char*>(p + i), n - i);
            break;
        }
    }
    if (rebuilding) word = std::move(rebuilt);
}

}  // namespace

void CapitalizeFirst(cQString& word) {
    Capitalize(word, eCapitals::kFirst, 0);
}
void CapitalizeAll(cQString& word) {
    Capitalize(word, eCapitals::kAll, 0);
}
void CapitalizeAfterHyphens(cQString& word) {
    Capitalize(word, eCapitals::kAfterHyphens, 0);
}
void CapitalizeByMask(cQString& word, uint32_t mask) {
    Capitalize(word, eCapitals::kMask, mask);
}

// ---- opening ---------------------------------------------------------------------------

cBkBookReader::cBkBookReader()
    : m_words(kBkTag("WRDS")), m_nodes(kBkTag("NODE")), m_tokens(&m_text) {}

cBkBookReader::~cBkBookReader() {
    // The optional lists first, then the members in reverse order; the
    // container, the base, goes last.
    m_affixes.reset();
    m_attributeConcordances.clear();
    m_attributeLists.clear();
    m_commentarySyncConcordance.reset();
    m_commentarySyncs.reset();
    m_verseConcordance.reset();
    m_verseIndex.reset();
    m_wordSyncConcordance.reset();
    m_wordSyncs.reset();
    m_phoneticConcordance.reset();
    m_phoneticKeys.reset();
    m_stemConcordance.reset();
    m_stems.reset();
    m_punctuation.reset();
}

// Returns the first error code and opens nothing further. A failure among the required streams
// refuses the book, while the lists opened later may be absent without an error.
int cBkBookReader::OpenBook(const char* path) {
    if (int code = Open(path)) return code;
    if (int code = m_genInfo.Open(this)) return code;
    // Comes before the other streams are opened, so a book in an unsuitable format is refused by
    // its version and not by some later failure.
    if (int code = CheckVersions(m_genInfo)) return code;
    int minMajor, minMinor, major, minor;
    m_genInfo.GetVersions(&minMajor, &minMinor, &major, &minor);
    // The token reader must know the format version before DecodeSectionText reads through it.
    m_tokens.SetFormatVersion(major, minor);

    if (!m_punctuation) m_punctuation = std::make_unique<cBkWordListStg>(kBkTag("PUNC"));
    // The memos forget the words of a book opened before. They fetch words on demand, so they may
    // be attached before the lists themselves are opened.
    m_wordMemo.Reset(&m_words);
    m_punctuationMemo.Reset(m_punctuation.get());
    if (int code = m_punctuation->Open(this)) return code;
    if (int code = m_sections.Open(this)) return code;
    if (int code = m_pageIndex.Open(this)) return code;
    if (int code = m_text.Open(this)) return code;
    if (int code = m_toc.Open(this)) return code;
    if (int code = m_verseSync.OpenWithVersion(this, major, minor)) return code;
    if (int code = m_words.Open(this)) return code;

    // An absent stream is accepted, but one that is present and cannot be opened refuses the book.
    if (uint32_t id = FindStream("IMAGES")) {
        if (int code = m_images.OpenNested(this, id)) return code;
    }
    if (uint32_t id = FindStream("BIBLEREF")) {
        if (int code = m_bibleRefFiles.OpenNested(this, id)) return code;
    }
    // Without these streams the two stay attached to nothing.
    cBkStreamTable& streams = GetStreamTable();
    // Here a failure to open merely leaves the flag false, as if the book had no such stream.
    m_hasDateSync = streams.FindById(kBkTag("DATE")) && m_dateSync.Open(this) == kBkOK;
    m_hasNodes = streams.FindById(kBkTag("NODE")) && m_nodes.Open(this) == kBkOK;

    // CheckVersions has refused minors below 20, so the pairs under the tests for 4 and 6 are
    // tried for every book that gets here. OpenPair's answer is ignored: a null list tells that
    // the book lacks the pair.
    if (minor > 4 || major > 1) {
        OpenPair(this, kBkTag("VIDX"), kBkTag("VCON"), m_verseIndex, m_verseConcordance);
        OpenPair(this, kBkTag("WSYN"), kBkTag("WSCN"), m_wordSyncs, m_wordSyncConcordance);
    }
    if (minor > 6 || major > 1)
        OpenPair(this, kBkTag("VSYN"), kBkTag("VSCN"), m_commentarySyncs,
                 m_commentarySyncConcordance);
    if (minor > 31 || major > 1) {
        OpenPair(this, kBkTag("STEM"), kBkTag("STMC"), m_stems, m_stemConcordance);
        OpenPair(this, kBkTag("PHON"), kBkTag("PHNC"), m_phoneticKeys, m_phoneticConcordance);
    }
    if ((minor > 33 || major > 1) && m_genInfo.HasWordAttributes()) OpenAttributeLists();

    // Set last, so a failed opening does not record its path here.
    m_path.SetFromUTF8(path);
    return kBkOK;
}

// Opens one word list and one concordance for each attribute row, keeping the row number as the
// index in both vectors. DecodeAttribute relies on that to go from a token's attribute index to
// its list.
void cBkBookReader::OpenAttributeLists() {
    const cInterlinearRowTable* rows = m_genInfo.GetWordAttributeTable();
    int count = rows ? rows->GetRowCount() : 0;
    if (count > kMaxAttributeRows) count = kMaxAttributeRows;
    if (count < 0) count = 0;
    // Sized up front with null pointers, so a row that is skipped below still holds its place and
    // the later rows keep their numbers.
    m_attributeLists.resize(static_cast<size_t>(count));
    m_attributeConcordances.resize(static_cast<size_t>(count));
    cQString name;
    for (int i = 0; i < count; ++i) {
        // The tag is 0 because these streams are found by name: a row named ABC uses ABCWL and
        // ABCCONC.
        auto list = std::make_unique<cBkWordListStg>(0);
        auto concordance = std::make_unique<cBkConcordStg>(0);
        name = rows->GetRowName(i);
        name += "WL";
        if (list->OpenNamed(this, name.GetData()) != kBkOK) continue;
        name = rows->GetRowName(i);
        name += "CONC";
        if (concordance->OpenNamed(this, name.GetData()) != kBkOK) continue;
        // Stored only after both have opened, so a row has either the pair or two nulls.
        m_attributeLists[i] = std::move(list);
        m_attributeConcordances[i] = std::move(concordance);
    }
    // One list serves the prefixes and suffixes of all rows. Without it, DecodeAttribute leaves
    // those fields empty.
    m_affixes = std::make_unique<cBkWordListStg>(kBkTag("PXSX"));
    if (m_affixes->Open(this) != kBkOK) m_affixes.reset();
}

// Null stands both for a row out of range and for a row whose streams did not open, so callers
// have one test to make.
cBkWordListStg* cBkBookReader::GetAttributeList(int row) {
    return row >= 0 && row < GetAttributeRowCount() ? m_attributeLists[row].get() : nullptr;
}

cBkConcordStg* cBkBookReader::GetAttributeConcordance(int row) {
    return row >= 0 && row < GetAttributeRowCount() ? m_attributeConcordances[row].get() : nullptr;
}

bool cBkBookReader::HasAbbreviation() {
    cQString text;
    int code = kBkOK;
    // Only the code matters here; the text fetched along with it is thrown away.
    m_genInfo.GetAbbreviation(text, false, &code);
    return code == kBkOK;
}

// Finds the section holding a word in two steps: by block first, then by word number among the
// sections that start in that block. Answers -1 when no section is found or the word lies before
// the first one.
int cBkBookReader::FindSectionAt(uint32_t block, uint32_t wordNumber) {
    int i = -1;
    m_sections.FindSectionByBlock(&i, block);
    if (i < 0) return -1;
    const auto startBlock = [this](int section) {
        uint32_t start = kBkNone, offset = 0;
        m_sections.GetSection(static_cast<uint32_t>(section), &start, &offset);
        return start;
    };
    // Entry n of the verse sync is read as belonging to section n, with its data as the number of
    // the word the section starts at.
    const auto startWord = [this](int section) {
        uint8_t key[4];
        uint32_t data = 0;
        m_verseSync.GetEntry(static_cast<uint32_t>(section), key, &data);
        return data;
    };
    // A section starting before the block holds all of it.
    if (startBlock(i) != block) return i;
    // The block can begin with the tail of the previous section. If section 4 starts in this block
    // at word 100, word 90 belongs to section 3; for section 0 this gives -1.
    if (startWord(i) > wordNumber) return i - 1;
    // Several sections can start in one block, and the last one starting at or before the word is
    // wanted. With section 4 at word 100 and section 5 at word 140, word 120 stays in 4 and word
    // 150 moves on to 5.
    const int count = static_cast<int>(m_sections.GetNumSections());
    while (i + 1 < count && startBlock(i + 1) == block && startWord(i + 1) <= wordNumber) ++i;
    return i;
}

// ---- decoding --------------------------------------------------------------------------

void cBkBookReader::cWordMemo::Reset(cBkWordListStg* list) {
    // Clearing the bytes ends the life of the views handed out from them earlier.
    m_list = list;
    m_entries.clear();
    m_bytes.clear();
}

// Gives word n and its flags, from the memo when it is there and else from the list. The view
// points into m_bytes or into scratch, so it must be used before the next Get and before scratch
// changes.
std::string_view cBkBookReader::cWordMemo::Get(uint32_t n, cQString& scratch, int* flags) {
    if (n < m_entries.size() && m_entries[n] != kUnset) {
        // An entry packs the flags into the top two bits, the offset in m_bytes into the next 30
        // and the length into the low 32. Length 5 at offset 300 with flags 1 is 1 shifted by 62,
        // 300 shifted by 32, and 5, joined by or.
        const uint64_t e = m_entries[n];
        *flags = static_cast<int>(e >> 62);
        return std::string_view(m_bytes.data() + (e >> 32 & 0x3FFFFFFF), static_cast<uint32_t>(e));
    }
    scratch.MakeEmpty();
    // Without a list the word comes out empty.
    if (m_list) m_list->GetWord(n, scratch);
    const std::string_view word(scratch.GetData(), static_cast<size_t>(scratch.GetLength()));
    *flags = TextFlags(word);
    // Word numbers past what a token can hold, or past the list, are not kept.
    if (!m_list || n >= m_list->GetNumWords() || n > cBkTextLimits::kMaxWordNumber ||
        m_bytes.size() + word.size() > kMaxBytes)
        return word;
    // Gaps are filled with kUnset. The tests above bound n, so a wild number from a damaged book
    // cannot blow up the table.
    if (n >= m_entries.size()) m_entries.resize(n + 1, kUnset);
    // The current size of m_bytes is the word's offset, so the entry must be made before the
    // append. kMaxBytes has to stay within what 30 bits can hold, and the flags within two bits.
    m_entries[n] = uint64_t(*flags) << 62 | uint64_t(m_bytes.size()) << 32 | word.size();
    m_bytes.append(word);
    return word;
}

int cBkBookReader::cWordMemo::TextFlags(std::string_view text) {
    int flags = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&' || c == '<' || c == '>') flags |= kHasMarkup;
        // Near the end of the text substr gives fewer than three bytes and the comparison fails,
        // with no read past the end.
        if (c == '\xE2' && text.substr(i, 3) == "\xE2\x80\x8B") flags |= kHasZeroWidthSpace;
    }
    return flags;
}

// What one call of DecodeSectionText knows: first the choices taken from its options and
// configuration, then, from afterWord on, what changes from token to token.
struct cBkBookReader::cDecodeState {
    // kBkNone means no end offset, and the end token then finishes the decoding.
    uint32_t endOffset = kBkNone;
    bool rightToLeft = false;
    bool showNotes = true;
    bool languageTags = false;
    bool anchors = true;
    bool wordStartMarkers = true;
    bool hideAttributes = false;
    bool spoken = false;
    const cQString* linkPrefix = nullptr;
    const cQString* linkSuffix = nullptr;
    bool hideAllAttributes = false;
    uint64_t hiddenAttributes[4] = {};  // one bit per attribute index
    // Stays -1 without an attribute table, which makes DecodeAttribute reject each index as too
    // high.
    int attributeRows = -1;
    int bookLanguage = 1033;

    // The last thing written was a word or a reference, so a following word needs a blank between
    // them.
    bool afterWord = false;
    bool inNote = false;
    bool inLanguage = false;
    int pending = 0;
    uint32_t mask = 0;
    bool inRun = false;  // a run of attribute tokens is being decoded
    bool runShown = false;
    // The size of m_built when the run began, handed to EndPiece when it ends.
    size_t runStart = 0;

    bool IsHidden(int index) const {
        // The index must be 0 to 255: index 70 is bit 6 of the second number.
        return hideAllAttributes || (hiddenAttributes[index >> 6] >> (index & 63) & 1);
    }
};

namespace {

// Appends text with '&', '<' and '>' as character references and, when asked,
// every U+200B (E2 80 8B) left out.
void AppendEscaped(std::string& out, std::string_view text, bool markup, bool dropZeroWidth) {
    // The usual case, copied in one go; the flags from TextFlags exist to make this shortcut
    // possible.
    if (!markup && !dropZeroWidth) {
        out.append(text);
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (dropZeroWidth && c == '\xE2' && text.substr(i, 3) == "\xE2\x80\x8B") {
            // Together with the loop's own step this passes over the three bytes.
            i += 2;
        } else {
            out += c;
        }
    }
}

// Whether text at i holds a whole character reference: "&name;", "&#123;" or
// "&#x1F;".
bool StartsReference(std::string_view text, size_t i) {
    // The caller has checked that text[i] is the ampersand; this looks at what follows it.
    size_t j = i + 1;
    const auto isAlnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    if (j < text.size() && text[j] == '#') {
        ++j;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex) ++j;
        const size_t digits = j;
        while (j < text.size() && (hex ? isHex(text[j]) : (text[j] >= '0' && text[j] <= '9'))) ++j;
        // At least one digit and the semicolon are required, so "&#;" and "&#x;" are no
        // references.
        return j > digits && j < text.size() && text[j] == ';';
    }
    const size_t name = j;
    while (j < text.size() && isAlnum(text[j])) ++j;
    // A name may hold digits but not begin with one. "AT&T" fails for want of a semicolon, so its
    // ampersand gets escaped.
    return j > name && j < text.size() && text[j] == ';' &&
           !(text[name] >= '0' && text[name] <= '9');
}

// A word with '<', '>' and every '&' that starts no reference escaped.
void AppendWordEscaped(std::string& out, std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&' && !StartsReference(word, i))
            out += "&amp;";
        else
            out += c;
    }
}

void AppendDecimal(std::string& out, uint32_t value) {
    // The largest value, 4294967295, has ten digits, so the buffer suffices, and the append goes
    // by length without a terminator.
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace

bool cBkBookReader::OutEndsWithBlank(const cDecodeState& state) const {
    // Right to left, the out text ends with the first piece made.
    const size_t last = state.rightToLeft ? m_pieceEnds.front() - 1 : m_built.size() - 1;
    // There must be text already: with an empty buffer the index would wrap round.
    // DecodePunctuation tests for that before it asks.
    return m_built[last] == ' ';
}

// Closes what was appended since start. The Decode methods write without asking whether a note is
// hidden, and this is the one place where such text is cut off again.
void cBkBookReader::EndPiece(cDecodeState& state, size_t start) {
    if (state.inNote && !state.showNotes) {
        m_built.resize(start);
        return;
    }
    // Just the ends are kept, since a piece begins where the one before it ended. An empty piece
    // is not recorded.
    if (state.rightToLeft && m_built.size() > start) m_pieceEnds.push_back(m_built.size());
}

// The whole run is closed as one piece, so its attributes keep their order in right-to-left text.
// A run with nothing shown gets no end byte.
void cBkBookReader::EndRun(cDecodeState& state) {
    if (!state.inRun) return;
    if (state.runShown) m_built += kAttributeEnd;
    EndPiece(state, state.runStart);
    state.inRun = false;
}

void cBkBookReader::DecodeWord(cDecodeState& state, std::string_view word, bool spelled,
                               bool markup) {
    // Capitals are applied to a copy in m_word, since the view may point into the memo, whose
    // stored spelling must stay as it is for later uses.
    if (state.pending) {
        // The word may be m_word already (a word the memo does not keep).
        if (word.data() != m_word.GetData()) {
            m_word.MakeEmpty();
            m_word.Append(word.data(), static_cast<int>(word.size()));
        }
        // One rule is applied even when several are pending: first letter before all letters, then
        // hyphens, then the mask.
        if (state.pending & kPendingFirst)
            CapitalizeFirst(m_word);
        else if (state.pending & kPendingAll)
            CapitalizeAll(m_word);
        else if (state.pending & kPendingHyphens)
            CapitalizeAfterHyphens(m_word);
        else
            CapitalizeByMask(m_word, state.mask);
        // The view is taken anew because capitalising can change the length of the word and move
        // its bytes.
        word = std::string_view(m_word.GetData(), static_cast<size_t>(m_word.GetLength()));
    }
    const size_t start = m_built.size();
    // Right to left, the blank goes behind the word instead, since the pieces are reversed later:
    // after "A", the piece "B " ends up in front and gives "B A".
    if (state.afterWord && !state.rightToLeft) m_built += ' ';
    // Within a note, words from the list get no start marker, while spelled words do.
    if (state.wordStartMarkers && (spelled || !state.inNote)) m_built += kWordStart;
    // Words are HTML: entities of letters ("caf&eacute;") stay as they are;
    // a '<', a '>' or an '&' that starts no reference (none in the words the
    // builder stores, but possible in any book) become references.
    if (markup)
        AppendWordEscaped(m_built, word);
    else
        m_built.append(word);
    if (state.afterWord && state.rightToLeft) m_built += ' ';
    state.afterWord = true;
    // A pending capital is used up by one word, also when EndPiece then drops that word with a
    // hidden note.
    state.pending = 0;
    EndPiece(state, start);
}

void cBkBookReader::DecodePunctuation(cDecodeState& state, const cBkTextToken& token) {
    // A rank of 0 or more has to be translated by the list into a word number; otherwise the token
    // carries the number itself.
    const uint32_t number =
        token.rank >= 0 && m_punctuation
            ? static_cast<uint32_t>(m_punctuation->GetWordNumber(static_cast<uint32_t>(token.rank)))
            : token.number;
    int flags;
    const std::string_view text = m_punctuationMemo.Get(number, m_word, &flags);
    const size_t start = m_built.size();
    // Bit 2 of blanks asks for a blank before the mark and bit 1 for one after it. The one before
    // is left out at the start of the text and where a blank already stands.
    if ((token.blanks & 2) && start > 0 && !OutEndsWithBlank(state)) m_built += ' ';
    AppendEscaped(m_built, text, flags & cWordMemo::kHasMarkup,
                  state.hideAttributes && (flags & cWordMemo::kHasZeroWidthSpace));
    if (token.blanks & 1) m_built += ' ';
    // The mark brings its own blanks, so the next word adds none. Pending capitals are left alone
    // and wait for that word.
    state.afterWord = false;
    EndPiece(state, start);
}

void cBkBookReader::DecodeReference(cDecodeState& state, const cBkTextToken& token) {
    m_reference.SetLanguage(state.bookLanguage);
    m_reference.DecodeBinaryReference(token.data, static_cast<int>(token.dataSize));
    uint32_t flags = m_reference.GetFlags() | kRefUTF8;
    // Spoken form wins over anchors, so the two flags are not set together.
    if (state.spoken)
        flags |= kRefSpoken;
    else if (state.anchors)
        flags |= kRefAnchor;
    m_reference.FormatRefList(flags);
    const std::string_view text(m_reference.GetText().GetData(),
                                static_cast<size_t>(m_reference.GetText().GetLength()));
    const size_t start = m_built.size();
    if (state.afterWord) m_built += ' ';
    // The common case has nothing to insert and needs no search for links.
    if (!state.linkPrefix && !state.linkSuffix) {
        m_built.append(text);
    } else {
        // The prefix right after the quote of every href=", the suffix before
        // the quote that closes it.
        static constexpr std::string_view kHref = "href=\"";
        // Marks how far the text has been copied. With prefix P and suffix S, href="x" comes out
        // as href="PxS".
        size_t from = 0;
        for (size_t at = text.find(kHref); at != std::string_view::npos;
             at = text.find(kHref, from)) {
            at += kHref.size();
            m_built.append(text.substr(from, at - from));
            if (state.linkPrefix)
                m_built.append(state.linkPrefix->GetData(),
                               static_cast<size_t>(state.linkPrefix->GetLength()));
            from = at;
            const size_t close = text.find('"', at);
            // A link without its closing quote gets no suffix; the rest is copied after the loop.
            if (close == std::string_view::npos) break;
            m_built.append(text.substr(at, close - at));
            if (state.linkSuffix)
                m_built.append(state.linkSuffix->GetData(),
                               static_cast<size_t>(state.linkSuffix->GetLength()));
            // Stands on the closing quote, which is copied with the next stretch of text.
            from = close;
        }
        m_built.append(text.substr(from));
    }
    state.afterWord = true;
    EndPiece(state, start);
}

void cBkBookReader::DecodeAttribute(cDecodeState& state, const cBkTextToken& token) {
    // A hidden attribute opens a run too; runShown stays false until one is really written, which
    // keeps EndRun from adding a lone end byte.
    if (!state.inRun) {
        state.inRun = true;
        state.runShown = false;
        state.runStart = m_built.size();
    }
    const int index = token.attributeIndex;
    if (state.hideAttributes || state.IsHidden(index) || index >= state.attributeRows) return;
    state.runShown = true;
    m_built += kAttributeStart;
    AppendDecimal(m_built, static_cast<uint32_t>(index));
    m_built += kAttributeField;
    // When the row has no opened list an error text takes the word's place, so the fields keep
    // their positions.
    if (cBkWordListStg* list = GetAttributeList(index)) {
        list->GetWord(token.number, m_word);
        m_built.append(m_word.GetData(), static_cast<size_t>(m_word.GetLength()));
    } else {
        m_built += "[ERROR]";
    }
    // When either affix is present both fields are written, so the first is the prefix and the
    // second the suffix. A suffix alone comes after an empty prefix field.
    if (token.prefixNumber < 0 && token.suffixNumber < 0) return;
    for (int64_t affix : {token.prefixNumber, token.suffixNumber}) {
        m_built += kAttributeField;
        if (affix >= 0 && m_affixes) {
            m_affixes->GetWord(static_cast<uint32_t>(affix), m_word);
            m_built.append(m_word.GetData(), static_cast<size_t>(m_word.GetLength()));
        }
    }
}

// Decodes from textOffset until the end token, the end offset or the limit. Whatever was decoded
// is put into out even when the result is kBkDecodeStopped, and m_lastDecodeEnd tells where
// reading ended.
int cBkBookReader::DecodeSectionText(uint32_t textOffset, int languageId, bool rightToLeft,
                                     const cHTMLRenderConfiguration* config, cQString& out,
                                     const DecodeTextOptions* options) {
    (void)languageId;
    cDecodeState state;
    state.rightToLeft = rightToLeft;
    if (options) {
        state.endOffset = options->EndOffset;
        state.showNotes = options->ShowNotes != 0;
        state.languageTags = options->LanguageTags != 0;
        state.anchors = options->ReferenceAnchors != 0;
    }
    if (config) {
        state.wordStartMarkers = !cHTMLRenderConfiguration::IsOn(config->HideWordStartMarkers);
        state.hideAttributes = cHTMLRenderConfiguration::IsOn(config->HideWordAttributes);
        state.spoken = cHTMLRenderConfiguration::IsOn(config->SpokenReferences);
        state.linkPrefix = config->LinkPrefix;
        state.linkSuffix = config->LinkSuffix;
        const cQInt32Array& hidden = config->HiddenAttributeIndexes;
        for (int i = 0; i < hidden.GetSize(); ++i) {
            const int32_t index = hidden.GetAt(i);
            // -1 hides the whole set; other values outside 0 to 255 are ignored, as the bit set
            // has no place for them.
            if (index == -1)
                state.hideAllAttributes = true;
            else if (index >= 0 && index <= 255)
                state.hiddenAttributes[index >> 6] |= uint64_t{1} << (index & 63);
        }
    }
    if (const cInterlinearRowTable* rows = m_genInfo.GetWordAttributeTable())
        state.attributeRows = rows->GetRowCount();
    state.bookLanguage = m_genInfo.GetBookLanguage();

    // These buffers belong to the reader and are shared by the Decode methods, so one reader can
    // decode one section at a time.
    m_built.clear();
    m_pieceEnds.clear();
    int result = kBkOK;
    cBkTextToken token;
    const uint32_t textEnd = m_tokens.End();
    const uint64_t limit = options ? options->Limit : kBkNone;
    uint32_t at = textOffset;
    while (at < state.endOffset) {
        // The limit covers bytes read and bytes built together: with 1000, decoding stops at 400
        // read and 600 built. It is tested between tokens, so the last token can carry the sum
        // past it.
        if (limit != kBkNone && (at - textOffset) + uint64_t{m_built.size()} >= limit) {
            result = kBkDecodeStopped;
            break;
        }
        // The end of the text ends decoding: where an end offset past it is
        // reached, and damage when 0xCE was to end the text.
        if (at >= textEnd) {
            if (state.endOffset == kBkNone) result = kBkDecodeStopped;
            break;
        }
        // The position is not moved on a failed read, so m_lastDecodeEnd then points at the token
        // that could not be read.
        if (m_tokens.Read(at, token) != kBkOK) {
            result = kBkDecodeStopped;
            break;
        }
        // Moved before the token is handled, so after a stop or end token the position lies behind
        // it.
        at += token.size;
        // Has to come before the token writes anything, or the end byte would land behind text
        // that is not part of the run.
        if (token.code != eBkTextCode::kAttribute) EndRun(state);
        bool stop = false;
        switch (token.code) {
            case eBkTextCode::kWord: {
                const uint32_t number =
                    token.rank >= 0 ? static_cast<uint32_t>(
                                          m_words.GetWordNumber(static_cast<uint32_t>(token.rank)))
                                    : token.number;
                int flags;
                const std::string_view word = m_wordMemo.Get(number, m_word, &flags);
                DecodeWord(state, word, false, flags & cWordMemo::kHasMarkup);
                break;
            }
            case eBkTextCode::kSpelledWord: {
                const std::string_view word(reinterpret_cast<const char*>(token.data),
                                            token.dataSize);
                // The letters come from the token itself and not through the memo, so the flags
                // are worked out here.
                DecodeWord(state, word, true, cWordMemo::TextFlags(word) & cWordMemo::kHasMarkup);
                break;
            }
            case eBkTextCode::kPunctuation:
                DecodePunctuation(state, token);
                break;
            case eBkTextCode::kNoteStart: {
                // Set before the bracket is closed as a piece, and cleared after the closing one,
                // so that a hidden note loses both brackets with its text.
                state.inNote = true;
                const size_t start = m_built.size();
                m_built += '[';
                EndPiece(state, start);
                break;
            }
            case eBkTextCode::kNoteEnd: {
                const size_t start = m_built.size();
                m_built += ']';
                EndPiece(state, start);
                state.inNote = false;
                break;
            }
            case eBkTextCode::kReference:
                DecodeReference(state, token);
                break;
            case eBkTextCode::kLanguage:
                // The same token opens and closes a language stretch, and inLanguage tells which
                // is due.
                if (state.languageTags) {
                    const size_t start = m_built.size();
                    if (state.inLanguage) {
                        m_built += "</ls_lang>";
                    } else {
                        m_built += "<ls_lang value=";
                        AppendDecimal(m_built, token.number);
                        m_built += '>';
                    }
                    state.inLanguage = !state.inLanguage;
                    EndPiece(state, start);
                }
                break;
            case eBkTextCode::kStrongsHebrew:
            case eBkTextCode::kStrongsGreek:
                if (!state.hideAttributes) {
                    const bool hebrew = token.code == eBkTextCode::kStrongsHebrew;
                    const size_t start = m_built.size();
                    // Hebrew number 430 with suffix 2 becomes the Hebrew marker followed by
                    // "h430b". No blank is added and afterWord is not touched.
                    m_built += hebrew ? kHebrewMarker : kGreekMarker;
                    m_built += hebrew ? 'h' : 'g';
                    AppendDecimal(m_built, token.number);
                    // A damaged book can carry any suffix: only a to z are letters.
                    if (token.suffix >= 1 && token.suffix <= 26)
                        m_built += static_cast<char>(0x60 + token.suffix);
                    EndPiece(state, start);
                }
                break;
            case eBkTextCode::kAttribute:
                DecodeAttribute(state, token);
                break;
            case eBkTextCode::kCapitalization:
                // Nothing is written here: the wish is kept in pending until DecodeWord meets the
                // next word, and several can gather before it.
                switch (token.wordClass) {
                    case 1:
                        state.pending |= kPendingAll;
                        break;
                    case 2:
                        state.pending |= kPendingFirst;
                        break;
                    case 4:
                        state.pending |= kPendingHyphens;
                        break;
                    case 7:
                        state.pending |= kPendingMask;
                        state.mask = token.mask;
                        break;
                    default:
                        break;
                }
                break;
            case eBkTextCode::kNoBlank:
                // Makes the next word follow directly, without the blank DecodeWord would add.
                state.afterWord = false;
                break;
            case eBkTextCode::kStop:
                result = kBkDecodeStopped;
                stop = true;
                break;
            case eBkTextCode::kEnd:
                // With an end offset given, end tokens are passed over, so one call can decode
                // several sections in a row.
                stop = state.endOffset == kBkNone;
                break;
            default:
                break;
        }
        // The breaks inside the switch leave only the switch, so the loop needs the flag to end.
        if (stop) break;
    }
    m_lastDecodeEnd = at;
    // The text can end within a run. Without this the end byte would be missing and, right to
    // left, the run would not be recorded as a piece and so not be copied.
    EndRun(state);

    out.MakeEmpty();
    if (!rightToLeft) {
        out.Append(m_built.data(), static_cast<int>(m_built.size()));
    } else {
        out.Reserve(static_cast<int>(m_built.size()));
        // Copies the pieces last to first, each with its bytes in order. Ends at 3, 7 and 12 give
        // bytes 7 to 11, then 3 to 6, then 0 to 2.
        for (size_t i = m_pieceEnds.size(); i-- > 0;) {
            const size_t from = i ? m_pieceEnds[i - 1] : 0;
            out.Append(m_built.data() + from, static_cast<int>(m_pieceEnds[i] - from));
        }
    }
    return result;
}

// ---- probing ---------------------------------------------------------------------------

int GetBookInfo(const char* path, cBkBookInfoFields& info, bool decode) {
    info = cBkBookInfoFields();
    info.readerMajor = kBkReaderVersionMajor;
    info.readerMinor = kBkReaderVersionMinor;
    // Declared before the streams opened on it, so it is destroyed after them.
    cBkStorage book;
    if (int code = book.Open(path)) return code;
    cBkGenInfoStg general;
    if (int code = general.Open(&book)) return code;
    // Filled in before the version check, so the caller can read the versions of a book that is
    // then refused.
    general.GetVersions(&info.bookMinMajor, &info.bookMinMinor, &info.formatMajor,
                        &info.formatMinor);
    if (int code = CheckVersions(general)) return code;
    general.GetName(info.name, decode);
    general.GetAbbreviation(info.abbreviation, decode);
    general.GetIDs(&info.publisherID, &info.bookID, &info.editionID, &info.revisionID);
    info.language = general.GetBookLanguage();

    // From here on the kinds exclude one another: the first one that fits sets its flag and
    // returns.
    if (general.IsABible()) {
        info.isBible = true;
        return kBkOK;
    }
    switch (general.GetSyncType()) {
        case 1:
            info.isVerseSynced = true;
            return kBkOK;
        case 2:
            info.isWordSynced = true;
            return kBkOK;
        case 3:
            info.isDateSynced = true;
            return kBkOK;
        default:
            break;
    }
    {
        // Opening is the whole test, and the inner block closes the stream before the lists are
        // tried.
        cBkDateSyncStg dates;
        if (dates.Open(&book) == kBkOK) {
            info.isDateSynced = true;
            return kBkOK;
        }
    }
    // Left with the sync lists: the one whose concordance has more rows wins,
    // the verse syncs on a tie.
    std::unique_ptr<cBkWordListStg> verseList, wordList;
    std::unique_ptr<cBkConcordStg> verseRows, wordRows;
    const bool verse = OpenPair(&book, kBkTag("VSYN"), kBkTag("VSCN"), verseList, verseRows);
    const bool word = OpenPair(&book, kBkTag("WSYN"), kBkTag("WSCN"), wordList, wordRows);
    // The conditional picks the field itself, which is then set to true.
    if (verse && word)
        (verseRows->GetNumRows() >= wordRows->GetNumRows() ? info.isVerseSynced
                                                           : info.isWordSynced) = true;
    else if (verse)
        info.isVerseSynced = true;
    else if (word)
        info.isWordSynced = true;
    // A book that fits no kind is no error: the flags just stay as they were reset.
    return kBkOK;
}
