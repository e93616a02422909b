// The adapters that put the system's two parser callbacks behind the parse
// tree's typed sources.
#include "html/HTMLNodeStore.h"
#include "html/HTMLTokenProvider.h"

// Both token reads end here. The view handed back points into m_text, so it holds only until the
// next Read refills that buffer.
bool cHTMLTokenCallbackAdapter::Read(int32_t command, int32_t position, int32_t count,
                                     cHTMLTokenView& token) {
    // Seeded from the caller's token, so a callback that leaves the offsets alone hands the tree
    // its current positions back.
    int32_t start = token.start, end = token.end;
    if (!m_callback ||
        !m_callback(m_userData, command, position, nullptr, count, m_text, start, end, nullptr))
        m_text.MakeEmpty();
    // The unknown id makes the tree run ParseTag on the text instead of taking a tag already
    // named.
    token = {m_text.GetData(), m_text.GetLength(), start, end, cHTMLTokenView::kUnknownTagId};
    // Success means non-empty text: a callback that returns true with no text still counts as not
    // found.
    return !m_text.IsEmpty();
}

bool cHTMLTokenCallbackAdapter::ReadTokenAt(int32_t position, int32_t count,
                                            cHTMLTokenView& token) {
    return Read(0, position, count, token);
}

bool cHTMLTokenCallbackAdapter::ReadBlock(int32_t block, cHTMLTokenView& token) {
    return Read(block, 0, 0, token);
}

// Writes straight into out and not m_text, because Recover still reads the current token's text
// after reporting an error.
bool cHTMLTokenCallbackAdapter::ReadExcerpt(int32_t position, int32_t length, cQString& out) {
    int32_t start = 0, end = 0;
    return m_callback &&
           m_callback(m_userData, -4, position, nullptr, length, out, start, end, nullptr);
}

bool cHTMLTokenCallbackAdapter::QuerySourceText(const char* name, void* record) {
    cQString text;
    int32_t start = 0, end = 0;
    return m_callback && m_callback(m_userData, -3, 0, name, 0, text, start, end, record);
}

// The index doubles as the command, so it must not be negative: -1 would ask for the head.
bool cHTMLNodeStoreCallbackAdapter::LoadBlock(int32_t index, cHTMLTagElement*& tree) {
    int32_t number = 0;
    return m_callback && m_callback(m_userData, index, nullptr, &tree, nullptr, &number);
}

bool cHTMLNodeStoreCallbackAdapter::LoadHead(cHTMLTagElement*& tree) {
    int32_t number = 0;
    return m_callback && m_callback(m_userData, -1, nullptr, &tree, nullptr, &number);
}

// The callback gets a local copy of the block, so changes it makes to the fields don't reach the
// caller's const query.
bool cHTMLNodeStoreCallbackAdapter::QueryTextAt(int32_t textAt,
                                                const cHTMLQueryTextAtBlock& query) {
    int32_t number = 0;
    cHTMLQueryTextAtBlock block = query;
    return m_callback && m_callback(m_userData, -2, &textAt, &block, nullptr, &number);
}

bool cHTMLNodeStoreCallbackAdapter::QuerySourceText(const char* name, void* record) {
    int32_t number = 0;
    return m_callback &&
           m_callback(m_userData, -3, const_cast<char*>(name), nullptr, record, &number);
}

bool cHTMLNodeStoreCallbackAdapter::QueryImageInfo(const char* source, cPlatformImageInfo& info) {
    int32_t number = 0;
    return m_callback &&
           m_callback(m_userData, -6, const_cast<char*>(source), nullptr, &info, &number);
}

bool cHTMLNodeStoreCallbackAdapter::ExportImage(const char* request) {
    int32_t number = 0;
    return m_callback &&
           m_callback(m_userData, -8, const_cast<char*>(request), nullptr, nullptr, &number);
}
