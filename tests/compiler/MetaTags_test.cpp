// The meta tags of a source read into the book information: every meta name
// with its field or its message and what stays in the head, the Bible-book
// lists against the exported BibleBooks table, the checks after the meta
// tags, and the start date.
#include "compiler/MetaTags.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkGenInfoStg.h"
#include "bookformat/BkStorage.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"
#include "tests/compiler/BuildStageSupport.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::cRecordingHost;
using vftest::Str;

// A source's head parsed the way the build parses it.
class cParsedHead {
public:
    // The tree pulls its tokens through a pointer to the tokens_ member, so the source text and
    // the report level have to be set before the tree is told to parse. That pointer also ties the
    // object to its place: a copy would still read from the tokens of the original.
    explicit cParsedHead(const std::string& head) {
        source_ = "<html><head>" + head + "</head><body><p>Text.</p></body></html>";
        tokens_.GetSourceText() = source_.c_str();
        tokens_.SetReportLevel(10);
        tree_.SetTokenSource(&cHTMLTokenSource::ReadToken, &tokens_);
        tree_.ParseFirstBlock();
        // A constructor cannot use the ASSERT macros, because they return from the function they
        // stand in. A parse error is therefore reported without stopping the test.
        EXPECT_TRUE(tree_.GetErrorMessage().IsEmpty()) << tree_.GetErrorMessage().GetData();
    }
    // The root is the parent of the head element, not the head itself, so a caller can see that
    // the head has been removed. Each test hands this root to ProcessMetaTags.
    cHTMLTagElement* HeadRoot() { return tree_.GetHeadRoot(); }
    // The elements left in the head: "-" when the head itself is gone.
    std::string Left() {
        // The head is expected as the first child of the root. Once ProcessMetaTags has taken the
        // whole head out there is no child, which is a different result from the empty string of a
        // head without elements.
        auto* head = static_cast<cHTMLTagElement*>(HeadRoot()->GetFirstChild());
        if (!head) return "-";
        std::string out;
        for (cHTMLParseTreeItem* c = head->GetFirstChild(); c; c = c->GetNextSibling()) {
            auto* e = static_cast<cHTMLTagElement*>(c);
            if (!out.empty()) out += ' ';
            // A meta element is shown by its name attribute and other elements by their tag
            // number. A left-over ls_biblebooks meta gives "ls_biblebooks", while a title element
            // gives the number of kTag_title. Several entries are joined by one blank.
            out += e->GetTagId() == kTag_meta ? Str(e->GetAttributes().GetValue(kAttr_name))
                                              : std::to_string(e->GetTagId());
        }
        return out;
    }

private:
    // Held as a member so that the text behind the pointer given to the token source lives as long
    // as the parser does.
    std::string source_;
    cHTMLTokenSource tokens_;
    // Declared after tokens_ and so destroyed before it, since the tree holds a pointer to the
    // tokens.
    cHTMLParseTree tree_;
};

// Both pointers are borrowed. The tests fill them with string literals, which live for the whole
// run, so lists of metas can be copied and edited freely.
struct cMeta {
    const char* name;
    const char* content;
};

std::string MetaElements(const std::vector<cMeta>& metas) {
    std::string out;
    for (const cMeta& m : metas) {
        // Content that holds a double quote, such as NT="Mat-Rev", is put in single quotes so that
        // the attribute does not end too early. Content with both kinds of quote cannot be written
        // this way, and nothing is escaped.
        const char quote = std::string(m.content).find('"') != std::string::npos ? '\'' : '"';
        out +=
            std::string("<meta name=\"") + m.name + "\" content=" + quote + m.content + quote + ">";
    }
    return out;
}

// The book numbers of a built-in translation as the independent exporter
// wrote them (tests/data/bibleref/BibleBooks.csv), joined by ",".
std::string GoldenBookList(int translation) {
    // A missing file fails the expectation and gives an empty list, which is why MetaNames asserts
    // that its list is not empty before it is used as an expected value.
    std::ifstream in(VF_TEST_DATA_DIR "/bibleref/BibleBooks.csv");
    EXPECT_TRUE(in.good());
    std::string line, list;
    // The closing quote and the comma belong to the prefix, so translation 1 looks for "1", at the
    // start of the line and does not pick up the lines of translation 13.
    const std::string prefix = "\"" + std::to_string(translation) + "\",";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        // The book number is the last quoted field. In the line "1","66" the last comma is at 3
        // and the size is 8, so the text starts at 5 and is 8 - 3 - 3 = 2 characters long: 66. The
        // line must end with the closing quote.
        const size_t last = line.rfind(",\"");
        if (!list.empty()) list += ',';
        list += line.substr(last + 2, line.size() - last - 3);
    }
    return list;
}

using cField = std::function<std::string(const cBookInfo&)>;

// Returns a function that holds just the pointer to the member, so a row of the case table can
// name its field before any cBookInfo exists.
cField Text(cQString cBookInfo::*field) {
    return [field](const cBookInfo& b) { return Str(b.*field); };
}
// The cast to long settles the std::to_string overload whatever the type of the field is. A bool
// field such as isBible is printed as 1 or 0.
template <typename T>
cField Number(T cBookInfo::*field) {
    return [field](const cBookInfo& b) { return std::to_string(static_cast<long>(b.*field)); };
}
// Two numbers that come from one meta are checked together, which shows that a failure in the
// second part leaves the first as it was read: "5,99999999999" gives 5,0.
template <typename T>
cField Pair(T cBookInfo::*first, T cBookInfo::*second) {
    return [first, second](const cBookInfo& b) {
        return std::to_string(b.*first) + "," + std::to_string(b.*second);
    };
}

// Every meta name: the field it sets (or the message it gives) and which
// meta elements stay in the head.
TEST(MetaTagsTest, MetaNames) {
    // The Bible tables are shared by the whole program and other tests register translations in
    // them, so a test that looks up translations starts from the built-in state.
    ResetBibleRefTables();
    const std::string kjv = GoldenBookList(1);
    ASSERT_FALSE(kjv.empty());
    // A row gives the metas of one head and what must follow from them: the text its reader gets
    // from the book information, the whole log of the host, and the elements still in the head.
    struct cCase {
        const char* label;
        std::vector<cMeta> metas;
        cField field;
        std::string value;
        std::string message;
        std::string left;  // "-": the head is gone
    };
    // Shows the flag together with the number, since 1033 is the value both for English and for a
    // language that was not recognized. The flag is 0 in both cases, so the message is what tells
    // them apart.
    const auto language = [](const cBookInfo& b) {
        return std::to_string(b.languageSet) + ":" + std::to_string(b.bookLanguage);
    };
    // Numbers are read as signed 32-bit values and then cut to the width of the field. With 16
    // bits, 70000 becomes 70000 - 65536 = 4464 and -1 becomes 65535; with 8 bits, 300 becomes 44.
    // A number too large for 32 bits counts as 0: 4294967297 would give 1 if it merely wrapped.
    // Text after the digits is ignored, so "101abc" is 101. Texts are kept with entities for
    // non-ASCII letters, which is why an accented letter in ls_attr is refused for its ampersand.
    // A meta that gives a message stays in the head, and the others are removed.
    const cCase cases[] = {
        {"abbrev", {{"ls_abbrev", "KJV"}}, Text(&cBookInfo::abbrev), "KJV", "", "-"},
        {"title, later wins",
         {{"ls_title", "One"}, {"ls_title", "Two"}},
         Text(&cBookInfo::title),
         "Two",
         "",
         "-"},
        {"title encoded",
         {{"ls_title", "G\xC3\xA9nesis \xE2\x80\x94 \xCE\xB1"}},
         Text(&cBookInfo::title),
         "G&eacute;nesis &mdash; &alpha;",
         "",
         "-"},
        {"author", {{"ls_author", "A. Writer"}}, Text(&cBookInfo::author), "A. Writer", "", "-"},
        {"publisher", {{"ls_publisher", "P"}}, Text(&cBookInfo::publisher), "P", "", "-"},
        {"city", {{"ls_city", "Tyre"}}, Text(&cBookInfo::city), "Tyre", "", "-"},
        {"date", {{"ls_date", "2021"}}, Text(&cBookInfo::date), "2021", "", "-"},
        {"sort title",
         {{"ls_sorttitle", "Bible, The"}},
         Text(&cBookInfo::sortTitle),
         "Bible, The",
         "",
         "-"},
        {"subtitle", {{"ls_subtitle", "S"}}, Text(&cBookInfo::subTitle), "S", "", "-"},
        {"stroptions", {{"ls_stroptions", "Yes"}}, Text(&cBookInfo::strOptions), "Yes", "", "-"},
        {"copyright accumulates",
         {{"ls_copyright", "A"}, {"ls_copyright", "B\xC2\xA9"}},
         Text(&cBookInfo::copyright),
         "AB&copy;",
         "",
         "-"},
        {"isabible yes", {{"ls_isabible", "yes"}}, Number(&cBookInfo::isBible), "1", "", "-"},
        {"isabible Yes", {{"ls_isabible", "Yes"}}, Number(&cBookInfo::isBible), "0", "", "-"},
        {"hebdictid",
         {{"ls_hebdictid", "7,3"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "7,3",
         "",
         "-"},
        {"hebdictid blanks",
         {{"ls_hebdictid", " 7, 3"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "7,3",
         "",
         "-"},
        {"hebdictid one number",
         {{"ls_hebdictid", "7"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "7,0",
         "",
         "-"},
        {"hebdictid blank before comma",
         {{"ls_hebdictid", "7 ,3"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "7,0",
         "",
         "-"},
        {"hebdictid none",
         {{"ls_hebdictid", "x"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "0,0",
         "",
         "-"},
        {"hebdictid cut to 16 bits",
         {{"ls_hebdictid", "70000,65537"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "4464,1",
         "",
         "-"},
        {"hebdictid overflow",
         {{"ls_hebdictid", "99999999999,3"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "0,0",
         "",
         "-"},
        {"hebdictid second overflows",
         {{"ls_hebdictid", "5,99999999999"}},
         Pair(&cBookInfo::hebDictPubId, &cBookInfo::hebDictBookId),
         "5,0",
         "",
         "-"},
        {"grkdictid",
         {{"ls_grkdictid", "-1,2"}},
         Pair(&cBookInfo::grkDictPubId, &cBookInfo::grkDictBookId),
         "65535,2",
         "",
         "-"},
        {"pubid", {{"ls_pubid", "101abc"}}, Number(&cBookInfo::pubId), "101", "", "-"},
        {"pubid none", {{"ls_pubid", "abc"}}, Number(&cBookInfo::pubId), "0", "", "-"},
        {"pubid blanks and sign",
         {{"ls_pubid", "  +12"}},
         Number(&cBookInfo::pubId),
         "12",
         "",
         "-"},
        {"bookid cut", {{"ls_bookid", "65537"}}, Number(&cBookInfo::bookId), "1", "", "-"},
        {"bookid overflow",
         {{"ls_bookid", "4294967297"}},
         Number(&cBookInfo::bookId),
         "0",
         "",
         "-"},
        {"bookid largest",
         {{"ls_bookid", "2147483647"}},
         Number(&cBookInfo::bookId),
         "65535",
         "",
         "-"},
        {"editionid cut", {{"ls_editionid", "300"}}, Number(&cBookInfo::editionId), "44", "", "-"},
        {"revisionid", {{"ls_revisionid", "3"}}, Number(&cBookInfo::revisionId), "3", "", "-"},
        {"synctype lower-cased",
         {{"ls_synctype", "Verse"}},
         Text(&cBookInfo::syncType),
         "verse",
         "",
         "-"},
        {"synctype unknown", {{"ls_synctype", "daily"}}, Text(&cBookInfo::syncType), "", "", "-"},
        {"synctype date", {{"ls_synctype", "DATE"}}, Text(&cBookInfo::syncType), "date", "", "-"},
        {"options accumulate",
         {{"ls_options", "NoVerseNums"}, {"ls_options", "IgnoreIntraBookSync"}},
         Text(&cBookInfo::options),
         "NoVerseNums,IgnoreIntraBookSync,",
         "",
         "-"},
        {"searchrange quoted",
         {{"ls_searchrange", "OT=Gen-Mal"}},
         Text(&cBookInfo::namedRanges),
         "OT=\"Gen-Mal\"",
         "",
         "-"},
        {"searchrange two",
         {{"ls_searchrange", "OT=Gen-Mal"}, {"ls_searchrange", "NT=\"Mat-Rev\""}},
         Text(&cBookInfo::namedRanges),
         "OT=\"Gen-Mal\" NT=\"Mat-Rev\"",
         "",
         "-"},
        {"searchrange nothing after =",
         {{"ls_searchrange", "OT="}},
         Text(&cBookInfo::namedRanges),
         "OT=",
         "",
         "-"},
        {"searchrange no =",
         {{"ls_searchrange", "Gen-Mal"}},
         Text(&cBookInfo::namedRanges),
         "Gen-Mal",
         "",
         "-"},
        {"searchrange ends in a quote",
         {{"ls_searchrange", "OT=Gen-\"Mal\""}},
         Text(&cBookInfo::namedRanges),
         "OT=Gen-\"Mal\"",
         "",
         "-"},
        {"minpgmmajor",
         {{"ls_minpgmmajor", "2"}},
         Number(&cBookInfo::minProgramMajor),
         "2",
         "",
         "-"},
        {"minpgmminor cut",
         {{"ls_minpgmminor", "300"}},
         Number(&cBookInfo::minProgramMinor),
         "44",
         "",
         "-"},
        {"startdate",
         {{"ls_startdate", "1/15/2021"}},
         [](const cBookInfo& b) { return Str(b.startDate) + ":" + std::to_string(b.hasDateSync); },
         "1/15/2021:1",
         "",
         "-"},
        {"language spanish", {{"ls_language", "spanish"}}, language, "1:10", "", "-"},
        {"language Greek", {{"ls_language", "Greek"}}, language, "1:535", "", "-"},
        {"language English", {{"ls_language", "English"}}, language, "0:1033", "", "-"},
        {"language unknown",
         {{"ls_language", "French"}},
         language,
         "0:1033",
         "Unrecognized language in ls_language meta tag: content=\"french\"\n",
         "ls_language"},
        {"biblebooks translation",
         {{"ls_biblebooks", " KJV "}},
         Text(&cBookInfo::bibleBooks),
         kjv,
         "",
         "-"},
        {"biblebooks items",
         {{"ls_biblebooks", "Genesis (KJV), Exodus (KJV)"}},
         Text(&cBookInfo::bibleBooks),
         "1,2",
         "",
         "-"},
        {"biblebooks unknown",
         {{"ls_biblebooks", "Genesis"}},
         Text(&cBookInfo::bibleBooks),
         "",
         "Error parsing ls_biblebooks meta tag: No known translation matches 'Genesis'.\n",
         "ls_biblebooks"},
        {"biblebooks error empties",
         {{"ls_biblebooks", "KJV"}, {"ls_biblebooks", "Genesis (KJV),Exodus"}},
         Text(&cBookInfo::bibleBooks),
         "",
         "Error parsing ls_biblebooks meta tag: Invalid format: Exodus\n",
         "ls_biblebooks"},
        {"attr",
         {{"ls_attr", " Lemma = Word , 1 "}},
         [](const cBookInfo& b) { return Str(b.attributeDefs); },
         "Lemma=Word,1",
         "",
         "-"},
        {"attr twice",
         {{"ls_attr", "lemma=A"}, {"ls_attr", "morph=B"}},
         [](const cBookInfo& b) { return Str(b.attributeDefs); },
         "lemma=A&morph=B",
         "",
         "-"},
        {"attr ampersand",
         {{"ls_attr", "a=b&c"}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Ampersands are not allowed in ls_attr meta tag content: name=\"ls_attr\" "
         "content=\"a=b&c\"\n",
         "ls_attr"},
        {"attr non-ASCII is an entity",
         {{"ls_attr", "a=\xC3\xA9"}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Ampersands are not allowed in ls_attr meta tag content: name=\"ls_attr\" "
         "content=\"a=&eacute;\"\n",
         "ls_attr"},
        {"attr no =",
         {{"ls_attr", "ab"}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Missing '=' in ls_attr meta tag content: name=\"ls_attr\" content=\"ab\"\n",
         "ls_attr"},
        {"attr two =",
         {{"ls_attr", "a=b=c"}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Only one '=' allowed in ls_attr meta tag content: name=\"ls_attr\" content=\"a=b=c\"\n",
         "ls_attr"},
        {"attr = first",
         {{"ls_attr", "=b"}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Attribute name or definition missing from ls_attr meta tag content: name=\"ls_attr\" "
         "content=\"=b\"\n",
         "ls_attr"},
        {"attr = last",
         {{"ls_attr", "a="}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Attribute name or definition missing from ls_attr meta tag content: name=\"ls_attr\" "
         "content=\"a=\"\n",
         "ls_attr"},
        {"attr only blanks before =",
         {{"ls_attr", "  =b"}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Attribute name or definition missing from ls_attr meta tag content: name=\"ls_attr\" "
         "content=\"  =b\"\n",
         "ls_attr"},
        {"attr quote",
         {{"ls_attr", "a=\"b\""}},
         Text(&cBookInfo::attributeDefs),
         "",
         "Quotation marks are not allowed in ls_attr meta tag content: name=\"ls_attr\" "
         "content=\"a=\"b\"\"\n",
         "ls_attr"},
        {"capitals are unknown",
         {{"LS_TITLE", "T"}},
         Text(&cBookInfo::title),
         "",
         "Unrecognized meta tag: name=\"LS_TITLE\" content=\"T\"\n",
         "LS_TITLE"},
        {"unknown name",
         {{"ls_title", "T"}, {"ls_nothing", "x\xC3\xA9"}, {"ls_city", "C"}},
         Text(&cBookInfo::title),
         "T",
         "Unrecognized meta tag: name=\"ls_nothing\" content=\"x&eacute;\"\n",
         "ls_nothing"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.label);
        cParsedHead head(MetaElements(c.metas));
        cBookInfo info;
        cRecordingHost host;
        // Reading the metas also changes the tree, so Left() has to be asked after this call.
        ProcessMetaTags(head.HeadRoot(), info, host);
        EXPECT_EQ(c.field(info), c.value);
        // The whole log is compared, so an extra message fails a row just as a missing one does.
        // Rows with an empty message prove that the meta was accepted silently.
        EXPECT_EQ(host.log, c.message);
        EXPECT_EQ(head.Left(), c.left);
    }
}

// Elements other than meta stay, and so does their head; no head, or a head
// that is not the first element, reads nothing.
TEST(MetaTagsTest, WhatStaysInTheHead) {
    {
        // The title element and the ls_title meta are told apart by where their text goes: the
        // book title becomes A, from the meta, and the T of the element is not used.
        cParsedHead head("<title>T</title><meta name=\"ls_title\" content=\"A\">");
        cBookInfo info;
        cRecordingHost host;
        ProcessMetaTags(head.HeadRoot(), info, host);
        EXPECT_EQ(Str(info.title), "A");
        // The meta is gone and the title element is what keeps the head in place. With metas alone
        // the head would have been removed too and the result would be "-".
        EXPECT_EQ(head.Left(), std::to_string(kTag_title));
    }
    {
        cBookInfo info;
        cRecordingHost host;
        ProcessMetaTags(nullptr, info, host);
        // An element without children stands for a root that has no head under it.
        cHTMLTagElement empty;
        ProcessMetaTags(&empty, info, host);
        EXPECT_EQ(host.log, "");
    }
}

// The registered names: a second definition of one name registers nothing
// more; past the room for attributes the definition is reported and kept.
TEST(MetaTagsTest, AttributeRegistration) {
    // The five metas bring three different names once blanks are trimmed and letters are
    // lower-cased: lemma, morph and gloss. The last one repeats a known name after the room has
    // run out, to show that a repeat needs no new place.
    cParsedHead head(MetaElements({{"ls_attr", "Lemma=A"},
                                   {"ls_attr", "Lemma = B"},
                                   {"ls_attr", "morph=C"},
                                   {"ls_attr", "gloss=D"},
                                   {"ls_attr", "lemma=E"}}));
    cBookInfo info;
    cRecordingHost host;
    // The room must be set before the metas are read, because the attributes are registered with
    // the host during that call. With room for two, lemma and morph fit and gloss is refused. The
    // message still speaks of 256, as its text does not depend on this setting.
    host.room = 2;
    ProcessMetaTags(head.HeadRoot(), info, host);
    EXPECT_EQ(host.attributes, (std::vector<std::string>{"lemma", "morph"}));
    // The definitions keep the case they were written in, lose the blanks around the equals sign
    // and stay in source order, repeats included. The refused gloss leaves no gap and no extra
    // ampersand.
    EXPECT_EQ(Str(info.attributeDefs), "Lemma=A&Lemma=B&morph=C&lemma=E");
    EXPECT_EQ(host.log,
              "Too many word attributes (at most 256 are allowed); ls_attr meta tag ignored: "
              "name=\"ls_attr\" content=\"gloss=D\"\n");
    EXPECT_EQ(head.Left(), "ls_attr");
}

// Covers the two forms of content: the name of a translation alone, or a list of books with a
// translation in parentheses after each.
TEST(MetaTagsTest, ParseBibleBooks) {
    ResetBibleRefTables();
    // A comma decides which form is read. "Genesis (KJV)" has none, so the whole text is looked up
    // as a translation and fails, while "Genesis (KJV)," is a list whose second item is empty.
    // Blanks around names do not count, case is ignored in the translation, and the closing
    // parenthesis may be missing from the last item. Short book names work as well: Gen, Ps and Jn
    // give 1,19,43.
    const struct {
        const char* content;
        bool ok;
        std::string result;
    } cases[] = {
        {"KJV", true, GoldenBookList(1)},
        {"  web  ", true, GoldenBookList(13)},
        {"Genesis (KJV), Exodus (KJV)", true, "1,2"},
        {"Genesis(KJV),Exodus ( kjv ) ", true, "1,2"},
        {"Gen (KJV), Ps (KJV), Jn (KJV)", true, "1,19,43"},
        {"Genesis (KJV), Exodus (KJV", true, "1,2"},
        {"1 John (KJV), Jude (KJV)", true, "62,65"},
        {"", false, "No known translation matches ''."},
        {"XYZ", false, "No known translation matches 'XYZ'."},
        {"Genesis (KJV)", false, "No known translation matches 'Genesis (KJV)'."},
        {"Genesis (KJV),", false, "Invalid format: "},
        {"Genesis KJV, Exodus (KJV)", false, "Invalid format: Genesis KJV"},
        {"Genesis (XYZ), Exodus (KJV)", false, "No known translation matches 'XYZ'."},
        {"Genesis (KJV), Nothing (KJV)", false, "Unrecognized book: 'Nothing'."},
        {"Genesis (KJV), (KJV)", false, "Unrecognized book: ''."},
        {"Genesis (KJV), Genesis x (KJV)", false, "Unrecognized book: 'Genesis x'."},
    };
    for (const auto& c : cases) {
        // The argument is both input and output. It comes back holding the list of book numbers on
        // success and the error text on failure, so each row works on its own copy.
        cQString content = c.content;
        EXPECT_EQ(ParseBibleBooks(content), c.ok) << c.content;
        EXPECT_EQ(Str(content), c.result) << c.content;
    }
}

// Every required meta alone, then all of them in their order; a Bible needs
// no sync type.
TEST(MetaTagsTest, RequiredMetaInformation) {
    // The order is that of the messages CheckMetaInformation gives, because the loop below joins
    // the single messages into the expected full log. ls_author comes last as it is not required.
    // The sync type must stay at index 9 and the abbreviation at index 0, since both are used by
    // position further down.
    const std::vector<cMeta> complete = {
        {"ls_abbrev", "ABC"},    {"ls_bookid", "2"},     {"ls_city", "C"},
        {"ls_copyright", "(c)"}, {"ls_date", "2021"},    {"ls_editionid", "1"},
        {"ls_publisher", "P"},   {"ls_pubid", "9"},      {"ls_revisionid", "1"},
        {"ls_synctype", "none"}, {"ls_title", "A Book"}, {"ls_author", "A"},
    };
    // Runs both stages on a fresh book. The expectation between them makes sure that reading the
    // metas gave no message, so what is returned comes from CheckMetaInformation alone.
    auto check = [](const std::vector<cMeta>& metas) {
        cParsedHead head(MetaElements(metas));
        cBookInfo info;
        cRecordingHost host;
        ProcessMetaTags(head.HeadRoot(), info, host);
        EXPECT_EQ(host.log, "");
        CheckMetaInformation(info, host);
        return host.log;
    };
    EXPECT_EQ(check(complete), "");
    std::string all;
    // Stops one short of the end to leave out ls_author, whose absence gives no message.
    for (size_t i = 0; i + 1 < complete.size(); ++i) {
        std::vector<cMeta> metas = complete;
        // One meta is taken out of a new copy each time, so exactly one message is expected. The
        // cast turns the unsigned index into a signed iterator offset.
        metas.erase(metas.begin() + static_cast<long>(i));
        const std::string line =
            std::string("Required ") + complete[i].name + " meta tag is missing or invalid.\n";
        EXPECT_EQ(check(metas), line);
        all += line;
    }
    // The author alone leaves all eleven required metas missing, and the log must list them in
    // table order.
    EXPECT_EQ(check({{"ls_author", "A"}}), all);
    // These metas are present but count as missing. The book id is 0, the edition id 256 is cut to
    // 8 bits and becomes 0, and the unknown sync type "daily" leaves the field empty, so the log
    // is the same as with no such metas.
    EXPECT_EQ(check({{"ls_bookid", "0"}, {"ls_editionid", "256"}, {"ls_synctype", "daily"}}), all);

    std::vector<cMeta> bible = complete;
    // Must come before anything else changes the list, as the sync type is found by its index.
    bible.erase(bible.begin() + 9);  // no sync type
    // KJV is a built-in translation. With ABC the check would also report an unknown translation
    // that has no book list.
    bible[0].content = "KJV";
    bible.push_back({"ls_isabible", "yes"});
    EXPECT_EQ(check(bible), "");
}

// The Bible checks: an unknown translation without a book list, a book list
// for a known translation, a book list in a book that is not a Bible, and
// the registration of a Bible's own translation.
TEST(MetaTagsTest, BibleChecks) {
    // The first three values go straight into the book information, and the last two are the
    // expected log and the book list left afterwards. The list survives in one case only, a Bible
    // with an unknown abbreviation. For a known translation and for a book that is not a Bible it
    // is emptied and a message is given.
    const struct {
        const char* label;
        bool isBible;
        const char* abbrev;
        const char* books;
        std::string message;
        std::string booksAfter;
    } cases[] = {
        {"known translation", true, "KJV", "", "", ""},
        {"unknown, no list", true, "ABC", "",
         "Unknown Bible translation; no ls_biblebooks meta tag found. Versification may not be "
         "correct.\n",
         ""},
        {"known with a list", true, "kjv", "1,2",
         "ls_biblebooks meta tag ignored for known translation (kjv).\n", ""},
        {"own translation", true, "ABC", "1,2,166", "", "1,2,166"},
        {"not a Bible", false, "ABC", "1,2",
         "ls_biblebooks meta tag is unnecessary and is ignored in non-Bibles.\n", ""},
        {"not a Bible, no list", false, "ABC", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResetBibleRefTables();
        // Stands in for what an earlier build in the same process could leave behind, so that the
        // reset done for a Bible can be seen.
        RegisterBookTranslation("XYZ", "Left over from an earlier book", "3");
        cBookInfo info;
        info.isBible = c.isBible;
        info.abbrev = c.abbrev;
        info.bibleBooks = c.books;
        info.title = "A Bible";
        // Fills the remaining required fields so that no message about a missing meta mixes with
        // the Bible messages. The sync type is set directly and need not be a real one here, as
        // any text passes the check.
        info.bookId = info.pubId = info.editionId = info.revisionId = 1;
        info.city = info.copyright = info.date = info.publisher = info.syncType = "x";
        cRecordingHost host;
        CheckMetaInformation(info, host);
        EXPECT_EQ(host.log, c.message);
        EXPECT_EQ(Str(info.bibleBooks), c.booksAfter);
        // A Bible resets the tables: the earlier book's translation is gone.
        EXPECT_EQ(IsKnownTranslation("XYZ"), !c.isBible);
        // Gives 0 for an abbreviation that is not registered, which is the expected answer in all
        // cases but the one where the Bible brings its own list.
        const int own = KnownTranslationNumber("ABC");
        if (!c.booksAfter.empty()) {
            // Counted from freshly reset tables, the book's own translation gets 45. If XYZ had
            // not been cleared, the number could differ. The test stops here on failure because
            // the walk below needs a valid translation.
            ASSERT_EQ(own, 45);
            std::string list;
            // Positions start at 0 and a negative result marks the end of the translation. For
            // "1,2,166" the walk gives three books, which shows that the registered list keeps its
            // order and is not limited to consecutive numbers.
            for (int p = 0; BookAtPositionInTranslation(p, own) >= 0; ++p)
                list += (p ? "," : "") + std::to_string(BookAtPositionInTranslation(p, own));
            EXPECT_EQ(list, c.booksAfter);
        } else {
            // An ignored list must not register anything, even when its abbreviation is unknown,
            // as in the book that is not a Bible.
            EXPECT_EQ(own, 0);
        }
    }
    // Clears what the last row left registered, so later tests find the built-in tables.
    ResetBibleRefTables();
}

TEST(MetaTagsTest, StartDate) {
    // The parts are month, day and year, and a slash, dot or dash may separate them. Parts that
    // are missing count as 0 and whatever follows the year is dropped, but a text with no
    // separator is malformed. Month may be 0 to 12, day 0 to 31. The year must fit a signed 16-bit
    // number and is read back unsigned, so -32768 returns as 32768 and -32769 is refused. Values
    // beyond 32 bits are held at the limit, as the message with 2147483647 shows. In "1/ -3/2021"
    // the dash ends a blank day, which leaves 0 and then 3 as the year.
    const struct {
        const char* date;
        bool hasDateSync;
        std::string message;
        int month, day, year;  // as stored
    } cases[] = {
        {"1/15/2021", true, "", 1, 15, 2021},
        {"12.31.1999", true, "", 12, 31, 1999},
        {"3-4-5", true, "", 3, 4, 5},
        {"1-15", true, "", 1, 15, 0},
        {"1/15/", true, "", 1, 15, 0},
        {"1/15/2021/7", true, "", 1, 15, 2021},
        {"0/0/32767", true, "", 0, 0, 32767},
        {"1/15/-32768", true, "", 1, 15, 32768},
        {"", true, "", 0, 0, 0},
        {"1/15/2021", false, "", 0, 0, 0},
        {"20210115", true, "Improperly formed start date (20210115)\n", 0, 0, 0},
        {"13/1/2021", true, "Invalid start date: 13/1/2021 = 13/1/2021\n", 0, 0, 0},
        {"1/32/2021", true, "Invalid start date: 1/32/2021 = 1/32/2021\n", 0, 0, 0},
        {"1/15/32768", true, "Invalid start date: 1/15/32768 = 1/15/32768\n", 0, 0, 0},
        {"1/15/-32769", true, "Invalid start date: 1/15/-32769 = 1/15/-32769\n", 0, 0, 0},
        {"1/ +7/2021", true, "", 1, 7, 2021},
        {"1/ -3/2021", true, "", 1, 0, 3},  // a dash is a separator, never a sign
        {"99999999999/1/1", true, "Invalid start date: 99999999999/1/1 = 2147483647/1/1\n", 0, 0,
         0},
        {"1/1/-99999999999", true, "Invalid start date: 1/1/-99999999999 = 1/1/-2147483648\n", 0, 0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // Declared first so that it is destroyed last, after the book whose file lies in it.
        vftest::ScratchDir dir;
        cBkStorage book;
        ASSERT_EQ(book.Create((dir / "b.cvm").c_str()), kBkOK);
        cBkDateSyncStg dateSync;
        ASSERT_EQ(dateSync.Create(&book), kBkOK);
        cBookInfo info;
        info.startDate = c.date;
        // Without date sync the start date is not looked at: the row with 1/15/2021 and false
        // stores nothing and gives no message.
        info.hasDateSync = c.hasDateSync;
        cRecordingHost host;
        SetStartDate(info, dateSync, host);
        EXPECT_EQ(host.log, c.message);
        // Starting from -1 shows that all three values are really written. A refused or empty date
        // must read back as 0, 0, 0.
        int month = -1, day = -1, year = -1;
        dateSync.GetStartDate(&month, &day, &year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(year, c.year);
        // The date was read from the storage while it was open, so there is nothing to commit.
        book.Abandon();
    }
}

// The version line of a golden export file.
uint32_t GoldenVersion(const char* name) {
    const std::string text =
        vftest::ReadText(std::string(VF_TEST_DATA_DIR "/bibleref/") + name + ".csv");
    // The line break in the search text ties the match to the start of a line, so the word inside
    // another line does not count. It also means the version cannot be on the first line of the
    // file.
    const size_t at = text.find("\nVersion=");
    EXPECT_NE(at, std::string::npos) << name;
    // Skips the 9 characters of the search text, the line break included. std::stoul then reads
    // the digits and stops at the end of the line.
    return static_cast<uint32_t>(std::stoul(text.substr(at + 9)));
}

// The book information of a source's metas, written into INFO and read back
// by the book format's reader.
struct cReadBack {
    std::map<std::string, std::string> texts;
    std::vector<int> numbers;  // ids, dictionaries, flags, width, language
    // The versions of the seven tables a Bible depends on, in the order the tests list them. A
    // book that is not a Bible has zeros here.
    std::vector<uint32_t> versions;
};

// Takes metas through the whole path: read, checked, filled into the general information,
// committed to a file and read again from a newly opened book. The caller must give all required
// metas, because any message fails the expectation on the log.
cReadBack WriteAndReadInfo(const std::vector<cMeta>& metas) {
    cParsedHead head(MetaElements(metas));
    cBookInfo info;
    cRecordingHost host;
    ProcessMetaTags(head.HeadRoot(), info, host);
    CheckMetaInformation(info, host);
    EXPECT_EQ(host.log, "");
    vftest::ScratchDir dir;
    const std::string path = dir / "book.cvm";
    {
        // The blocks set the order of closing. The information storage goes out of scope before
        // the commit, and the book itself before the same file is opened again for reading.
        cBkStorage book;
        EXPECT_EQ(book.Create(path.c_str()), kBkOK);
        {
            cBkGenInfoStg stg;
            EXPECT_EQ(stg.Create(&book), kBkOK);
            // Has to follow CheckMetaInformation, which may empty the book list or register the
            // Bible's own translation.
            FillGeneralInfo(info, stg);
            // As the end of a build sets them: they choose the layout read.
            stg.SetVersions(1, 56, 1, 35);
        }
        EXPECT_EQ(book.Commit(), kBkOK);
    }
    cReadBack r;
    // New objects are used for reading, so the values come from the file and not from what the
    // writer still held.
    cBkStorage book;
    EXPECT_EQ(book.Open(path.c_str()), kBkOK);
    cBkGenInfoStg stg;
    EXPECT_EQ(stg.Open(&book), kBkOK);
    cQString t;
    // The comma operator keeps each getter and its copy in one statement, in that order. One
    // string serves all the getters, so it must be copied into the map before the next call
    // overwrites it.
    stg.GetName(t, true), r.texts["name"] = Str(t);
    stg.GetAbbreviation(t, true), r.texts["abbreviation"] = Str(t);
    stg.GetCopyright(t, true), r.texts["copyright"] = Str(t);
    stg.GetAuthor(t, true), r.texts["author"] = Str(t);
    stg.GetPublisher(t, true), r.texts["publisher"] = Str(t);
    stg.GetPublisherCity(t, true), r.texts["city"] = Str(t);
    stg.GetPublisherDate(t, true), r.texts["date"] = Str(t);
    stg.GetSortTitle(t, true), r.texts["sort title"] = Str(t);
    stg.GetSubTitle(t, true), r.texts["subtitle"] = Str(t);
    stg.GetNamedRanges(t), r.texts["ranges"] = Str(t);
    stg.GetBibleBooks(t), r.texts["books"] = Str(t);
    stg.GetWordAttributes(t), r.texts["attributes"] = Str(t);
    int a = 0, b = 0, c = 0, d = 0;
    // The order is publisher, book, edition and revision. The same variables take the dictionary
    // ids next, so they are copied into the list at once.
    stg.GetIDs(&a, &b, &c, &d);
    r.numbers = {a, b, c, d};
    stg.GetStrongsHebDict(&a, &b);
    r.numbers.insert(r.numbers.end(), {a, b});
    stg.GetStrongsGrkDict(&a, &b);
    r.numbers.insert(r.numbers.end(),
                     {a, b, stg.GetStrongsSectionsArePages(), stg.IsABible(),
                      stg.GetHideVerseNumbers(), stg.GetSyncType(), stg.GetIgnoreIntraBookSync(),
                      stg.GetCharWidth(), stg.GetBookLanguage()});
    // The order must match the expected list in GeneralInfoOfABible, as the values carry no names.
    r.versions = {stg.GetBookNameListsVersion(),   stg.GetBookNumToNameNumVersion(),
                  stg.GetTranslationListVersion(), stg.GetBibleBooksVersion(),
                  stg.GetBookCategoriesVersion(),  stg.GetVerseMapVersion(),
                  stg.GetTotalOrderVersion()};
    return r;
}

TEST(MetaTagsTest, GeneralInfoOfABible) {
    ResetBibleRefTables();
    // The ids and dictionary numbers run from 1 to 8, all different, so two fields swapped in
    // writing or reading would show. ABC is no built-in translation, so the book list is kept and
    // not reported as unnecessary.
    const cReadBack r = WriteAndReadInfo({
        {"ls_isabible", "yes"},
        {"ls_abbrev", "ABC"},
        {"ls_title", "La Biblia \xC3\xA9"},
        {"ls_author", "Au"},
        {"ls_copyright", "(c) "},
        {"ls_copyright", "2021"},
        {"ls_publisher", "Pub"},
        {"ls_city", "City"},
        {"ls_date", "2021"},
        {"ls_sorttitle", "Biblia"},
        {"ls_subtitle", "Sub"},
        {"ls_searchrange", "OT=Gen-Mal"},
        {"ls_pubid", "1"},
        {"ls_bookid", "2"},
        {"ls_editionid", "3"},
        {"ls_revisionid", "4"},
        {"ls_hebdictid", "5,6"},
        {"ls_grkdictid", "7,8"},
        {"ls_stroptions", "YES"},
        {"ls_options", "NoVerseNums"},
        {"ls_options", "IgnoreIntraBookSync"},
        {"ls_language", "greek"},
        {"ls_synctype", "word"},
        {"ls_attr", "lemma=Lemma"},
        {"ls_biblebooks", "Genesis (KJV), Exodus (KJV)"},
    });
    EXPECT_EQ(r.texts, (std::map<std::string, std::string>{
                           {"name", "La Biblia \xC3\xA9"},
                           {"abbreviation", "ABC"},
                           {"copyright", "(c) 2021"},
                           {"author", "Au"},
                           {"publisher", "Pub"},
                           {"city", "City"},
                           {"date", "2021"},
                           {"sort title", "Biblia"},
                           {"subtitle", "Sub"},
                           {"ranges", "OT=\"Gen-Mal\""},
                           {"books", "1,2"},
                           {"attributes", "lemma=Lemma"},
                       }));
    // ids; dictionaries; sections are pages; Bible, hidden verse numbers,
    // sync by verse (a Bible's), no intra-book sync; width 1; Greek.
    EXPECT_EQ(r.numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1, 1, 1, 1, 535}));
    // Six of the versions must equal those in the exported files, which ties the built-in tables
    // to the golden data. The verse map is compared with the fixed value 2.
    EXPECT_EQ(r.versions,
              (std::vector<uint32_t>{GoldenVersion("EnglishBookNameList"),
                                     GoldenVersion("BookNumToNameNum"),
                                     GoldenVersion("TranslationList"), GoldenVersion("BibleBooks"),
                                     GoldenVersion("NameNumberToBookCategories"), 2,
                                     GoldenVersion("TotalOrderOnBookNumber")}));
    // The Bible registered ABC as its own translation, which must not reach the next test.
    ResetBibleRefTables();
}

TEST(MetaTagsTest, GeneralInfoOfABookThatIsNotABible) {
    // Leaves out the optional texts and both dictionaries to show their defaults. The publisher id
    // 70000 is stored as 4464, its low 16 bits. The two options come in one meta, separated by a
    // comma, and the second still takes effect.
    const cReadBack r = WriteAndReadInfo({
        {"ls_abbrev", "DICT"},
        {"ls_title", "A Dictionary"},
        {"ls_copyright", "c"},
        {"ls_publisher", "P"},
        {"ls_city", "C"},
        {"ls_date", "D"},
        {"ls_pubid", "70000"},
        {"ls_bookid", "9"},
        {"ls_editionid", "1"},
        {"ls_revisionid", "1"},
        {"ls_stroptions", "no"},
        {"ls_options", "noversenums,IgnoreIntraBookSync"},
        {"ls_synctype", "Word"},
    });
    EXPECT_EQ(r.texts.at("name"), "A Dictionary");
    // Metas that were not given are read back as empty texts and raise no error, author and sort
    // title included.
    EXPECT_EQ(r.texts.at("author"), "");
    EXPECT_EQ(r.texts.at("sort title"), "");
    EXPECT_EQ(r.texts.at("ranges"), "");
    EXPECT_EQ(r.texts.at("books"), "");
    EXPECT_EQ(r.texts.at("attributes"), "");
    // Verse numbers are hidden only in a Bible; sync by word; English.
    EXPECT_EQ(r.numbers, (std::vector<int>{4464, 9, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1033}));
    // The table versions are written for Bibles, so all seven stay 0 here.
    EXPECT_EQ(r.versions, std::vector<uint32_t>(7, 0));
}

// Whole abbreviations of the built-in translation list, matched ignoring
// case; the first row that matches must use up the whole text.
TEST(MetaTagsTest, KnownTranslations) {
    ResetBibleRefTables();
    // Several abbreviations can share one number, as KJV and KJVEC do. KJVX begins with a known
    // one but has a letter left over, and KJ is too short, so both give 0. Blanks count here,
    // unlike in ls_biblebooks content, where " KJV " is accepted.
    const struct {
        const char* abbreviation;
        int number;
    } cases[] = {
        {"KJV", 1},  {"kjv", 1},  {"KJVEC", 1}, {"GW", 28}, {"gwt", 28}, {"NIrV", 23}, {"NIRV", 23},
        {"WEB", 13}, {"KJVX", 0}, {"KJ", 0},    {"", 0},    {"KJV ", 0}, {"XYZ", 0},   {" KJV", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KnownTranslationNumber(c.abbreviation), c.number) << c.abbreviation;
        // Both functions must agree: a translation is known exactly when its number is not 0.
        EXPECT_EQ(IsKnownTranslation(c.abbreviation), c.number != 0) << c.abbreviation;
    }
    // A null abbreviation is accepted as an argument and counts as unknown.
    EXPECT_FALSE(IsKnownTranslation(nullptr));
}

}  // namespace
