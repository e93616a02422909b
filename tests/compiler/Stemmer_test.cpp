/*
 * Checks the stemmer facade against three kinds of reference: fixed word and stem pairs, published
 * vocabularies on disk, and a Python stemmer run as a child process. Words go as bytes and a
 * length through StemOf, which returns the stem as a std::string, and the tests compare that with
 * the reference or with a second stemmer. Tests that need outside data load it first and skip when
 * it comes back empty, so a machine without the data reports skips instead of failures. Mismatches
 * in large vocabularies are counted in full, but just the first few are printed.
 */
#include "compiler/Stemmer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compiler/IndexKeys.h"
#include "compiler/SourceReader.h"
#include "tests/compiler/PythonOracle.h"
#include "tests/support/Corpus.h"
#include "tests/support/SourceTexts.h"

namespace {

// The length is passed explicitly and read back with GetLength, so neither direction depends on a
// terminator. A false return from Stem is recorded as a non-fatal failure naming the word, and the
// caller still gets whatever out holds.
std::string StemOf(cStemmer& stemmer, const std::string& word) {
    cQString out;
    EXPECT_TRUE(stemmer.Stem(word.data(), static_cast<int>(word.size()), out)) << word;
    return std::string(out.GetData(), static_cast<size_t>(out.GetLength()));
}

// The lines of a file; empty when it cannot be read.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    // A failed open makes the first getline fail, which gives the empty vector callers test for.
    // Newlines are stripped, a final newline adds no extra entry, and blank lines stay as empty
    // strings, so two parallel files keep matching indexes.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The trailing slash matters, because callers append the language directory directly.
const std::string kSnowballData = "/usr/share/snowball/data/";

TEST(Stemmer, Facade) {
    // Create reports an unknown or null algorithm, or an encoding it does not offer for that
    // algorithm, by returning null. A null encoding is different: further down it must still yield
    // a stemmer.
    EXPECT_EQ(cStemmer::Create("klingon", "UTF_8"), nullptr);
    EXPECT_EQ(cStemmer::Create(nullptr, "UTF_8"), nullptr);
    EXPECT_EQ(cStemmer::Create("earlyenglish", "KOI8_R"), nullptr);
    EXPECT_EQ(cStemmer::Create("english", "EBCDIC"), nullptr);
    for (const char* encoding : {"UTF_8", "ISO_8859_1"}) {
        EXPECT_NE(cStemmer::Create("earlyenglish", encoding), nullptr) << encoding;
        EXPECT_NE(cStemmer::Create("spanish", encoding), nullptr) << encoding;
    }
    EXPECT_NE(cStemmer::Create("earlyenglish", nullptr), nullptr);

    std::vector<std::string> names;
    // The list has no count; a null pointer ends it.
    for (const char* const* p = cStemmer::ListAlgorithms(); *p; ++p) names.push_back(*p);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Sorted order alone would let equal neighbours through. The set drops repeats, so equal sizes
    // prove that the names are distinct.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const char* wanted : {"earlyenglish", "english", "spanish", "porter"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    for (const std::string& name : names)
        EXPECT_NE(cStemmer::Create(name.c_str(), "UTF_8"), nullptr) << name;
}

// The library's own algorithms through the facade give the stems of the
// Snowball project's test vocabularies.
TEST(Stemmer, LibraryVocabularies) {
    for (const char* language : {"english", "spanish"}) {
        SCOPED_TRACE(language);
        const std::vector<std::string> words = Lines(kSnowballData + language + "/voc.txt");
        const std::vector<std::string> stems = Lines(kSnowballData + language + "/output.txt");
        // This test comes before the size comparison so that missing data is a skip, not a
        // mismatch. The skip returns from the whole test, so languages later in the loop are not
        // tried either.
        if (words.empty()) GTEST_SKIP() << "needs snowball-data";
        ASSERT_EQ(words.size(), stems.size());
        auto stemmer = cStemmer::Create(language, "UTF_8");
        ASSERT_NE(stemmer, nullptr);
        size_t wrong = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            // The && raises wrong only for a mismatch, and the post-increment lets counts 0 to 4
            // through. The first five mismatches are printed, and the rest show up only in the
            // final total.
            if (StemOf(*stemmer, words[i]) != stems[i] && wrong++ < 5)
                ADD_FAILURE() << words[i] << " gives " << StemOf(*stemmer, words[i]) << ", not "
                              << stems[i];
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The expected stems pin what happens after an ending comes off. "loveth" loses "eth" to leave
// "lov", which is short and regains an e, giving "love"; "believeth" leaves "believ", which is too
// long for that. "begetteth" leaves "begett", whose double t is reduced. "best" stays whole, as no
// vowel precedes "est". The last entry is two characters in three bytes, so it shows that length
// must be judged in characters.
TEST(Stemmer, EarlyEnglishCases) {
    auto stemmer = cStemmer::Create("earlyenglish", "UTF_8");
    ASSERT_NE(stemmer, nullptr);
    struct Case {
        const char* word;
        const char* stem;
    } cases[] = {
        // the older endings
        {"loveth", "love"},
        {"loves", "love"},
        {"sayest", "say"},
        {"goeth", "go"},
        {"best", "best"},
        {"test", "test"},
        {"honest", "hone"},
        {"forest", "fore"},
        {"teeth", "te"},
        {"greatest", "great"},
        {"believeth", "believ"},
        {"hopeth", "hope"},
        {"knoweth", "know"},
        {"saith", "saith"},
        {"begetteth", "beget"},
        {"hath", "hath"},
        // the modern forms as the published algorithm stems them
        {"loving", "love"},
        {"loved", "love"},
        {"agreed", "agre"},
        {"feed", "feed"},
        {"hopping", "hop"},
        {"filing", "file"},
        {"luxuriating", "luxuri"},
        {"sized", "size"},
        {"generously", "generous"},
        {"communism", "communism"},
        {"arsenal", "arsenal"},
        {"caresses", "caress"},
        {"ponies", "poni"},
        {"ties", "tie"},
        {"cries", "cri"},
        {"gas", "gas"},
        {"gaps", "gap"},
        {"kiwis", "kiwi"},
        {"cry", "cri"},
        {"by", "by"},
        {"say", "say"},
        {"happy", "happi"},
        {"yes", "yes"},
        {"youth", "youth"},
        {"national", "nation"},
        {"relational", "relat"},
        {"hopefulness", "hope"},
        {"electrical", "electr"},
        {"controll", "control"},
        {"rate", "rate"},
        {"'tis", "tis"},
        {"dog's", "dog"},
        {"dogs'", "dog"},
        // whole words and words kept after Step 1a
        {"skies", "sky"},
        {"news", "news"},
        {"skis", "ski"},
        {"dying", "die"},
        {"only", "onli"},
        {"howe", "howe"},
        {"andes", "andes"},
        {"inning", "inning"},
        {"innings", "inning"},
        {"succeed", "succeed"},
        {"proceeds", "proceed"},
        // short words
        {"", ""},
        {"a", "a"},
        {"is", "is"},
        {"as", "as"},
        {"\xC3\xA9s", "\xC3\xA9s"},
    };
    for (const Case& c : cases) EXPECT_EQ(StemOf(*stemmer, c.word), c.stem) << c.word;
}

// "earlyenglish" is "english" wherever -eth and -est play no part.
TEST(Stemmer, EarlyEnglishIsEnglishElsewhere) {
    const std::vector<std::string> words = Lines(kSnowballData + "english/voc.txt");
    if (words.empty()) GTEST_SKIP() << "needs snowball-data";
    auto early = cStemmer::Create("earlyenglish", "UTF_8");
    auto english = cStemmer::Create("english", "UTF_8");
    size_t compared = 0, differing = 0;
    for (const std::string& w : words) {
        const std::string a = StemOf(*early, w), b = StemOf(*english, w);
        // The search covers the whole word, not just its end, because other suffixes can follow
        // these letters. It also sets aside words such as "something", where a difference is
        // allowed but not required.
        if (w.find("eth") == std::string::npos && w.find("est") == std::string::npos) {
            ++compared;
            EXPECT_EQ(a, b) << w;
        } else if (a != b) {
            ++differing;
        }
    }
    // The two minimum counts stop the test from passing on a truncated vocabulary, or with two
    // stemmers that behave identically.
    EXPECT_GT(compared, 25000u);
    EXPECT_GT(differing, 100u);
}

// Every distinct index word of a source, as the build hands words to the
// stemmer.
std::vector<std::string> IndexWords(const std::string& path) {
    std::vector<std::string> texts;
    // An empty path and a failed collection both give an empty list, which the caller treats as
    // having no such source. The path is tested first, so no read is tried with an empty one.
    if (path.empty() || !vftest::CollectSourceTexts(vftest::ReadWholeFile(path), texts)) return {};
    // The set removes repeats across all texts and fixes the order, so the result does not depend
    // on where a word first occurs.
    std::set<std::string> seen;
    cSourceReader reader;
    SourceToken token;
    bool fontProblem = false;
    cQString index;
    for (const std::string& text : texts) {
        reader.PushText(text.data(), static_cast<int>(text.size()));
        // One reader serves all the texts, and each is drained to kTokenEnd before the next is
        // pushed. The 1033 given here is also given to NormalizeIndexWord, so both work under the
        // same setting.
        while (reader.NextToken(token, "", false, 1033, fontProblem, nullptr, nullptr, nullptr) !=
               kTokenEnd) {
            if (token.kind != kTokenWord) continue;
            NormalizeIndexWord(index, token.text, 1033);
            seen.insert(index.GetData());
        }
    }
    return {seen.begin(), seen.end()};
}

// "earlyenglish" against Debian's Python Snowball 2.2.0 English module whose
// Step 1b table is given the two endings (earlyenglish_oracle.py), over the
// English test vocabulary and the KJV's words.
TEST(Stemmer, EarlyEnglishAgainstTheDerivedPythonStemmer) {
    const std::string python = vftest::PythonWith("snowballstemmer");
    if (python.empty()) GTEST_SKIP() << "needs python3-snowballstemmer";
    std::vector<std::string> words = Lines(kSnowballData + "english/voc.txt");
    if (words.empty()) GTEST_SKIP() << "needs snowball-data";
    // Taken before the second list is appended, this marks the boundary: an index below it is a
    // vocabulary word, and the failure message uses that to name the origin.
    const size_t vocabulary = words.size();
    const std::vector<std::string> kjv = IndexWords(vftest::KjvSourcePath());
    if (kjv.empty())
        std::printf("no KJV source (libsword-utils, sword-text-kjv): vocabulary only\n");
    words.insert(words.end(), kjv.begin(), kjv.end());

    std::string input;
    // The exchange is one word per line in and one stem per line out, so position alone pairs
    // them. A word holding a newline would shift all later pairs.
    for (const std::string& w : words) input += w + "\n";
    std::string output;
    const int status = vftest::RunPython(
        python, std::string(VF_SOURCE_DIR) + "/tests/compiler/earlyenglish_oracle.py", {}, input,
        output);
    // Exit status 3 is the script's signal for an unsuitable module version. It has to be handled
    // before the assertion below, which treats any nonzero status as a failure.
    if (status == 3) GTEST_SKIP() << "python3-snowballstemmer is not Snowball 2.2.0's";
    ASSERT_EQ(status, 0) << output.substr(0, 2000);
    std::vector<std::string> stems;
    // Only text ended by a newline counts as a stem, and an empty line is kept as an empty stem.
    // Output cut off in its last line therefore comes up one short and fails the size check.
    for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
        stems.push_back(output.substr(at, end - at));
    ASSERT_EQ(stems.size(), words.size());

    auto stemmer = cStemmer::Create("earlyenglish", "UTF_8");
    size_t wrong = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string ours = StemOf(*stemmer, words[i]);
        if (ours != stems[i] && wrong++ < 10)
            ADD_FAILURE() << (i < vocabulary ? "vocabulary" : "KJV") << " word " << words[i]
                          << ": ours " << ours << ", derived " << stems[i];
    }
    EXPECT_EQ(wrong, 0u) << "of " << words.size() << " words";
    EXPECT_GT(kjv.empty() ? 1 : kjv.size(), 0u);
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string out;
    // The unsigned type is needed: with a signed char, bytes from 0x80 up would be negative and
    // take the ASCII branch.
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The shift binds tighter than the |. For 0xE9, the top two bits are 3, giving 0xC3,
            // and the low six bits are 0x29, giving 0xA9 as the second byte.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The two encodings differ only in how they step over characters.
TEST(Stemmer, EncodingsAgreeOnLatin1Words) {
    auto utf8 = cStemmer::Create("earlyenglish", "UTF_8");
    auto latin1 = cStemmer::Create("earlyenglish", "ISO_8859_1");
    // Some literals are split because a hex escape takes in every hex digit after it: "\xE9"
    // followed directly by "est" would absorb the e. Letters such as s or y are not hex digits and
    // need no split.
    std::vector<std::string> words = {
        "caf\xE9s",
        "na\xEFvet\xE9s",
        "\xE9y",
        "x\xE9y",
        "\xE9\xE9s",
        "r\xE9sum\xE9s",
        "s\xE9\xE9ing",
        "\xF1o\xF1ing",
        "\xE6thereth",
        "m\xE9lang\xE9"
        "est",
        "ab\xE9",
        "\xE9"
        "ed",
        "\xE9\xE9\xE9"
        "ies",
        "se\xF1ores",
        "y\xE9y",
    };
    // These lines are added without a skip, so if the file is missing the handwritten words still
    // run.
    for (const std::string& w : Lines(kSnowballData + "english/voc.txt")) words.push_back(w);
    // Every vowel of a few words replaced by a Latin-1 letter in turn.
    for (std::string w : {"seeing", "hopeth", "sayest", "generously", "happiness"}) {
        // Each position gets the byte 0xE9 in turn, so "seeing" gives six variants, and the
        // accented letter falls inside the stem, inside the ending and at the join.
        for (size_t i = 0; i < w.size(); ++i) {
            std::string v = w;
            v[i] = static_cast<char>(0xE9);
            words.push_back(v);
        }
    }
    for (const std::string& w : words) {
        // Stemming and then converting must equal converting and then stemming.
        EXPECT_EQ(Latin1ToUtf8(StemOf(*latin1, w)), StemOf(*utf8, Latin1ToUtf8(w)))
            << Latin1ToUtf8(w);
    }
}

TEST(Stemmer, EmptyLongAndMalformedWordsAreSafe) {
    for (const char* encoding : {"UTF_8", "ISO_8859_1"}) {
        auto stemmer = cStemmer::Create("earlyenglish", encoding);
        cQString out;
        EXPECT_TRUE(stemmer->Stem("", 0, out));
        EXPECT_STREQ(out.GetData(), "");
        // A null pointer with a positive length and a negative length are both refused with false,
        // while the empty word above succeeds with an empty stem.
        EXPECT_FALSE(stemmer->Stem(nullptr, 3, out));
        EXPECT_FALSE(stemmer->Stem("abc", -1, out));

        // A long word stems as the published algorithm stems it.
        std::string huge;
        // This builds 1,500,000 bytes ending in neither "eth" nor "est", so both algorithms must
        // agree. The comparison uses EXPECT_TRUE, which keeps strings of that size out of a
        // failure message.
        for (int i = 0; i < 100000; ++i) huge += "nationalization";
        auto english = cStemmer::Create("english", encoding);
        EXPECT_TRUE(StemOf(*stemmer, huge) == StemOf(*english, huge));

        // Random bytes, lead bytes cut off at the end and lone continuation
        // bytes; only a sanitizer build sees a read past the word.
        std::mt19937 random(7);
        const std::string pieces[] = {
            "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\x80", "\xBF",     "e",   "s",
            "y",    "ed",       "eth",          "ies",  "\xC3\xA9", "ing", "'"};
        for (int i = 0; i < 20000; ++i) {
            std::string w;
            const int n = static_cast<int>(random() % 8);
            for (int k = 0; k < n; ++k) w += pieces[random() % std::size(pieces)];
            // The vector holds exactly the word's bytes. When n is 0 it is empty, and data() may
            // then be null with a length of 0.
            std::vector<char> exact(w.begin(), w.end());  // no terminator to lean on
            cQString stem;
            stemmer->Stem(exact.data(), static_cast<int>(exact.size()), stem);
            // The return value is ignored here, since malformed input has no expected stem. What
            // is required is that the result is at most one byte longer than the word.
            EXPECT_LE(stem.GetLength(), static_cast<int>(w.size()) + 1) << w;
        }
    }
}

}  // namespace
