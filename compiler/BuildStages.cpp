// The passes and the automatic linking. Each is called in its place by Build
// and does nothing yet, so a valid source builds a complete book whose lists
// are empty.
#include "compiler/VolumeForge.h"

void cVolumeForge::Pass1(cHTMLTagElement* root, cSourceReader& reader, cBookInfo& bookInfo) {
    (void)root;
    (void)reader;
    (void)bookInfo;
}

void cVolumeForge::AutoLinkReferences(cHTMLTagElement* root, cBookInfo& bookInfo) {
    (void)root;
    (void)bookInfo;
}

void cVolumeForge::Pass2(cHTMLTagElement* root, cSourceReader& reader, cBookInfo& bookInfo) {
    (void)root;
    (void)reader;
    (void)bookInfo;
}

void cVolumeForge::Pass3(cHTMLTagElement* root, cSourceReader& reader, cBookInfo& bookInfo) {
    (void)root;
    (void)reader;
    (void)bookInfo;
}
