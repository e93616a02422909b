/*
 * Exercises an options object that holds pointers to its caller's values. A null pointer stands
 * for an option that was not set, and a set one is read through when the option is used. The tests
 * cover the empty state, the sharing of values with the caller, the overridable change hook, and
 * the choice of a link colour from a mode and an optional custom colour.
 */
#include "html/HTMLRenderConfiguration.h"

#include <gtest/gtest.h>

#include "html/InterlinearRowTable.h"

namespace {

TEST(HTMLRenderConfiguration, NewConfigurationSetsNothing) {
    cHTMLRenderConfiguration c;
    EXPECT_EQ(c.SelectedVerseIds, nullptr);
    EXPECT_EQ(c.LinkPrefix, nullptr);
    EXPECT_EQ(c.ShowFootnotes, nullptr);
    EXPECT_EQ(c.LinkColor, nullptr);
    EXPECT_EQ(c.Language, nullptr);
    EXPECT_EQ(c.HideVerseNumbers, nullptr);
    EXPECT_EQ(c.ImageExtension, nullptr);
    EXPECT_EQ(c.LayoutVariant, 0u);
    EXPECT_EQ(c.HiddenAttributeIndexes.GetSize(), 0);
    EXPECT_EQ(c.InterlinearRows, nullptr);
    EXPECT_EQ(c.SpokenReferences, nullptr);
    // IsOn takes the option pointer itself, so an option left unset reads as off.
    EXPECT_FALSE(cHTMLRenderConfiguration::IsOn(c.ShowNotes));
}

TEST(HTMLRenderConfiguration, OptionsPointAtTheCallersValues) {
    bool notes = true;
    cQString prefix("x-");
    cInterlinearRowTable rows("gloss=1");
    {
        cHTMLRenderConfiguration c;
        c.ShowNotes = &notes;
        c.LinkPrefix = &prefix;
        c.InterlinearRows = &rows;
        c.HiddenAttributeIndexes.Add(-1);
        c.OptionsChanged();
        EXPECT_TRUE(cHTMLRenderConfiguration::IsOn(c.ShowNotes));
        // IsOn reads the bool at the time of the call, so a change made after OptionsChanged shows
        // without calling it again.
        notes = false;
        EXPECT_FALSE(cHTMLRenderConfiguration::IsOn(c.ShowNotes));
        prefix = "y-";
        EXPECT_STREQ(c.LinkPrefix->GetData(), "y-");
    }
    // The configuration freed nothing of the caller's.
    EXPECT_STREQ(prefix.GetData(), "y-");
    EXPECT_EQ(rows.GetRowCount(), 1);
}

// A subclass's hook runs through the base.
TEST(HTMLRenderConfiguration, OptionsChangedIsAHook) {
    struct Counting : cHTMLRenderConfiguration {
        int calls = 0;
        void OptionsChanged() override { ++calls; }
    } counting;
    cHTMLRenderConfiguration& base = counting;
    base.OptionsChanged();
    EXPECT_EQ(counting.calls, 1);
}

TEST(HTMLRenderConfiguration, GetLinkColor) {
    cColorValue blue;
    blue.SetFromText("blue");
    const cColorValue fallback(10, 20, 30);
    const cColorValue custom(200, 100, 0);
    struct Case {
        bool setMode;
        int32_t mode;
        bool setColor;
        cColorValue expected;
    } cases[] = {
        {false, 0, true, blue},
        {true, 1, true, fallback},
        {true, 2, true, custom},
        {true, 0, true, blue},
        {true, 3, true, blue},
        {true, -1, true, blue},
        // Mode 2 without a colour to copy falls back to blue.
        {true, 2, false, blue},
    };
    for (const Case& c : cases) {
        cHTMLRenderConfiguration config;
        // The configuration gets the address of this local, which therefore has to outlive the
        // GetLinkColor call.
        const int32_t mode = c.mode;
        if (c.setMode) config.LinkColorMode = &mode;
        if (c.setColor) config.LinkColor = &custom;
        // Starts with a colour that none of the cases expects, so an output left unwritten fails
        // the comparison.
        cColorValue out(1, 1, 1);
        config.GetLinkColor(fallback, out);
        EXPECT_EQ(out, c.expected) << "mode " << c.mode << " set " << c.setMode;
    }
}

}  // namespace
