#include "app/PreferenceKeys.h"

#include <cstdlib>
#include <cstring>

#include "app/platform/ReaderHandOff.h"

namespace vf {

const std::vector<PreferenceKey>& PreferenceKeys() {
    using T = DefaultsType;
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
        {kReaderCommandKey, kReaderCommandKey, T::kStringArray, "",
         "the reader's command; the book's path is added"},
        {kUpdateFeedKey, kUpdateFeedKey, T::kString, "",
         "the update feed: an RSS file or an http or https URL"},
    };
    return keys;
}

const PreferenceKey* FindPreferenceByName(std::string_view name) {
    for (const PreferenceKey& p : PreferenceKeys()) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

const PreferenceKey* FindPreferenceByKey(std::string_view key) {
    for (const PreferenceKey& p : PreferenceKeys()) {
        if (key == p.key) return &p;
    }
    return nullptr;
}

DefaultsValue DefaultValueOf(const PreferenceKey& preference) {
    switch (preference.type) {
        case DefaultsType::kBool:
            return std::strcmp(preference.defaultText, "on") == 0;
        case DefaultsType::kInteger:
            return static_cast<int64_t>(std::strtoll(preference.defaultText, nullptr, 10));
        case DefaultsType::kString:
            return std::string(preference.defaultText);
        case DefaultsType::kStringArray:
            return StringArray();
    }
    return false;
}

std::optional<DefaultsType> PreferenceTypeOfKey(std::string_view key) {
    if (const PreferenceKey* p = FindPreferenceByKey(key)) return p->type;
    return std::nullopt;
}

void RegisterPreferenceDefaults(UserDefaults& defaults, std::initializer_list<const char*> keys) {
    std::vector<std::pair<std::string, DefaultsValue>> values;
    for (const char* key : keys) {
        if (const PreferenceKey* p = FindPreferenceByKey(key))
            values.emplace_back(p->key, DefaultValueOf(*p));
    }
    defaults.RegisterDefaults(values);
}

}  // namespace vf
