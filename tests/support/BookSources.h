// Sources for builds in tests: the meta elements every book must have, so
// that a build of them logs no error of its own.
#pragma once

#include <string>

namespace vftest {

// The required meta elements of a book that is not a Bible (a Bible may
// leave out ls_synctype).
inline const std::string kRequiredMetas =
    "<meta name=\"ls_abbrev\" content=\"TB\">"
    "<meta name=\"ls_bookid\" content=\"2\">"
    "<meta name=\"ls_city\" content=\"Tyre\">"
    "<meta name=\"ls_copyright\" content=\"(c) 2021\">"
    "<meta name=\"ls_date\" content=\"2021\">"
    "<meta name=\"ls_editionid\" content=\"1\">"
    "<meta name=\"ls_publisher\" content=\"Publisher\">"
    "<meta name=\"ls_pubid\" content=\"9\">"
    "<meta name=\"ls_revisionid\" content=\"1\">"
    "<meta name=\"ls_synctype\" content=\"none\">"
    "<meta name=\"ls_title\" content=\"Test Book\">";

// A whole source: a head with the required meta elements, and the body.
inline std::string BookSource(const std::string& body) {
    return "<html><head>" + kRequiredMetas + "</head><body>" + body + "</body></html>\n";
}

}  // namespace vftest
