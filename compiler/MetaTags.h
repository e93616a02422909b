// The book information read from the source's meta tags.
#pragma once

// Whether the whole abbreviation is a translation abbreviation of the Bible
// reference tables (matched ignoring case, as the reference parser does).
bool IsKnownTranslation(const char* abbreviation);
