#include "bookformat/BkHTMLNodeStg.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "bibleref/BibleRef.h"
#include "bookformat/BkBytes.h"
#include "html/HTMLIds.h"

namespace {

// Header fields.
constexpr int kCount = 0;
constexpr int kTableAt = 4;
constexpr int kStarts = 8;
constexpr int kCounts = 24;
constexpr int kAlwaysOne = 40;
constexpr int kHeadStored = 41;
constexpr int kTextWidth = 42;
constexpr int kStringWidth = 43;

constexpr uint64_t kMaxChildListAt = (uint64_t{1} << 30) - 1;
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFu;
constexpr size_t kFlushSize = size_t{1} << 20;
constexpr int32_t kNumberValueId = 127;
constexpr int kUntaggedFirstByte = 0x40 | kAttr_untagged_text >> 1;

cHTMLTagElement* AsElement(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

// The next node of root's subtree in document order (root itself excluded).
cHTMLTagElement* NextInTree(cHTMLTagElement* node, const cHTMLTagElement* root) {
    if (node->GetFirstChild()) return AsElement(node->GetFirstChild());
    while (node != root) {
        if (node->GetNextSibling()) return AsElement(node->GetNextSibling());
        node = AsElement(node->GetParent());
    }
    return nullptr;
}

int IndexOfName(const cHTMLTagAttributes& attributes, int32_t nameId) {
    for (int i = 0; i < attributes.GetCount(); ++i)
        if (attributes.GetNameIdAt(i) == nameId) return i;
    return -1;
}

// Texts are stored and read as C strings: a text ends at its first NUL.
std::string_view CText(const char* text, int length) {
    const void* nul = memchr(text, 0, static_cast<size_t>(length));
    return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text)
                      : static_cast<size_t>(length)};
}

std::string_view NameText(const cHTMLTagAttributes& attributes, int index) {
    const char* text = "";
    int length = 0;
    attributes.GetNameSpan(index, text, length);
    return CText(text, length);
}

std::string_view ValueText(const cHTMLTagAttributes& attributes, int index) {
    const char* text = "";
    int length = 0;
    attributes.GetValueSpan(index, text, length);
    return CText(text, length);
}

// A whole decimal integer as the string class's IsInteger reads one (an
// optional '-', then digits only; "-0" is none), from -2^23 to 2^23 - 1.
bool Decimal24(std::string_view text, int32_t* value) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    if (i == text.size()) return false;
    uint32_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
        if (magnitude > (uint32_t{1} << 23)) return false;
    }
    if (negative && magnitude == 0) return false;
    if (!negative && magnitude == (uint32_t{1} << 23)) return false;
    *value = negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
    return true;
}

// A text number: digits only, at most `maximum`.
bool TextNumber(std::string_view text, uint32_t maximum, uint32_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - '0';
        if (digit > 9) return false;
        v = v * 10 + digit;
        if (v > maximum) return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

int FormatDecimal(int64_t value, char out[24]) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int length = 0;
    if (negative) out[length++] = '-';
    while (n) out[length++] = digits[--n];
    out[length] = 0;
    return length;
}

}  // namespace

// The string table being built, with the lookup that answers where a text
// followed by a NUL first occurs in it. Such an occurrence always ends at an
// entry's NUL (the text holds no NUL), so it is a suffix of an entry, and the
// earliest one lies in the earliest entry that ends with the text. The
// entries, read backwards, form a radix tree: each node stands for a suffix
// of `depth` bytes and keeps `end`, the offset of the NUL of the first entry
// that reached it; the edge to a child holds the bytes of the child's suffix
// below its parent's depth (read in place in the table). Lookups and inserts
// cost the text's length; the tree has at most two nodes per entry.
class cBkHTMLNodeStg::cStringTable {
public:
    cStringTable() {
        m_text.reserve(500000);
        m_nodes.push_back({0, 0});
    }

    const std::string& Text() const { return m_text; }

    // The offset of the text's first occurrence as an entry's suffix; -1.
    int64_t Find(std::string_view text) const {
        const Stop stop = Walk(text);
        return stop.found ? int64_t{m_nodes[stop.node].end} - static_cast<int64_t>(text.size())
                          : -1;
    }

    // Finds the text or appends it with its NUL; false past 32-bit offsets.
    bool Intern(std::string_view text) {
        const Stop stop = Walk(text);
        if (stop.found) return true;
        const uint64_t n = text.size();
        if (m_text.size() + n + 1 > kMaxStreamSize) return false;
        const uint32_t end = static_cast<uint32_t>(m_text.size() + n);
        const bool first = m_text.empty();
        m_text.append(text);
        m_text.push_back('\0');
        if (first) m_nodes[0].end = end;
        if (n == 0) return true;  // the first entry, empty: the root itself
        const uint32_t leaf = NewNode(end, static_cast<uint32_t>(n));
        const uint8_t next = Byte(text, n - 1 - stop.depth);
        if (stop.child == kNone) {
            m_children[Key(stop.node, next)] = leaf;
            return true;
        }
        // The text leaves the edge to stop.child after stop.matched bytes:
        // split it there.
        const Node child = m_nodes[stop.child];
        const uint32_t split = NewNode(child.end, static_cast<uint32_t>(stop.matched));
        m_children[Key(stop.node, next)] = split;
        m_children[Key(split, static_cast<uint8_t>(m_text[child.end - stop.matched - 1]))] =
            stop.child;
        m_children[Key(split, Byte(text, n - 1 - stop.matched))] = leaf;
        return true;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Node {
        uint32_t end;
        uint32_t depth;
    };
    // Where a walk ended: found, or the node it stopped at (depth bytes
    // matched) and, when it stopped inside an edge, that edge's child and the
    // bytes matched along it.
    struct Stop {
        bool found;
        uint32_t node;
        uint64_t depth;
        uint32_t child;
        uint64_t matched;
    };

    static uint64_t Key(uint32_t node, uint8_t byte) { return uint64_t{node} << 8 | byte; }
    static uint8_t Byte(std::string_view text, uint64_t i) { return static_cast<uint8_t>(text[i]); }
    uint32_t NewNode(uint32_t end, uint32_t depth) {
        m_nodes.push_back({end, depth});
        return static_cast<uint32_t>(m_nodes.size() - 1);
    }

    Stop Walk(std::string_view text) const {
        const uint64_t n = text.size();
        if (m_text.empty()) return {false, 0, 0, kNone, 0};
        uint32_t node = 0;
        uint64_t depth = 0;
        for (;;) {
            if (depth == n) return {true, node, depth, kNone, 0};
            auto it = m_children.find(Key(node, Byte(text, n - 1 - depth)));
            if (it == m_children.end()) return {false, node, depth, kNone, 0};
            const uint32_t child = it->second;
            const Node& c = m_nodes[child];
            const uint64_t limit = std::min<uint64_t>(c.depth, n);
            for (uint64_t d = depth + 1; d <= limit; ++d)
                if (m_text[c.end - d] != text[n - d]) return {false, node, depth, child, d - 1};
            if (n <= c.depth) return {true, child, n, kNone, 0};
            node = child;
            depth = c.depth;
        }
    }

    std::string m_text;
    std::vector<Node> m_nodes;
    std::unordered_map<uint64_t, uint32_t> m_children;
};

// A child list still to read: its node, its offset, and the nesting depth of
// the nodes it holds.
struct cBkHTMLNodeStg::cPending {
    cHTMLTagElement* node;
    uint32_t at;
    int depth;
};

cBkHTMLNodeStg::cBkHTMLNodeStg(uint32_t tag) {
    InitSubstorage(tag, m_record, kHeaderSize);
    m_record[kAlwaysOne] = 1;
    m_record[kTextWidth] = 3;
    m_record[kStringWidth] = 3;
}

cBkHTMLNodeStg::~cBkHTMLNodeStg() = default;

int cBkHTMLNodeStg::ReadHeader() {
    if (int code = cBkSubstorageSupport::ReadHeader()) return code;
    m_table.clear();
    m_tableLoaded = false;
    if (m_record[kTextWidth] == 0) m_record[kTextWidth] = 3;
    if (m_record[kStringWidth] == 0) m_record[kStringWidth] = 3;
    const uint64_t size = StreamSize(), tableAt = HeaderField(kTableAt, 4);
    const uint32_t count = GetNumTopLevelNodes();
    uint64_t indexed = 0;
    const bool empty = count == 0 && !IsHeadStored();
    const bool ok = m_record[kTextWidth] <= 4 && m_record[kStringWidth] <= 4 &&
                    CheckPackedIndex(kCounts, kStarts, &indexed) == kBkOK && indexed == count &&
                    tableAt <= size && (empty || tableAt >= kHeaderSize);
    if (ok) return kBkOK;
    memset(m_record, 0, sizeof m_record);
    m_record[kAlwaysOne] = 1;
    m_record[kTextWidth] = 3;
    m_record[kStringWidth] = 3;
    return kBkErrPastEnd;
}

void cBkHTMLNodeStg::GetWidths(int* textNumberWidth, int* stringOffsetWidth) const {
    if (textNumberWidth) *textNumberWidth = m_record[kTextWidth];
    if (stringOffsetWidth) *stringOffsetWidth = m_record[kStringWidth];
}

// ---- storing ------------------------------------------------------------------

bool cBkHTMLNodeStg::StoreTree(cHTMLParseTree& tree, int64_t textLength, int translation) {
    return StoreTree(tree.GetHeadRoot(), tree.GetBodyRoot(), textLength, translation);
}

bool cBkHTMLNodeStg::StoreTree(cHTMLTagElement* headRoot, cHTMLTagElement* bodyRoot,
                               int64_t textLength, int translation) {
    if (!IsAttachedForWriting() || m_stored || textLength < 0) return false;
    m_stored = true;
    if (StreamSize() != kHeaderSize) return false;
    m_translation = translation;
    m_reference.SetTranslation(translation);
    if (bodyRoot) FoldUntaggedText(bodyRoot);

    m_textWidth = textLength < 127 ? 1 : textLength < 32767 ? 2 : textLength < 8388607 ? 3 : 4;
    m_maxTextNumber = (uint32_t{1} << (8 * m_textWidth - 1)) - 1;
    m_strings = std::make_unique<cStringTable>();
    if ((headRoot && !CollectStrings(headRoot)) || (bodyRoot && !CollectStrings(bodyRoot)))
        return false;
    const uint64_t tableSize = m_strings->Text().size();
    m_stringWidth = tableSize < 255 ? 1 : tableSize < 65535 ? 2 : tableSize < 16777215 ? 3 : 4;
    m_record[kTextWidth] = static_cast<uint8_t>(m_textWidth);
    m_record[kStringWidth] = static_cast<uint8_t>(m_stringWidth);
    if (WriteHeader() != kBkOK) return false;

    const bool head = headRoot && headRoot->GetFirstChild();
    cHTMLTagElement* firstTop = bodyRoot ? AsElement(bodyRoot->GetFirstChild()) : nullptr;
    // Measure: every child list gets its offset, and every failure shows
    // before anything is written.
    uint64_t position = kHeaderSize;
    if (head && !WriteSubtrees<false>(AsElement(headRoot->GetFirstChild()), position)) return false;
    for (cHTMLTagElement* top = firstTop; top; top = AsElement(top->GetNextSibling()))
        if (top->GetFirstChild() &&
            !WriteSubtrees<false>(AsElement(top->GetFirstChild()), position))
            return false;
    uint64_t count = 0;
    for (cHTMLTagElement* top = firstTop; top; top = AsElement(top->GetNextSibling())) {
        if (!WriteNode<false>(top, position)) return false;
        ++count;
    }
    if (position + count * 4 + tableSize > kMaxStreamSize) return false;

    // Write.
    m_failed = false;
    m_out.clear();
    position = kHeaderSize;
    if (head && !WriteSubtrees<true>(AsElement(headRoot->GetFirstChild()), position)) return false;
    for (cHTMLTagElement* top = firstTop; top; top = AsElement(top->GetNextSibling()))
        if (top->GetFirstChild() && !WriteSubtrees<true>(AsElement(top->GetFirstChild()), position))
            return false;
    std::vector<int64_t> offsets;
    offsets.reserve(count);
    for (cHTMLTagElement* top = firstTop; top; top = AsElement(top->GetNextSibling())) {
        offsets.push_back(static_cast<int64_t>(position));
        if (!WriteNode<true>(top, position)) return false;
    }
    if (!Flush(true)) return false;
    m_record[kHeadStored] = head ? 1 : 0;
    SetHeaderField(kCount, static_cast<uint32_t>(count), 4);
    if (WritePackedIndex(offsets.data(), static_cast<int>(count), kCounts, kStarts) != kBkOK)
        return false;
    SetHeaderField(kTableAt, StreamSize(), 4);
    const std::string& table = m_strings->Text();
    if (!table.empty() && AppendBytes(table.data(), static_cast<uint32_t>(table.size())) != kBkOK)
        return false;
    const bool ok = WriteHeader() == kBkOK;
    m_strings.reset();
    m_childListAt.clear();
    m_syncNumbers.clear();
    m_out = std::vector<uint8_t>();
    return ok;
}

void cBkHTMLNodeStg::FoldUntaggedText(cHTMLTagElement* root) {
    for (cHTMLTagElement* node = AsElement(root->GetFirstChild()); node;
         node = NextInTree(node, root)) {
        cHTMLTagElement* only = AsElement(node->GetFirstChild());
        if (!only || only->GetNextSibling() || only->GetTagId() != kTag_untagged_text) continue;
        const cHTMLTagAttributes& from = only->GetAttributes();
        cHTMLTagAttributes& to = node->GetAttributes();
        for (int32_t name : {kAttr_Dollar_textat, kAttr_untagged_text}) {
            const int i = IndexOfName(from, name);
            if (i < 0) continue;
            const int32_t valueId = from.GetValueIdAt(i);
            if (valueId >= 0) {
                to.Add(name, valueId);
            } else {
                const char* text = "";
                int length = 0;
                from.GetValueSpan(i, text, length);
                to.AddText(name, text, length);
            }
        }
        only->DeleteChildren();
        only->Unlink();
        delete only;
    }
}

bool cBkHTMLNodeStg::CollectStrings(cHTMLTagElement* root) {
    for (cHTMLTagElement* node = AsElement(root->GetFirstChild()); node;
         node = NextInTree(node, root)) {
        const cHTMLTagAttributes& attributes = node->GetAttributes();
        for (int i = 0; i < attributes.GetCount(); ++i) {
            const int32_t name = attributes.GetNameIdAt(i);
            if (name == kAttr_Dollar_contents || name == kAttr_Dollar_textat) continue;
            // A name stored as name id 0 (one not in the table, or the empty
            // name) is written from the string table.
            if (name <= 0 && !m_strings->Intern(NameText(attributes, i))) return false;
            if (name == kAttr_untagged_text || attributes.GetValueIdAt(i) > 0) continue;
            int32_t number;
            if (NumberValue(*node, i, &number)) continue;
            if (!m_strings->Intern(ValueText(attributes, i))) return false;
        }
    }
    return true;
}

// Whether the value of attribute index is stored as a number. An `ls_sync`
// value stays text when its number would not read back as what it is: an
// integer that a reader would take for a verse, a verse that it would give
// back as a number (verse 0, or a book the translation lacks), a part of a
// verse (letters are not packed), a name number too large for the signed
// 24-bit field.
bool cBkHTMLNodeStg::NumberValue(const cHTMLTagElement& node, int index, int32_t* number) {
    const cHTMLTagAttributes& attributes = node.GetAttributes();
    const std::string_view text = ValueText(attributes, index);
    const bool syncValue =
        node.GetTagId() == kTag_ls_sync && attributes.GetNameIdAt(index) == kAttr_value;
    if (Decimal24(text, number)) return !syncValue || !ReadsAsVerse(*number);
    if (!syncValue) return false;
    auto found = m_syncNumbers.find(text);
    if (found == m_syncNumbers.end()) {
        int32_t value = -1;
        if (!SyncVerseNumber(text.data(), static_cast<int>(text.size()), &value) ||
            !ReadsAsVerse(value))
            value = -1;
        found = m_syncNumbers.emplace(text, value).first;
    }
    *number = found->second;
    return found->second >= 0;
}

// A text that parses to its end as one whole verse under the book's
// translation: name number x 65,536 + chapter x 256 + verse, when that fits
// 24 bits.
bool cBkHTMLNodeStg::SyncVerseNumber(const char* text, int length, int32_t* number) {
    m_scratch.assign(text, static_cast<size_t>(length));
    int position = 0;
    if (m_reference.ParseRefList(m_scratch.c_str(), position) != 0) return false;
    // Letters are not packed: a part of a verse stays text.
    const BibleRange* range = m_reference.GetFirstRange();
    if (!range || m_reference.IsMultiVerse() || range->startLetter != 0) return false;
    int nameNumber = 0, chapter = 0, verse = 0;
    if (!m_reference.GetStartVerse(nameNumber, chapter, verse)) return false;
    if (nameNumber < 0 || nameNumber >= 128 || chapter < 0 || chapter > 255 || verse < 0 ||
        verse > 255)
        return false;
    *number = nameNumber << 16 | chapter << 8 | verse;
    return true;
}

// Whether a reader turns this stored `ls_sync` number back into a reference:
// its verse byte is not 0 and its name number has a book in the translation.
bool cBkHTMLNodeStg::ReadsAsVerse(int32_t number) const {
    const uint32_t u = static_cast<uint32_t>(number) & 0xFFFFFF;
    return (u & 0xFF) != 0 && BookNumberForName(static_cast<int>(u >> 16), m_translation) != 0;
}

template <bool kWrite>
bool cBkHTMLNodeStg::WriteSubtrees(cHTMLTagElement* first, uint64_t& position) {
    // Lists in the order they are laid out: a list, then the lists of its
    // nodes in turn, each followed by the lists below it.
    std::vector<cHTMLTagElement*>& lists = m_lists;
    lists.assign(1, first);
    while (!lists.empty()) {
        cHTMLTagElement* list = lists.back();
        lists.pop_back();
        const cHTMLTagElement* parent = AsElement(list->GetParent());
        if (!kWrite) {
            if (position > kMaxChildListAt) return false;
            m_childListAt[parent] = static_cast<uint32_t>(position);
        } else {
            assert(m_childListAt[parent] == position);
        }
        if (!WriteSiblingList<kWrite>(list, position)) return false;
        for (cHTMLParseTreeItem* n = parent->GetLastChild(); n; n = n->GetPrevSibling())
            if (n->GetFirstChild()) lists.push_back(AsElement(n->GetFirstChild()));
    }
    return true;
}

template <bool kWrite>
bool cBkHTMLNodeStg::WriteSiblingList(cHTMLTagElement* first, uint64_t& position) {
    int count = 0;
    for (cHTMLParseTreeItem* n = first; n; n = n->GetNextSibling())
        if (++count > kMaxSiblings) return false;
    if (count == 0) return false;
    if (count < 255) {
        if (kWrite) m_out.push_back(static_cast<uint8_t>(count));
        position += 1;
    } else {
        if (kWrite) {
            m_out.push_back(255);
            m_out.push_back(static_cast<uint8_t>(count));
            m_out.push_back(static_cast<uint8_t>(count >> 8));
        }
        position += 3;
    }
    for (cHTMLParseTreeItem* n = first; n; n = n->GetNextSibling())
        if (!WriteNode<kWrite>(AsElement(n), position)) return false;
    return true;
}

template <bool kWrite>
bool cBkHTMLNodeStg::WriteNode(cHTMLTagElement* node, uint64_t& position) {
    const cHTMLTagAttributes& attributes = node->GetAttributes();
    const int32_t tag = node->GetTagId();
    if (tag < 0 || tag > 127) return false;
    const bool children = node->GetFirstChild() != nullptr;
    // `$contents` belongs to the storage and `$textat` becomes the text number
    // of `untagged_text`: neither is written as an attribute.
    int count = 0;
    uint32_t textNumber = 0;
    for (int i = 0; i < attributes.GetCount(); ++i) {
        const int32_t name = attributes.GetNameIdAt(i);
        if (name == kAttr_Dollar_textat) {
            if (!TextNumber(ValueText(attributes, i), m_maxTextNumber, &textNumber)) return false;
        } else if (name != kAttr_Dollar_contents) {
            ++count;
        }
    }
    auto put = [this](uint32_t value, int width) {
        if (kWrite)
            for (int b = width - 1; b >= 0; --b)
                m_out.push_back(static_cast<uint8_t>(value >> (8 * b)));
    };
    auto putString = [&](std::string_view text) {
        if (kWrite) {
            const int64_t at = m_strings->Find(text);
            assert(at >= 0);
            put(static_cast<uint32_t>(at), m_stringWidth);
        }
    };
    uint64_t size = 1;
    // Bit 7 only when something follows: a node holding nothing but `$textat`
    // has nothing to write after its kind.
    put(static_cast<uint32_t>(tag) | (children || count > 0 ? 0x80 : 0), 1);
    if (children) {
        put((count > 0 ? 0x80000000u : 0) | (kWrite ? m_childListAt[node] : 0), 4);
        size += 4;
    }
    int written = 0;
    for (int i = 0; i < attributes.GetCount(); ++i) {
        const int32_t name = attributes.GetNameIdAt(i);
        if (name == kAttr_Dollar_textat || name == kAttr_Dollar_contents) continue;
        const uint32_t more = ++written < count ? 0x80 : 0;
        if (name == kAttr_untagged_text) {
            put(more | kUntaggedFirstByte, 1);
            put(textNumber, m_textWidth);
            size += 1 + m_textWidth;
            continue;
        }
        const uint32_t storedName = name > 0 ? static_cast<uint32_t>(name) : 0;
        const int32_t valueId = attributes.GetValueIdAt(i);
        int32_t number = 0;
        const uint32_t storedValue = valueId > 0 ? static_cast<uint32_t>(valueId)
                                     : NumberValue(*node, i, &number) ? kNumberValueId
                                                                      : 0;
        put(more << 8 | 0x4000 | storedName << 7 | storedValue, 2);
        size += 2;
        if (storedName == 0) {
            putString(NameText(attributes, i));
            size += m_stringWidth;
        }
        if (storedValue == 0) {
            putString(ValueText(attributes, i));
            size += m_stringWidth;
        } else if (storedValue == kNumberValueId) {
            put(static_cast<uint32_t>(number) & 0xFFFFFF, 3);
            size += 3;
        }
    }
    position += size;
    if (position > kMaxStreamSize) return false;
    return !kWrite || Flush(false);
}

bool cBkHTMLNodeStg::Flush(bool all) {
    if (m_failed) return false;
    if (m_out.empty() || (!all && m_out.size() < kFlushSize)) return true;
    m_failed = AppendBytes(m_out.data(), static_cast<uint32_t>(m_out.size())) != kBkOK;
    m_out.clear();
    return !m_failed;
}

// ---- reading ------------------------------------------------------------------

int cBkHTMLNodeStg::LoadStrings() {
    if (m_tableLoaded) return kBkOK;
    const uint32_t size = StreamSize(), at = HeaderField(kTableAt, 4);
    m_table.clear();
    if (at > size) return kBkErrPastEnd;
    m_table.resize(size - at);
    if (!m_table.empty()) {
        if (int code = ReadBytes(at, m_table.data(), static_cast<uint32_t>(m_table.size()))) {
            m_table.clear();
            return code;
        }
    }
    m_tableLoaded = true;
    return kBkOK;
}

int cBkHTMLNodeStg::ReadString(uint32_t offset, const char** text) {
    if (offset >= m_table.size() || !memchr(&m_table[offset], 0, m_table.size() - offset))
        return kBkErrPastEnd;
    *text = &m_table[offset];
    return kBkOK;
}

void cBkHTMLNodeStg::SyncValueText(int32_t number, int translation, int languageId, cQString& out) {
    const uint32_t u = static_cast<uint32_t>(number) & 0xFFFFFF;
    const int nameNumber = static_cast<int>(u >> 16), chapter = (u >> 8) & 0xFF, verse = u & 0xFF;
    // Name number 0 belongs to no book (the unassigned book numbers carry it).
    if (verse != 0 && nameNumber != 0 && BookNumberForName(nameNumber, translation) != 0) {
        m_reference.SetLanguage(languageId);
        m_reference.SetSingleRef(PackForTranslation(translation, nameNumber, chapter, verse));
        out = m_reference.GetText();
        return;
    }
    char digits[24];
    FormatDecimal(number, digits);
    out = digits;
}

int cBkHTMLNodeStg::ReadNode(cBkStreamWindow& window, int n, int translation, int languageId,
                             cHTMLTagElement** out, uint32_t* childList) {
    *out = nullptr;
    *childList = 0;
    auto fail = [&](cHTMLTagElement* node, int code) {
        delete node;
        return code ? code : kBkErrPastEnd;
    };
    auto next = [&window]() -> uint32_t {
        const int b = window.NextByte();
        return b < 0 ? 0 : static_cast<uint32_t>(b);
    };
    auto field = [&](int width) {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v = v << 8 | next();
        return v;
    };
    const int kind = window.NextByte();
    if (kind < 0) return fail(nullptr, window.Code());
    const int32_t tag = kind & 0x7F;
    if (tag >= kHTMLTagCount) return fail(nullptr, kBkErrPastEnd);
    auto* node = new cHTMLTagElement;
    node->SetTagId(tag);
    node->SetBlockNumber(static_cast<uint32_t>(n), false);
    if (!(kind & 0x80)) {
        *out = node;
        return kBkOK;
    }

    cHTMLTagAttributes& attributes = node->GetAttributes();
    const int textWidth = m_record[kTextWidth], stringWidth = m_record[kStringWidth];
    uint32_t first = next();
    bool more = true;
    if (!(first & 0x40)) {  // a children field: bit 30 clear
        const uint32_t v = first << 24 | field(3);
        *childList = v & 0x3FFFFFFF;
        more = (v & 0x80000000u) != 0;
        if (more) first = next();
    }
    char digits[24];
    while (more && window.Code() == kBkOK) {
        const uint32_t second = next();
        const uint32_t word = first << 8 | second;
        if (!(word & 0x4000)) return fail(node, kBkErrPastEnd);
        more = (word & 0x8000) != 0;
        const int32_t name = (word >> 7) & 0x7F;
        if (name == kAttr_untagged_text) {
            const uint32_t number = second << (8 * (textWidth - 1)) | field(textWidth - 1);
            attributes.AddText(kAttr_Dollar_textat, digits, FormatDecimal(number, digits));
        } else {
            if (name >= kHTMLKnownNameCount) return fail(node, kBkErrPastEnd);
            const int32_t value = word & 0x7F;
            const char* nameText = nullptr;
            if (name == 0) {
                if (int code = ReadString(field(stringWidth), &nameText)) return fail(node, code);
            }
            const char* valueText = nullptr;
            if (value == 0) {
                if (int code = ReadString(field(stringWidth), &valueText)) return fail(node, code);
            } else if (value == kNumberValueId) {
                uint32_t u = field(3);
                const int32_t number = static_cast<int32_t>(u << 8) >> 8;
                if (tag == kTag_ls_sync && name == kAttr_value) {
                    SyncValueText(number, translation, languageId, m_text);
                } else {
                    FormatDecimal(number, digits);
                    m_text = digits;
                }
                valueText = m_text.GetData();
            }
            if (nameText && valueText)
                attributes.Add(nameText, valueText);
            else if (nameText)
                attributes.Add(nameText, value);
            else if (valueText)
                attributes.Add(name, valueText);
            else
                attributes.Add(name, value);
        }
        if (more) first = next();
    }
    if (window.Code() != kBkOK) return fail(node, window.Code());
    *out = node;
    return kBkOK;
}

void cBkHTMLNodeStg::DeleteSubtree(cHTMLTagElement* node) {
    if (!node) return;
    node->DeleteChildren();
    node->Unlink();
    delete node;
}

int cBkHTMLNodeStg::LoadTopLevelNode(int n, int translation, int languageId,
                                     cHTMLTagElement** out) {
    if (!out) return kBkErrBadArgument;
    *out = nullptr;
    if (!m_container || !m_container->IsOpen()) return kBkErrNotOpen;
    if (n >= 0 && static_cast<uint32_t>(n) >= GetNumTopLevelNodes()) return kBkErrBadArgument;
    if (n < 0 && !IsHeadStored()) return kBkOK;
    if (int code = LoadStrings()) return code;
    const uint32_t size = StreamSize();
    cBkStreamWindow window(m_container, m_streamId, m_readOnly != 0);
    // The head's elements are read as the children of a holder and handed
    // over as a chain.
    cHTMLTagElement holder;
    cHTMLTagElement* top = nullptr;
    m_pending.clear();
    int code = kBkOK;
    if (n >= 0) {
        const uint32_t at = ReadPackedIndex(static_cast<uint32_t>(n), kCounts, kStarts);
        uint32_t childList = 0;
        if (at < kHeaderSize || at >= size) {
            code = kBkErrPastEnd;
        } else if ((code = window.Start(at)) == kBkOK &&
                   (code = ReadNode(window, n, translation, languageId, &top, &childList)) ==
                       kBkOK) {
            top->SetSourcePositions(n, 0, 0);
            if (childList != 0) {
                if (childList < kHeaderSize || childList >= size)
                    code = kBkErrPastEnd;
                else
                    m_pending.push_back({top, childList, 2});
            }
        }
    } else {
        m_pending.push_back({&holder, kHeaderSize, 1});
    }
    // One node per stream byte at most: child lists shared by several nodes
    // of a damaged file cannot multiply the work.
    uint64_t nodes = top ? 1 : 0;
    while (code == kBkOK && !m_pending.empty()) {
        const cPending list = m_pending.back();
        m_pending.pop_back();
        if (list.depth > kMaxDepth || (code = window.Start(list.at)) != kBkOK) {
            if (code == kBkOK) code = kBkErrPastEnd;
            break;
        }
        uint32_t count = static_cast<uint32_t>(window.NextByte());
        if (count == 255) {
            const int low = window.NextByte(), high = window.NextByte();
            count = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 8;
        }
        if ((code = window.Code()) != kBkOK) break;
        const size_t firstPending = m_pending.size();
        for (uint32_t i = 0; i < count && code == kBkOK; ++i) {
            cHTMLTagElement* node = nullptr;
            uint32_t childList = 0;
            if ((code = ReadNode(window, n, translation, languageId, &node, &childList)) != kBkOK)
                break;
            list.node->AppendChild(node);
            if (list.node == &holder) node->SetSourcePositions(n, 0, 0);
            if (++nodes > size) code = kBkErrPastEnd;
            if (childList != 0) m_pending.push_back({node, childList, list.depth + 1});
        }
        if (code != kBkOK) break;
        // The lists below lie after this one, the first node's first.
        const uint32_t end = window.Offset();
        for (size_t i = firstPending; i < m_pending.size(); ++i)
            if (m_pending[i].at < end || m_pending[i].at >= size) code = kBkErrPastEnd;
        std::reverse(m_pending.begin() + static_cast<std::ptrdiff_t>(firstPending),
                     m_pending.end());
    }
    m_pending.clear();
    if (code != kBkOK) {
        DeleteSubtree(top);
        holder.DeleteChildren();
        return code;
    }
    if (top) {
        *out = top;
    } else {
        *out = AsElement(holder.GetFirstChild());
        holder.DetachChildren();
    }
    return kBkOK;
}
