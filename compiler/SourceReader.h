// cSourceReader: the tokenizer of the build's passes. It cuts the running text
// of each text node into Bible references (inside ls_link elements), words
// with their capitalisation, the ls_attr texts the parser merged into the
// text (0x01 name 0x02 value ... 0x01), punctuation runs with their blanks and
// bytes that belong to nothing. The same module has the pieces the passes and
// the automatic linker call directly: the word splitter, the capitalisation
// classifier, the punctuation splitter, the reference step, the font-mapping
// messages and the resolver of book links.
//
// Text is UTF-8; characters are classified as UTF-16 code units with the
// engine's own character classes. The reader walks its text with a cursor and
// keeps its buffers, so a token costs no allocation once they have grown.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bibleref/BibleReference.h"
#include "classlib/QIntArray.h"
#include "classlib/QString.h"

class cBkTOCStg;

// Token kinds.
enum : int32_t {
    kTokenEnd = 0,
    kTokenWord = 1,
    kTokenPunctuation = 2,
    kTokenSpecial = 3,
    kTokenUnknown = 4,
};
// Special kinds of kTokenSpecial.
enum : int32_t {
    kSpecialReference = '$',
    kSpecialAttribute = '2',
};
// Blank flags of a punctuation token (0 for the lone blank).
enum : int32_t {
    kBlankFollows = 1,
    kBlankPrecedes = 2,
};

// Capitalisation classes of a word: no capital (caseless scripts and digits
// included), all capitals, first letter capital, a capital first and after
// every hyphen, and any other mixture, whose mask says where the capitals
// stand (bit 31 for the first unit; all ones when one stands at 32 or later).
enum : int32_t {
    kCapsNone = 0,
    kCapsAll = 1,
    kCapsFirst = 2,
    kCapsHyphenated = 4,
    kCapsMixed = 7,
};

struct SourceToken {
    int32_t kind = kTokenEnd;
    cQString text;
    int32_t capitalizationMask = 0;    // class 7 only
    int32_t specialKind = 0;           // kind 3 only
    int32_t blankFlags = -1;           // kind 2 only
    int32_t capitalizationClass = -1;  // kind 1 only
    cBibleReference reference;         // kind 3 '$' only
};

// Scratch buffers of the word splitter, which a reader keeps for its tokens.
struct cWordBuffers {
    cQString raw;         // the word's bytes as written
    cQString16 units;     // ... as UTF-16
    cQString16 word;      // decomposed, marks reordered
    bool ascii = false;   // the word is ASCII, so the three are alike
    cQString glyphs;      // the font conversion's output
    cQString16 piece;     // a run of a font message
    cQInt32Array starts;  // unmappable runs
    cQInt32Array lengths;
    cQString message;
};

class cSourceReader {
public:
    cSourceReader();
    explicit cSourceReader(const char* path);
    ~cSourceReader();
    cSourceReader(const cSourceReader&) = delete;
    cSourceReader& operator=(const cSourceReader&) = delete;

    // Opens the file (mode "r") whose lines become the text; both texts are
    // emptied and links enabled. False when it cannot be opened (no file then).
    bool Open(const char* path);
    // Open after closing a file already open.
    bool Reopen(const char* path);

    // 0: the rest of the current text is put aside (taken up again when the
    // new one is used up) and text becomes the current text; 1: a text is put
    // aside already and nothing changes.
    int PushText(const cQString& text);
    int PushText(const char* text, int length);

    // Where the next token of the current text starts (blanks before it not
    // yet skipped).
    int GetPosition() const { return m_position; }

    int GetLinksEnabled() const { return m_linksEnabled; }
    void SetLinksEnabled(int enabled) { m_linksEnabled = enabled; }

    // Fills the token with the next one of the text and answers its kind.
    // translationAbbrev (empty or null: none) and languageId drive reference
    // parsing and word handling; references are taken only when wanted, links
    // are enabled and the language is 10, 1033 or 535. A font that cannot show
    // a word or punctuation run sets fontProblem and writes its messages to log
    // (null: none), each line followed by a blank and location when one is
    // given; an unrecognised byte writes "[UNKNOWN2]" to standard output and
    // "Unknown Token (2)" to errorText when given.
    int NextToken(SourceToken& token, const char* translationAbbrev, bool referencesWanted,
                  int languageId, bool& fontProblem, std::FILE* log, cQString* errorText,
                  const char* location);

private:
    bool ReadLine();
    void CloseFile();
    void WordToken(SourceToken& token, int languageId);

    std::FILE* m_file = nullptr;
    cQString m_path;
    // The text being cut, from m_position on; the text put aside, from
    // m_pushedPosition on.
    cQString m_current;
    int m_position = 0;
    cQString m_pushed;
    int m_pushedPosition = 0;
    int m_linksEnabled = 1;
    // The last token was punctuation with no blank after it, or ls_attr
    // texts behind such punctuation: a blank that comes now is its own token.
    bool m_bareAfterPunctuation = false;
    char* m_line = nullptr;
    size_t m_lineCapacity = 0;
    cWordBuffers m_word;
};

// The word at the front of text, removed from it: true and the word, or false
// (text unchanged, word empty) when the text does not start with a word. The
// word is decomposed with its marks reordered for the language and, unless
// skipFontCheck, converted to the language's legacy font: a failure sets
// fontProblem and writes its messages to log (null: none), each first line
// followed by a blank and location when one is given.
bool NextWordOfText(cQString& text, cQString& word, int languageId, bool& fontProblem,
                    std::FILE* log, bool skipFontCheck, const char* location);
// The same from position, which moves past the word instead of removing it.
bool NextWordOfText(const cQString& text, int& position, cQString& word, int languageId,
                    bool& fontProblem, std::FILE* log, bool skipFontCheck, const char* location);
// The bytes of the word NextWordOfText would take at text[position] (0: no
// word starts there), without making the word.
int WordLengthAt(const char* text, int length, int position, int languageId);

// Whether a word or punctuation run in the language can fail its font check
// (and so write a message with its location): an encoding that passes every
// unit but 0 cannot, since no token holds a 0.
bool FontMayFail(int languageId);

// The capitalisation class of word[0, length); mask is set to 0 and filled for
// class 7 only.
int CapitalizationClass(const unsigned short* word, int length, int32_t& mask);
inline int CapitalizationClass(const cQString16& word, int32_t& mask) {
    return CapitalizationClass(word.GetData(), word.GetLength(), mask);
}

// The leading run of punctuation characters (16-bit class) of text.
cQString LeadingPunctuation(const cQString& text);
// Its byte length from position in text[0, length).
int LeadingPunctuationLength(const char* text, int length, int position);

// The bytes that the character at text[position] takes and the character: a
// whole entity reference that the tables know (markup ones included), with its
// ';' within 32 bytes of the '&', counts as its one character; otherwise one
// lenient UTF-8 sequence (a lead byte without its continuation bytes is that
// Latin-1 character). 0 at or past length.
int NextCharOrEntity(const char* text, int length, int position, uint32_t& character);

// "Couldn't map '...' ('...') into a target font for language N\n", the text
// written once with decimal and once with hexadecimal references for every
// code unit above '~'.
void FontMappingMessage(const unsigned short* text, int length, int languageId, cQString& out);
inline void FontMappingMessage(const cQString16& text, int languageId, cQString& out) {
    FontMappingMessage(text.GetData(), text.GetLength(), languageId, out);
}

// The Bible reference list at the start of text[0, length) (text[length] a
// terminator) as the tokenizer and the automatic linker accept it: parsed
// with the translation (empty or null: none) and language, shortened range by
// range until it ends at the end of the text, before a punctuation byte or
// after a space, and cut before the first range that is a book name alone, a
// one-chapter book without a verse or Psalm 151 without a verse. Answers the
// byte length of the accepted reference, 0 for none; the reference then holds
// the kept ranges, formatted with flags 0.
int ParseLeadingReference(const char* text, int length, const char* translationAbbrev,
                          int languageId, cBibleReference& reference);
// The same with the translation's number (0: none), looked up once by a
// caller that parses at every word.
int ParseLeadingReference(const char* text, int length, int translation, int languageId,
                          cBibleReference& reference);

// Resolves the book link at text[start] ("<a href=book:\\...", the same with
// a quotation mark before book, or a bare "book:\\...") against the table of
// contents: 0 and the link's value replaced by the matched entry's number, 1
// when a title is not found, -1 for a malformed link.
int ParseBookLink(cQString& text, int start, cBkTOCStg* toc);
