// The builder's stages around the book information: the scratch folder, the
// Bible reference packing, the meta tags and their checks, INFO and the start
// date, the word attributes, and the summary with the reader version.
#include <cerrno>
#include <cstring>

#include "bibleref/BibleRef.h"
#include "compiler/BibleRefPacking.h"
#include "compiler/BuildSummary.h"
#include "compiler/MetaTags.h"
#include "compiler/VolumeForge.h"

// The stages outside the builder report through it.
class cVolumeForge::cStageHost final : public cBuildHost {
public:
    explicit cStageHost(cVolumeForge& builder) : builder_(builder) {}
    // Reporting a line also raises the builder's error flag, so a stage need not return a failure
    // for the build to count as one with errors.
    void LogError(const cQString& line) override {
        builder_.Log(line.GetData(), line.GetLength());
        builder_.errorsLogged = 1;
    }
    bool RegisterAttribute(const cQString& name) override {
        return builder_.RegisterAttribute(name.GetData());
    }

private:
    // Held by reference: the methods below make a host on the stack for one stage call, so it does
    // not outlive the builder.
    cVolumeForge& builder_;
};

namespace {

// The exporter's statuses (one a table row) go to the build's delegate.
class cExportStatus final : public cDumpCVMProgressDelegate {
public:
    explicit cExportStatus(cVolumeForgeProgressDelegate& delegate) : delegate_(delegate) {}
    void UpdateStatusText(const char* text) override { delegate_.UpdateStatusText(text); }
    void ShowMessage(const char* text) override { delegate_.ShowMessage(text); }

private:
    cVolumeForgeProgressDelegate& delegate_;
};

}  // namespace

// A failure here is logged and does not stop the build. The folder then stays closed, and
// ScratchPath answers with empty strings.
void cVolumeForge::CreateScratchFolder() {
    const char* parent = inputFolder.IsEmpty() ? nullptr : inputFolder.GetData();
    if (!scratchFolder_.Create(parent)) {
        // Saved first, because the log writes below can change errno before its text is looked up.
        const int error = errno;
        Log("Failed to create a folder for the build's scratch files in ");
        if (parent)
            Log(inputFolder.GetData(), inputFolder.GetLength());
        else
            Log("the current folder");
        LogF(": %s\n", std::strerror(error));
        errorsLogged = 1;
        return;
    }
    if (onScratchFolder) onScratchFolder(scratchFolder_.Path());
}

// Callers have to expect an empty result, which stands for "no scratch folder". Otherwise the name
// is joined to the folder with a slash.
cQString cVolumeForge::ScratchPath(const char* name) const {
    if (!scratchFolder_.IsOpen()) return cQString();
    cQString path = scratchFolder_.Path();
    path += '/';
    path += name;
    return path;
}

void cVolumeForge::RemoveScratchFiles() {
    scratchFolder_.Remove();
}

void cVolumeForge::PackBibleRefFiles(const cQString& folder) {
    if (folder.IsEmpty()) return;  // no scratch folder: logged already
    cStageHost host(*this);
    // The adapter can live on the stack of this branch, since the exporter that uses it is local
    // to PackBibleRefTables. Without a delegate the exporter gets a null status.
    if (delegate) {
        cExportStatus status(*delegate);
        PackBibleRefTables(folder.GetData(), &status, host);
    } else {
        PackBibleRefTables(folder.GetData(), nullptr, host);
    }
}

void cVolumeForge::ProcessMetaTags(cBookInfo& bookInfo) {
    cStageHost host(*this);
    ::ProcessMetaTags(parseTree.GetHeadRoot(), bookInfo, host);
}

void cVolumeForge::CheckMetaInformation(cBookInfo& bookInfo) {
    cStageHost host(*this);
    ::CheckMetaInformation(bookInfo, host);
}

// Names are compared in lower case and without outer blanks, so " Foo" and "foo" are one
// attribute; a null name counts as an empty one. The search comes before the limit check, so a
// known name still gives true when the table is full.
bool cVolumeForge::RegisterAttribute(const char* name) {
    cQString lowered = name ? name : "";
    lowered.MakeLower();
    lowered.TrimLeft();
    lowered.TrimRight();
    for (int i = 0; i < attributeNames.GetSize(); ++i)
        if (*attributeNames.GetAt(i) == lowered) return true;
    if (attributeNames.GetSize() >= kMaxWordAttributes) return false;
    // The name and its word list are added together, so that both stand at the same position in
    // their arrays. An addition to one array alone would shift the pairing.
    attributeNames.Add(lowered);
    attributeWordLists.emplace_back(new cWordList(0));
    return true;
}

// The info stream has to exist by now, as it is dereferenced here without a test.
void cVolumeForge::FillInfo(cBookInfo& bookInfo) {
    FillGeneralInfo(bookInfo, *info);
}

void cVolumeForge::SetStartDate(cBookInfo& bookInfo) {
    cStageHost host(*this);
    ::SetStartDate(bookInfo, *dateSync, host);
}

// The reader version is decided first because the summary, the stored versions and the
// compatibility note all use it. The counts come from the final word and punctuation lists, so
// both have to be complete.
void cVolumeForge::LogSummary(cBookInfo& bookInfo, uint32_t& remembered) {
    const cReaderVersion version = DecideReaderVersion(bookInfo, internalBuild);
    const cBuildSummary summary = SummarizeBuild(bookInfo, version, words->GetFinalList().GetSize(),
                                                 punctuation->GetFinalList().GetSize());
    Log(summary.text.GetData(), summary.text.GetLength());
    if (info)
        info->SetVersions(version.major, version.minor, kBookFileVersionMajor,
                          kBookFileVersionMinor);
    if (delegate && internalBuild && NeedsCompatibilityNote(version))
        delegate->ShowMessage(CompatibilityNote(version).GetData());
    // An exceeded limit does not end the method with an error; the code is handed back through
    // remembered, replacing what was there. Otherwise the caller's value stays as it is.
    if (summary.limitExceeded) {
        errorsLogged = 1;
        remembered = kBuildLimitExceeded;
    }
}

void cVolumeForge::LogReadBackFailure(const cQString& bookPath, int code) {
    Log("The book ");
    Log(bookPath.GetData(), bookPath.GetLength());
    LogF(" could not be read back (error %d)\n", code);
    errorsLogged = 1;
}
