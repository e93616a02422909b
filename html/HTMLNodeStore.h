// cHTMLNodeStore: where the parse tree takes whole stored trees in stored-node
// mode (a book's node storage, read back). cHTMLNodeStoreCallbackAdapter puts
// a stored-node callback of the system's own form behind the interface, so the
// callback, its untyped user data and its commands stay at the edge.
#pragma once

#include <cstdint>

class cHTMLTagElement;
class cPlatformImageInfo;

// Argument block of the stored-node query -2 (QueryTextAt).
struct cHTMLQueryTextAtBlock {
    cHTMLTagElement* element;
    int32_t first;
    int32_t second;
    void* data;
};

// Stored-node callback: (user data, command, argument, out node or argument
// block, extra, out number). Commands: n >= 0 = the stored tree of top-level
// node n into *(cHTMLTagElement**) nodeOrBlock (ownership passes to the
// tree; a null node with true adds nothing); -1 = the head's tree; -2 =
// QueryTextAt (argument: the element's text-at number as int32_t*, block: a
// cHTMLQueryTextAtBlock); -3 = QuerySourceText (argument: the name, extra: the
// caller's record); -6 = the size of an image (argument: its source, extra: a
// cPlatformImageInfo); -8 = an image export (argument: the target, a tab and
// the image's source).
using HTMLNodeStoreCallback = bool (*)(void* userData, int command, void* argument,
                                       void* nodeOrBlock, void* extra, int32_t* outNumber);

class cHTMLNodeStore {
public:
    virtual ~cHTMLNodeStore() = default;

    // The stored tree of top-level node n >= 0, or of the head; the tree takes
    // ownership of what it is given (null with true adds nothing).
    virtual bool LoadBlock(int32_t index, cHTMLTagElement*& tree) = 0;
    virtual bool LoadHead(cHTMLTagElement*& tree) = 0;
    // QueryTextAt of the parse tree, with the element's text position.
    virtual bool QueryTextAt(int32_t textAt, const cHTMLQueryTextAtBlock& query) = 0;
    // QuerySourceText of the parse tree.
    virtual bool QuerySourceText(const char* name, void* record) = 0;
    // The pixel size of the image a source names, for the display renderer;
    // a store that cannot measure images answers false.
    virtual bool QueryImageInfo(const char* /*source*/, cPlatformImageInfo& /*info*/) {
        return false;
    }
    // Hands an image on for export ("target\tsource"); false when not done.
    virtual bool ExportImage(const char* /*request*/) { return false; }
};

// A stored-node callback with its user data as a node store.
class cHTMLNodeStoreCallbackAdapter final : public cHTMLNodeStore {
public:
    cHTMLNodeStoreCallbackAdapter(HTMLNodeStoreCallback callback, void* userData)
        : m_callback(callback), m_userData(userData) {}

    bool LoadBlock(int32_t index, cHTMLTagElement*& tree) override;
    bool LoadHead(cHTMLTagElement*& tree) override;
    bool QueryTextAt(int32_t textAt, const cHTMLQueryTextAtBlock& query) override;
    bool QuerySourceText(const char* name, void* record) override;
    bool QueryImageInfo(const char* source, cPlatformImageInfo& info) override;
    bool ExportImage(const char* request) override;

private:
    HTMLNodeStoreCallback m_callback;
    void* m_userData;
};
