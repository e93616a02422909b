/*
 * Builds books from source files, renders their sections back to HTML and gives the documents to
 * render_check.py twice: alone for the check, then beside the source for the round trip.
 * ExpectRoundTrip drives the steps: AllSections renders, Html drops the marker bytes, and
 * WriteDocuments puts the result in the book's own scratch folder. Both tests skip without Python.
 */
#include "tools/StoredSectionRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "html/HTMLRenderState.h"
#include "tests/support/Corpus.h"
#include "tests/support/Python.h"
#include "tests/tools/RenderedBook.h"

namespace {

using vftest::cRenderedBook;
using vftest::Str;

// The documents, NUL-separated, for render_check.py.
std::string WriteDocuments(const vftest::ScratchDir& dir, const std::vector<std::string>& docs) {
    const std::string path = dir / "docs.bin";
    std::ofstream out(path, std::ios::binary);
    // The NUL ends each document, the last one too: "a" and "b" become a, NUL, b, NUL. The stream
    // closes on return, so the file is complete before Python reads it.
    for (const std::string& d : docs) out << d << '\0';
    return path;
}

std::string Html(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\x01') out += c;
    return out;
}

// Every section of a built book with SectionText's configuration.
std::vector<std::string> AllSections(cRenderedBook& book) {
    std::vector<std::string> docs;
    // Sections are rendered from number 1, so a count of 26 gives 25 documents. A book that did
    // not open counts 0 and gives none.
    for (uint32_t s = 1; s < book.Sections(); ++s) docs.push_back(book.SectionHTML(s, s));
    return docs;
}

// With punctuationOnly, only the blanks beside punctuation are compared.
void ExpectRoundTrip(cRenderedBook& book, const std::string& source, bool punctuationOnly = false) {
    const std::vector<std::string> docs = AllSections(book);
    std::vector<std::string> clean;
    for (const std::string& d : docs) clean.push_back(Html(d));
    const std::string path = WriteDocuments(book.dir, clean);
    const auto checked = vftest::RunPython("tests/tools/render_check.py", {"check", path});
    EXPECT_TRUE(checked.ok) << checked.output;
    std::vector<std::string> arguments = {"roundtrip", source, path};
    if (punctuationOnly) arguments.push_back("punctuation");
    const auto round = vftest::RunPython("tests/tools/render_check.py", arguments);
    EXPECT_TRUE(round.ok) << round.output;
}

TEST(StoredSectionRenderer, JudeRoundTrip) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    const std::string source = std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm";
    cRenderedBook book("", {}, source);
    ASSERT_TRUE(book.open) << book.result;
    ASSERT_EQ(book.Sections(), 26u);
    ExpectRoundTrip(book, source);
}

TEST(StoredSectionRenderer, CorpusRoundTrip) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    // The KJV cuts eight words with a Strong's number ("give<ls_attr ...>n."),
    // which the book keeps as two words ("give n."): there only the blanks
    // beside punctuation are compared.
    const struct {
        const char* name;
        std::string path;
        bool punctuationOnly;
    } corpora[] = {
        {"KJV", vftest::KjvSourcePath(), true},
        {"WEB", vftest::WebSourcePath(), false},
        {"RV1909", vftest::Rv1909SourcePath(), false},
    };
    int tried = 0;
    for (const auto& [name, path, punctuationOnly] : corpora) {
        // A source that is absent or empty is passed over without failing, and the test counts as
        // skipped only if tried stays 0.
        if (path.empty() || !vftest::FileHasData(path)) continue;
        ++tried;
        SCOPED_TRACE(name);
        cRenderedBook book("", {}, path);
        // A failed ASSERT leaves the whole test, so the corpora after this one are not tried.
        ASSERT_TRUE(book.open) << book.result;
        ExpectRoundTrip(book, path, punctuationOnly);
    }
    if (!tried) GTEST_SKIP() << "no corpus source is installed";
}

}  // namespace
