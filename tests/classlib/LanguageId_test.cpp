/*
 * Checks that language names and decimal numbers turn into 16-bit language ids, and that the ids
 * of transliterated languages carry a common flag bit.
 */
#include "classlib/LanguageId.h"

#include <gtest/gtest.h>

namespace {

// Known names match in any letter case but with exact spacing; other text is read as a number, and
// 0 means that neither worked. Numbers keep their low 16 bits: 70000 - 65536 is 4464.
TEST(LanguageId, FromName) {
    struct Case {
        const char* name;
        unsigned short id;
    } cases[] = {
        {"Hebrew", 13},
        {"greek", 535},
        {"LATIN", 551},
        {"English", 1033},
        {"transhebrew", 32781},
        {"Trans Hebrew", 32781},
        {"transliterated hebrew", 32781},
        {"TRANSARAMAIC", 33281},
        {"trans aramaic", 33281},
        {"Transliterated Aramaic", 33281},
        {"transgreek", 33303},
        {"TRANS GREEK", 33303},
        {"transliterated greek", 33303},
        {"trans", 33356},
        {"Transliterated", 33356},
        {"10", 10},
        {"1033", 1033},
        {"535abc", 535},  // leading digits count
        {"spanish", 0},
        {"70000", 4464},  // cut to 16 bits
        {"-1", 0xFFFF},
        {" hebrew", 0},  // names match exactly
        {"hebrew ", 0},
        {"trans  greek", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageIdFromName(c.name), c.id) << (c.name ? c.name : "(null)");
}

TEST(LanguageId, Constants) {
    // The flag is simply added to the base id: 32768 + 13 is 32781.
    EXPECT_EQ(kLanguageTransHebrew, kLanguageTransliteratedFlag | kLanguageHebrew);
    EXPECT_EQ(kLanguageTransGreek, kLanguageTransliteratedFlag | kLanguageGreek);
    EXPECT_EQ(kLanguageTransAramaic & kLanguageTransliteratedFlag, kLanguageTransliteratedFlag);
    EXPECT_EQ(kLanguageTransOther & kLanguageTransliteratedFlag, kLanguageTransliteratedFlag);
}

}  // namespace
