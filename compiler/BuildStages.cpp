// The build's later stages. Each is called in its place by Build and does
// nothing yet, so a valid source builds a complete book whose lists are
// empty.
#include "compiler/VolumeForge.h"

void cVolumeForge::PackBibleRefFiles(const cQString& folder) {
    (void)folder;
}

void cVolumeForge::ProcessMetaTags(cBookInfo& info) {
    (void)info;
}

void cVolumeForge::CheckMetaInformation(cBookInfo& info) {
    (void)info;
}

void cVolumeForge::Pass1(cHTMLTagElement* root, cSourceReader& reader, cBookInfo& info) {
    (void)root;
    (void)reader;
    (void)info;
}

void cVolumeForge::AutoLinkReferences(cHTMLTagElement* root, cBookInfo& info) {
    (void)root;
    (void)info;
}

void cVolumeForge::Pass2(cHTMLTagElement* root, cSourceReader& reader, cBookInfo& info) {
    (void)root;
    (void)reader;
    (void)info;
}

void cVolumeForge::Pass3(cHTMLTagElement* root, cSourceReader& reader, cBookInfo& info) {
    (void)root;
    (void)reader;
    (void)info;
}

void cVolumeForge::SetStartDate(cBookInfo& info) {
    (void)info;
}

void cVolumeForge::LogSummary(cBookInfo& info, uint32_t& remembered) {
    (void)info;
    (void)remembered;
}

void cVolumeForge::RemoveScratchFiles() {}
