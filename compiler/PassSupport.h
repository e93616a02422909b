// What the three passes share: which nodes are top-level blocks and index
// headings, attribute texts without copies, and references parsed whole.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "bibleref/BibleReference.h"
#include "classlib/QString.h"
#include "html/HTMLTagElement.h"

namespace passes {

inline bool IsHeading(int32_t tag) {
    return tag >= kTag_h1 && tag <= kTag_h9;
}

// A node directly below the body root: one top-level block.
inline bool IsTopLevel(const cHTMLTagElement* node) {
    const cHTMLParseTreeItem* parent = node->GetParent();
    return parent && !parent->GetParent();
}

// A top-level heading whose ls_toc is "index": it gets a table-of-contents
// entry but is no block of the text, and no pass walks its contents. One
// test for every pass, so that they count the same blocks.
inline bool IsIndexHeading(const cHTMLTagElement* node) {
    return IsHeading(node->GetTagId()) &&
           node->GetAttributes().GetValueId(kAttr_ls_toc) == kValue_index && IsTopLevel(node);
}

// The text of a known attribute without copying it; false when absent.
inline bool AttributeSpan(const cHTMLTagAttributes& attributes, int32_t nameId, const char*& text,
                          int& length) {
    for (int i = 0, n = attributes.GetCount(); i < n; ++i)
        if (attributes.GetNameIdAt(i) == nameId) return attributes.GetValueSpan(i, text, length);
    text = "";
    length = 0;
    return false;
}

// Whether the attribute is present with a value that is not empty.
inline bool HasValue(const cHTMLTagAttributes& attributes, int32_t nameId) {
    const char* text;
    int length;
    return AttributeSpan(attributes, nameId, text, length) && length > 0;
}

// The number its leading decimal digits give (0 when none), held at INT32_MAX.
inline int32_t LeadingNumber(const cQString& text) {
    int64_t value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text.GetData()[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// Parses a reference list from the start of text with the translation
// (empty: none) and language; true when it reached the end of the text.
inline bool ParseWholeReference(cBibleReference& reference, const char* text,
                                const char* translationAbbrev, int languageId) {
    reference.ClearRanges();
    reference.SetTranslation(0);
    if (translationAbbrev && *translationAbbrev)
        reference.SetTranslationByAbbrev(translationAbbrev);
    reference.SetLanguage(languageId);
    int position = 0;
    return reference.ParseRefList(text, position) == 0 && reference.HasRanges();
}

// Whether the path names a regular file that can be read. A FIFO or device
// is never opened for reading, so the check cannot block.
inline bool CanReadImage(const cQString& path) {
    const int fd = open(path.GetData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

}  // namespace passes
