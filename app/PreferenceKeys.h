// The keys under which the windows keep their settings in the user defaults,
// each with a readable name for the preferences command, its type and its
// default. The store keeps the system's own keys; the names are for people.
// Keys of our own are their readable name.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/platform/UserDefaults.h"

namespace vf {

// Open-at-launch switches (the application delegate's).
inline constexpr const char* kVolumeForgeAtLaunchKey = "0lfVdpH408r6FBYy";
inline constexpr const char* kDocAnalyzerAtLaunchKey = "Z30oRkhhQ9sr9TVY";
inline constexpr const char* kVerseLinkerAtLaunchKey = "rbX108Xjegfv02zC";
inline constexpr const char* kDumpCVMAtLaunchKey = "uYwFZBimLRNlzkg9";

// The build window's controls.
inline constexpr const char* kBuildFileNameKey = "xudFarGYtmV3FQlE";
inline constexpr const char* kBuildLinkBibleVersesKey = "0EyBFmubnYAoQMIk";
inline constexpr const char* kBuildIgnoreMissingImagesKey = "y6gyIEkSHCuUwPFe";
inline constexpr const char* kBuildConditionsKey = "E7E19Q8OjLrwpDEi";
inline constexpr const char* kBuildReplaceArrayKey = "nvkPcLJau5adkNu6";
inline constexpr const char* kBuildWithArrayKey = "q7Ye2ZRPbf97f4wH";
inline constexpr const char* kBuildSaveToLampstandKey = "pOO7XtWYvFrf5649";
// The Verse Linker window's.
inline constexpr const char* kLinkFileNameKey = "yyuq68db6w6ej19e";
inline constexpr const char* kLinkSkipParenthesizedNumbersKey = "qb60qjbkscqdx377";
inline constexpr const char* kLinkDontResetContextKey = "v877ahio91kt8cp9";
inline constexpr const char* kLinkVellexKey = "w6tx00akdvptnpk5";

// The Document Analyzer window's.
inline constexpr const char* kAnalyzeFileNameKey = "WZmAZue6QjiIu6up";
inline constexpr const char* kAnalyzeEntitiesKey = "aGyafvnF3T9Q1rpX";
inline constexpr const char* kAnalyzeEntityStartKey = "Df5IbrvXiFqGm5WQ";
inline constexpr const char* kAnalyzeEntityEndKey = "wMzhtkVlo5kZVs83";
inline constexpr const char* kAnalyzeEntityMaxLengthKey = "JLn04h7hihztDKzw";
inline constexpr const char* kAnalyzeTagsKey = "BIxOs8JO4rIoxDg0";
inline constexpr const char* kAnalyzeTagStartKey = "mJoTenSJCL91yjWW";
inline constexpr const char* kAnalyzeTagEndKey = "HIuLFP7JfxqD89Nb";

// The dump window's: the book, the one-file box and the nine section boxes
// in writing order.
inline constexpr const char* kDumpFileNameKey = "ofs1fpLPYaDEZrZC";
inline constexpr const char* kDumpOneFileKey = "GHmKvaXyslKVQCka";
inline constexpr const char* kDumpSectionKeys[9] = {
    "xxJKXU1hMw1ZRD1P", "T8iXV2AaZ5vNO6ET", "s3aWlTYVlu67vCgv",
    "7bMZchXYACoyJdlv", "49FHVII03jcGnF4S", "Jaj3Oa1ShH9yPnHr",
    "sJXCQNjbiKpI2L1P", "qPTFIYk2xRrZIabg", "9qT2fQDilosyKwry"};

// Ours: where the updater reads its feed (a file, or an http or https URL).
inline constexpr const char* kUpdateFeedKey = "update.feed";

struct PreferenceKey {
    const char* name;  // readable: "build.file"
    const char* key;   // as stored
    DefaultsType type;
    // The default as the preferences command writes values: "on", "off", a
    // number, a text; "" for an empty text or list.
    const char* defaultText;
    const char* description;
    bool isPath = false;  // a path, stored absolute
};

const std::vector<PreferenceKey>& PreferenceKeys();
const PreferenceKey* FindPreferenceByName(std::string_view name);
const PreferenceKey* FindPreferenceByKey(std::string_view key);
DefaultsValue DefaultValueOf(const PreferenceKey& preference);

// The type a stored key must have; the store's schema.
std::optional<DefaultsType> PreferenceTypeOfKey(std::string_view key);

// Registers the defaults of the given keys.
void RegisterPreferenceDefaults(UserDefaults& defaults, std::initializer_list<const char*> keys);

}  // namespace vf
