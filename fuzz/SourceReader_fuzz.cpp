// Feeds arbitrary bytes to the build's tokenizer as running text, in one of
// the languages the first byte picks and with references wanted or not, and
// every word it gives to the index keys and the stemmers; the word and
// punctuation splitters and the capitalisation classifier also see the text
// directly. Any crash, hang, overread or undefined behaviour is a finding.
#include <cstdint>
#include <cstdio>
#include <string>

#include "compiler/IndexKeys.h"
#include "compiler/SourceReader.h"
#include "compiler/Stemmer.h"

namespace {

std::FILE* Log() {
    static std::FILE* log = std::fopen("/dev/null", "w");
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The tokenizer writes a line to standard output for every byte it
    // cannot place; keep the fuzzer's log readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    static const int kLanguages[] = {1033, 10, 535, 13, 551, 33303, 32781, 777};
    const int language = kLanguages[data[0] & 7];
    const bool references = (data[0] & 8) != 0;
    const char* abbrev = (data[0] & 16) ? "KJV" : "";
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);

    static auto early = cStemmer::Create("earlyenglish", "UTF_8");
    static auto latin1 = cStemmer::Create("earlyenglish", "ISO_8859_1");
    static auto spanish = cStemmer::Create("spanish", "UTF_8");

    cSourceReader reader;
    reader.SetLinksEnabled((data[0] & 32) ? 0 : 1);
    reader.PushText(text, length);
    SourceToken token;
    bool fontProblem = false;
    cQString error, index, stem, key;
    for (int guard = 0; guard <= length + 1; ++guard) {
        if (reader.NextToken(token, abbrev, references, language, fontProblem, Log(), &error,
                             "fuzz Line 1") == kTokenEnd)
            break;
        if (token.kind != kTokenWord) continue;
        NormalizeIndexWord(index, token.text, language);
        early->Stem(index, stem);
        latin1->Stem(index, stem);
        spanish->Stem(index, stem);
        MakeMetaphoneKey(key, token.text);
    }

    const cQString whole(std::string(text, static_cast<size_t>(length)).c_str());
    cQString word;
    for (int position = 0; position < whole.GetLength();) {
        if (!NextWordOfText(whole, position, word, language, fontProblem, Log(), false, nullptr)) {
            const int run = LeadingPunctuationLength(whole.GetData(), whole.GetLength(), position);
            position += run > 0 ? run : 1;
        }
    }
    int32_t mask = 0;
    CapitalizationClass(cQString16(whole.GetData()), mask);
    cBibleReference reference;
    ParseLeadingReference(whole.GetData(), whole.GetLength(), abbrev, language, reference);
    return 0;
}
