// cEarlyEnglishStemmer: the system's own English stemmer, "earlyenglish". It
// is the English (Porter2) algorithm of the Snowball project, with one change
// so that the verb endings of older English fall together with their modern
// forms: Step 1b also takes "eth" and "est", exactly as it takes "ed" and
// "ing" (loveth and loves both give love, sayest gives say).
//
// The word is handled as bytes; the encoding only says how a character is
// stepped over: a whole UTF-8 sequence, or one byte in ISO-8859-1. A byte that
// starts no complete sequence is a character of its own. Words of fewer than
// three characters come back unchanged.
#pragma once

#include <string>

class cEarlyEnglishStemmer {
public:
    explicit cEarlyEnglishStemmer(bool utf8) : m_utf8(utf8) {}

    // The stem of word[0, length); the result lives until the next call.
    const std::string& Stem(const unsigned char* word, int length);

private:
    int CharAfter(int position) const;
    int CharBefore(int position) const;
    bool HasChars(int from, int to, int count) const;
    bool IsOneByte(int start, int end) const { return end - start == 1; }
    bool EndsWith(const char* suffix, int length) const;
    bool ShortSyllableBefore(int position) const;
    bool VowelBefore(int position) const;
    void ReplaceEnd(int start, const char* replacement);

    void Prelude();
    void MarkRegions();
    void Step1a();
    bool Exception2() const;
    void Step1b();
    void Step1c();
    void Step2();
    void Step3();
    void Step4();
    void Step5();
    void Postlude();

    bool m_utf8;
    std::string m_word;
    int m_p1 = 0;
    int m_p2 = 0;
    bool m_yFound = false;
};
