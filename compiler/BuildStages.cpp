// The build's later stages. Each is called in its place by Build and does
// nothing yet, so a valid source builds a complete book whose lists are
// empty.
#include "compiler/VolumeForge.h"

void cVolumeForge::PackBibleRefFiles(const cQString& folder) {
    (void)folder;
}

void cVolumeForge::ProcessMetaTags(cBookInfo& bookInfo) {
    (void)bookInfo;
}

void cVolumeForge::CheckMetaInformation(cBookInfo& bookInfo) {
    (void)bookInfo;
}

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

void cVolumeForge::FillInfo(cBookInfo& bookInfo) {
    (void)bookInfo;
}

void cVolumeForge::SetStartDate(cBookInfo& bookInfo) {
    (void)bookInfo;
}

void cVolumeForge::LogSummary(cBookInfo& bookInfo, uint32_t& remembered) {
    (void)bookInfo;
    (void)remembered;
}

void cVolumeForge::RemoveScratchFiles() {}
