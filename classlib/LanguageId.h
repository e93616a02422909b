// Language ids: the one number space shared by the build, the fonts, the Bible
// names and the Verse Linker. Any other number is accepted and passed on as it
// is; transliterated languages carry kLanguageTransliteratedFlag.
#pragma once

inline constexpr unsigned short kLanguageSpanish = 10;
inline constexpr unsigned short kLanguageHebrew = 13;
inline constexpr unsigned short kLanguageGreek = 535;
inline constexpr unsigned short kLanguageLatin = 551;
inline constexpr unsigned short kLanguageEnglish = 1033;  // the default everywhere
inline constexpr unsigned short kLanguageTransliteratedFlag = 0x8000;
inline constexpr unsigned short kLanguageTransHebrew = 32781;
inline constexpr unsigned short kLanguageTransAramaic = 33281;
inline constexpr unsigned short kLanguageTransGreek = 33303;
inline constexpr unsigned short kLanguageTransOther = 33356;

// The id a source names a language by: "hebrew", "greek", "latin", "english",
// the transliterated forms ("transgreek", "trans greek", "transliterated
// greek", ..., "trans"), matched ignoring case, or else a decimal number (its
// leading digits, cut to 16 bits; 0 when there are none). Spanish has no name:
// it is given as 10. A null name answers 0.
unsigned short LanguageIdFromName(const char* name);
