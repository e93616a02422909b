// Runs the Verse Linker over arbitrary source bytes, with the options and the
// decisions at each proposal (accept, skip, undo, As Chapter, Use This, the
// restores, finish) taken from the input. A run must end (libFuzzer's timeout
// finds a loop), end with one of its results, and leave no temporary file;
// any crash, leak, overread or undefined behaviour is a finding.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/VerseLinker.h"

namespace {

// Files go to memory where there is a memory file system: a commit syncs.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/vf-verselinker-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : base);
    }();
    return folder;
}

int EntriesIn(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.' || std::string(e->d_name).rfind(".vf-", 0) == 0;
        closedir(d);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t options = data[0];
    const uint8_t seed = data[1];
    const std::string source(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string input = Folder() + "/in.htm";
    const std::string output = Folder() + "/out.htm";
    if (std::FILE* f = std::fopen(input.c_str(), "wb")) {
        std::fwrite(source.data(), 1, source.size(), f);
        std::fclose(f);
    }

    cVerseLinker linker;
    linker.inputPath = input.c_str();
    linker.outputPath = output.c_str();
    linker.vellexMode = options & 1;
    linker.preLink = options & 2;
    linker.dontResetContext = options & 4;
    linker.skipParenthesizedNumbers = options & 8;
    int result = linker.Start();
    uint32_t state = seed * 2654435761u + 1;
    for (int decisions = 0; result == cVerseLinker::kProposal; ++decisions) {
        state = state * 1103515245u + 12345u;
        const cQString text(linker.proposal), book(linker.GetBookContext()),
            chapter(linker.GetChapterContext());
        switch (decisions > 200 ? 7 : (state >> 16) % 8) {
            case 0:
                linker.Skip(linker.foundText.GetData(), book.GetData(), chapter.GetData());
                break;
            case 1:
                linker.UndoDecision();
                continue;
            case 2:
                linker.AsChapter(text.GetData());
                break;
            case 3:
                linker.UseThis(text.GetData(), "Exodus", "3");
                break;
            case 4:
                linker.RestoreLastTag(text.GetData());
                break;
            case 5:
                linker.RestoreMyLast(text.GetData());
                break;
            case 7:
                result = linker.Finish();
                continue;
            default:
                break;
        }
        if (linker.IsRunning() && !linker.foundText.IsEmpty()) {
            const cQString decided(linker.proposal);
            linker.Accept(decided.GetData(), book.GetData(), chapter.GetData());
        }
        result = linker.Step();
    }
    if (result < cVerseLinker::kDone || result > cVerseLinker::kUnclosedTag) __builtin_trap();
    if (EntriesIn(Folder()) != 2) __builtin_trap();  // in.htm and out.htm, nothing else
    return 0;
}
