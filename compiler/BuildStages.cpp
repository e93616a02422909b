// The automatic linking of Bible references. It is called in its place by
// Build and does nothing yet.
#include "compiler/VolumeForge.h"

void cVolumeForge::AutoLinkReferences(cHTMLTagElement* root, cBookInfo& bookInfo) {
    (void)root;
    (void)bookInfo;
}
