#include "bookformat/BkHTMLNodeStg.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "bibleref/BibleRef.h"
#include "bookformat/BkBytes.h"
#include "html/generated/HTMLIds.h"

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

    // The offset of the text, appended with its NUL when it is not there; -1
    // when the table would pass 32-bit offsets.
    int64_t Intern(std::string_view text) {
        const Stop stop = Walk(text);
        const uint64_t n = text.size();
        if (stop.found) return int64_t{m_nodes[stop.node].end} - static_cast<int64_t>(n);
        if (m_text.size() + n + 1 > kMaxStreamSize) return -1;
        const uint32_t end = static_cast<uint32_t>(m_text.size() + n);
        const bool first = m_text.empty();
        m_text.append(text);
        m_text.push_back('\0');
        if (first) m_nodes[0].end = end;
        if (n == 0) return end;  // the first entry, empty: the root itself
        const uint32_t leaf = NewNode(end, static_cast<uint32_t>(n));
        const uint8_t next = Byte(text, n - 1 - stop.depth);
        if (stop.child == kNone) {
            m_children[Key(stop.node, next)] = leaf;
            return end - static_cast<int64_t>(n);
        }
        // The text leaves the edge to stop.child after stop.matched bytes:
        // split it there.
        const Node child = m_nodes[stop.child];
        const uint32_t split = NewNode(child.end, static_cast<uint32_t>(stop.matched));
        m_children[Key(stop.node, next)] = split;
        m_children[Key(split, static_cast<uint8_t>(m_text[child.end - stop.matched - 1]))] =
            stop.child;
        m_children[Key(split, Byte(text, n - 1 - stop.matched))] = leaf;
        return end - static_cast<int64_t>(n);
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

cBkHTMLNodeStg::~cBkHTMLNodeStg() {
    if (m_arena) m_arena->Release();
}

int cBkHTMLNodeStg::ReadHeader() {
    if (int code = cBkSubstorageSupport::ReadHeader()) return code;
    m_stream.reset();
    m_streamSize = 0;
    if (m_record[kTextWidth] == 0) m_record[kTextWidth] = 3;
    if (m_record[kStringWidth] == 0) m_record[kStringWidth] = 3;
    const uint64_t size = StreamSize(), tableAt = HeaderField(kTableAt, 4);
    const uint32_t count = GetNumTopLevelNodes();
    uint64_t indexed = 0;
    const bool empty = count == 0 && !IsHeadStored();
    int code = kBkOK;
    if (m_record[kTextWidth] > 4)
        code = BadHeader(kTextWidth, "text-number width");
    else if (m_record[kStringWidth] > 4)
        code = BadHeader(kStringWidth, "string-offset width");
    else if (CheckPackedIndex(kCounts, kStarts, &indexed) != kBkOK)
        code = BadHeader(kStarts, "top-level index");
    else if (indexed != count)
        code = BadHeader(kCount, "number of top-level nodes");
    else if (tableAt > size || (!empty && tableAt < kHeaderSize))
        code = BadHeader(kTableAt, "string table");
    if (code == kBkOK) return kBkOK;
    memset(m_record, 0, sizeof m_record);
    m_record[kAlwaysOne] = 1;
    m_record[kTextWidth] = 3;
    m_record[kStringWidth] = 3;
    return code;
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
    m_stream.reset();
    if (StreamSize() != kHeaderSize) return false;
    m_translation = translation;
    m_reference.SetTranslation(translation);
    m_textWidth = textLength < 127 ? 1 : textLength < 32767 ? 2 : textLength < 8388607 ? 3 : 4;
    m_maxTextNumber = (uint32_t{1} << (8 * m_textWidth - 1)) - 1;
    m_strings = std::make_unique<cStringTable>();
    const bool measured = MeasureTree(headRoot, false) && MeasureTree(bodyRoot, true);
    const bool ok = measured && WriteSubtrees() && WriteHeader() == kBkOK;
    ReleaseLayout();
    return ok;
}

void cBkHTMLNodeStg::ReleaseLayout() {
    m_strings.reset();
    m_nodes = std::vector<cNodeRecord>();
    m_bytes = std::vector<uint8_t>();
    m_refs = std::vector<cStringRef>();
    m_open = std::vector<uint32_t>();
    m_out = std::vector<uint8_t>();
}

// Appends the records of root and its subtree in document order.
bool cBkHTMLNodeStg::MeasureTree(cHTMLTagElement* root, bool fold) {
    const auto record = [this] {
        m_nodes.push_back(
            {static_cast<uint32_t>(m_bytes.size()), static_cast<uint32_t>(m_refs.size()), 1, 0, 0});
        return static_cast<uint32_t>(m_nodes.size() - 1);
    };
    const auto close = [this] {
        cNodeRecord& r = m_nodes[m_open.back()];
        r.subtree = static_cast<uint32_t>(m_nodes.size()) - m_open.back();
        m_open.pop_back();
    };
    m_open.assign(1, record());
    if (!root) {
        m_open.clear();
        return true;
    }
    for (cHTMLParseTreeItem* item = root->GetFirstChild(); item;) {
        cHTMLTagElement* node = AsElement(item);
        if (fold) FoldUntaggedText(node);
        ++m_nodes[m_open.back()].children;
        const uint32_t index = record();
        if (!WriteNode(*node)) return false;
        if (node->GetFirstChild()) {
            m_open.push_back(index);
            item = node->GetFirstChild();
            continue;
        }
        while (item != root && !item->GetNextSibling()) {
            item = item->GetParent();
            close();
        }
        item = item == root ? nullptr : item->GetNextSibling();
    }
    while (!m_open.empty()) close();
    return m_bytes.size() <= kMaxStreamSize && m_refs.size() <= kMaxStreamSize;
}

// An element whose only child is a text node takes that node's `$textat` and
// `untagged_text`, and the text node goes.
void cBkHTMLNodeStg::FoldUntaggedText(cHTMLTagElement* element) {
    cHTMLTagElement* only = AsElement(element->GetFirstChild());
    if (!only || only->GetNextSibling() || only->GetTagId() != kTag_untagged_text) return;
    const cHTMLTagAttributes& from = only->GetAttributes();
    cHTMLTagAttributes& to = element->GetAttributes();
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

int64_t cBkHTMLNodeStg::CollectString(std::string_view text) {
    return m_strings->Intern(text);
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
    return syncValue && SyncVerseNumber(text, number) && ReadsAsVerse(*number);
}

// A text that parses to its end as one whole verse under the book's
// translation: name number x 65,536 + chapter x 256 + verse, when that fits
// 24 bits.
bool cBkHTMLNodeStg::SyncVerseNumber(std::string_view text, int32_t* number) {
    m_scratch.assign(text);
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

// Lays out one node in m_bytes: the kind, a place for the children field
// (its flag set, the offset filled in when written), the attributes with
// their string references noted in m_refs.
bool cBkHTMLNodeStg::WriteNode(const cHTMLTagElement& node) {
    const cHTMLTagAttributes& attributes = node.GetAttributes();
    const int32_t tag = node.GetTagId();
    if (tag < 0 || tag > 127) return false;
    const bool children = node.GetFirstChild() != nullptr;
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
        for (int b = width - 1; b >= 0; --b)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
    };
    auto putString = [this](std::string_view text) {
        const int64_t at = CollectString(text);
        if (at < 0) return false;
        m_refs.push_back({static_cast<uint32_t>(m_bytes.size()), static_cast<uint32_t>(at)});
        return true;
    };
    // Bit 7 only when something follows: a node holding nothing but `$textat`
    // has nothing to write after its kind.
    put(static_cast<uint32_t>(tag) | (children || count > 0 ? 0x80 : 0), 1);
    if (children) put(count > 0 ? 0x80000000u : 0, 4);
    int written = 0;
    for (int i = 0; i < attributes.GetCount(); ++i) {
        const int32_t name = attributes.GetNameIdAt(i);
        if (name == kAttr_Dollar_textat || name == kAttr_Dollar_contents) continue;
        const uint32_t more = ++written < count ? 0x80 : 0;
        if (name == kAttr_untagged_text) {
            put(more | kUntaggedFirstByte, 1);
            put(textNumber, m_textWidth);
            continue;
        }
        // A name stored as name id 0 (one not in the table, or the empty
        // name) is written from the string table.
        const uint32_t storedName = name > 0 ? static_cast<uint32_t>(name) : 0;
        const int32_t valueId = attributes.GetValueIdAt(i);
        int32_t number = 0;
        const uint32_t storedValue = valueId > 0 ? static_cast<uint32_t>(valueId)
                                     : NumberValue(node, i, &number) ? kNumberValueId
                                                                     : 0;
        put(more << 8 | 0x4000 | storedName << 7 | storedValue, 2);
        if (storedName == 0 && !putString(NameText(attributes, i))) return false;
        if (storedValue == 0 && !putString(ValueText(attributes, i))) return false;
        if (storedValue == kNumberValueId) put(static_cast<uint32_t>(number) & 0xFFFFFF, 3);
    }
    return true;
}

uint64_t cBkHTMLNodeStg::NodeSize(uint32_t index) const {
    const cNodeRecord &r = m_nodes[index], &next = m_nodes[index + 1];
    return uint64_t{next.bytes - r.bytes} + uint64_t{next.refs - r.refs} * m_stringWidth;
}

uint64_t cBkHTMLNodeStg::ListSize(uint32_t parent) const {
    const uint32_t count = m_nodes[parent].children;
    uint64_t size = count < 255 ? 1 : 3;
    for (uint32_t j = parent + 1, k = 0; k < count; ++k, j += m_nodes[j].subtree)
        size += NodeSize(j);
    return size;
}

// Places and writes everything once the measuring pass is done: the head
// root's list at 56, then the list of every node with children in document
// order (the head's, then those of each top-level node of the body and its
// descendants), then the top-level nodes, their index and the string table.
bool cBkHTMLNodeStg::WriteSubtrees() {
    m_nodes.push_back(
        {static_cast<uint32_t>(m_bytes.size()), static_cast<uint32_t>(m_refs.size()), 0, 0, 0});
    const uint32_t end = static_cast<uint32_t>(m_nodes.size() - 1);
    const uint32_t body = m_nodes[0].subtree;
    const uint64_t tableSize = m_strings->Text().size();
    m_stringWidth = tableSize < 255 ? 1 : tableSize < 65535 ? 2 : tableSize < 16777215 ? 3 : 4;
    m_record[kTextWidth] = static_cast<uint8_t>(m_textWidth);
    m_record[kStringWidth] = static_cast<uint8_t>(m_stringWidth);
    if (WriteHeader() != kBkOK) return false;

    uint64_t position = kHeaderSize;
    for (uint32_t i = 0; i < end; ++i) {
        if (i == body || m_nodes[i].children == 0) continue;
        if (m_nodes[i].children > static_cast<uint32_t>(kMaxSiblings) || position > kMaxChildListAt)
            return false;
        m_nodes[i].listAt = static_cast<uint32_t>(position);
        position += ListSize(i);
    }
    const uint32_t count = m_nodes[body].children;
    uint64_t size = position;
    for (uint32_t j = body + 1, k = 0; k < count; ++k, j += m_nodes[j].subtree) size += NodeSize(j);
    if (size + uint64_t{count} * 4 + tableSize > kMaxStreamSize) return false;

    m_failed = false;
    m_out.clear();
    m_written = kHeaderSize;
    for (uint32_t i = 0; i < end; ++i)
        if (i != body && m_nodes[i].children != 0 && !WriteSiblingList(i)) return false;
    std::vector<int64_t> offsets;
    offsets.reserve(count);
    for (uint32_t j = body + 1, k = 0; k < count; ++k, j += m_nodes[j].subtree) {
        offsets.push_back(static_cast<int64_t>(m_written + m_out.size()));
        if (!WriteRecord(j)) return false;
    }
    if (!Flush(true)) return false;
    m_record[kHeadStored] = m_nodes[0].children ? 1 : 0;
    SetHeaderField(kCount, count, 4);
    if (WritePackedIndex(offsets.data(), static_cast<int>(count), kCounts, kStarts) != kBkOK)
        return false;
    SetHeaderField(kTableAt, StreamSize(), 4);
    const std::string& table = m_strings->Text();
    return table.empty() || AppendBytes(table.data(), static_cast<uint32_t>(table.size())) == kBkOK;
}

bool cBkHTMLNodeStg::WriteSiblingList(uint32_t parent) {
    assert(m_written + m_out.size() == m_nodes[parent].listAt);
    const uint32_t count = m_nodes[parent].children;
    if (count < 255) {
        m_out.push_back(static_cast<uint8_t>(count));
    } else {
        m_out.push_back(255);
        m_out.push_back(static_cast<uint8_t>(count));
        m_out.push_back(static_cast<uint8_t>(count >> 8));
    }
    for (uint32_t j = parent + 1, k = 0; k < count; ++k, j += m_nodes[j].subtree)
        if (!WriteRecord(j)) return false;
    return true;
}

// Copies a node's bytes with its string references and child-list offset
// filled in.
bool cBkHTMLNodeStg::WriteRecord(uint32_t index) {
    const cNodeRecord &r = m_nodes[index], &next = m_nodes[index + 1];
    const size_t start = m_out.size();
    uint32_t from = r.bytes;
    for (uint32_t k = r.refs; k < next.refs; ++k) {
        const cStringRef& ref = m_refs[k];
        m_out.insert(m_out.end(), m_bytes.begin() + from, m_bytes.begin() + ref.at);
        for (int b = m_stringWidth - 1; b >= 0; --b)
            m_out.push_back(static_cast<uint8_t>(ref.offset >> (8 * b)));
        from = ref.at;
    }
    m_out.insert(m_out.end(), m_bytes.begin() + from, m_bytes.begin() + next.bytes);
    if (r.children) {
        for (int b = 0; b < 4; ++b)
            m_out[start + 1 + b] |= static_cast<uint8_t>(r.listAt >> (24 - 8 * b));
    }
    return Flush(false);
}

bool cBkHTMLNodeStg::Flush(bool all) {
    if (m_failed) return false;
    if (m_out.empty() || (!all && m_out.size() < kFlushSize)) return true;
    m_failed = AppendBytes(m_out.data(), static_cast<uint32_t>(m_out.size())) != kBkOK;
    m_written += m_out.size();
    m_out.clear();
    return !m_failed;
}

// ---- reading ------------------------------------------------------------------

// Loads decode from the whole stream, read once: the nodes, the top-level
// index and the string table are then at hand without further reads.
int cBkHTMLNodeStg::LoadStream() {
    if (m_stream) return kBkOK;
    const uint32_t size = StreamSize();
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!bytes) return kBkErrNoMemory;
    if (int code = Result(ReadRecord(0, bytes.get(), size, "node stream"))) return code;
    m_stream = std::move(bytes);
    m_streamSize = size;
    return kBkOK;
}

// A cursor over the loaded stream from `offset` to its end (an offset past
// the end gives a cursor whose first read fails).
cBkCursor cBkHTMLNodeStg::StreamAt(uint64_t offset) const {
    if (offset > m_streamSize) return cBkCursor(nullptr, 0, static_cast<uint32_t>(m_streamSize));
    return cBkCursor(m_stream.get() + offset, m_streamSize - offset, static_cast<uint32_t>(offset));
}

// The offset of top-level node n, from the packed index the header describes
// (checked against the stream by ReadHeader).
uint32_t cBkHTMLNodeStg::TopLevelOffset(uint32_t n, cBkCursor& in) const {
    for (int w = 1; w <= 4; ++w) {
        const uint32_t count = HeaderField(kCounts + 4 * (w - 1), 4);
        if (n < count) {
            in = StreamAt(uint64_t{HeaderField(kStarts + 4 * (w - 1), 4)} + uint64_t{n} * w);
            return in.LE(w, "top-level index");
        }
        n -= count;
    }
    in.Check(false, "top-level index");
    return 0;
}

// The text at an offset of the string table; null outside the table or
// without a NUL before its end.
const char* cBkHTMLNodeStg::TableString(uint32_t offset) const {
    const uint64_t at = uint64_t{HeaderField(kTableAt, 4)} + offset;
    if (at >= m_streamSize || !memchr(m_stream.get() + at, 0, m_streamSize - at)) return nullptr;
    return reinterpret_cast<const char*>(m_stream.get() + at);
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

// Decodes one node at the window: a new element (its attributes gathered in
// a set kept for reading and copied in one piece) and the offset of its child
// list (0 for none). On damage the window has failed and nothing is made.
bool cBkHTMLNodeStg::ReadNode(cBkCursor& in, int n, int translation, int languageId,
                              cHTMLTagElement** out, uint32_t* childList) {
    *out = nullptr;
    *childList = 0;
    const uint32_t kind = in.U8("kind");
    const int32_t tag = kind & 0x7F;
    if (!in.Check(tag < kHTMLTagCount, "tag id")) return false;
    if (!(kind & 0x80)) {
        if (!in.Ok()) return false;
        *out = NewNode(tag, n);
        return true;
    }
    cHTMLTagAttributes& attributes = m_attributes;
    attributes.RemoveAll();
    const int textWidth = m_record[kTextWidth], stringWidth = m_record[kStringWidth];
    uint32_t first = in.U8("attribute");
    bool more = true;
    if (!(first & 0x40)) {  // a children field: bit 30 clear
        const uint32_t v = first << 24 | in.BE(3, "children field");
        *childList = v & 0x3FFFFFFF;
        more = (v & 0x80000000u) != 0;
        if (more) first = in.U8("attribute");
    }
    char digits[24];
    while (more && in.Ok()) {
        const uint32_t second = in.U8("attribute");
        const uint32_t word = first << 8 | second;
        if (!in.Check(word & 0x4000, "attribute")) return false;
        more = (word & 0x8000) != 0;
        const int32_t name = (word >> 7) & 0x7F;
        if (name == kAttr_untagged_text) {
            const uint32_t number =
                second << (8 * (textWidth - 1)) | in.BE(textWidth - 1, "text number");
            attributes.AddText(kAttr_Dollar_textat, digits, FormatDecimal(number, digits));
        } else {
            if (!in.Check(name < kHTMLKnownNameCount, "name id")) return false;
            const int32_t value = word & 0x7F;
            const char* nameText = nullptr;
            const char* valueText = nullptr;
            if (name == 0 &&
                !in.Check((nameText = TableString(in.BE(stringWidth))) != nullptr, "name offset"))
                return false;
            if (value == 0) {
                if (!in.Check((valueText = TableString(in.BE(stringWidth))) != nullptr,
                              "value offset"))
                    return false;
            } else if (value == kNumberValueId) {
                const int32_t number = static_cast<int32_t>(in.BE(3, "number") << 8) >> 8;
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
        if (more) first = in.U8("attribute");
    }
    if (!in.Ok()) return false;
    *out = NewNode(tag, n);
    (*out)->GetAttributes().CopyInto(*m_arena, attributes);
    return true;
}

cHTMLTagElement* cBkHTMLNodeStg::NewNode(int32_t tag, int n) {
    if (!m_arena) m_arena = new cHTMLNodeArena;
    cHTMLTagElement* node = m_arena->NewElement();
    node->SetTagId(tag);
    node->SetBlockNumber(static_cast<uint32_t>(n), false);
    return node;
}

void cBkHTMLNodeStg::DeleteSubtree(cHTMLTagElement* node) {
    if (!node) return;
    node->DeleteChildren();
    node->Unlink();
    delete node;
}

void cBkHTMLNodeStg::DeleteLoaded(cHTMLTagElement* first) {
    while (first) {
        cHTMLTagElement* next = static_cast<cHTMLTagElement*>(first->GetNextSibling());
        DeleteSubtree(first);
        first = next;
    }
}

int cBkHTMLNodeStg::LoadTopLevelNode(int n, int translation, int languageId,
                                     cHTMLTagElement** out) {
    if (!out) return kBkErrBadArgument;
    *out = nullptr;
    if (!m_container || !m_container->IsOpen()) return kBkErrNotOpen;
    if (n >= 0 && static_cast<uint32_t>(n) >= GetNumTopLevelNodes()) return kBkErrBadArgument;
    if (n < 0 && !IsHeadStored()) return kBkOK;
    if (int code = LoadStream()) return code;
    const uint32_t size = m_streamSize;
    // The head's elements are read as the children of a holder and handed
    // over as a chain.
    cHTMLTagElement holder;
    cHTMLTagElement* top = nullptr;
    m_pending.clear();
    cBkCursor in = StreamAt(kHeaderSize);
    if (n >= 0) {
        const uint32_t at = TopLevelOffset(static_cast<uint32_t>(n), in);
        cBkCursor node = StreamAt(at);
        uint32_t childList = 0;
        if (in.Ok() && node.Check(at >= kHeaderSize && at < size, "top-level node") &&
            ReadNode(node, n, translation, languageId, &top, &childList)) {
            top->SetSourcePositions(n, 0, 0);
            if (childList != 0 &&
                node.Check(childList >= kHeaderSize && childList < size, "child list"))
                m_pending.push_back({top, childList, 2});
        }
        if (!in.Ok() || !node.Ok()) {
            DeleteSubtree(top);
            return Result(in.Ok() ? node : in);
        }
    } else {
        m_pending.push_back({&holder, kHeaderSize, 1});
    }
    // One node per stream byte at most: child lists shared by several nodes
    // of a damaged file cannot multiply the work.
    uint64_t nodes = top ? 1 : 0;
    while (in.Ok() && !m_pending.empty()) {
        const cPending list = m_pending.back();
        m_pending.pop_back();
        in = StreamAt(list.at);
        if (!in.Check(list.depth <= kMaxDepth, "nesting depth")) break;
        uint32_t count = in.U8("list count");
        if (count == 255) count = in.LE(2, "list count");
        const size_t firstPending = m_pending.size();
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            cHTMLTagElement* node = nullptr;
            uint32_t childList = 0;
            if (!ReadNode(in, n, translation, languageId, &node, &childList)) break;
            list.node->AppendChild(node);
            if (list.node == &holder) node->SetSourcePositions(n, 0, 0);
            if (!in.Check(++nodes <= size, "node count")) break;
            if (childList != 0) m_pending.push_back({node, childList, list.depth + 1});
        }
        // The lists below lie after this one, the first node's first.
        const uint32_t end = in.Offset();
        for (size_t i = firstPending; i < m_pending.size() && in.Ok(); ++i)
            in.Check(m_pending[i].at >= end && m_pending[i].at < size, "child list");
        std::reverse(m_pending.begin() + static_cast<std::ptrdiff_t>(firstPending),
                     m_pending.end());
    }
    m_pending.clear();
    if (!in.Ok()) {
        DeleteSubtree(top);
        holder.DeleteChildren();
        return Result(in);
    }
    if (top) {
        *out = top;
    } else {
        *out = AsElement(holder.GetFirstChild());
        holder.DetachChildren();
    }
    return kBkOK;
}

void cBkHTMLNodeStg::RestoreUntaggedText(cHTMLTagElement* root) {
    for (cHTMLParseTreeItem* item = root; item;) {
        cHTMLTagElement* node = AsElement(item);
        cHTMLTagAttributes& attributes = node->GetAttributes();
        const int i = IndexOfName(attributes, kAttr_Dollar_textat);
        if (!node->GetFirstChild() && node->GetTagId() != kTag_untagged_text && i >= 0) {
            const char* text = "";
            int length = 0;
            attributes.GetValueSpan(i, text, length);
            auto* child = new cHTMLTagElement;
            child->SetTagId(kTag_untagged_text);
            child->SetBlockNumber(node->GetBlockNumber(), false);
            child->GetAttributes().AddText(kAttr_untagged_text, text, length);
            attributes.RemoveAt(i);
            node->AppendChild(child);
            item = child;  // a text node: the walk passes on from it
        } else if (item->GetFirstChild()) {
            item = item->GetFirstChild();
            continue;
        }
        while (item != root && !item->GetNextSibling()) item = item->GetParent();
        item = item == root ? nullptr : item->GetNextSibling();
    }
}
