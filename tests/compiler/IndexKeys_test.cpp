/*
 * Checks the two forms a word takes for the index, MakeMetaphoneKey's sound key and
 * NormalizeIndexWord's spelling, first against tables written by hand and then against Python
 * scripts over many words. SourceWords takes those words from the corpus Bibles and LetterWords
 * makes them up from single letters. RunLines sends them to a script one to a line and returns its
 * answers, which are matched to the words by position, so both lists must have the same length.
 * Without Python the comparisons are skipped; without a corpus source they do what they can with
 * the rest.
 */
#include "compiler/IndexKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compiler/SourceReader.h"
#include "tests/compiler/PythonOracle.h"
#include "tests/support/Corpus.h"
#include "tests/support/SourceTexts.h"

namespace {

// The key is copied into the returned string before `out` goes away, so callers may keep it.
std::string Key(const std::string& word) {
    cQString out;
    MakeMetaphoneKey(out, cQString(word.c_str()));
    return out.GetData();
}

// The language changes the result: in the examples below, 1033 drops marks and cuts at the
// apostrophe, while 10 and 535 keep the marks.
std::string IndexForm(const std::string& word, int language) {
    cQString out;
    NormalizeIndexWord(out, cQString(word.c_str()), language);
    return out.GetData();
}

// In the keys 0 is the sound of TH and X that of SH or CH. Words without letters give an empty
// key, and so does "s", since a final S is removed before the rules run.
TEST(IndexKeys, MetaphoneExamples) {
    struct Case {
        const char* word;
        const char* key;
    } cases[] = {
        {"Knight", "NT"},   {"Thomas", "0M"},     {"Phillips", "FLP"},
        {"Lamb", "LM"},     {"Christ", "KRST"},   {"Church", "XRX"},
        {"Accent", "ASNT"}, {"Schmidt", "SXMTT"}, {"\xC3\x86ther", "E0R"},
        {"Aaron", "ARN"},   {"1611", ""},         {"s", ""},
        {"", ""},           {"-'-", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.word), c.key) << c.word;
}

// One row per rule of the key, each written for the branch it takes.
TEST(IndexKeys, MetaphoneRules) {
    // Neighbouring rows often differ in one condition. In "watch" two letters follow the T of TCH
    // and it is kept, giving WTX; in "stitching" more follow and it is silent, giving STXNK.
    // "lambs" depends on order: the S goes first, which leaves the B at the end after M, where it
    // is silent too.
    struct Case {
        const char* word;
        const char* key;
        const char* rule;
    } cases[] = {
        {"aeon", "EN", "AE drops its A"},
        {"gnome", "NM", "GN drops its G"},
        {"pneuma", "NM", "PN drops its P"},
        {"wrath", "R0", "WR drops its W"},
        {"xerxes", "SRKS", "a first X is S"},
        {"whale", "WL", "WH is W"},
        {"eve", "EF", "a first vowel is kept"},
        {"abba", "AB", "a doubled letter counts once"},
        {"lamb", "LM", "B after M at the end"},
        {"lambs", "LM", "the final S goes first"},
        {"bob", "BB", "B"},
        {"ascend", "ASNT", "C in SCE"},
        {"scene", "SSN", "C in SCE too near the start"},
        {"special", "SPXL", "C before IA"},
        {"cell", "SL", "C before E"},
        {"cycle", "SKL", "C before Y and before L"},
        {"eschew", "ESK", "C in SCH"},
        {"school", "SXL", "C in SCH too near the start"},
        {"account", "ACNT", "C after C"},
        {"cat", "KT", "C"},
        {"chrome", "KRM", "a first CH before a consonant"},
        {"chin", "XN", "CH"},
        {"much", "MX", "CH after a vowel"},
        {"edge", "EJ", "D before GE"},
        {"dog", "TK", "D"},
        {"fjlmnr", "FJLMNR", "letters that stand for themselves"},
        {"night", "NT", "GH before a consonant"},
        {"judge", "JJ", "G after D before E"},
        {"sign", "SN", "GN at the end"},
        {"signed", "SNT", "GNED at the end"},
        {"gem", "JM", "G before E"},
        {"egg", "EK", "GG"},
        {"go", "K", "G"},
        {"high", "HK", "GH at the end is not silent"},
        {"ahead", "AHT", "H between vowels"},
        {"oh", "O", "H after a vowel at the end"},
        {"shoe", "X", "H after S"},
        {"hat", "HT", "a first H"},
        {"back", "BK", "K after C"},
        {"kin", "KN", "K"},
        {"phone", "FN", "PH"},
        {"pan", "PN", "P"},
        {"queen", "KN", "Q"},
        {"ship", "XP", "SH"},
        {"session", "SXN", "SIO"},
        {"fantasia", "FNTX", "SIA"},
        {"asia", "AS", "SIA too near the start"},
        {"visit", "FST", "SI before a consonant"},
        {"nation", "NXN", "TIO"},
        {"martial", "MRXL", "TIA"},
        {"patio", "PX", "TIO at the end"},
        {"thin", "0N", "TH"},
        {"thrash", "TRX", "a first TH before a consonant"},
        {"watch", "WTX", "TCH with two letters after"},
        {"stitching", "STXNK", "TCH with three letters after"},
        {"tea", "T", "T"},
        {"vine", "FN", "V"},
        {"away", "AW", "W and Y before a vowel"},
        {"yew", "Y", "Y before a vowel, W at the end"},
        {"box", "BKS", "X"},
        {"zeal", "SL", "Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.word), c.key) << c.word << ": " << c.rule;
}

TEST(IndexKeys, NormalizeIndexWordExamples) {
    // The same word is given under two languages to show what depends on them: "Caf\xC3\xA9's"
    // becomes "cafe" at 1033, but at 10 it is merely lower-cased. A word that starts with an
    // apostrophe has nothing before the cut, so "'tis" gives an empty form.
    struct Case {
        const char* word;
        int language;
        const char* form;
    } cases[] = {
        {"Caf\xC3\xA9's", 1033, "cafe"},
        {"Caf\xC3\xA9's", 10, "caf\xC3\xA9's"},
        {"don't", 1033, "don"},
        {"'tis", 1033, ""},
        {"SE\xC3\x91OR", 10, "se\xC3\xB1or"},
        {"SE\xC3\x91OR", 1033, "senor"},
        // a word as the tokenizer decomposed it
        {"\xCE\x99\xCC\x93\xCE\xB7\xCF\x83\xCE\xBF\xCF\x85\xCD\x82\xCF\x82", 1033,
         "\xCE\xB9\xCE\xB7\xCF\x83\xCE\xBF\xCF\x85\xCF\x82"},
        {"\xCE\x99\xCC\x93\xCE\xB7\xCF\x83\xCE\xBF\xCF\x85\xCD\x82\xCF\x82", 535,
         "\xCE\xB9\xCC\x93\xCE\xB7\xCF\x83\xCE\xBF\xCF\x85\xCD\x82\xCF\x82"},
        // no case form in the tables: only the marks go
        {"\xE1\xBC\xB8", 1033, "\xCE\x99"},
        {"\xD7\x91\xD6\xBC", 1033, "\xD7\x91"},
        {"\xC7\x97", 1033, "U"},
        {"", 1033, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(IndexForm(c.word, c.language), c.form) << c.word;
}

// The words of the corpus sources as written (capitals kept), for the
// Python comparisons.
std::vector<std::string> SourceWords(const std::string& path, int language, bool lowerCased) {
    std::vector<std::string> texts;
    // An empty list means that the source is missing or could not be taken apart; callers test for
    // it before comparing.
    if (path.empty() || !vftest::CollectSourceTexts(vftest::ReadWholeFile(path), texts)) return {};
    // The set drops repeated words and fixes their order, so each run sends the script the same
    // input.
    std::set<std::string> seen;
    bool fontProblem = false;
    cQString word;
    SourceToken token;
    cSourceReader reader;
    for (const std::string& t : texts) {
        if (lowerCased) {
            // Each text is read to its end before the next is pushed; tokens that are not words
            // are passed over.
            reader.PushText(t.data(), static_cast<int>(t.size()));
            while (reader.NextToken(token, "", false, language, fontProblem, nullptr, nullptr,
                                    nullptr) != kTokenEnd)
                if (token.kind == kTokenWord) seen.insert(token.text.GetData());
            continue;
        }
        const cQString text(t.c_str());
        for (int position = 0; position < text.GetLength();) {
            // On success the call itself must move `position` past the word, as nothing else here
            // does.
            if (NextWordOfText(text, position, word, language, fontProblem, nullptr, true,
                               nullptr)) {
                seen.insert(word.GetData());
            } else {
                // No word starts here, so step on by one; otherwise the loop would stand still.
                ++position;
            }
        }
    }
    return {seen.begin(), seen.end()};
}

std::vector<std::string> RunLines(const std::string& python, const char* script,
                                  const std::vector<std::string>& args,
                                  const std::vector<std::string>& words) {
    std::string input, output;
    // A word must not contain a line break, or the answers after it would be matched to the wrong
    // words.
    for (const std::string& w : words) input += w + "\n";
    const int status = vftest::RunPython(
        python, std::string(VF_SOURCE_DIR) + "/tests/compiler/" + script, args, input, output);
    // A failed script is reported but does not end the function; the callers' check of the number
    // of lines stops the test.
    EXPECT_EQ(status, 0) << output.substr(0, 2000);
    std::vector<std::string> lines;
    // Empty lines are kept, since a key may be empty: "NT\n\nLM\n" gives three answers. Text after
    // the last line break is dropped.
    for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(output.substr(at, end - at));
    return lines;
}

// Every letter of the blocks the engine's tables cover, alone, capitalised
// before a lower-case word and followed by marks.
std::vector<std::string> LetterWords() {
    std::vector<std::string> words;
    for (unsigned c = 0x41; c <= 0x5FF; ++c) {
        if (!cQString16::IsAlpha(static_cast<int>(c)) || cQString16::IsCombiningMark(c)) continue;
        // Codes up to 0x5FF fit in one UTF-16 unit, so the unit and a closing zero make a whole
        // string.
        const unsigned short unit[2] = {static_cast<unsigned short>(c), 0};
        const std::string letter = cQString(unit).GetData();
        words.push_back(letter);
        words.push_back(letter + "abc");
        // The literal is split before the "a" because that is a hexadecimal digit and would be
        // read as part of the escape.
        words.push_back(letter +
                        "\xCC\x81\xCC\xA3"
                        "a");
        words.push_back("x'" + letter);
    }
    return words;
}

// The index form against Python's unicodedata, for the words of the three
// corpus sources and for every letter the tables know, where both know the
// characters alike.
TEST(IndexKeys, NormalizeIndexWordAgainstUnicodedata) {
    const std::string python = vftest::PythonWith("unicodedata");
    if (python.empty()) GTEST_SKIP() << "needs python3";
    struct Source {
        std::string path;
        int language;
    } sources[] = {{vftest::KjvSourcePath(), 1033},
                   {vftest::WebSourcePath(), 1033},
                   {vftest::Rv1909SourcePath(), 10}};
    // The made-up words come first, under both languages, so the test has work even when no corpus
    // source is there.
    std::vector<std::pair<std::vector<std::string>, int>> sets = {{LetterWords(), 1033},
                                                                  {LetterWords(), 10}};
    for (const Source& s : sources) {
        std::vector<std::string> words = SourceWords(s.path, s.language, false);
        if (words.empty()) {
            std::printf("a corpus source is missing (libsword-utils, sword-text-*)\n");
            continue;
        }
        sets.emplace_back(std::move(words), s.language);
    }
    for (const auto& [words, language] : sets) {
        const std::vector<std::string> forms =
            RunLines(python, "index_form_oracle.py", {std::to_string(language)}, words);
        // This must stop the test when it fails, because the loop below reads forms[i] for each
        // word.
        ASSERT_EQ(forms.size(), words.size());
        size_t compared = 0, wrong = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            // With "-" the script declines to compare a word.
            if (forms[i] == "-") continue;
            ++compared;
            const std::string ours = IndexForm(words[i], language);
            // The count goes up at each mismatch, as && reaches it only then, but just the first
            // ten are printed.
            if (ours != forms[i] && wrong++ < 10)
                ADD_FAILURE() << words[i] << " (" << language << "): ours " << ours
                              << ", unicodedata " << forms[i];
        }
        EXPECT_EQ(wrong, 0u);
        // More than nine tenths of the words must really have been compared, so a script that
        // answered "-" throughout could not pass.
        EXPECT_GT(compared, words.size() * 9 / 10);
    }
}

// The key against a Python model of its rules over the KJV's words.
TEST(IndexKeys, MetaphoneAgainstPythonModel) {
    const std::string python = vftest::PythonWith("unicodedata");
    if (python.empty()) GTEST_SKIP() << "needs python3";
    std::vector<std::string> words = SourceWords(vftest::KjvSourcePath(), 1033, true);
    if (words.empty()) GTEST_SKIP() << "needs libsword-utils and sword-text-kjv";
    // Checked before the made-up words are added, so that they cannot hide a reader that finds too
    // few.
    EXPECT_GT(words.size(), 12000u);
    for (const std::string& w : LetterWords()) words.push_back(w);
    const std::vector<std::string> keys = RunLines(python, "metaphone_model.py", {}, words);
    ASSERT_EQ(keys.size(), words.size());
    size_t wrong = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string ours = Key(words[i]);
        if (ours != keys[i] && wrong++ < 10)
            ADD_FAILURE() << words[i] << ": ours " << ours << ", model " << keys[i];
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
