/*
 * Turns the name a source gives for a language into its id, first by comparing the lower-cased
 * text with a fixed table, then by reading it as a decimal number.
 */
#include "classlib/LanguageId.h"

#include "classlib/QString.h"

namespace {

struct sLanguageName {
    const char* name;
    unsigned short id;
};

// The names must be in lower case, because just the input is folded. Whole names are compared, so
// "trans" cannot catch "transgreek" and the order is free.
constexpr sLanguageName kLanguageNames[] = {
    {"hebrew", kLanguageHebrew},
    {"greek", kLanguageGreek},
    {"latin", kLanguageLatin},
    {"english", kLanguageEnglish},
    {"transhebrew", kLanguageTransHebrew},
    {"trans hebrew", kLanguageTransHebrew},
    {"transliterated hebrew", kLanguageTransHebrew},
    {"transaramaic", kLanguageTransAramaic},
    {"trans aramaic", kLanguageTransAramaic},
    {"transliterated aramaic", kLanguageTransAramaic},
    {"transgreek", kLanguageTransGreek},
    {"trans greek", kLanguageTransGreek},
    {"transliterated greek", kLanguageTransGreek},
    {"trans", kLanguageTransOther},
    {"transliterated", kLanguageTransOther},
};

}  // namespace

unsigned short LanguageIdFromName(const char* name) {
    if (!name) return 0;
    cQString lower(name);
    lower.MakeLower();
    for (const sLanguageName& row : kLanguageNames)
        if (lower == row.name) return row.id;
    // The cast keeps the low 16 bits: "65549" gives 13.
    return static_cast<unsigned short>(lower.ToInt(10));
}
