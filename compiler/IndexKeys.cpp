/*
 * Makes two kinds of key from a word: a lower-cased form, which for English also loses its marks
 * and what follows an apostrophe, and a Metaphone key that follows the sound. Both treat plain
 * ASCII byte by byte and take other words through UTF-16. Their working space is a set of buffers
 * kept for each thread and overwritten by the next call.
 */
#include "compiler/IndexKeys.h"

#include <string>

#include "classlib/Unicode.h"

namespace {

bool IsAscii(const cQString& word) {
    const auto* s = reinterpret_cast<const unsigned char*>(word.GetData());
    for (int i = 0, n = word.GetLength(); i < n; ++i)
        if (s[i] >= 0x80) return false;
    return true;
}

// MakeMetaphoneKey holds on to letters while KeyLetters fills units and stripped, so the three
// must stay separate.
struct cKeyBuffers {
    cQString16 units;
    cQString16 stripped;
    std::string letters;
};

cKeyBuffers& Buffers() {
    thread_local cKeyBuffers buffers;
    return buffers;
}

bool IsVowel(char c) {
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}
// The letters that soften a C or G before them. Y belongs here but not in IsVowel.
bool IsFrontVowel(char c) {
    return c == 'E' || c == 'I' || c == 'Y';
}

// The letters A to Z of the word, upper-cased, after its marks are stripped,
// æ and Æ are spelled out and every other unit from 128 up is dropped.
void KeyLetters(const cQString& word, std::string& letters) {
    letters.clear();
    const auto keep = [&letters](unsigned c) {
        if (c >= 'a' && c <= 'z') c -= 0x20;
        if (c >= 'A' && c <= 'Z') letters += static_cast<char>(c);
    };
    if (IsAscii(word)) {
        for (int i = 0, n = word.GetLength(); i < n; ++i)
            keep(static_cast<unsigned char>(word.GetData()[i]));
        return;
    }
    cKeyBuffers& b = Buffers();
    b.units.SetFromUTF8(word.GetData());
    StripMarks(b.units.GetData(), b.units.GetLength(), b.stripped);
    for (int i = 0, n = b.stripped.GetLength(); i < n; ++i) {
        const unsigned u = b.stripped.GetData()[i];
        // Spelled out as two letters, so a word that starts with it meets the AE front rule and
        // loses the A.
        if (u == 0xE6 || u == 0xC6) {
            letters += "AE";
        } else if (u < 0x80) {
            keep(u);
        }
    }
}

}  // namespace

void NormalizeIndexWord(cQString& out, const cQString& word, int languageId) {
    const bool english = languageId == 1033;
    // Empties out before word is read, so the two must not be the same string.
    out.MakeEmpty();
    if (IsAscii(word)) {
        const char* s = word.GetData();
        int n = word.GetLength();
        // English words end at the first apostrophe: "Dog's" gives "dog", and a word that starts
        // with one gives an empty form.
        if (english) {
            for (int i = 0; i < n; ++i) {
                if (s[i] == '\'') {
                    n = i;
                    break;
                }
            }
        }
        out.AppendRaw(s, n, -1);
        char* d = out.GetData();
        for (int i = 0; i < n; ++i)
            if (d[i] >= 'A' && d[i] <= 'Z') d[i] = static_cast<char>(d[i] + 0x20);
        return;
    }
    cKeyBuffers& b = Buffers();
    b.units.SetFromUTF8(word.GetData());
    b.units.MakeLower();
    cQString16* form = &b.units;
    if (english) {
        StripMarks(b.units.GetData(), b.units.GetLength(), b.stripped);
        const int apostrophe = b.stripped.Find(static_cast<unsigned short>('\''));
        if (apostrophe >= 0) b.stripped.Truncate(apostrophe);
        form = &b.stripped;
    }
    out.SetFromUTF16(form->GetData());
}

void MakeMetaphoneKey(cQString& out, const cQString& word) {
    out.MakeEmpty();
    std::string& w = Buffers().letters;
    KeyLetters(word, w);
    if (w.empty()) return;

    // Front rules, in this order.
    const auto startsWith = [&w](const char* two) {
        return w.size() >= 2 && w[0] == two[0] && w[1] == two[1];
    };
    if (startsWith("AE") || startsWith("GN") || startsWith("KN") || startsWith("PN") ||
        startsWith("WR"))
        w.erase(0, 1);
    if (w[0] == 'X') w[0] = 'S';
    if (startsWith("WH")) w.erase(1, 1);
    // A single final S is dropped, so "CATS" and "CAT" share a key. The word "S" becomes empty and
    // leaves the key empty.
    if (w.back() == 'S') w.pop_back();
    if (w.empty()) return;

    const int n = static_cast<int>(w.size());
    // Gives a blank outside the word, which matches no letter, so the rules can look at neighbours
    // without checking bounds.
    const auto at = [&w, n](int i) { return i >= 0 && i < n ? w[static_cast<size_t>(i)] : ' '; };
    char key[2];
    // A letter adds two characters at most, as X does with KS.
    out.Reserve(2 * n + 1);
    for (int i = 0; i < n; ++i) {
        const char c = w[static_cast<size_t>(i)];
        const char prev = at(i - 1), next = at(i + 1), after = at(i + 2), after2 = at(i + 3);
        const bool last = i == n - 1;
        if (i == 0 && IsVowel(c)) {
            out += c;
            continue;
        }
        // The second letter of the pair sees the first as prev, which the cases for C and G take
        // into account. "LETTER" gives LTR.
        if (c == next) continue;  // a doubled letter counts once, from its second
        int k = 0;
        switch (c) {
            case 'B':
                if (!(last && prev == 'M')) key[k++] = 'B';
                break;
            case 'C':
                // The first test that fits decides, and an empty branch means a silent letter.
                // "ASCENT" loses its C here; "SOCIAL" gets X because the test for CIA comes before
                // the one for front vowels, which would give S.
                if (i >= 2 && prev == 'S' && IsFrontVowel(next)) {
                } else if (i > 0 && next == 'I' && after == 'A') {
                    key[k++] = 'X';
                } else if (IsFrontVowel(next)) {
                    key[k++] = 'S';
                } else if (i >= 2 && prev == 'S' && next == 'H') {
                    key[k++] = 'K';
                } else if (next != 'H') {
                    key[k++] = prev == 'C' ? 'C' : 'K';
                } else {
                    key[k++] = i == 0 && !IsVowel(after) ? 'K' : 'X';
                }
                break;
            case 'D':
                // In "EDGE" the D already stands for the whole sound and gives J; the G case then
                // stays silent after it, and the key is EJ.
                key[k++] = next == 'G' && IsFrontVowel(after) ? 'J' : 'T';
                break;
            case 'F':
            case 'J':
            case 'L':
            case 'M':
            case 'N':
            case 'R':
                key[k++] = c;
                break;
            case 'G':
                // The empty branches are the silent G's: "NIGHT" gives NT and "SIGN" gives SN. The
                // test for a G before it makes "BIGGER" give BKR and not BJR.
                if (n - 1 - i >= 2 && next == 'H' && !IsVowel(after)) {
                } else if (prev == 'D' && IsFrontVowel(next)) {
                } else if (next == 'N' && i + 1 == n - 1) {
                } else if (next == 'N' && after == 'E' && after2 == 'D' && i + 3 == n - 1) {
                } else if (IsFrontVowel(next) && prev != 'G') {
                    key[k++] = 'J';
                } else {
                    key[k++] = 'K';
                }
                break;
            case 'H':
                // After C, S, P, T and G the H has been dealt with by that letter's own case.
                // After a vowel it counts only if another vowel follows.
                if (prev != 'C' && prev != 'S' && prev != 'P' && prev != 'T' && prev != 'G' &&
                    (!IsVowel(prev) || IsVowel(next)))
                    key[k++] = 'H';
                break;
            case 'K':
                // In CK the C has already given the K, so "BACK" gives BK.
                if (prev != 'C') key[k++] = 'K';
                break;
            case 'P':
                key[k++] = next == 'H' ? 'F' : 'P';
                break;
            case 'Q':
                key[k++] = 'K';
                break;
            case 'S':
                // SI before A or O gives X from the third letter on, so "MISSION" gives MXN.
                if (i < 2 || next != 'I') {
                    key[k++] = next == 'H' ? 'X' : 'S';
                } else {
                    key[k++] = after == 'A' || after == 'O' ? 'X' : 'S';
                }
                break;
            case 'T':
                if (i >= 2 && next == 'I') {
                    key[k++] = after == 'O' || after == 'A' ? 'X' : 'T';
                } else if (next == 'H') {
                    // The digit 0 stands for the sound of TH.
                    key[k++] = i == 0 && !IsVowel(after) ? 'T' : '0';
                } else if (next == 'C' && after == 'H' && n - 1 - i >= 3) {
                } else {
                    key[k++] = 'T';
                }
                break;
            case 'V':
                key[k++] = 'F';
                break;
            case 'W':
            case 'Y':
                if (!last && IsVowel(next)) key[k++] = c;
                break;
            case 'X':
                key[k++] = 'K';
                key[k++] = 'S';
                break;
            case 'Z':
                key[k++] = 'S';
                break;
            default:  // the vowels after the first position
                break;
        }
        // k is 0 for silent letters. key has no terminating zero, so its length is passed along.
        if (k) out.AppendRaw(key, k, -1);
    }
}
