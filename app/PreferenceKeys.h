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
