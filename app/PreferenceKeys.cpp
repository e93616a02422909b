/*
 * Describes every setting in one constant table and answers questions about it by readable name or
 * by stored key. Defaults are kept there as text; DefaultValueOf turns them into typed values, and
 * RegisterPreferenceDefaults looks up the keys it is given and hands those values to the store.
 * The lookups return pointers into the table, which is built once and not changed afterwards, so
 * callers can keep them but do not own them.
 */
#include "app/PreferenceKeys.h"

#include <cstdlib>
#include <cstring>

#include "app/platform/ReaderHandOff.h"

namespace vf {

// Built on the first call and returned by reference, so later calls cost nothing and all callers
// see the same rows.
const std::vector<PreferenceKey>& PreferenceKeys() {
    using T = DefaultsType;
    // A row gives name, stored key, type, default text, description and, for the four file
    // settings, true for a path; left out, that last member is false. The default text must suit
    // the type, since nothing checks it here. The last two rows use one constant as both name and
    // key.
    static const std::vector<PreferenceKey> keys = {
        {"launch.build", kVolumeForgeAtLaunchKey, T::kBool, "on",
         "the build window opens at launch"},
        {"launch.analyze", kDocAnalyzerAtLaunchKey, T::kBool, "off",
         "the Document Analyzer window opens at launch"},
        {"launch.link", kVerseLinkerAtLaunchKey, T::kBool, "off",
         "the Verse Linker window opens at launch"},
        {"launch.dump", kDumpCVMAtLaunchKey, T::kBool, "off", "the dump window opens at launch"},
        {"build.file", kBuildFileNameKey, T::kString, "", "the source file built", true},
        {"build.link-bible-verses", kBuildLinkBibleVersesKey, T::kBool, "off",
         "link Bible references in the text"},
        {"build.ignore-missing-images", kBuildIgnoreMissingImagesKey, T::kBool, "off",
         "build even when an image is missing"},
        {"build.conditions", kBuildConditionsKey, T::kString, "",
         "condition words, separated by blanks"},
        {"build.replace", kBuildReplaceArrayKey, T::kStringArray, "",
         "texts every source line has replaced"},
        {"build.with", kBuildWithArrayKey, T::kStringArray, "",
         "their replacements, paired by position"},
        {"build.open-in-reader", kBuildSaveToLampstandKey, T::kBool, "on",
         "hand a built book to the reader"},
        {"link.file", kLinkFileNameKey, T::kString, "", "the source file linked", true},
        {"link.skip-parenthesized-numbers", kLinkSkipParenthesizedNumbersKey, T::kBool, "off",
         "copy a number in parentheses unchanged"},
        {"link.dont-reset-context", kLinkDontResetContextKey, T::kBool, "off",
         "parentheses open and close no context level"},
        {"link.vellex", kLinkVellexKey, T::kBool, "off", "link inside <ls_note> elements only"},
        {"analyze.file", kAnalyzeFileNameKey, T::kString, "", "the source file analyzed", true},
        {"analyze.entities", kAnalyzeEntitiesKey, T::kBool, "on", "count character entities"},
        {"analyze.entity-start", kAnalyzeEntityStartKey, T::kString, "&",
         "text that opens an entity"},
        {"analyze.entity-end", kAnalyzeEntityEndKey, T::kString, ";", "text that closes an entity"},
        {"analyze.entity-max-length", kAnalyzeEntityMaxLengthKey, T::kInteger, "10",
         "the longest entity counted"},
        {"analyze.tags", kAnalyzeTagsKey, T::kBool, "on",
         "count tags, attributes and attribute values"},
        {"analyze.tag-start", kAnalyzeTagStartKey, T::kString, "<", "text that opens a tag"},
        {"analyze.tag-end", kAnalyzeTagEndKey, T::kString, ">", "text that closes a tag"},
        {"dump.file", kDumpFileNameKey, T::kString, "", "the book dumped", true},
        {"dump.one-file", kDumpOneFileKey, T::kBool, "on", "every section in one file"},
        {"dump.date-sync", kDumpSectionKeys[0], T::kBool, "on", "dump the DateSync section"},
        {"dump.toc", kDumpSectionKeys[1], T::kBool, "on", "dump the TOC section"},
        {"dump.verse-sync", kDumpSectionKeys[2], T::kBool, "on", "dump the VerseSync section"},
        {"dump.word-sync", kDumpSectionKeys[3], T::kBool, "on", "dump the WordSync section"},
        {"dump.verse-ref-list", kDumpSectionKeys[4], T::kBool, "on",
         "dump the VerseRefList section"},
        {"dump.commentary-verse-sync", kDumpSectionKeys[5], T::kBool, "on",
         "dump the CommentaryVerseSync section"},
        {"dump.ref-spelling", kDumpSectionKeys[6], T::kBool, "on", "dump the RefSpelling section"},
        {"dump.section-text", kDumpSectionKeys[7], T::kBool, "on", "dump the SectionText section"},
        {"dump.page-text", kDumpSectionKeys[8], T::kBool, "on",
         "dump the PageText and PageTextEx sections"},
        {kReaderCommandKey, kReaderCommandKey, T::kStringArray, "",
         "the reader's command; the book's path is added"},
        {kUpdateFeedKey, kUpdateFeedKey, T::kString, "",
         "the update feed: an RSS file or an http or https URL"},
    };
    return keys;
}

// Compares the full text, case included, and returns null when no row has the name. The first
// match wins, so a second row with the same name would not be found.
const PreferenceKey* FindPreferenceByName(std::string_view name) {
    for (const PreferenceKey& p : PreferenceKeys()) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

// Takes the key as stored, not the readable name: "link.vellex" finds nothing here, while
// "update.feed" is found by both lookups because its name and key are equal.
const PreferenceKey* FindPreferenceByKey(std::string_view key) {
    for (const PreferenceKey& p : PreferenceKeys()) {
        if (key == p.key) return &p;
    }
    return nullptr;
}

DefaultsValue DefaultValueOf(const PreferenceKey& preference) {
    switch (preference.type) {
        case DefaultsType::kBool:
            // Only the exact text "on" is true; "off" and any other spelling are false.
            return std::strcmp(preference.defaultText, "on") == 0;
        case DefaultsType::kInteger:
            // Reads a decimal number, so "10" gives 10. A text without a leading number would
            // quietly become 0.
            return static_cast<int64_t>(std::strtoll(preference.defaultText, nullptr, 10));
        case DefaultsType::kString:
            return std::string(preference.defaultText);
        case DefaultsType::kStringArray:
            // A list starts empty whatever the default text says, so a row of this type cannot
            // give initial elements.
            return StringArray();
    }
    // Reached only for a type that none of the cases names. A new DefaultsType needs a case above,
    // or its settings would get false as their default.
    return false;
}

std::optional<DefaultsType> PreferenceTypeOfKey(std::string_view key) {
    // The pointer is tested inside the if, so a key outside the table gives nullopt rather than a
    // guessed type.
    if (const PreferenceKey* p = FindPreferenceByKey(key)) return p->type;
    return std::nullopt;
}

void RegisterPreferenceDefaults(UserDefaults& defaults, std::initializer_list<const char*> keys) {
    std::vector<std::pair<std::string, DefaultsValue>> values;
    for (const char* key : keys) {
        // A key without a row is passed over silently, so a misspelled one simply ends up without
        // a default. The rest are collected and registered in a single call, in the order given.
        if (const PreferenceKey* p = FindPreferenceByKey(key))
            values.emplace_back(p->key, DefaultValueOf(*p));
    }
    defaults.RegisterDefaults(values);
}

}  // namespace vf
