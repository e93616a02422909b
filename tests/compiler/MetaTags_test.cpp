#include "compiler/MetaTags.h"

#include <gtest/gtest.h>

namespace {

// Whole abbreviations of the built-in translation list, matched ignoring
// case; the first row that matches must use up the whole text.
TEST(MetaTagsTest, KnownTranslations) {
    const struct {
        const char* abbreviation;
        int number;
    } cases[] = {
        {"KJV", 1},  {"kjv", 1},  {"KJVEC", 1}, {"GW", 28}, {"gwt", 28}, {"NIrV", 23}, {"NIRV", 23},
        {"WEB", 13}, {"KJVX", 0}, {"KJ", 0},    {"", 0},    {"KJV ", 0}, {"XYZ", 0},   {" KJV", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KnownTranslationNumber(c.abbreviation), c.number) << c.abbreviation;
        EXPECT_EQ(IsKnownTranslation(c.abbreviation), c.number != 0) << c.abbreviation;
    }
    EXPECT_FALSE(IsKnownTranslation(nullptr));
}

}  // namespace
