/*
 * Turns parsed nodes back into markup text, either a subtree with its following siblings or the
 * opening or closing tag of one element. WriteSubtreeMarkup walks the child, sibling and parent
 * links without recursion and has text that is kept elsewhere fetched through the tree, in the
 * language in effect at that point. It writes attribute values raw and leaves out the text
 * reference, while OpenTagText escapes values and can leave out internal names. Both paths share
 * the same small writers, which append to the caller's string.
 */
#include "html/HTMLMarkup.h"

#include <cstring>
#include <vector>

#include "classlib/FontEncoding.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTagTable.h"
#include "html/generated/HTMLIds.h"

namespace {

// The links are typed as the base class and this cast is unchecked, so every linked item has to be
// a cHTMLTagElement.
cHTMLTagElement* AsElement(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

void Append(cQString& out, const char* text, int count) {
    out.Append(text, count);
}

void Append(cQString& out, const char* text) {
    Append(out, text, static_cast<int>(std::strlen(text)));
}

// Text with the characters of `escaped` ('&', '"', '<', '>') as references.
void AppendEscaped(cQString& out, const char* text, int length, const char* escaped) {
    // Start of the stretch not yet written, so plain text goes out in runs: for a<b the writes are
    // "a", the reference, and then "b" after the loop.
    const char* copied = text;
    const char* end = text + length;
    for (const char* p = text; p < end; ++p) {
        const char* escape;
        switch (*p) {
            case '&':
                escape = "&amp;";
                break;
            case '"':
                escape = "&quot;";
                break;
            case '<':
                escape = "&lt;";
                break;
            case '>':
                escape = "&gt;";
                break;
            default:
                continue;
        }
        // A character outside the set stays in the pending run, because copied does not move. A
        // zero byte cannot get here, which matters as strchr would find the terminator.
        if (!std::strchr(escaped, *p)) continue;
        Append(out, copied, static_cast<int>(p - copied));
        Append(out, escape);
        copied = p + 1;
    }
    Append(out, copied, static_cast<int>(end - copied));
}

void AppendText(cQString& out, const char* text, int length) {
    // A quotation mark needs no reference outside an attribute value, so it is left as it is.
    AppendEscaped(out, text, length, "&<>");
}

// The index of an attribute, -1 when absent.
int IndexOf(const cHTMLTagAttributes& attributes, int32_t nameId) {
    for (int i = 0, n = attributes.GetCount(); i < n; ++i)
        if (attributes.GetNameIdAt(i) == nameId) return i;
    return -1;
}

void AppendUntaggedText(cQString& out, const cHTMLTagElement* node) {
    const cHTMLTagAttributes& attributes = node->GetAttributes();
    const char* text;
    int length;
    // An absent attribute gives the index -1, so this relies on GetValueSpan answering false for
    // it.
    if (attributes.GetValueSpan(IndexOf(attributes, kAttr_untagged_text), text, length))
        AppendText(out, text, length);
}

bool IsInternalName(const char* name, int length) {
    // The name is a span with a length, so the length is tested before any byte is read; 13 is the
    // length of the compared name.
    return (length > 0 && name[0] == '$') ||
           (length == 13 && std::memcmp(name, "untagged_text", 13) == 0);
}

// '<', the name and the attributes (all but those skipped), '>'.
void AppendOpenTag(cQString& out, const cHTMLTagElement* element, bool skipInternal,
                   bool skipTextAt, bool escapeValues) {
    Append(out, "<", 1);
    Append(out, TagNameFromId(element->GetTagId()));
    const cHTMLTagAttributes& attributes = element->GetAttributes();
    for (int i = 0, n = attributes.GetCount(); i < n; ++i) {
        if (skipTextAt && attributes.GetNameIdAt(i) == kAttr_Dollar_textat) continue;
        const char* name;
        const char* value;
        int nameLength, valueLength;
        attributes.GetNameSpan(i, name, nameLength);
        if (skipInternal && IsInternalName(name, nameLength)) continue;
        attributes.GetValueSpan(i, value, valueLength);
        Append(out, " ", 1);
        Append(out, name, nameLength);
        Append(out, "=\"", 2);
        if (escapeValues)
            // '&' stays: values keep the references they were written with.
            AppendEscaped(out, value, valueLength, "\"<>");
        else
            Append(out, value, valueLength);
        Append(out, "\"", 1);
    }
    Append(out, ">", 1);
}

void AppendCloseTag(cQString& out, const cHTMLTagElement* element) {
    Append(out, "</", 2);
    Append(out, TagNameFromId(element->GetTagId()));
    Append(out, ">", 1);
}

bool HasTextAt(const cHTMLTagElement* node) {
    return node->GetAttributes().Has(kAttr_Dollar_textat);
}

// The language an ls_lang element switches its contents to, with the flag.
struct sLanguage {
    uint16_t id;
    bool rightToLeft;
};

}  // namespace

void AppendAttributeValue(cQString& out, const char* value, int length) {
    // A null or empty value adds nothing. The set matches the one for escaped tag values, so
    // references already in the value survive.
    if (value && length > 0) AppendEscaped(out, value, length, "\"<>");
}

void WriteSubtreeMarkup(cHTMLParseTree* tree, cHTMLTagElement* node, cQString& out,
                        uint16_t languageId, bool rightToLeft, bool thisNodeOnly) {
    // The walk recognizes its top level by comparing parents, so a node without a parent writes
    // nothing.
    if (!node || !node->GetParent()) return;
    sLanguage language{languageId, rightToLeft};
    // The languages in effect outside each open ls_lang element.
    std::vector<sLanguage> outer;
    // The text is written from the node right after this call, so the query has to leave it there.
    // Without a tree the node's own text is used.
    auto fetchText = [&](cHTMLTagElement* n) {
        if (tree && HasTextAt(n)) tree->QueryTextAt(n, language.id, language.rightToLeft, nullptr);
    };
    // Ends an element whose children have all been written.
    auto finish = [&](cHTMLTagElement* element) {
        AppendCloseTag(out, element);
        if (element->GetTagId() == kTag_ls_lang) {
            // Runs only for elements whose children were walked, and those are the ones that
            // pushed, so the stack is not empty here.
            language = outer.back();
            outer.pop_back();
        }
    };
    cHTMLTagElement* current = node;
    for (;;) {
        const int32_t tag = current->GetTagId();
        bool descended = false;
        if (tag == kTag_untagged_text) {
            fetchText(current);
            AppendUntaggedText(out, current);
        } else if (tag != 0) {
            AppendOpenTag(out, current, false, true, false);
            if (current->GetFirstChild()) {
                if (tag == kTag_ls_lang) {
                    // The outer language is saved only when there are children to walk; a
                    // childless ls_lang neither pushes nor pops.
                    outer.push_back(language);
                    const auto id = static_cast<uint16_t>(
                        current->GetAttributes().GetValue(kAttr_value).ToInt(10));
                    language = {id, IsRightToLeftLanguage(id)};
                }
                current = AsElement(current->GetFirstChild());
                descended = true;
            } else if (HasTextAt(current)) {
                fetchText(current);
                AppendUntaggedText(out, current);
                AppendCloseTag(out, current);
            }
        }
        if (descended) continue;
        // Move on: the next sibling, or up through the parents that end here.
        for (;;) {
            // The parent comparison also stops the walk at later siblings of the start node. For a
            // p holding b holding text, the climb closes b, then p, and ends here.
            if (current == node || current->GetParent() == node->GetParent()) {
                if (thisNodeOnly || !current->GetNextSibling()) return;
                current = AsElement(current->GetNextSibling());
                break;
            }
            if (current->GetNextSibling()) {
                current = AsElement(current->GetNextSibling());
                break;
            }
            current = AsElement(current->GetParent());
            finish(current);
        }
    }
}

void OpenTagText(const cHTMLTagElement* element, bool skipInternal, cQString& out) {
    // Cleared first, so null, text nodes and the tag id 0 give an empty string.
    out.MakeEmpty();
    if (!element || element->GetTagId() == kTag_untagged_text || element->GetTagId() == 0) return;
    AppendOpenTag(out, element, skipInternal, false, true);
}

void CloseTagText(const cHTMLTagElement* element, cQString& out) {
    out.MakeEmpty();
    if (!element || element->GetTagId() == kTag_untagged_text || element->GetTagId() == 0) return;
    // The same condition under which WriteSubtreeMarkup closes an element, so the two must change
    // together.
    if (!element->GetFirstChild() && !HasTextAt(element)) return;
    AppendCloseTag(out, element);
}
