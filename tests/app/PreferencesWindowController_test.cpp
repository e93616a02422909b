/*
 * Checks the preferences window against in-memory defaults, and then the table of preference keys
 * against a list read from a data file. In the window test, defaults are registered and one switch
 * is stored before the window is built; clicks on the boxes must then reach the defaults directly.
 * The table test loads the list into a map from key to default, and walks the program's own table
 * to compare each listed entry and look it up again by name and by key.
 */
#include "app/PreferencesWindowController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "app/PreferenceKeys.h"
#include "app/platform/ScriptedPlatform.h"

namespace {

TEST(PreferencesWindow, BoxesShowAndStoreTheSwitches) {
    vf::ScriptedPlatform p;
    vf::RegisterPreferenceDefaults(
        p.defaults,
        {vf::kVolumeForgeAtLaunchKey, vf::kDocAnalyzerAtLaunchKey, vf::kVerseLinkerAtLaunchKey});
    // Stored before the window exists, so its box must start out checked and the click further
    // down must store NO.
    p.defaults.SetBool(vf::kVerseLinkerAtLaunchKey, true);
    auto window = vf::PreferencesWindowController::factory(p.platform());
    window->showWindow();
    EXPECT_EQ(window->volumeForgeCheckBox.state(), 1);  // the registered YES
    EXPECT_EQ(window->docAnalyzerCheckBox.state(), 0);
    EXPECT_EQ(window->verseLinkerCheckBox.state(), 1);
    window->docAnalyzerCheckBox.performClick();
    EXPECT_TRUE(p.defaults.BoolForKey(vf::kDocAnalyzerAtLaunchKey));  // stored at once
    window->volumeForgeCheckBox.performClick();
    EXPECT_FALSE(p.defaults.BoolForKey(vf::kVolumeForgeAtLaunchKey));
    window->verseLinkerCheckBox.performClick();
    EXPECT_FALSE(p.defaults.BoolForKey(vf::kVerseLinkerAtLaunchKey));
    window->doneButton.performClick();
    // Done only hides the window; the values were already stored by the clicks before it.
    EXPECT_FALSE(window->window().visible);
}

// The keys and defaults of the table against the list a script takes from
// the document that defines them: a mistyped letter (0 for O, l for I) would
// lose a stored setting.
TEST(PreferenceKeys, MatchTheDocumentsList) {
    std::ifstream list(VF_TEST_DATA_DIR "/preference-keys.tsv");
    ASSERT_TRUE(list.good());
    std::map<std::string, std::string> defaults;
    std::string line;
    while (std::getline(list, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // Splits at the first tab: the key is before it, and the rest of the line, further tabs
        // included, is the default.
        defaults[line.substr(0, tab)] = line.substr(tab + 1);
    }
    int ours = 0;
    for (const vf::PreferenceKey& p : vf::PreferenceKeys()) {
        std::string key = p.key;
        // Length tells the two kinds of key apart. A key of 16 characters must be in the list; one
        // of another length must equal its readable name and skips the comparison.
        if (key.size() != 16) {
            EXPECT_EQ(key, p.name) << "a key of our own is its readable name";
            continue;
        }
        ++ours;
        auto it = defaults.find(key);
        ASSERT_NE(it, defaults.end()) << p.name << " " << key;
        const std::string& want = it->second;
        std::string have = p.defaultText;
        switch (p.type) {
            case vf::DefaultsType::kBool:
                // The table writes switches as "on" while the list has YES and NO, so a text other
                // than "on" counts as NO.
                EXPECT_EQ(have == "on" ? "YES" : "NO", want) << p.name;
                break;
            case vf::DefaultsType::kString:
                // The list has two wordings for an empty string, and puts other strings in quotes:
                // a default of abc is listed as "abc".
                EXPECT_TRUE(have.empty() ? want == "empty string" || want == "empty text"
                                         : want == "\"" + have + "\"")
                    << p.name;
                break;
            case vf::DefaultsType::kStringArray:
                EXPECT_EQ(want, "empty array") << p.name;
                break;
            case vf::DefaultsType::kInteger:
                EXPECT_EQ(want, have) << p.name;
                break;
        }
        // Compares addresses, not contents: a lookup must return the table's own entry. A
        // duplicate name or key would show here, because two entries cannot both be the one found.
        EXPECT_EQ(vf::FindPreferenceByName(p.name), &p);
        EXPECT_EQ(vf::FindPreferenceByKey(p.key), &p);
        EXPECT_EQ(vf::PreferenceTypeOfKey(p.key), p.type);
    }
    // Without this the test would pass if no key had 16 characters and the loop compared nothing.
    EXPECT_GT(ours, 0);
    EXPECT_FALSE(vf::PreferenceTypeOfKey("unknown.key").has_value());
}

}  // namespace
