// Pass 1: what the later passes look up by number. Heading levels are
// settled (include offsets, relative headings), the temporary table of
// contents gets one entry per heading with ls_toc and its anchors, pages
// start, image maps are numbered by block, missing images are replaced when
// the build ignores them, ls_attr values are counted into their lists and
// the languages of the text are noted.
#include <cstdarg>
#include <memory>
#include <string>

#include "classlib/Unicode.h"
#include "compiler/PassSupport.h"
#include "compiler/VolumeForge.h"
#include "html/HTMLMarkup.h"
#include "html/HTMLTextUtilities.h"
#include "html/InterlinearRowTable.h"

using namespace passes;

// What Pass1Walk carries through its recursion. One object serves the whole pass, so positions and
// levels last from one subtree to the next. The strings and the reference are work space that the
// steps overwrite, so their contents must not be relied on after a call to another step or a walk
// into the children.
struct cVolumeForge::cPass1State {
    uint32_t lastTOCLevel = 0;
    uint32_t lastTOCBlock = 0;
    uint32_t lastChapterKey = 0;  // packed start of the last verse sync, verse byte cleared
    // The first verse sync of a Bible starts no page; the flag is cleared even when its reference
    // could not be read.
    bool firstVerseSync = true;
    int32_t lastTOCHeadingLevel = 0;  // level of the last heading with ls_toc
    // The level that an <ls_relhdg> with data-rel counts from. Headings with ls_toc set it, and so
    // does an <ls_relhdg> without data-rel.
    int32_t relativeBase = 0;
    // The attribute definitions as rows, made on the first ls_attr that needs
    // the language of its row.
    std::unique_ptr<cInterlinearRowTable> rows;
    cBibleReference reference;
    cQString title;
    cQString name, value, affix;
    cQString16 value16, decomposed, stripped, affix16;
    cQString strippedText;
};

namespace {

// The text of an attribute given by name (unknown names), copied into out.
void ValueOf(const cHTMLTagAttributes& attributes, const char* name, cQString& out) {
    // Emptied first, so that a missing or empty attribute gives an empty text and not the value
    // left from an earlier element. Being a copy, the text outlasts the removal of the attribute.
    out.MakeEmpty();
    const int i = attributes.Find(name);
    const char* text;
    int length;
    if (i >= 0 && attributes.GetValueSpan(i, text, length) && length > 0)
        out.AppendRaw(text, length, -1);
}

void ValueOf(const cHTMLTagAttributes& attributes, int32_t nameId, cQString& out) {
    out.MakeEmpty();
    const char* text;
    int length;
    if (AttributeSpan(attributes, nameId, text, length) && length > 0)
        out.AppendRaw(text, length, -1);
}

}  // namespace

// ---- messages -------------------------------------------------------------------------

cQString cVolumeForge::In(int32_t offset) const {
    // The text brings its own leading blank, so callers put %s directly behind the word before it.
    // The result is a temporary, whose GetData() is good only until the end of the calling
    // statement.
    cQString out = " in ";
    out += SourcePosition(offset);
    return out;
}

void cVolumeForge::Report(const char* text) {
    Log(text);
    errorsLogged = 1;
}

void cVolumeForge::ReportF(const char* format, ...) {
    // Set before the log is looked at, so that an error counts even when no log file is open.
    errorsLogged = 1;
    if (!logFile.IsOpen()) return;
    va_list args;
    va_start(args, format);
    char small[512];
    // The length returned leaves out the closing zero, so 511 characters still fit in small and
    // 512 take the path through large. There the arguments are started afresh, because the first
    // call has used them up.
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        Log(small, n);
        return;
    }
    std::string large(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    Log(large.data(), n);
}

// ---- Pass 1 -----------------------------------------------------------------------------

cWordList* cVolumeForge::GetAttributeWordList(const char* name) {
    // Only the name asked for is lowered, so the match relies on attributeNames holding lower-case
    // names. The index found serves for attributeWordLists too; a known name without a list gives
    // nullptr just as an unknown one does.
    cQString lowered = name ? name : "";
    lowered.MakeLower();
    for (int i = 0; i < attributeNames.GetSize(); ++i) {
        const cQString* known = attributeNames.GetAt(i);
        if (known && known->Compare(lowered.GetData()) == 0)
            return static_cast<size_t>(i) < attributeWordLists.size()
                       ? attributeWordLists[static_cast<size_t>(i)].get()
                       : nullptr;
    }
    return nullptr;
}

bool cVolumeForge::ConstructTOCEntry(cHTMLTagElement* element, cQString& title, int& level) {
    title.MakeEmpty();
    if (!element) {
        Report("ConstructTOCEntry: pElement is NULL\n");
        return false;
    }
    cQString markup;
    // Written before the checks because fail quotes the heading's markup in the log; the title is
    // later made from the same text.
    WriteSubtreeMarkup(&parseTree, element, markup, kLanguageEnglish, false, true);
    const auto fail = [&](const char* what) {
        Report(what);
        Log(markup.GetData(), markup.GetLength());
        Log("\n");
        return false;
    };
    if (!HasValue(element->GetAttributes(), kAttr_ls_toc))
        return fail("ls_toc attribute is empty: ");
    if (!element->GetFirstChild()) return fail("Indexed heading tag has no contents: ");
    const int32_t tag = element->GetTagId();
    if (!IsHeading(tag)) {
        ReportF("Trying to index a non-heading tag (%d)\n", tag);
        return false;
    }
    // The heading ids follow one another, so kTag_h1 gives 1 and kTag_h1 + 2 gives 3. The callers
    // must therefore have put the final tag id on the element before this call.
    level = tag - kTag_h1 + 1;

    cQString text = markup;
    // Notes are taken out while their tags are still there to find them by; after StripTags their
    // text could not be told from the title.
    RemoveElements(text, "ls_note");
    StripTags(text, 4, false);
    // The serialiser escapes these three in text; nothing else is decoded.
    cQString decoded;
    decoded.Reserve(text.GetLength() + 1);
    const char* s = text.GetData();
    for (int i = 0, n = text.GetLength(); i < n;) {
        // Goes once from left to right, so nothing is decoded twice: "&amp;lt;" becomes "&lt;" and
        // not "<". An ampersand that begins none of the three is copied as it is.
        if (s[i] == '&') {
            if (std::strncmp(s + i, "&amp;", 5) == 0) {
                decoded += '&';
                i += 5;
                continue;
            }
            if (std::strncmp(s + i, "&lt;", 4) == 0) {
                decoded += '<';
                i += 4;
                continue;
            }
            if (std::strncmp(s + i, "&gt;", 4) == 0) {
                decoded += '>';
                i += 4;
                continue;
            }
        }
        decoded += s[i++];
    }
    // One round can leave a pair behind, as when three blanks become two, so it is repeated until
    // nothing is replaced.
    while (decoded.Replace("  ", " ") > 0) {
    }
    decoded.TrimLeft(" \t\n\r");
    decoded.TrimRight(" \t\n\r");
    if (decoded.IsEmpty()) return fail("Indexed heading tag contains no text: ");
    title.Swap(decoded);
    return true;
}

void cVolumeForge::Pass1(cHTMLTagElement* first, cSourceReader& reader, cBookInfo& bookInfo) {
    cPass1State state;
    Pass1Walk(first, reader, bookInfo, state);
}

void cVolumeForge::Pass1Walk(cHTMLTagElement* node, cSourceReader& reader, cBookInfo& bookInfo,
                             cPass1State& state) {
    cQString status;
    // Siblings are taken by the loop and children by recursion, so the call depth follows the
    // depth of the tree. Cancelling is tested before each node, which ends the walk on all levels.
    for (; node && !Cancelled(); node = static_cast<cHTMLTagElement*>(node->GetNextSibling())) {
        // Only top-level nodes are counted as blocks; whatever lies inside one is recorded under
        // its number.
        if (IsTopLevel(node)) {
            ++bookInfo.currentBlock;
            if (delegate) {
                int32_t start;
                node->GetStartPosition(start);
                status = "Pass 1 of 3, Block: ";
                status.FormatInteger(bookInfo.currentBlock, 10, true);
                status += " Line: ";
                status.FormatInteger(static_cast<int32_t>(FindLine(start)), 10, true);
                Status(status.GetData());
            }
        }
        const uint16_t savedLanguage = bookInfo.currentLanguage;
        // Keeps the id the node came with, although cases below may change it on the node. The
        // language is restored at the end of the loop by testing this copy.
        const int32_t tag = node->GetTagId();
        cHTMLTagAttributes& attributes = node->GetAttributes();
        int32_t start;
        node->GetStartPosition(start);

        switch (tag) {
            case kTag_ls_relhdg: {
                ValueOf(attributes, kAttr_value, state.value);
                if (!state.value.IsInteger()) {
                    ReportF("Missing or invalid value attribute for <ls_relhdg>%s\n",
                            In(start).GetData());
                    break;
                }
                const int64_t value = state.value.ToInt64();
                // Without data-rel the value counts from the last ls_toc heading and the result
                // becomes the new base; with it, the value counts from that base, which stays.
                // After an ls_toc heading of level 2, value 1 gives level 3, and a following value
                // 1 with data-rel gives 4.
                int64_t level;
                ValueOf(attributes, "data-rel", state.name);
                if (state.name.IsEmpty()) {
                    level = state.lastTOCHeadingLevel + value;
                    state.relativeBase = static_cast<int32_t>(level);
                } else {
                    level = state.relativeBase + value;
                }
                if (level < 1 || level > 9) {
                    ReportF("<ls_relhdg> results in heading level out-of-range (%d)%s\n",
                            static_cast<int>(level), In(start).GetData());
                    break;
                }
                // From here on the node is an ordinary heading. Its ls_toc is handled at once,
                // because the switch has already chosen its case by the old tag and will not reach
                // Pass1Heading.
                node->SetTagId(static_cast<int32_t>(kTag_h1 + level - 1));
                attributes.Remove(kAttr_value);
                if (HasValue(attributes, kAttr_ls_toc)) Pass1TOCStep(node, bookInfo, state);
                break;
            }
            case kTag_img: {
                if (!ignoreMissingImages) break;
                ValueOf(attributes, kAttr_src, state.value);
                if (state.value.IsEmpty()) break;
                cQString path = inputFolder;
                path += state.value;
                if (!CanReadImage(path)) {
                    // The node becomes plain text, which is itself held in an attribute, so the
                    // attributes of the image are cleared before that one is added.
                    node->SetTagId(kTag_untagged_text);
                    attributes.RemoveAll();
                    attributes.Add(kAttr_untagged_text, "[Image Removed]");
                }
                break;
            }
            case kTag_map: {
                ValueOf(attributes, kAttr_name, state.name);
                if (state.name.IsEmpty()) ValueOf(attributes, kAttr_id, state.name);
                for (int i = 0; i < mapNames.GetSize(); ++i) {
                    const cQString* known = mapNames.GetAt(i);
                    if (known && *known == state.name) {
                        ReportF("Found two <map> tags with same name (%s)%s\n",
                                state.name.GetData(), In(start).GetData());
                        break;
                    }
                }
                if (!state.name.IsEmpty()) {
                    // A repeated name is added as well, after being reported. Both lists grow
                    // together, so an index into mapNames also finds the block in mapBlocks.
                    mapNames.Add(state.name);
                    mapBlocks.Add(bookInfo.currentBlock);
                }
                break;
            }
            case kTag_ls_attr:
                Pass1Attribute(node, bookInfo, state);
                break;
            case kTag_ls_lang: {
                ValueOf(attributes, kAttr_value, state.value);
                const unsigned short id = LanguageIdFromName(state.value.GetData());
                // Applies while the children are walked and is put back after them. It is set even
                // for a language that is reported as unsupported.
                bookInfo.currentLanguage = id;
                if (id == kLanguageHebrew) {
                    bookInfo.hasHebrew = 1;
                } else if (id == kLanguageGreek) {
                    bookInfo.hasGreek = 1;
                } else if (id == kLanguageLatin) {
                    bookInfo.hasLatin = 1;
                } else if ((id & 0xFC00) == kLanguageTransliteratedFlag) {
                    // The mask drops the low ten bits, so an id with the transliteration flag
                    // counts here whatever those bits hold.
                    bookInfo.hasTransliteration = 1;
                } else if (id != kLanguageEnglish) {
                    ReportF("Saw unsupported language %d%s\n", id, In(start).GetData());
                }
                break;
            }
            case kTag_ls_sync: {
                ValueOf(attributes, kAttr_type, state.name);
                if (state.name.Compare("date") == 0) {
                    bookInfo.hasDateSync = 1;
                    // The page starts at the block of the last heading entered in the contents,
                    // not at the block of the sync.
                    pageIndex->AddValue(state.lastTOCBlock);
                } else if (state.name.Compare("verse") == 0 && bookInfo.isBible) {
                    ValueOf(attributes, kAttr_value, state.value);
                    if (!state.value.IsEmpty() &&
                        ParseWholeReference(state.reference, state.value.GetData(),
                                            bookInfo.abbrev.GetData(), bookInfo.bookLanguage)) {
                        // Clearing the low byte, the verse, leaves a key for the chapter: 0x010203
                        // and 0x010204 both give 0x010200 and start no page between them, while
                        // 0x010301 gives 0x010300 and starts one at this block.
                        const uint32_t key = state.reference.GetPackedStart() & ~0xFFu;
                        if (key != state.lastChapterKey && !state.firstVerseSync)
                            pageIndex->AddValue(static_cast<uint32_t>(bookInfo.currentBlock));
                        state.lastChapterKey = key;
                    }
                    state.firstVerseSync = false;
                }
                break;
            }
            default:
                if (IsHeading(tag)) Pass1Heading(node, tag, bookInfo, state);
                break;
        }

        // An index heading hands back the block number just taken, so that the next top-level node
        // gets it, and its children are not walked.
        if (IsIndexHeading(node)) {
            --bookInfo.currentBlock;
        } else if (node->GetFirstChild()) {
            Pass1Walk(static_cast<cHTMLTagElement*>(node->GetFirstChild()), reader, bookInfo,
                      state);
        }
        if (tag == kTag_ls_lang) bookInfo.currentLanguage = savedLanguage;
    }
    // Also set at the end of each nested walk; the outermost call finishes last and leaves the
    // final count.
    bookInfo.blockCount = static_cast<uint32_t>(bookInfo.currentBlock);
}

void cVolumeForge::Pass1Heading(cHTMLTagElement* element, int tag, cBookInfo& bookInfo,
                                cPass1State& state) {
    cHTMLTagAttributes& attributes = element->GetAttributes();
    const bool indexed = HasValue(attributes, kAttr_ls_toc);
    // Each kind of heading follows its own offset: _tocoffset with ls_toc, _hoffset without. Both
    // attributes are removed below, whichever was used.
    ValueOf(attributes, indexed ? "_tocoffset" : "_hoffset", state.value);
    const int32_t offset = LeadingNumber(state.value);
    int32_t level = tag - kTag_h1 + 1;
    if (offset > 0) {
        // The level stops at 9: level 2 with offset 3 gives 5, level 8 with offset 5 gives 9. An
        // offset of 9 or more is settled before the addition, which therefore cannot overflow.
        level = offset >= 9 ? 9 : std::min(level + offset, 9);
        element->SetTagId(kTag_h1 + level - 1);
    }
    // A heading without ls_toc leaves both values alone, so a later <ls_relhdg> does not count
    // from it.
    if (indexed) state.lastTOCHeadingLevel = state.relativeBase = level;
    attributes.Remove("_tocoffset");
    attributes.Remove("_hoffset");
    if (indexed) Pass1TOCStep(element, bookInfo, state);
}

void cVolumeForge::Pass1TOCStep(cHTMLTagElement* element, cBookInfo& bookInfo, cPass1State& state) {
    int level = 0;
    if (!ConstructTOCEntry(element, state.title, level)) return;
    int32_t start;
    element->GetStartPosition(start);
    // A failed Add returns before the anchor is noted, so anchorSections gets no index of an entry
    // that was not made.
    if (tempTOC->Add(state.title.GetData(), level, 0, 0) != 0) {
        ReportF("tempTOC.Add() failed for \"%s\"%s\n", state.title.GetData(), In(start).GetData());
        return;
    }
    const int64_t block = bookInfo.currentBlock;
    // Bibles and date-synced books get their pages from the syncs in Pass1Walk. Elsewhere a
    // heading starts a page unless it is deeper than the last entry and at most one block after
    // it: following level 1 in block 10, level 2 in block 11 starts none, but level 2 in block 14
    // or level 1 in block 11 does.
    if (!bookInfo.isBible && bookInfo.syncType.Compare("date") != 0) {
        if (state.lastTOCLevel >= static_cast<uint32_t>(level) ||
            block - static_cast<int64_t>(state.lastTOCBlock) > 1)
            pageIndex->AddValue(static_cast<uint32_t>(block));
    }
    // Updated in Bibles and date-synced books too, because date syncs take their page start from
    // lastTOCBlock.
    state.lastTOCLevel = static_cast<uint32_t>(level);
    state.lastTOCBlock = static_cast<uint32_t>(block);
    cHTMLTagAttributes& attributes = element->GetAttributes();
    ValueOf(attributes, kAttr_id, state.name);
    if (!state.name.IsEmpty()) {
        anchorNames.Add(state.name);
        // The entry was just added, so its index is the count less one, 0 for the first.
        anchorSections.Add(static_cast<int32_t>(tempTOC->GetNumEntries()) - 1);
    }
}

void cVolumeForge::Pass1Attribute(cHTMLTagElement* element, cBookInfo& bookInfo,
                                  cPass1State& state) {
    cHTMLTagAttributes& attributes = element->GetAttributes();
    ValueOf(attributes, kAttr_name, state.name);
    state.name.MakeLower();
    ValueOf(attributes, kAttr_value, state.value);
    state.value16.SetFromUTF8(state.value.GetData());
    int32_t mask = 0;
    const int capClass = CapitalizationClass(state.value16, mask);

    // Without definitions the lookup is skipped. A name that has a list is dealt with entirely in
    // the block below, which returns, so a definition named like one of the two Strong's
    // attributes takes precedence over them.
    cWordList* list =
        bookInfo.attributeDefs.IsEmpty() ? nullptr : GetAttributeWordList(state.name.GetData());
    if (list) {
        list->CountWord(state.value16, capClass, mask);
        bookInfo.textSizeEstimate += 8;
        cQString prefix, suffix;
        ValueOf(attributes, "prefix", prefix);
        ValueOf(attributes, "suffix", suffix);
        // The estimate grows by 8 for the value and, when at least one affix is there, by 6 for
        // each present and 2 for an absent one: a prefix alone makes 8 + 6 + 2 = 16.
        if (!prefix.IsEmpty() || !suffix.IsEmpty()) {
            for (const cQString* affix : {&prefix, &suffix}) {
                if (affix->IsEmpty()) {
                    bookInfo.textSizeEstimate += 2;
                    continue;
                }
                bookInfo.textSizeEstimate += 6;
                // Made on first use and shared by prefixes and suffixes.
                if (!affixList) affixList.reset(new cWordList(0));
                state.affix16.SetFromUTF8(affix->GetData());
                int32_t affixMask = 0;
                const int affixClass = CapitalizationClass(state.affix16, affixMask);
                affixList->CountWord(state.affix16, affixClass, affixMask);
            }
        }
        if (!state.rows)
            state.rows.reset(new cInterlinearRowTable(bookInfo.attributeDefs.GetData()));
        const int row = state.rows->FindRowByName(state.name.GetData());
        const uint16_t language = row >= 0 ? state.rows->GetRowLanguage(row) : kLanguageEnglish;
        // Decomposing comes first, since it parts letters from their marks and StripMarks can then
        // drop the marks. Only a value changed by this is added as a canonical word: an accented
        // one differs from strippedText, a plain one comes out equal and adds nothing.
        DecomposeAndReorder(state.value16.GetData(), state.value16.GetLength(), language,
                            state.decomposed);
        StripMarks(state.decomposed.GetData(), state.decomposed.GetLength(), state.stripped);
        state.strippedText.SetFromUTF16(state.stripped.GetData());
        if (state.strippedText != state.value) list->AddCanonicalWord(state.stripped);
        return;
    }
    if (state.name.Compare("strongshebrew") == 0) {
        bookInfo.hasStrongsHebrew = 1;
        strongsHebrew->CountWord(state.value16, capClass, mask);
        bookInfo.textSizeEstimate += 4;
    } else if (state.name.Compare("strongsgreek") == 0) {
        bookInfo.hasStrongsGreek = 1;
        strongsGreek->CountWord(state.value16, capClass, mask);
        bookInfo.textSizeEstimate += 3;
    } else {
        // An unknown name is only reported; its value enters no list and adds nothing to the size
        // estimate.
        int32_t start;
        element->GetStartPosition(start);
        ReportF("Saw <ls_attr> with unrecognized attribute (%s)%s.\n", state.name.GetData(),
                In(start).GetData());
    }
}
