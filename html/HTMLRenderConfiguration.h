// cHTMLRenderConfiguration: the option block a caller fills before rendering a
// parse tree (the display renderer, the stored-section renderer, the section
// text decoder). Each option is a typed pointer to a value the caller owns and
// keeps alive while rendering; null means "not set", and the configuration
// never frees what an option points to. A bool option that is not set reads as
// off, like one pointing to false.
//
// After pointing the options at its values the caller invokes OptionsChanged,
// a hook for subclasses that derive state from the options.
#pragma once

#include <cstdint>

#include "classlib/ColorValue.h"
#include "classlib/QIntArray.h"
#include "classlib/QObjectArray.h"
#include "classlib/QString.h"

class cInterlinearRowTable;

class cHTMLRenderConfiguration {
public:
    cHTMLRenderConfiguration() = default;
    cHTMLRenderConfiguration(const cHTMLRenderConfiguration&) = delete;
    cHTMLRenderConfiguration& operator=(const cHTMLRenderConfiguration&) = delete;
    virtual ~cHTMLRenderConfiguration() = default;

    virtual void OptionsChanged() {}

    // The caller's default colour when LinkColorMode is 1, LinkColor when it is
    // 2 (and LinkColor is set), otherwise "blue".
    void GetLinkColor(const cColorValue& defaultColor, cColorValue& out) const;

    // A bool option's value: off when not set.
    static bool IsOn(const bool* option) { return option != nullptr && *option; }

    // ---- verse selection ----------------------------------------------------
    // Ids ("sel" + verse id) of the verses shown as selected.
    const cQObjectArray<cQString>* SelectedVerseIds = nullptr;
    const cQString* SelectedVerseClass = nullptr;

    // ---- images ---------------------------------------------------------------
    // Sent with a tab and each image's source to the stored-node callback.
    const cQString* ImageExportTarget = nullptr;
    const cQString* ImagePathPrefix = nullptr;
    // An image source (compared ignoring case) replaced by ImageSourceReplacement.
    const cQString* ImageSourceToReplace = nullptr;
    const cQString* ImageSourceReplacement = nullptr;

    // ---- links ----------------------------------------------------------------
    // Put before and after every link target (href values, Strong's links).
    const cQString* LinkPrefix = nullptr;
    const cQString* LinkSuffix = nullptr;

    const bool* WordsOfChristInColor = nullptr;
    const bool* WordsOfChristInBold = nullptr;
    // ls_note rendered when not set or non-zero, left out when 0.
    const int32_t* ShowFootnotes = nullptr;
    const bool* IgnoreHideVerseNumbers = nullptr;
    // 1: the caller's default colour; 2: LinkColor; otherwise "blue".
    const int32_t* LinkColorMode = nullptr;
    const cColorValue* LinkColor = nullptr;

    // ---- Strong's numbers -----------------------------------------------------
    const bool* ShowStrongsNumbers = nullptr;
    // Element used for Strong's numbers instead of the built-in link form, with
    // its attribute text for each language.
    const cQString* StrongsTagName = nullptr;
    const cQString* StrongsGreekAttributes = nullptr;
    const cQString* StrongsHebrewAttributes = nullptr;
    // Raw wrapper texts when no element name is set.
    const cQString* StrongsGreekOpen = nullptr;
    const cQString* StrongsGreekClose = nullptr;
    const cQString* StrongsHebrewOpen = nullptr;
    const cQString* StrongsHebrewClose = nullptr;

    // ---- decoded section text -------------------------------------------------
    // No word-start marker bytes in the decoded text.
    const bool* HideWordStartMarkers = nullptr;
    // No interlinear layout and no ls_attr values; the decoded text carries no
    // Strong's numbers or attribute values.
    const bool* HideWordAttributes = nullptr;

    // ---- verses ---------------------------------------------------------------
    const cQString* VerseMarkerPrefix = nullptr;
    const cQString* VerseMarkerSuffix = nullptr;
    const cQString* VerseNumberPrefix = nullptr;
    const cQString* VerseNumberSuffix = nullptr;
    const bool* ShowVerseNumbers = nullptr;
    const bool* ShowNotes = nullptr;
    const uint16_t* Language = nullptr;
    const cColorValue* WordsOfChristColor = nullptr;
    const bool* KeepLinks = nullptr;
    const int32_t* LanguageFontMode = nullptr;
    // Only the text inside verse syncs.
    const bool* VerseTextOnly = nullptr;
    // In interlinear blocks, a clearing div before each verse point.
    const bool* InterlinearClearBeforeVerses = nullptr;
    const bool* HideVerseNumbers = nullptr;

    // ---- beside the options ---------------------------------------------------
    const cQString* ImageExtension = nullptr;
    // 0 the web page form, 1 the extended form.
    uint32_t LayoutVariant = 0;
    // Word-attribute row indexes whose values the decoded section text leaves
    // out; an entry of -1 hides them all. Owned by the configuration.
    cQInt32Array HiddenAttributeIndexes;
    const cInterlinearRowTable* InterlinearRows = nullptr;
    // Bible references in the decoded section text in their spoken form.
    const bool* SpokenReferences = nullptr;
};
