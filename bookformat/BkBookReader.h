// cBkBookReader: a compiled book opened for reading. The reader is the book's
// container and holds one substorage for each stream it knows: the general
// information, the word and punctuation lists, sections, page index, text,
// table of contents, verse sync, images, date sync, the stored HTML nodes,
// the optional word-list and concordance pairs of the book's format version,
// the word-attribute lists, the prefix-and-suffix list and the Bible
// reference tables. The dump and the stored-section renderer read books only
// through it.
//
// DecodeSectionText turns a stretch of the text stream into display text:
// words from WRDS with their capitalisation restored (a '<', a '>' or an '&'
// that starts no character reference escaped; references of letters stay),
// punctuation from PUNC with '&', '<' and '>' escaped, notes in brackets, Bible references
// formatted as links, language changes as ls_lang tags, and the marker
// sequences the renderers expand: 0x01 before a word, 0x05 "g" / 0x06 "h"
// and the number for a Strong's number, and 0x02 index 0x04 value [0x04
// prefix 0x04 suffix] ... 0x03 for a run of word-attribute values. A damaged
// book gives a code or a shorter text: every number the decoder takes from
// the book is checked by the token reader and the lists it indexes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bibleref/BibleReference.h"
#include "bookformat/BkConcordStg.h"
#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkFileStg.h"
#include "bookformat/BkGenInfoStg.h"
#include "bookformat/BkHTMLNodeStg.h"
#include "bookformat/BkSectionStg.h"
#include "bookformat/BkStorage.h"
#include "bookformat/BkTOCStg.h"
#include "bookformat/BkTextCodec.h"
#include "bookformat/BkTextIndexStg.h"
#include "bookformat/BkTextStg.h"
#include "bookformat/BkVerseSyncStg.h"
#include "bookformat/BkWordListStg.h"
#include "classlib/QString.h"

class cHTMLRenderConfiguration;

// The reader's version: a book that needs a newer one is refused.
constexpr int kBkReaderVersionMajor = 1;
constexpr int kBkReaderVersionMinor = 77;

enum : int {
    kBkErrNeedsNewerReader = 111,  // the book's MinVerMajor.MinVerMinor is above 1.77
    kBkErrFormatTooOld = 112,      // format minor below 20, or a Bible below 27
};

// DecodeSectionText's answer when an undefined code, a token cut short by the
// end of the text or, without an end offset, the end of the text stopped it.
constexpr int kBkDecodeStopped = 1;

// Options of one DecodeSectionText call. Without the record: no end offset,
// notes shown, no language tags, reference anchors on.
struct DecodeTextOptions {
    // Decoding stops at this text offset (kBkNone: at the end code 0xCE).
    uint32_t EndOffset = kBkNone;
    uint8_t ShowNotes = 1;
    // ls_lang tags around language changes.
    uint8_t LanguageTags = 0;
    // Bible references as "bible:" anchors (unless spoken references are asked for).
    uint8_t ReferenceAnchors = 1;
    // Decoding stops (kBkDecodeStopped) once the text read and the text made
    // come to this many bytes together: a bound on the work of one call for a
    // caller that shares a budget among many (kBkNone: no bound).
    uint32_t Limit = kBkNone;
};

// What GetBookInfo reports about a book.
struct cBkBookInfoFields {
    cQString name;
    cQString abbreviation;
    int publisherID = 0;
    int bookID = 0;
    int editionID = 0;
    int revisionID = 0;
    bool isBible = false;
    bool isVerseSynced = false;
    bool isWordSynced = false;
    bool isDateSynced = false;
    int readerMajor = 0;  // this reader's version
    int readerMinor = 0;
    int bookMinMajor = 0;  // the reader version the book needs
    int bookMinMinor = 0;
    int formatMajor = 0;
    int formatMinor = 0;
    int language = 0;
};

class cBkBookReader : public cBkStorage {
public:
    // The most attribute rows whose lists are opened: a token's attribute
    // index is one byte, so later rows are never shown.
    static constexpr int kMaxAttributeRows = 256;

    cBkBookReader();
    ~cBkBookReader();
    cBkBookReader(const cBkBookReader&) = delete;
    cBkBookReader& operator=(const cBkBookReader&) = delete;

    // Opens the container and every substorage the book's version has. 0, or
    // the first error of a required step (the container's codes, 104 from
    // the general information, 111, 112); optional parts that do not open are
    // left out. A reader whose open failed is only good for destroying.
    int OpenBook(const char* path);

    // Decodes the text from textOffset into out (replaced). 0, or
    // kBkDecodeStopped when an undefined code (0xF8-0xFE) or damage stopped
    // it; out keeps what was decoded. The language id is not used
    // (references take the book's language). config and options may be null.
    int DecodeSectionText(uint32_t textOffset, int languageId, bool rightToLeft,
                          const cHTMLRenderConfiguration* config, cQString& out,
                          const DecodeTextOptions* options = nullptr);
    // The text offset after the last token the last DecodeSectionText read.
    uint32_t GetLastDecodeEnd() const { return m_lastDecodeEnd; }

    // The last section that starts at or before the word number (counted
    // from 1, as the verse sync stores it) of the block; -1 when none.
    int FindSectionAt(uint32_t block, uint32_t wordNumber);

    const cQString16& GetBookPath() const { return m_path; }
    // Whether the Abbreviation string reads without error.
    bool HasAbbreviation();

    void AddToTotal(int32_t amount) { m_total += static_cast<uint32_t>(amount); }
    int32_t GetTotal() const { return static_cast<int32_t>(m_total); }

    // ---- the substorages ------------------------------------------------------
    cBkGenInfoStg& GetGenInfo() { return m_genInfo; }
    cBkWordListStg* GetPunctuation() { return m_punctuation.get(); }
    cBkSectionStg& GetSections() { return m_sections; }
    cBkTextIndexStg& GetPageIndex() { return m_pageIndex; }
    cBkTextStg& GetText() { return m_text; }
    cBkTOCStg& GetTOC() { return m_toc; }
    cBkVerseSyncStg& GetVerseSync() { return m_verseSync; }
    cBkWordListStg& GetWords() { return m_words; }
    // Open (IsOpen) when the book has images.
    cBkFileStg& GetImages() { return m_images; }
    // Attached only when the book has the stream and it opened.
    cBkDateSyncStg* GetDateSync() { return m_hasDateSync ? &m_dateSync : nullptr; }
    cBkHTMLNodeStg* GetNodes() { return m_hasNodes ? &m_nodes : nullptr; }
    // The optional pairs: null when absent (both or neither).
    cBkWordListStg* GetStems() { return m_stems.get(); }
    cBkConcordStg* GetStemConcordance() { return m_stemConcordance.get(); }
    cBkWordListStg* GetPhoneticKeys() { return m_phoneticKeys.get(); }
    cBkConcordStg* GetPhoneticConcordance() { return m_phoneticConcordance.get(); }
    cBkWordListStg* GetWordSyncs() { return m_wordSyncs.get(); }
    cBkConcordStg* GetWordSyncConcordance() { return m_wordSyncConcordance.get(); }
    cBkWordListStg* GetVerseIndex() { return m_verseIndex.get(); }
    cBkConcordStg* GetVerseConcordance() { return m_verseConcordance.get(); }
    cBkWordListStg* GetCommentarySyncs() { return m_commentarySyncs.get(); }
    cBkConcordStg* GetCommentarySyncConcordance() { return m_commentarySyncConcordance.get(); }
    cBkFileStg& GetBibleRefFiles() { return m_bibleRefFiles; }
    // The list and concordance of attribute row i; null where the pair did
    // not open.
    int GetAttributeRowCount() const { return static_cast<int>(m_attributeLists.size()); }
    cBkWordListStg* GetAttributeList(int row);
    cBkConcordStg* GetAttributeConcordance(int row);
    cBkWordListStg* GetAffixes() { return m_affixes.get(); }

private:
    void OpenAttributeLists();
    // Words of a list decoded once and kept while the book is open, so that
    // each distinct word is decoded once however often the text uses it.
    // Word numbers past the list or past what a token can hold, and words
    // beyond kMaxBytes in all, are decoded each time.
    class cWordMemo {
    public:
        enum : int { kHasMarkup = 1, kHasZeroWidthSpace = 2 };
        void Reset(cBkWordListStg* list);
        // Word n (empty where the list has none) and its flags; the text
        // lasts until the next Get or the scratch string's next change.
        std::string_view Get(uint32_t n, cQString& scratch, int* flags);
        static int TextFlags(std::string_view text);

    private:
        static constexpr uint64_t kUnset = ~uint64_t{0};
        static constexpr size_t kMaxBytes = 16 << 20;
        cBkWordListStg* m_list = nullptr;
        // Per word number: flags << 62 | offset in m_bytes << 32 | length.
        std::vector<uint64_t> m_entries;
        std::string m_bytes;
    };

    // The pieces of DecodeSectionText (BkBookReader.cpp). Each piece is
    // appended to m_built; EndPiece drops it when notes are hidden, or
    // notes where it ends for the right-to-left assembly.
    struct cDecodeState;
    // markup: the word holds '&', '<' or '>' (escaped as HTML).
    void DecodeWord(cDecodeState& state, std::string_view word, bool spelled, bool markup);
    void DecodePunctuation(cDecodeState& state, const cBkTextToken& token);
    void DecodeReference(cDecodeState& state, const cBkTextToken& token);
    void DecodeAttribute(cDecodeState& state, const cBkTextToken& token);
    void EndPiece(cDecodeState& state, size_t start);
    // Ends a run of attribute tokens: its piece, when anything was shown.
    void EndRun(cDecodeState& state);
    // Whether the out text, as it stands, ends with a blank (m_built holds
    // a piece).
    bool OutEndsWithBlank(const cDecodeState& state) const;

    cBkGenInfoStg m_genInfo;
    std::unique_ptr<cBkWordListStg> m_punctuation;  // "PUNC", made on the first open
    cBkSectionStg m_sections;
    cBkTextIndexStg m_pageIndex;
    cBkTextStg m_text;
    cBkTOCStg m_toc;
    cBkVerseSyncStg m_verseSync;
    cBkWordListStg m_words;
    cBkFileStg m_images;
    cBkDateSyncStg m_dateSync;
    cBkHTMLNodeStg m_nodes;
    std::unique_ptr<cBkWordListStg> m_stems;
    std::unique_ptr<cBkConcordStg> m_stemConcordance;
    std::unique_ptr<cBkWordListStg> m_phoneticKeys;
    std::unique_ptr<cBkConcordStg> m_phoneticConcordance;
    std::unique_ptr<cBkWordListStg> m_wordSyncs;
    std::unique_ptr<cBkConcordStg> m_wordSyncConcordance;
    std::unique_ptr<cBkWordListStg> m_verseIndex;
    std::unique_ptr<cBkConcordStg> m_verseConcordance;
    std::unique_ptr<cBkWordListStg> m_commentarySyncs;
    std::unique_ptr<cBkConcordStg> m_commentarySyncConcordance;
    cBkFileStg m_bibleRefFiles;
    std::vector<std::unique_ptr<cBkWordListStg>> m_attributeLists;
    std::vector<std::unique_ptr<cBkConcordStg>> m_attributeConcordances;
    std::unique_ptr<cBkWordListStg> m_affixes;  // "PXSX"
    cQString16 m_path;
    uint32_t m_total = 0;
    bool m_hasDateSync = false;
    bool m_hasNodes = false;

    // The decoder's working state, kept so that decoding allocates nothing
    // once its buffers have grown. The token reader holds the bytes of a
    // reference (or a spelled-out word) longer than its block, never more
    // than the text holds.
    cBkTextReader m_tokens;
    uint32_t m_lastDecodeEnd = 0;
    cBibleReference m_reference;
    cWordMemo m_wordMemo;
    cWordMemo m_punctuationMemo;
    cQString m_word;  // the current word
    // The pieces in the order they were made: left to right the out text,
    // right to left assembled from the last piece to the first.
    std::string m_built;
    std::vector<size_t> m_pieceEnds;
};

// Capitalisers of a UTF-8 word, in place. A byte below 0xC0 is one character
// (the 8-bit upper-case mapping); a lead byte from 0xC0 with its continuation
// bytes within the word is one character (the 16-bit mapping), written back in
// its capital's UTF-8 length; a sequence cut short or malformed counts its
// lead byte as one character and leaves it as it is.
void CapitalizeFirst(cQString& word);
void CapitalizeAll(cQString& word);
// The first character and each one after a '-'.
void CapitalizeAfterHyphens(cQString& word);
// Character i (from 0) when bit 31 - i of the mask is set; none past the 32nd.
void CapitalizeByMask(cQString& word, uint32_t mask);

// Probes a book without keeping it open: the versions first, then (unless
// 111 or 112 stops it) the name and abbreviation (entities decoded when
// asked), the ids, the language and the kind of book. 0 or the first error.
int GetBookInfo(const char* path, cBkBookInfoFields& info, bool decode);
