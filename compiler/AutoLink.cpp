// The automatic linking of Bible references: between Pass 1 and Pass 2 the
// running text of the tree is searched for references, and each one found is
// wrapped in a new ls_link element (format "bcv"), which the later passes
// treat like a link written by hand.
//
// A text node is read with a cursor and is only rebuilt when it holds a
// reference: the text between two references is one slice of the original,
// so text without a reference comes out exactly as it went in. A full parse
// is only tried where the reference parser's own cheap test says a reference
// can start, and a word is only measured, never made.
#include <cstring>

#include "compiler/PassSupport.h"
#include "compiler/VolumeForge.h"
#include "html/ParseTag.h"

using namespace passes;

namespace {

bool IsLinkBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Elements whose whole subtree is never linked: headings that make a
// table-of-contents entry, links, language runs and the author's no-link
// and Verse Linker skip marks.
bool SkipsLinking(const cHTMLTagElement* node, int32_t tag) {
    switch (tag) {
        case kTag_a:
        case kTag_ls_lang:
        case kTag_ls_link:
        case kTag_ls_nolinks:
        case kTag_ls_vlskip:
            return true;
        default:
            return IsHeading(tag) && HasValue(node->GetAttributes(), kAttr_ls_toc);
    }
}

}  // namespace

class cVolumeForge::cAutoLinker {
public:
    cAutoLinker(cVolumeForge& vf, const cBookInfo& info)
        : vf_(vf), language_(info.bookLanguage), everyWord_(vf.autoLinkEveryWord) {
        if (info.isBible && !info.abbrev.IsEmpty()) {
            cBibleReference book;
            book.SetTranslationByAbbrev(info.abbrev.GetData());
            translation_ = static_cast<int>(book.GetTranslation());
        }
        reference_.SetTranslation(translation_);
        reference_.SetLanguage(language_);
        int32_t tag = 0;
        ParseTag("<ls_link format=\"bcv\">", tag, linkAttributes_);
        linkTag_ = tag;
    }

    void Walk(cHTMLTagElement* node) {
        for (cHTMLTagElement* next; node && !vf_.Cancelled(); node = next) {
            next = static_cast<cHTMLTagElement*>(node->GetNextSibling());
            const int32_t tag = node->GetTagId();
            if (tag == kTag_untagged_text)
                Rebuild(node);
            else if (!SkipsLinking(node, tag) && node->GetFirstChild())
                Walk(static_cast<cHTMLTagElement*>(node->GetFirstChild()));
        }
    }

    int links() const { return links_; }

private:
    // A new node beside `from`, with its source positions and block.
    cHTMLTagElement* NewNode(const cHTMLTagElement* from, int32_t tag) {
        cHTMLTagElement* node = new cHTMLTagElement();
        node->SetTagId(tag);
        int32_t start, end, elementEnd;
        from->GetSourcePositions(start, end, elementEnd);
        node->SetSourcePositions(start, end, elementEnd);
        node->SetBlockNumber(from->GetBlockNumber(), false);
        return node;
    }
    cHTMLTagElement* NewText(const cHTMLTagElement* from, const char* text, int length) {
        cHTMLTagElement* node = NewNode(from, kTag_untagged_text);
        node->GetAttributes().AddText(kAttr_untagged_text, text, length);
        return node;
    }

    // The length of what moves to the current text node at the cursor when
    // no reference starts there: a merged ls_attr run whole (to its closing
    // 0x01, or to the end when it has none), a word by the English rules, a
    // punctuation run, or else one byte.
    static int NonReference(const char* s, int n, int position) {
        if (s[position] == '\x01') {
            // Eight bytes at a time: a Strong's run is about twenty, too short
            // for a call to memchr to pay.
            int close = position + 1;
            for (; close + 8 <= n; close += 8) {
                uint64_t bytes;
                std::memcpy(&bytes, s + close, 8);
                const uint64_t x = bytes ^ 0x0101010101010101ull;
                if ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) break;
            }
            while (close < n && s[close] != '\x01') ++close;
            return close < n ? close + 1 - position : n - position;
        }
        if (const int word = WordLengthAt(s, n, position, kLanguageEnglish)) return word;
        const int run = LeadingPunctuationLength(s, n, position);
        return run > 0 ? run : 1;
    }

    const char* Copy(const char* text, int length) {
        text_.MakeEmpty();
        text_.AppendRaw(text, length, -1);
        return text_.GetData();
    }

    void Rebuild(cHTMLTagElement* node) {
        cHTMLTagAttributes& attributes = node->GetAttributes();
        const char* span;
        int spanLength;
        if (!AttributeSpan(attributes, kAttr_untagged_text, span, spanLength) || spanLength == 0)
            return;
        // The parser reads to a terminator: a text that ends the attribute
        // pool is read where it lies until a reference is found, any other
        // is copied.
        const char* s = span;
        const int n = spanLength;
        if (span[n] != '\0') s = Copy(span, n);
        // Most texts hold no chapter at all: nothing to link in them.
        if (!everyWord_ && !cBibleReference::MayHoldReference(s, n, '\x01')) return;

        cHTMLTagElement* current = node;  // collects what is no reference
        int kept = 0;                     // start of the current node's slice
        bool rebuilt = false;
        for (int at = 0; at < n;) {
            if (IsLinkBlank(s[at])) {
                ++at;
                continue;
            }
            // Most words start no reference: the full parse is only tried
            // where a book name with a chapter or a dash after it begins.
            const bool candidate =
                s[at] != '\x01' && (everyWord_ || reference_.CouldStartReference(s, at));
            const int length = candidate ? ParseLeadingReference(s + at, n - at, translation_,
                                                                 language_, reference_)
                                         : 0;
            if (length <= 0) {
                at += NonReference(s, n, at);
                continue;
            }
            if (!rebuilt) {
                if (s == span) s = Copy(span, n);  // the attribute changes now
                attributes.AddText(kAttr_untagged_text, "", 0);
                rebuilt = true;
            }
            cHTMLTagElement* link = NewNode(node, linkTag_);
            link->GetAttributes() = linkAttributes_;
            link->AppendChild(NewText(node, s + at, length));
            if (at > kept) {
                current->GetAttributes().AddText(kAttr_untagged_text, s + kept, at - kept);
                current->InsertAfter(link);
                cHTMLTagElement* after = NewText(node, "", 0);
                link->InsertAfter(after);
                current = after;
            } else {
                current->InsertBefore(link);
            }
            ++links_;
            at += length;
            kept = at;
        }
        if (!rebuilt) return;
        if (kept < n) {
            current->GetAttributes().AddText(kAttr_untagged_text, s + kept, n - kept);
        } else {
            current->Unlink();
            delete current;
        }
    }

    cVolumeForge& vf_;
    const int language_;
    const bool everyWord_;  // no pre-filter: a full parse at every word
    int translation_ = 0;   // the book's own in a Bible, else none
    cHTMLTagAttributes linkAttributes_;
    int32_t linkTag_ = kTag_ls_link;
    cQString text_;
    cBibleReference reference_;
    int links_ = 0;
};

int cVolumeForge::AutoLinkReferences(cHTMLTagElement* first, cBookInfo& bookInfo) {
    cAutoLinker linker(*this, bookInfo);
    linker.Walk(first);
    autoLinks = linker.links();
    return 0;
}
