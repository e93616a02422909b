// Pass 2 and Pass 3: one walk over the body serves both. Pass 2 counts what
// it meets into the word lists; Pass 3 meets the same nodes and tokens in the
// same states, finds each one in the sorted lists, writes it into TEXT and
// posts the current section to its concordance. Every decision that makes a
// token, a block or a section is taken once, here, for both passes, so they
// cannot drift apart.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bookformat/BkTextCodec.h"
#include "classlib/Entities.h"
#include "classlib/Unicode.h"
#include "compiler/IndexKeys.h"
#include "compiler/PassSupport.h"
#include "compiler/VolumeForge.h"
#include "html/InterlinearRowTable.h"

using namespace passes;

namespace {

// The lower-cased ASCII prefix test of an attribute text.
bool StartsWithNoCase(const cQString& text, const char* prefix) {
    const int n = static_cast<int>(std::strlen(prefix));
    return text.GetLength() >= n && text.CompareNoCase(prefix, n) == 0;
}

bool IsAscii(const cQString& text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.GetData());
    for (int i = 0, n = text.GetLength(); i < n; ++i)
        if (s[i] >= 0x80) return false;
    return true;
}

// book:N\M\ or sync:N\M\ (anything may follow): digits, a backslash, digits, a
// backslash after the scheme.
bool IsNumericLink(const char* rest) {
    const char* p = rest;
    const auto digits = [&p] {
        const char* from = p;
        while (*p >= '0' && *p <= '9') ++p;
        return p > from;
    };
    if (!digits() || *p++ != '\\') return false;
    return digits() && *p == '\\';
}

// The largest value a field of `width` bytes holds; with `none`, all ones
// reads back as "none" and is not a value.
bool Fits(uint64_t value, int width, bool none) {
    if (width >= 4 && !none) return value <= 0xFFFFFFFFull;
    const uint64_t ones = width >= 4 ? 0xFFFFFFFFull : (1ull << (8 * width)) - 1;
    return none ? value < ones : value <= ones;
}

// The distinct tokens of a pass, by their bytes and language: what a token
// gives is worked out once for each, and every further occurrence only looks
// its entry up. Entries stay where they are made, so a reference to one holds
// while others are added.
template <class Payload>
class cTokenTable {
public:
    // The entry of the token; `added` when it was made now, *index its number
    // in the order made.
    Payload& Find(const char* bytes, int length, uint16_t language, bool& added,
                  uint32_t* index = nullptr) {
        const uint64_t hash = Hash(bytes, length, language);
        if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t slot = slots_[i];
            if (slot == 0) {
                if (index) *index = static_cast<uint32_t>(entries_.size());
                slots_[i] = static_cast<uint32_t>(entries_.size() + 1);
                entries_.push_back(
                    {std::string(bytes, static_cast<size_t>(length)), language, hash, Payload()});
                added = true;
                return entries_.back().payload;
            }
            Entry& e = entries_[slot - 1];
            if (e.hash == hash && e.language == language &&
                e.key.size() == static_cast<size_t>(length) &&
                std::memcmp(e.key.data(), bytes, static_cast<size_t>(length)) == 0) {
                added = false;
                if (index) *index = slot - 1;
                return e.payload;
            }
        }
    }
    size_t Size() const { return entries_.size(); }
    // The bytes (NUL-terminated) and language of entry number i.
    const std::string& Key(uint32_t i, uint16_t& language) const {
        language = entries_[i].language;
        return entries_[i].key;
    }
    // f(bytes, length, language, payload) for every entry in the order made.
    template <class F>
    void ForEach(F f) {
        for (Entry& e : entries_)
            f(e.key.data(), static_cast<int>(e.key.size()), e.language, e.payload);
    }

private:
    struct Entry {
        std::string key;
        uint16_t language;
        uint64_t hash;
        Payload payload;
    };
    static uint64_t Hash(const char* bytes, int length, uint16_t language) {
        uint64_t h = 0xcbf29ce484222325ull ^ language;
        for (int i = 0; i < length; ++i)
            h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
        return h ^ (h >> 29);
    }
    void Grow() {
        const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
        slots_.assign(size, 0);
        for (size_t k = 0; k < entries_.size(); ++k) {
            size_t i = entries_[k].hash & (size - 1);
            while (slots_[i]) i = (i + 1) & (size - 1);
            slots_[i] = static_cast<uint32_t>(k + 1);
        }
    }

    std::deque<Entry> entries_;
    std::vector<uint32_t> slots_;  // 0 free, else entry index + 1
};

// Pass 2: the occurrences of one word, by class (and the mask slot) as the
// word list counts them, and how many of them were indexed.
struct cWordTally {
    int32_t c[cWordList::kNumCounters] = {};
    uint32_t indexed = 0;
};
// Pass 3: where one word is found in the sorted lists.
struct cWordRows {
    bool known = false;  // looked up already
    // Pass 3's replay: the word's bytes in Pass 2's table (NUL-terminated).
    const char* bytes = nullptr;
    int length = 0;
    int32_t number = -1;  // in WRDS; -1 when missing
    int8_t rank = -1;     // frequent rank
    int8_t storedClass = 0;
    bool canonical = false;  // its mark-stripped form differs
    int32_t stripped = -1;   // row of the stripped form
    int32_t stem = -1;
    int32_t phonetic = -1;
};
struct cPunctuationRows {
    bool known = false;
    int32_t number = -1;
    int8_t rank = -1;
};
// Pass 3: what one Strong's text gives, and which of its messages to repeat.
struct cStrongsRows {
    int32_t row = -1;
    int32_t number = 0;   // as read
    int32_t written = 0;  // low bits kept; 0: no token
    int suffix = 0;
    int suffixChar = 0;  // when it is out of range, else 0
    bool numberOut = false;
};

// Adds one more occurrence in a class to word-list counters, as CountWord does.
void Tally(int32_t* c, int capClass, int32_t mask) {
    if (capClass == cWordList::kMaskCounter)
        c[cWordList::kMaskCounter] =
            c[cWordList::kMaskCounter] == 0 || c[cWordList::kMaskCounter] == mask ? mask : -1;
    else if (capClass >= 0 && capClass < cWordList::kMaskCounter)
        ++c[capClass];
    ++c[cWordList::kTotalCounter];
}

// Adds counters into a list's entry for the word.
void AddCounters(cWordList& list, const cQString16& word, const int32_t* add) {
    int32_t c[cWordList::kNumCounters] = {};
    list.GetCounters(word, c);
    for (int k = 0; k < cWordList::kNumCounters; ++k) {
        if (k != cWordList::kMaskCounter) {
            c[k] += add[k];
        } else if (add[k] != 0) {
            c[k] = c[k] == 0 || c[k] == add[k] ? add[k] : -1;
        }
    }
    list.SetCounters(word, c);
}

// What Pass 2 cut from each text, for Pass 3 to replay instead of cutting it
// again: one 32-bit token each, the kind in bits 0-2, a capitalization class
// or the blank flags in bits 3-5, a flag in bit 6 (a word's mask follows in
// the masks; a text's Begin: cut it again) and a value in bits 7-31 (a
// word's or punctuation run's entry in Pass 2's tables, an ls_attr text's
// offset in its text, the low bits of a text's start position).
enum : uint32_t {
    kReplayBegin = 1,
    kReplayWord,
    kReplayPunctuation,
    kReplayAttribute,
    kReplayEnd,
};
constexpr uint32_t kReplayValueLimit = 1u << 25;

constexpr uint32_t ReplayToken(uint32_t kind, uint32_t field, bool flag, uint32_t value) {
    return kind | (field & 7u) << 3 | (flag ? 1u : 0u) << 6 | value << 7;
}

// The replayed tokens in chunks that are never moved: the stream grows
// without copies and Pass 3 gives each chunk back once it has replayed it.
class cReplayStream {
public:
    size_t Size() const { return size_; }
    void Push(uint32_t token) {
        if (size_ == chunks_.size() * kChunk) chunks_.emplace_back(new uint32_t[kChunk]);
        chunks_[size_ / kChunk][size_ % kChunk] = token;
        ++size_;
    }
    uint32_t At(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    void Set(size_t i, uint32_t token) { chunks_[i / kChunk][i % kChunk] = token; }
    // Back to the first n tokens.
    void Truncate(size_t n) {
        if (n < size_) size_ = n;
    }
    // Gives back the chunks wholly before token i.
    void ReleaseBefore(size_t i) {
        for (size_t k = released_; k < i / kChunk; ++k) chunks_[k].reset();
        if (i / kChunk > released_) released_ = i / kChunk;
    }

private:
    static constexpr size_t kChunk = 1u << 16;
    std::vector<std::unique_ptr<uint32_t[]>> chunks_;
    size_t size_ = 0;
    size_t released_ = 0;
};

}  // namespace

class cVolumeForge::cTextPass {
public:
    // Pass 3 replays the texts that `counted` (Pass 2's walk) recorded.
    cTextPass(cVolumeForge& vf, cSourceReader& reader, cBookInfo& info, int pass,
              cTextPass* counted = nullptr)
        : vf_(vf), reader_(reader), info_(info), counting_(pass == 2), counted_(counted) {
        if (info_.isBible) abbrev_ = info_.abbrev.GetData();
        if (!counting_) PrepareLookups();
    }

    void Walk(cHTMLTagElement* node);

private:
    struct cSaved {
        uint16_t language;
        uint8_t linksAllowed;
        uint32_t indexingOn;
    };

    // Tags: true when the children are not walked.
    bool Open(cHTMLTagElement* node, int32_t tag);
    void Close(cHTMLTagElement* node, int32_t tag, const cSaved& saved);
    void OpenLink(cHTMLTagElement* node);  // Pass 2's resolution of a's href
    void OpenImage(cHTMLTagElement* node);
    void OpenSync(cHTMLTagElement* node);
    void CommentarySync(bool whole);
    void StartSection();

    // Text and its tokens.
    void Text(cHTMLTagElement* node);
    void MarkTextPosition(cHTMLTagAttributes& attributes);
    void Word();
    // Pass 3's writing and posting of a word found in the lists.
    void WriteWord(const char* bytes, int length, int capClass, int32_t mask,
                   const cWordRows& rows);
    void Punctuation(const char* text, int length, int blanks);
    void FindPunctuationRows(const char* text, int length, cPunctuationRows& rows);
    void WritePunctuation(const cPunctuationRows& rows, int blanks);
    void Reference();
    void AttributeText();
    void StrongsNumber(bool hebrew, const char* text, int length);
    void WordKeys(const cQString& word, uint16_t language);
    bool StrippedForm(const cQString& word);
    void FindWordRows(const cQString& word, uint16_t language, cWordRows& rows);

    // Pass 2's record of the text being cut, and Pass 3's replay of it.
    void BeginRecord();
    void Record(uint32_t kind, uint32_t field, bool flag, uint32_t value);
    void RecordNothing();  // the text is cut again in Pass 3
    bool Replayable();
    void Replay(cHTMLTagElement* node);

public:
    void CountTallies();
    // Pass 3: the text appends gathered in memory written out.
    void Flush() { Write(vf_.text->Flush()); }

private:
    // Pass 3's lookups, made once before the walk.
    void PrepareLookups();
    void Write(int code);
    // The message location: the node's start, and in Pass 2 also the token's.
    cQString Where() const { return vf_.In(counting_ ? nodeStart_ + advance_ : nodeStart_); }
    cQString WhereNode() const { return vf_.In(elementStart_); }
    bool Posting() const { return info_.indexingOn != 0; }

    cVolumeForge& vf_;
    cSourceReader& reader_;
    cBookInfo& info_;
    const bool counting_;      // Pass 2; else Pass 3
    const char* abbrev_ = "";  // the book's own in a Bible, else none

    SourceToken token_;
    int32_t elementStart_ = 0;  // of the node being handled
    int32_t nodeStart_ = 0;     // of the text node being cut
    int32_t advance_ = 0;       // bytes of the token texts taken from it so far
    cQString location_;         // a text node's location for font messages
    cQString value_, scratch_, textAt_;
    cQString16 word16_, stripped16_, key16_;
    cQString indexForm_, stem_, phonetic_;
    cBibleReference reference_;

    // Pass 2.
    cQString lastSyncValue_;
    // Both: the packed start of the last Bible verse sync that started a
    // section.
    uint32_t lastSectionSync_ = 0;

    cTokenTable<cWordTally> wordTallies_;
    cTokenTable<uint32_t> punctuationTallies_;

    // Pass 3.
    std::unique_ptr<cBkTextWriter> writer_;
    cTokenTable<cWordRows> wordRows_;
    cTokenTable<cPunctuationRows> punctuationRows_;
    cTokenTable<cStrongsRows> strongsRows_;
    std::unique_ptr<cInterlinearRowTable> rows_;
    int blockWidth_ = 4, offsetWidth_ = 4, dataWidth_ = 4;

    // Pass 2: the tokens of every text; a text in a language whose font check
    // may log, or holding a reference or a byte that starts nothing, is
    // recorded as one to cut again.
    cReplayStream replay_;
    std::vector<int32_t> replayMasks_;
    std::vector<uint32_t> replayLengths_;  // of the ls_attr texts
    size_t recordBegin_ = 0, masksBegin_ = 0, lengthsBegin_ = 0;
    bool recording_ = false;
    // Pass 3: Pass 2's walk while its record is followed (null once it is
    // not), and what its entries were found to be.
    cTextPass* counted_;
    size_t replayAt_ = 0, maskAt_ = 0, lengthAt_ = 0;
    std::vector<cWordRows> entryWords_;
    std::vector<cPunctuationRows> entryPunctuation_;
    cQString entryWord_;
};

// ---- the walk ---------------------------------------------------------------------------

void cVolumeForge::cTextPass::Walk(cHTMLTagElement* node) {
    cQString status;
    for (cHTMLTagElement* next; node && !vf_.Cancelled(); node = next) {
        next = static_cast<cHTMLTagElement*>(node->GetNextSibling());
        node->GetStartPosition(elementStart_);
        if (IsTopLevel(node)) {
            ++info_.currentBlock;
            if (counting_)
                info_.maxWordsInBlock = std::max(info_.maxWordsInBlock, info_.wordsInBlock);
            info_.wordsInBlock = 0;
            if (vf_.delegate) {
                status = counting_ ? "Pass 2 of 3, Block: " : "Pass 3 of 3, Block: ";
                status.FormatInteger(info_.currentBlock, 10, true);
                status += " of ";
                status.FormatInteger(static_cast<int64_t>(info_.blockCount), 10, true);
                status += ", Line: ";
                status.FormatInteger(static_cast<int32_t>(vf_.FindLine(elementStart_)), 10, true);
                vf_.Status(status.GetData());
            }
        }
        const cSaved saved{info_.currentLanguage, info_.linksAllowed, info_.indexingOn};
        const int32_t tag = node->GetTagId();
        const bool skip = Open(node, tag);
        if (node->GetFirstChild() && !skip)
            Walk(static_cast<cHTMLTagElement*>(node->GetFirstChild()));
        else if (!skip)
            Text(node);
        node->GetStartPosition(elementStart_);
        Close(node, tag, saved);
    }
    if (counting_) info_.maxWordsInBlock = std::max(info_.maxWordsInBlock, info_.wordsInBlock);
}

bool cVolumeForge::cTextPass::Open(cHTMLTagElement* node, int32_t tag) {
    cHTMLTagAttributes& attributes = node->GetAttributes();
    switch (tag) {
        case kTag_a:
            OpenLink(node);
            return false;
        case kTag_img:
            if (counting_) OpenImage(node);
            return false;
        case kTag_ls_attr:
            if (!counting_ && !info_.attributeDefs.IsEmpty())
                vf_.ReportF("<ls_attr> tag not attached to a word%s\n", WhereNode().GetData());
            return false;
        case kTag_ls_lang:
            value_ = attributes.GetValue(kAttr_value);
            info_.currentLanguage = LanguageIdFromName(value_.GetData());
            if (counting_)
                info_.textSizeEstimate += 3;
            else
                Write(writer_->AppendLanguage(info_.currentLanguage));
            return false;
        case kTag_ls_link:
            if (!counting_) {
                if (info_.inLink)
                    vf_.ReportF("Saw <ls_link> inside another <ls_link>%s\n",
                                WhereNode().GetData());
                cQString& format = info_.linkFormat;
                format = attributes.GetValue(kAttr_format);
                format.MakeLower();
                if (format == "bcv" || format == "bc" || format == "b") {
                    format.MakeEmpty();
                } else if (format == "bv") {
                    vf_.ReportF("Unsupported <ls_link> format (bv)%s\n", WhereNode().GetData());
                    format.MakeEmpty();
                } else if (format == "c") {
                    format = "cv";
                }
            }
            info_.inLink = 1;
            return false;
        case kTag_ls_noconc:
            if (!info_.indexingOn)
                vf_.ReportF("Saw <ls_noconc> inside another <ls_noconc>%s\n",
                            WhereNode().GetData());
            info_.indexingOn = 0;
            if (counting_)
                info_.textSizeEstimate += 1;
            else
                Write(writer_->AppendNoIndexStart());
            return false;
        case kTag_ls_nolinks:
            info_.linksAllowed = 0;
            reader_.SetLinksEnabled(0);
            return false;
        case kTag_ls_note:
            info_.indexingOn = 0;
            if (counting_) {
                info_.textSizeEstimate += 1;
                if (info_.inNote)
                    vf_.ReportF("Saw <ls_note> inside another <ls_note>%s\n",
                                WhereNode().GetData());
            } else {
                Write(writer_->AppendNoteStart(attributes.GetValue(kAttr_align) == "right"));
            }
            info_.inNote = 1;
            return false;
        case kTag_ls_sync:
            OpenSync(node);
            return false;
        default:
            break;
    }
    if (!IsHeading(tag) || !HasValue(attributes, kAttr_ls_toc)) return false;
    if (!info_.isBible) StartSection();
    if (!counting_) {
        cQString title;
        int level = 0;
        if (vf_.ConstructTOCEntry(node, title, level) &&
            vf_.toc->Add(title.GetData(), level, 0, 0) != kBkOK)
            vf_.ReportF("TOC.Add() failed for \"%s\"%s\n", title.GetData(), WhereNode().GetData());
    }
    if (!IsIndexHeading(node)) return false;
    --info_.currentBlock;
    return true;
}

void cVolumeForge::cTextPass::Close(cHTMLTagElement* node, int32_t tag, const cSaved& saved) {
    switch (tag) {
        case kTag_ls_lang:
            info_.currentLanguage = saved.language;
            if (counting_)
                info_.textSizeEstimate += 3;
            else
                Write(writer_->AppendLanguage(info_.currentLanguage));
            break;
        case kTag_ls_link:
            info_.inLink = 0;
            info_.linkFormat.MakeEmpty();
            break;
        case kTag_ls_noconc:
            info_.indexingOn = 1;
            if (counting_)
                info_.textSizeEstimate += 1;
            else
                Write(writer_->AppendNoIndexEnd());
            break;
        case kTag_ls_nolinks:
            info_.linksAllowed = saved.linksAllowed;
            reader_.SetLinksEnabled(info_.linksAllowed ? 1 : 0);
            break;
        case kTag_ls_note:
            info_.indexingOn = saved.indexingOn;
            if (counting_)
                info_.textSizeEstimate += 1;
            else
                Write(writer_->AppendNoteEnd());
            info_.inNote = 0;
            break;
        default:
            // The index heading's entry is in the table of contents; the
            // stored tree does without it.
            if (!counting_ && IsIndexHeading(node)) {
                node->DeleteChildren();
                node->Unlink();
                delete node;
            }
            break;
    }
}

// A section starts at a heading with ls_toc (books that are not Bibles) and
// at a Bible verse sync whose start differs from the last one's.
void cVolumeForge::cTextPass::StartSection() {
    ++info_.sectionCount;
    if (counting_) return;
    const uint32_t block = static_cast<uint32_t>(info_.currentBlock);
    const uint32_t offset = vf_.text->GetTextLength();
    if (!Fits(block, blockWidth_, false) || !Fits(offset, offsetWidth_, true)) {
        vf_.ReportF(
            "Section %d (block %u, text offset %u) does not fit the widths of the "
            "section list (%d and %d bytes)%s\n",
            info_.sectionCount, block, offset, blockWidth_, offsetWidth_, WhereNode().GetData());
        vf_.textLimitExceeded = true;
        return;
    }
    vf_.sections->AddSection(block, offset);
}

void cVolumeForge::cTextPass::OpenLink(cHTMLTagElement* node) {
    cHTMLTagAttributes& attributes = node->GetAttributes();
    value_ = attributes.GetValue(kAttr_href);
    cQString& lower = scratch_;
    lower = value_;
    lower.MakeLower();
    const char* href = value_.GetData();
    if (lower.Compare("bible:", 6) == 0) {
        if (!ParseWholeReference(reference_, href + 6, abbrev_, info_.currentLanguage)) {
            if (counting_)
                vf_.ReportF("Unrecognized verse reference in <a> tag: '%s'%s\n", href + 6,
                            WhereNode().GetData());
            return;
        }
        info_.hasVerseRefs = 1;
        cConcordance* concordance = counting_ ? nullptr : vf_.verseConcordance.get();
        if (!counting_ && !concordance) return;
        if (!vf_.CheckReferenceRange(reference_, vf_.verseIndex.get(), concordance,
                                     info_.sectionCount))
            vf_.ReportF("Error storing verse reference: '%s'%s\n", href + 6, WhereNode().GetData());
        return;
    }
    if (!counting_) return;
    if (lower.Compare("book:", 5) == 0) {
        const char* rest = lower.GetData() + 5;
        if (*rest >= '0' && *rest <= '9') {
            if (!IsNumericLink(rest))
                vf_.ReportF("Invalid book link: %s%s\n", href, WhereNode().GetData());
        } else if (rest[0] == '\\' && rest[1] == '\\') {
            cQString rewritten = lower;
            const int found = ParseBookLink(rewritten, 0, vf_.tempTOC.get());
            if (found == 0)
                attributes.Add(kAttr_href, rewritten.GetData());
            else if (found == 1)
                vf_.ReportF("Unresolved book link: %s%s\n", href, WhereNode().GetData());
            else
                vf_.ReportF("Invalid book link: %s%s\n", href, WhereNode().GetData());
        } else {
            vf_.ReportF("Invalid book link: %s%s\n", href, WhereNode().GetData());
        }
    } else if (href[0] == '#') {
        for (int i = 0; i < vf_.anchorNames.GetSize(); ++i) {
            const cQString* name = vf_.anchorNames.GetAt(i);
            if (name && name->Compare(href + 1) == 0) {
                scratch_.MakeEmpty();
                scratch_.FormatInteger(vf_.anchorSections.GetAt(i));
                attributes.Add(kAttr_href, scratch_.GetData());
                return;
            }
        }
        vf_.ReportF("Unresolved link: %s%s\n", href + 1, WhereNode().GetData());
    } else if (lower.Compare("sync:", 5) == 0) {
        const char* rest = lower.GetData() + 5;
        const bool valid = (*rest >= '0' && *rest <= '9') ? IsNumericLink(rest)
                                                          : rest[0] == '\\' && rest[1] == '\\';
        if (!valid) vf_.ReportF("Invalid sync link: %s%s\n", href, WhereNode().GetData());
    } else if (lower.Compare("apphttp:", 8) == 0 || lower.Compare("apphttps:", 9) == 0) {
        info_.hasAppHttpLinks = 1;
    }
}

void cVolumeForge::cTextPass::OpenImage(cHTMLTagElement* node) {
    cHTMLTagAttributes& attributes = node->GetAttributes();
    const cQString src = attributes.GetValue(kAttr_src);
    if (src.IsEmpty()) {
        vf_.ReportF("No src= in <img> tag%s.\n", WhereNode().GetData());
        return;
    }
    if (!vf_.images->IsOpen()) vf_.images->Create(vf_.ImageFilesPath().GetData());
    cQString path = vf_.inputFolder;
    path += src;
    const int code = !vf_.images->IsOpen() ? kBkErrNotOpen
                     : !CanReadImage(path) ? kBkErrCannotOpen
                                           : vf_.images->AddFile(path.GetData(), src.GetData());
    // 106: a stream of that name is there already, from an earlier img.
    if (code != kBkOK && code != kBkErrNoStream)
        vf_.ReportF("Failed to create substorage for %s%s\n", src.GetData(), WhereNode().GetData());
    info_.hasImages = 1;
    cQString extension = src.Right(4);
    extension.MakeLower();
    if (extension != ".bmp") info_.hasNonBmpImages = 1;

    cQString map = attributes.GetValue(kAttr_usemap);
    if (map.IsEmpty()) return;
    if (map.GetAt(0) == '#')
        map.Delete(0);
    else
        vf_.ReportF("usemap attribute missing # ('%s')%s\n", map.GetData(), WhereNode().GetData());
    for (int i = 0; i < vf_.mapNames.GetSize(); ++i) {
        const cQString* name = vf_.mapNames.GetAt(i);
        if (name && *name == map) {
            scratch_.MakeEmpty();
            scratch_.FormatInteger(vf_.mapBlocks.GetAt(i));
            attributes.Add(kAttr_usemap, scratch_.GetData());
            info_.hasImageMaps = 1;
            return;
        }
    }
    vf_.ReportF("Can't find <map> for <img> (%s)%s\n", map.GetData(), WhereNode().GetData());
}

void cVolumeForge::cTextPass::OpenSync(cHTMLTagElement* node) {
    cHTMLTagAttributes& attributes = node->GetAttributes();
    const char* type;
    int typeLength;
    AttributeSpan(attributes, kAttr_type, type, typeLength);
    const auto isType = [&](const char* name) {
        return typeLength == static_cast<int>(std::strlen(name)) &&
               std::memcmp(type, name, static_cast<size_t>(typeLength)) == 0;
    };
    const bool verse = isType("verse"), word = isType("word");
    if (isType("date")) {
        if (!counting_ && vf_.dateSync)
            vf_.dateSync->AddDate(static_cast<uint32_t>(info_.sectionCount));
        return;
    }
    if (!verse && !word) return;
    // The value with its entities decoded, markup entities included.
    const char* text;
    int length;
    AttributeSpan(attributes, kAttr_value, text, length);
    value_.MakeEmpty();
    value_.AppendRaw(text, length, -1);
    if (value_.Find('&') >= 0) {
        word16_.SetFromUTF8(value_.GetData());
        DecodeEntities(word16_, true);
        value_.SetFromUTF16(word16_.GetData());
    }

    if (verse) {
        if (value_.IsEmpty()) {
            if (counting_)
                vf_.ReportF("<ls_sync> tag must have \"value\" parameter (%s?)%s.\n",
                            lastSyncValue_.GetData(), WhereNode().GetData());
            return;
        }
        if (counting_) lastSyncValue_ = value_;
        const bool whole =
            ParseWholeReference(reference_, value_.GetData(), abbrev_, info_.bookLanguage);
        if (!whole && counting_)
            vf_.ReportF("Unrecognized Bible reference in <ls_sync> tag: %s%s\n", value_.GetData(),
                        WhereNode().GetData());
        if (!info_.isBible) {
            CommentarySync(whole);
            return;
        }
        if (!whole) return;
        const uint32_t start = reference_.GetPackedStart();
        if (start == lastSectionSync_) return;
        lastSectionSync_ = start;
        StartSection();
        if (counting_) return;
        const uint32_t datum = info_.wordsInBlock + 1;
        if (!Fits(datum, dataWidth_, true)) {
            vf_.ReportF("Verse sync word number %u does not fit the sync list's %d bytes%s\n",
                        datum, dataWidth_, WhereNode().GetData());
            vf_.textLimitExceeded = true;
            return;
        }
        // Little-endian, as the sync list's prefix index reads a key: byte 2
        // the book, byte 1 the chapter.
        const uint8_t key[3] = {static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8),
                                static_cast<uint8_t>(start >> 16)};
        vf_.verseSync->AddEntry(key, datum);
        return;
    }

    // A word sync.
    if (value_.IsEmpty()) return;
    word16_.SetFromUTF8(value_.GetData());
    StripMarks(word16_.GetData(), word16_.GetLength(), stripped16_);
    const bool canonical = !(stripped16_ == word16_);
    if (counting_) {
        info_.hasWordSync = 1;
        int32_t mask = 0;
        const int capClass = CapitalizationClass(word16_, mask);
        vf_.wordSyncs->CountWord(word16_, capClass, mask);
        if (canonical) vf_.wordSyncs->AddCanonicalWord(stripped16_);
        return;
    }
    cSortedWordArray& list = vf_.wordSyncs->GetFinalList();
    const int row = list.Find(word16_);
    if (row < 0) {
        vf_.ReportF("<ls_sync> word (%s) not found%s\n", value_.GetData(), WhereNode().GetData());
        return;
    }
    if (!vf_.wordSyncConcordance) return;
    vf_.wordSyncConcordance->Add(row, info_.sectionCount);
    if (canonical) {
        const int strippedRow = list.FindStrippedForm(stripped16_);
        if (strippedRow >= 0) vf_.wordSyncConcordance->Add(strippedRow, info_.sectionCount);
    }
}

// A verse sync of a book that is not a Bible: Pass 2 counts the keys of a
// value that parsed whole; Pass 3 posts the ranges that were parsed, also of
// a value that did not parse to its end, so a key Pass 2 never counted is
// reported as not found.
void cVolumeForge::cTextPass::CommentarySync(bool whole) {
    cConcordance* concordance = nullptr;
    if (counting_) {
        if (!whole) return;
        info_.hasCommentarySync = 1;
    } else {
        concordance = vf_.commentarySyncConcordance.get();
        if (!concordance || !reference_.HasRanges()) return;
    }
    if (!vf_.CheckReferenceRange(reference_, vf_.commentarySyncs.get(), concordance,
                                 info_.sectionCount))
        vf_.ReportF("Error storing verse reference: '%s'%s\n", value_.GetData(),
                    WhereNode().GetData());
}

// ---- text ---------------------------------------------------------------------------------

void cVolumeForge::cTextPass::Text(cHTMLTagElement* node) {
    cHTMLTagAttributes& attributes = node->GetAttributes();
    const char* text;
    int length;
    if (!AttributeSpan(attributes, kAttr_untagged_text, text, length) || length == 0) return;
    nodeStart_ = elementStart_;
    advance_ = 0;
    if (!counting_ && Replayable()) {
        Replay(node);
        return;
    }
    const bool blank = text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n';
    reader_.PushText(text + (blank ? 1 : 0), length - (blank ? 1 : 0));
    if (counting_)
        BeginRecord();
    else
        MarkTextPosition(attributes);
    if (blank) Punctuation(" ", 1, 0);

    std::FILE* log = vf_.logFile.IsOpen() ? vf_.logFile.File() : nullptr;
    bool fontProblem = false;
    for (;;) {
        // Font messages carry the location in Pass 2 only; it is made only for
        // a language whose font check can fail.
        const char* location = nullptr;
        if (counting_ && FontMayFail(info_.currentLanguage)) {
            location_ = vf_.SourcePosition(nodeStart_ + advance_);
            location = location_.GetData();
        }
        const int kind =
            reader_.NextToken(token_, abbrev_, info_.linksAllowed && info_.inLink,
                              info_.currentLanguage, fontProblem, log, nullptr, location);
        if (fontProblem) vf_.errorsLogged = 1;
        switch (kind) {
            case kTokenEnd:
                if (counting_) {
                    info_.textSizeEstimate += 1;
                    Record(kReplayEnd, 0, false, 0);
                    recording_ = false;
                } else {
                    Write(writer_->AppendEnd());
                }
                return;
            case kTokenWord:
                Word();
                break;
            case kTokenPunctuation:
                Punctuation(token_.text.GetData(), token_.text.GetLength(), token_.blankFlags);
                break;
            case kTokenSpecial:
                if (token_.specialKind == kSpecialReference) {
                    RecordNothing();
                    Reference();
                } else if (token_.specialKind == kSpecialAttribute) {
                    if (!counting_) {
                        AttributeText();
                    } else if (recording_) {
                        // The text sits between two 0x01 bytes, the reader
                        // just past the second.
                        const int n = token_.text.GetLength();
                        const int at = (blank ? 1 : 0) + reader_.GetPosition() - n - 1;
                        if (at < 0 || static_cast<uint32_t>(at) >= kReplayValueLimit) {
                            RecordNothing();
                        } else {
                            Record(kReplayAttribute, 0, false, static_cast<uint32_t>(at));
                            replayLengths_.push_back(static_cast<uint32_t>(n));
                        }
                    }
                }
                break;
            default: {
                RecordNothing();
                const cQString hex = HexDumpBytes(token_.text);
                vf_.ReportF(
                    "Unknown token %s (hex)%s. VolumeForge does not recognizes this character.\n",
                    hex.GetData(), Where().GetData());
                break;
            }
        }
        advance_ += token_.text.GetLength();
    }
}

// Pass 3: the text's place in TEXT, for the stored tree.
void cVolumeForge::cTextPass::MarkTextPosition(cHTMLTagAttributes& attributes) {
    textAt_.MakeEmpty();
    textAt_.FormatInteger(static_cast<int64_t>(vf_.text->GetTextLength()));
    attributes.Add(kAttr_Dollar_textat, textAt_.GetData());
}

// ---- Pass 2's record and Pass 3's replay -------------------------------------------

void cVolumeForge::cTextPass::BeginRecord() {
    recordBegin_ = replay_.Size();
    masksBegin_ = replayMasks_.size();
    lengthsBegin_ = replayLengths_.size();
    // A language whose font check may fail logs while it is cut: Pass 3 cuts
    // it again so its lines come in their place.
    recording_ = !FontMayFail(info_.currentLanguage);
    replay_.Push(ReplayToken(kReplayBegin, 0, !recording_,
                             static_cast<uint32_t>(elementStart_) % kReplayValueLimit));
}

void cVolumeForge::cTextPass::Record(uint32_t kind, uint32_t field, bool flag, uint32_t value) {
    if (!recording_) return;
    if (value >= kReplayValueLimit) {
        RecordNothing();
        return;
    }
    replay_.Push(ReplayToken(kind, field, flag, value));
}

void cVolumeForge::cTextPass::RecordNothing() {
    if (!counting_ || !recording_) return;
    recording_ = false;
    replay_.Truncate(recordBegin_ + 1);
    replayMasks_.resize(masksBegin_);
    replayLengths_.resize(lengthsBegin_);
    replay_.Set(recordBegin_, replay_.At(recordBegin_) | 1u << 6);
}

// Pass 3: true when the text at hand is the one Pass 2 recorded next and it
// was recorded whole. A record that does not follow the walk is dropped, and
// every text after it is cut again.
bool cVolumeForge::cTextPass::Replayable() {
    if (!counted_) return false;
    const cReplayStream& record = counted_->replay_;
    const uint32_t start = static_cast<uint32_t>(elementStart_) % kReplayValueLimit;
    if (replayAt_ >= record.Size() ||
        record.At(replayAt_) != ReplayToken(kReplayBegin, 0, false, start)) {
        if (replayAt_ < record.Size() &&
            record.At(replayAt_) == ReplayToken(kReplayBegin, 0, true, start)) {
            ++replayAt_;
        } else {
            counted_ = nullptr;
        }
        return false;
    }
    ++replayAt_;
    return true;
}

void cVolumeForge::cTextPass::Replay(cHTMLTagElement* node) {
    cHTMLTagAttributes& attributes = node->GetAttributes();
    MarkTextPosition(attributes);
    cReplayStream& record = counted_->replay_;
    for (; replayAt_ < record.Size(); record.ReleaseBefore(replayAt_)) {
        const uint32_t token = record.At(replayAt_++);
        const uint32_t value = token >> 7;
        switch (token & 7) {
            case kReplayEnd:
                Write(writer_->AppendEnd());
                return;
            case kReplayWord: {
                if (!info_.inNote) ++info_.wordsInBlock;
                cWordRows& rows = entryWords_[value];
                if (!rows.known) {
                    uint16_t language = 0;
                    const std::string& key = counted_->wordTallies_.Key(value, language);
                    entryWord_.MakeEmpty();
                    entryWord_.AppendRaw(key.data(), static_cast<int>(key.size()), -1);
                    FindWordRows(entryWord_, language, rows);
                    rows.known = true;
                    rows.bytes = key.c_str();
                    rows.length = static_cast<int>(key.size());
                }
                const int32_t mask = token >> 6 & 1 ? counted_->replayMasks_[maskAt_++] : 0;
                WriteWord(rows.bytes, rows.length, token >> 3 & 7, mask, rows);
                break;
            }
            case kReplayPunctuation: {
                cPunctuationRows& rows = entryPunctuation_[value];
                if (!rows.known) {
                    uint16_t language = 0;
                    const std::string& key = counted_->punctuationTallies_.Key(value, language);
                    FindPunctuationRows(key.data(), static_cast<int>(key.size()), rows);
                }
                WritePunctuation(rows, static_cast<int>(token >> 3 & 7));
                break;
            }
            case kReplayAttribute: {
                // The text again: marking its position may have moved it.
                const char* text;
                int length;
                AttributeSpan(attributes, kAttr_untagged_text, text, length);
                const uint32_t n = counted_->replayLengths_[lengthAt_++];
                token_.text.MakeEmpty();
                if (uint64_t{value} + n <= static_cast<uint32_t>(length))
                    token_.text.AppendRaw(text + value, static_cast<int>(n), -1);
                AttributeText();
                break;
            }
            default:
                break;
        }
    }
}

void cVolumeForge::cTextPass::Word() {
    if (!info_.inNote) ++info_.wordsInBlock;
    const cQString& word = token_.text;
    const int capClass = token_.capitalizationClass;
    const int32_t mask = token_.capitalizationMask;
    const uint16_t language = info_.currentLanguage;
    bool added = false;
    if (counting_) {
        uint32_t index = 0;
        cWordTally& tally =
            wordTallies_.Find(word.GetData(), word.GetLength(), language, added, &index);
        Tally(tally.c, capClass, mask);
        if (Posting()) ++tally.indexed;
        Record(kReplayWord, static_cast<uint32_t>(capClass), mask != 0, index);
        if (recording_ && mask != 0) replayMasks_.push_back(mask);
        return;
    }

    cWordRows& rows = wordRows_.Find(word.GetData(), word.GetLength(), language, added);
    if (added) FindWordRows(word, language, rows);
    WriteWord(word.GetData(), word.GetLength(), capClass, mask, rows);
}

void cVolumeForge::cTextPass::WriteWord(const char* bytes, int length, int capClass, int32_t mask,
                                        const cWordRows& rows) {
    if (capClass == kCapsMixed && mask == -1 && vf_.logFile.IsOpen())
        vf_.ReportF(
            "UNSUPPORTED FEATURE. RESULTS UNDEFINED. Word with mixed capitalization, "
            "longer than 32 characters encountered: %s%s\n",
            bytes, Where().GetData());
    const int number = rows.number;
    if (number >= 0 && static_cast<uint32_t>(number) > cBkTextLimits::kMaxWordNumber &&
        rows.rank < 0) {
        // Past the last number the text can hold: the summary refuses the
        // book for its word count.
        vf_.textLimitExceeded = true;
    } else if (number >= 0) {
        Write(writer_->AppendWord(rows.rank, static_cast<uint32_t>(number), capClass,
                                  rows.storedClass, static_cast<uint32_t>(mask)));
    } else {
        const int code = writer_->AppendSpelledWord(bytes, static_cast<uint32_t>(length), capClass,
                                                    static_cast<uint32_t>(mask));
        if (code == kBkTextWordCut)
            vf_.ReportF("Word of %d bytes cut to the 255 the book text holds: %s%s\n", length,
                        bytes, Where().GetData());
        else
            Write(code);
    }
    if (!Posting()) return;
    const int section = info_.sectionCount;
    if (number >= 0) vf_.wordConcordance->Add(number, section);
    if (rows.stripped >= 0) vf_.wordConcordance->Add(rows.stripped, section);
    if (rows.stem >= 0) vf_.stemConcordance->Add(rows.stem, section);
    if (rows.phonetic >= 0) vf_.metaphoneConcordance->Add(rows.phonetic, section);
}

// The stem of a word's index form in its language, and its phonetic key
// (English only), lower-cased; empty when it has none.
void cVolumeForge::cTextPass::WordKeys(const cQString& word, uint16_t language) {
    stem_.MakeEmpty();
    phonetic_.MakeEmpty();
    cStemmer* stemmer = language == kLanguageSpanish   ? vf_.spanishStemmer.get()
                        : language == kLanguageEnglish ? vf_.englishStemmer.get()
                                                       : nullptr;
    if (stemmer) {
        NormalizeIndexWord(indexForm_, word, language);
        if (!stemmer->Stem(indexForm_, stem_)) stem_.MakeEmpty();
    }
    if (language == kLanguageEnglish) {
        MakeMetaphoneKey(phonetic_, word);
        phonetic_.MakeLower();
    }
}

// The word's mark-stripped form into stripped16_; false when it has none
// that differs (an ASCII word has no marks).
bool cVolumeForge::cTextPass::StrippedForm(const cQString& word) {
    if (IsAscii(word)) return false;
    StripMarks(word16_.GetData(), word16_.GetLength(), stripped16_);
    return !(stripped16_ == word16_);
}

void cVolumeForge::cTextPass::FindWordRows(const cQString& word, uint16_t language,
                                           cWordRows& rows) {
    word16_.SetFromUTF8(word.GetData());
    cSortedWordArray& list = vf_.words->GetFinalList();
    rows.number = list.Find(word16_);
    if (rows.number >= 0) {
        rows.rank = static_cast<int8_t>(vf_.words->GetBestList().Find(word16_));
        int32_t mask = 0;
        rows.storedClass = static_cast<int8_t>(CapitalizationClass(list.GetAt(rows.number), mask));
    }
    if (StrippedForm(word)) rows.stripped = list.FindStrippedForm(stripped16_);
    WordKeys(word, language);
    if (!stem_.IsEmpty()) {
        key16_.SetFromUTF8(stem_.GetData());
        rows.stem = vf_.stems->GetFinalList().Find(key16_);
    }
    if (!phonetic_.IsEmpty()) {
        key16_.SetFromUTF8(phonetic_.GetData());
        rows.phonetic = vf_.metaphones->GetFinalList().Find(key16_);
    }
}

// Pass 2's tallies into the lists: every word with its counts and its
// canonical form, the stems and phonetic keys of its indexed occurrences,
// and the punctuation runs.
void cVolumeForge::cTextPass::CountTallies() {
    wordTallies_.ForEach([this](const char* bytes, int length, uint16_t language,
                                const cWordTally& tally) {
        scratch_.MakeEmpty();
        scratch_.AppendRaw(bytes, length, -1);
        word16_.SetFromUTF8(scratch_.GetData());
        AddCounters(*vf_.words, word16_, tally.c);
        if (StrippedForm(scratch_)) vf_.words->AddCanonicalWord(stripped16_);
        if (tally.indexed == 0) return;
        int32_t keyCounts[cWordList::kNumCounters] = {};
        keyCounts[0] = keyCounts[cWordList::kTotalCounter] = static_cast<int32_t>(tally.indexed);
        WordKeys(scratch_, language);
        if (!stem_.IsEmpty()) {
            key16_.SetFromUTF8(stem_.GetData());
            AddCounters(*vf_.stems, key16_, keyCounts);
        }
        if (!phonetic_.IsEmpty()) {
            key16_.SetFromUTF8(phonetic_.GetData());
            AddCounters(*vf_.metaphones, key16_, keyCounts);
        }
    });
    punctuationTallies_.ForEach([this](const char* bytes, int length, uint16_t, const uint32_t& n) {
        scratch_.MakeEmpty();
        scratch_.AppendRaw(bytes, length, -1);
        key16_.SetFromUTF8(scratch_.GetData());
        int32_t c[cWordList::kNumCounters] = {};
        c[0] = c[cWordList::kTotalCounter] = static_cast<int32_t>(n);
        AddCounters(*vf_.punctuation, key16_, c);
    });
}

void cVolumeForge::cTextPass::Punctuation(const char* text, int length, int blanks) {
    bool added = false;
    if (counting_) {
        uint32_t index = 0;
        ++punctuationTallies_.Find(text, length, 0, added, &index);
        Record(kReplayPunctuation, static_cast<uint32_t>(blanks), false, index);
        return;
    }
    cPunctuationRows& rows = punctuationRows_.Find(text, length, 0, added);
    if (added) FindPunctuationRows(text, length, rows);
    WritePunctuation(rows, blanks);
}

void cVolumeForge::cTextPass::FindPunctuationRows(const char* text, int length,
                                                  cPunctuationRows& rows) {
    scratch_.MakeEmpty();
    scratch_.AppendRaw(text, length, -1);
    key16_.SetFromUTF8(scratch_.GetData());
    rows.number = vf_.punctuation->GetFinalList().Find(key16_);
    if (rows.number >= 0)
        rows.rank = static_cast<int8_t>(vf_.punctuation->GetBestList().Find(key16_));
    rows.known = true;
}

void cVolumeForge::cTextPass::WritePunctuation(const cPunctuationRows& rows, int blanks) {
    if (rows.number < 0) return;  // Pass 2 counted every run
    const int code =
        writer_->AppendPunctuation(rows.rank, static_cast<uint32_t>(rows.number), blanks);
    if (code == kBkErrBadArgument)
        vf_.textLimitExceeded = true;  // the summary refuses so many punctuation strings
    else
        Write(code);
}

void cVolumeForge::cTextPass::Reference() {
    cBibleReference& reference = token_.reference;
    if (counting_) {
        info_.hasVerseRefs = 1;
        if (!vf_.CheckReferenceRange(reference, vf_.verseIndex.get(), nullptr, 0))
            vf_.ReportF("Error storing verse reference: '%s'%s\n", token_.text.GetData(),
                        Where().GetData());
        info_.textSizeEstimate += static_cast<uint32_t>(reference.BinaryReferenceSize()) + 1;
        return;
    }
    const cQString& format = info_.linkFormat;
    const uint32_t flags = format == "cv"  ? uint32_t{kRefNoBook}
                           : format == "v" ? uint32_t{kRefVerseOnly}
                                           : 0u;
    Write(writer_->AppendReference(reference, flags));
    if (!vf_.verseConcordance) return;
    if (!vf_.CheckReferenceRange(reference, vf_.verseIndex.get(), vf_.verseConcordance.get(),
                                 info_.sectionCount))
        vf_.ReportF("Error storing verse reference: '%s'%s\n", token_.text.GetData(),
                    Where().GetData());
}

void cVolumeForge::cTextPass::AttributeText() {
    // name 0x02 value [0x02 prefix 0x02 suffix]
    const cQString& all = token_.text;
    const char* s = all.GetData();
    const int n = all.GetLength();
    int from[4] = {}, length[4] = {};
    int count = 0;
    for (int at = 0; count < 4;) {
        const void* mark = std::memchr(s + at, '\x02', static_cast<size_t>(n - at));
        const int to = mark ? static_cast<int>(static_cast<const char*>(mark) - s) : n;
        from[count] = at;
        length[count] = to - at;
        ++count;
        if (!mark) break;
        at = to + 1;
    }
    const auto part = [&](int i, cQString& out) {
        out.MakeEmpty();
        if (i < count) out.AppendRaw(s + from[i], length[i], -1);
    };

    int index = -1;
    cQString name;
    if (vf_.attributeNames.GetSize() > 0 && count > 1 && length[1] > 0) {
        part(0, name);
        name.MakeLower();
        for (int i = 0; i < vf_.attributeNames.GetSize(); ++i) {
            const cQString* known = vf_.attributeNames.GetAt(i);
            if (known && *known == name) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        const bool hebrew = StartsWithNoCase(all, "strongshebrew\x02");
        if (hebrew || StartsWithNoCase(all, "strongsgreek\x02")) {
            StrongsNumber(hebrew, s + from[1], length[1]);
        } else if (vf_.attributeNames.GetSize() > 0) {
            part(0, name);
            name.MakeLower();
            vf_.ReportF("No definition found for attribute '%s'%s\n",
                        count > 1 ? name.GetData() : all.GetData(), Where().GetData());
        }
        return;
    }
    cQString value, prefix, suffix;
    part(1, value);
    part(2, prefix);
    part(3, suffix);

    cWordList* list = static_cast<size_t>(index) < vf_.attributeWordLists.size()
                          ? vf_.attributeWordLists[static_cast<size_t>(index)].get()
                          : nullptr;
    word16_.SetFromUTF8(value.GetData());
    const int number = list ? list->GetFinalList().Find(word16_) : -1;
    if (number < 0) {
        vf_.ReportF("Attribute %s value (%s) not found in word list%s\n", name.GetData(),
                    value.GetData(), Where().GetData());
        return;
    }
    cConcordance* concordance = vf_.GetAttributeConcordance(name.GetData());
    if (concordance) {
        concordance->Add(number, info_.sectionCount);
        // The mark-stripped form, as Pass 1 registered it for the row's language.
        if (!rows_) rows_.reset(new cInterlinearRowTable(info_.attributeDefs.GetData()));
        const int row = rows_->FindRowByName(name.GetData());
        const uint16_t language = row >= 0 ? rows_->GetRowLanguage(row) : kLanguageEnglish;
        cQString16 decomposed;
        DecomposeAndReorder(word16_.GetData(), word16_.GetLength(), language, decomposed);
        StripMarks(decomposed.GetData(), decomposed.GetLength(), stripped16_);
        scratch_.SetFromUTF16(stripped16_.GetData());
        if (scratch_ != value) {
            const int stripped = list->GetFinalList().FindStrippedForm(stripped16_);
            if (stripped >= 0) concordance->Add(stripped, info_.sectionCount);
        }
    }
    int64_t affixes[2] = {-1, -1};
    const cQString* texts[2] = {&prefix, &suffix};
    for (int i = 0; i < 2; ++i) {
        if (texts[i]->IsEmpty() || !vf_.affixList) continue;
        key16_.SetFromUTF8(texts[i]->GetData());
        const int found = vf_.affixList->GetFinalList().Find(key16_);
        if (found >= 0) affixes[i] = found;
    }
    Write(writer_->AppendAttribute(static_cast<uint32_t>(index), static_cast<uint32_t>(number),
                                   affixes[0], affixes[1]));
}

void cVolumeForge::cTextPass::StrongsNumber(bool hebrew, const char* text, int length) {
    bool added = false;
    cStrongsRows& rows = strongsRows_.Find(text, length, hebrew, added);
    cQString& value = value_;
    if (added || rows.row < 0 || rows.numberOut || rows.suffixChar) {
        value.MakeEmpty();
        value.AppendRaw(text, length, -1);
    }
    const uint32_t highest = hebrew ? cBkTextLimits::kMaxHebrew : cBkTextLimits::kMaxGreek;
    if (added) {
        cWordList* list = hebrew ? vf_.strongsHebrew.get() : vf_.strongsGreek.get();
        word16_.SetFromUTF8(value.GetData());
        rows.row = list->GetFinalList().Find(word16_);
        rows.number = rows.written = LeadingNumber(value);
        if (rows.number < 1 || static_cast<uint32_t>(rows.number) > highest) {
            rows.numberOut = true;
            rows.written &= static_cast<int32_t>(highest);
        }
        const int last = value.IsEmpty()
                             ? 0
                             : static_cast<unsigned char>(value.GetData()[value.GetLength() - 1]);
        if (last >= 'a' && last <= 'd')
            rows.suffix = last - 'a' + 1;
        else if (!(last >= '0' && last <= '9'))
            rows.suffixChar = last;
    }
    if (rows.row < 0) {
        vf_.ReportF(hebrew ? "Strong's Hebrew word (%s) not found in word list%s\n"
                           : "Strong's Greek word (%s) not found in word list%s\n",
                    value.GetData(), Where().GetData());
        return;
    }
    cConcordance* concordance =
        hebrew ? vf_.strongsHebrewConcordance.get() : vf_.strongsGreekConcordance.get();
    if (concordance) concordance->Add(rows.row, info_.sectionCount);
    if (rows.numberOut)
        vf_.ReportF(hebrew ? "Strongs Hebrew number (%d) out of range%s\n"
                           : "Strongs Greek number (%d) out of range%s\n",
                    rows.number, Where().GetData());
    if (rows.suffixChar)
        vf_.ReportF(hebrew ? "Strongs Hebrew suffix (%c) out of range%s\n"
                           : "Strongs Greek number suffix (%c) out of range%s\n",
                    rows.suffixChar, Where().GetData());
    // A number whose kept bits are 0 names no entry: no token is written, as
    // for a number that is not in the list.
    if (rows.written == 0) return;
    Write(hebrew ? writer_->AppendStrongsHebrew(static_cast<uint32_t>(rows.written), rows.suffix)
                 : writer_->AppendStrongsGreek(static_cast<uint32_t>(rows.written), rows.suffix));
}

// ---- Pass 3's set-up --------------------------------------------------------------------

void cVolumeForge::cTextPass::PrepareLookups() {
    writer_.reset(new cBkTextWriter(vf_.text.get()));
    blockWidth_ = vf_.sections->GetBlockWidth();
    offsetWidth_ = vf_.sections->GetTextOffsetWidth();
    dataWidth_ = vf_.verseSync->GetDataWidth();
    if (counted_) {
        entryWords_.resize(counted_->wordTallies_.Size());
        entryPunctuation_.resize(counted_->punctuationTallies_.Size());
    }
}

void cVolumeForge::cTextPass::Write(int code) {
    if (code == kBkOK) return;
    // A token the format cannot hold, or the container refused the write.
    vf_.ReportF("Pass 3 could not write a token of the book text (code %d)%s\n", code,
                WhereNode().GetData());
    if (code == kBkErrBadArgument) vf_.textLimitExceeded = true;
}

// ---- the passes -------------------------------------------------------------------------

void cVolumeForge::cTextPassDeleter::operator()(cTextPass* pass) const {
    delete pass;
}

void cVolumeForge::Pass2(cHTMLTagElement* first, cSourceReader& reader, cBookInfo& bookInfo) {
    countedPass_.reset(new cTextPass(*this, reader, bookInfo, 2));
    countedPass_->Walk(first);
    countedPass_->CountTallies();
}

void cVolumeForge::Pass3(cHTMLTagElement* first, cSourceReader& reader, cBookInfo& bookInfo) {
    {
        cTextPass pass(*this, reader, bookInfo, 3, replayTexts ? countedPass_.get() : nullptr);
        pass.Walk(first);
        pass.Flush();
    }
    countedPass_.reset();
}
