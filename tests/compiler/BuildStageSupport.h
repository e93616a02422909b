// What the tests of the builder's stages share: a host that records what a
// stage reports, the named streams of a container, and the independent
// exporter's golden files of the reference tables.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bookformat/BkStorage.h"
#include "compiler/BuildHost.h"
#include "compiler/MetaTags.h"
#include "tests/support/ScratchDir.h"

namespace vftest {

inline std::string Str(const cQString& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

// Records the log; registers attribute names, lower-cased and trimmed as
// the builder keeps them, refusing any beyond `room`.
class cRecordingHost final : public cBuildHost {
public:
    void LogError(const cQString& line) override { log += Str(line); }
    bool RegisterAttribute(const cQString& given) override {
        cQString name = given;
        name.MakeLower();
        name.TrimLeft();
        name.TrimRight();
        for (const std::string& known : attributes)
            if (known == Str(name)) return true;
        if (static_cast<int>(attributes.size()) >= room) return false;
        attributes.push_back(Str(name));
        return true;
    }
    std::string log;
    std::vector<std::string> attributes;
    int room = kMaxWordAttributes;
};

// The named streams of a container file, or of one of its named streams
// opened as a container of its own; empty when there is no such stream.
inline std::map<std::string, std::string> NamedStreams(const std::string& path,
                                                       const char* nested = nullptr) {
    std::map<std::string, std::string> streams;
    cBkStorage file;
    if (file.Open(path.c_str()) != kBkOK) return {{"<cannot open>", path}};
    cBkStorage inner;
    cBkStorage* from = &file;
    if (nested) {
        const cBkStreamEntry* e = file.GetStreamTable().FindByName(nested);
        if (!e) return {};
        if (inner.OpenNested(&file, e->id) != kBkOK) return {{"<cannot open>", nested}};
        from = &inner;
    }
    cBkStreamTable& table = from->GetStreamTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        const cBkStreamEntry* e = table.GetAt(i);
        if (!e || !e->name) continue;
        std::string bytes(e->size, '\0');
        if (from->ReadAt(e->id, e->size, bytes.data(), 0) != kBkOK) bytes = "<unreadable>";
        streams[e->name] = bytes;
    }
    return streams;
}

// The sections of the reference tables that have golden files (VerseMap's
// rows are derived data and have none).
inline const std::vector<std::string> kGoldenSections = {
    "EnglishBookNameList",    "SpanishBookNameList", "BookNumToNameNum",
    "TranslationList",        "BibleBooks",          "NameNumberToBookCategories",
    "TotalOrderOnBookNumber",
};

// A section as the independent exporter (scripts/gen_bibleref_golden.py)
// writes it for the built-in tables.
inline std::string GoldenSection(const std::string& name) {
    return ReadText(std::string(VF_TEST_DATA_DIR "/bibleref/") + name + ".csv");
}

}  // namespace vftest
