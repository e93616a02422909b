/*
 * Turns the meta elements of a book's head into the fields of cBookInfo, checks them and passes
 * them on to the book's storages. ProcessMetaTags walks the head and gives each meta element to
 * ReadMetaTag, whose result decides whether the element is deleted. CheckMetaInformation needs the
 * finished cBookInfo, since it weighs fields against each other; FillGeneralInfo and SetStartDate
 * then copy the outcome out. Numbers in the contents are read through ReadNumber, which stays
 * within a given end and tells overflow apart, and problems go as text to the host's LogError.
 */
#include "compiler/MetaTags.h"

#include <algorithm>
#include <cstring>

#include "bibleref/BibleRef.h"
#include "bibleref/BibleReference.h"
#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkGenInfoStg.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTextUtilities.h"
#include "html/generated/HTMLIds.h"

namespace {

// kOverflow is kept apart from kRead because callers treat a clamped value differently:
// LeadingNumber and ReadNumberPair turn it into 0, while SetStartDate keeps the bound and lets its
// range check refuse it.
enum class cNumber { kNone, kRead, kOverflow };

// Compares with the six blanks of the C locale directly, so the result depends on no locale
// setting and a negative char needs no cast, as it would for isspace.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number as atoi and the "%d" of sscanf read one: blanks, one sign,
// decimal digits, from p up to end. p moves past the digits when there are
// any. A value beyond 32 bits is clamped to the nearest bound and reported.
cNumber ReadNumber(const char*& p, const char* end, int32_t& value) {
    // Works on a copy, so that without digits the caller's p stays put even when blanks or a sign
    // were passed over.
    const char* q = p;
    while (q < end && IsCSpace(*q)) ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    value = 0;
    // Only one sign is passed over, so "+-5" ends here with value 0, because '-' is not a digit.
    if (q >= end || *q < '0' || *q > '9') return cNumber::kNone;
    // The negative side reaches one further: 2147483648 with a minus sign, 2147483647 without. The
    // bound is widened before it is negated, as -INT32_MIN does not fit in 32 bits.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    bool overflow = false;
    // After an overflow the remaining digits are still passed over, so that p ends behind the
    // whole number, but they are no longer added. This keeps magnitude at no more than ten times
    // the limit plus 9, well inside 64 bits.
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
        if (overflow) continue;
        magnitude = magnitude * 10 + (*q - '0');
        overflow = magnitude > limit;
    }
    p = q;
    if (overflow) {
        value = negative ? INT32_MIN : INT32_MAX;
        return cNumber::kOverflow;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return cNumber::kRead;
}

// The content's leading number, 0 when there is none or it does not fit in
// 32 bits; the caller cuts it to its field.
uint32_t LeadingNumber(const cQString& content) {
    const char* p = content.GetData();
    int32_t value = 0;
    return ReadNumber(p, p + content.GetLength(), value) == cNumber::kRead
               ? static_cast<uint32_t>(value)
               : 0;
}

// "%d,%d": a value not read (or too large) is 0.
void ReadNumberPair(const cQString& content, uint16_t& first, uint16_t& second) {
    const char* p = content.GetData();
    const char* end = p + content.GetLength();
    int32_t a = 0, b = 0;
    // A first number that is missing or too large ends the reading, so both values are 0. The
    // comma must follow the first digits directly, while blanks after it are skipped by
    // ReadNumber: "12, 34" gives 12 and 34, "12 ,34" gives 12 and 0.
    if (ReadNumber(p, end, a) != cNumber::kRead) {
        a = 0;
    } else if (p < end && *p == ',') {
        ++p;
        if (ReadNumber(p, end, b) != cNumber::kRead) b = 0;
    }
    first = static_cast<uint16_t>(a);
    second = static_cast<uint16_t>(b);
}

void Trim(cQString& text) {
    text.TrimLeft();
    text.TrimRight();
}

// message + name="..." content="..." and a line end.
cQString MetaMessage(const char* message, const cQString& name, const cQString& content) {
    cQString line = message;
    line += ": name=\"";
    line += name;
    line += "\" content=\"";
    line += content;
    line += "\"\n";
    return line;
}

// Every run of blanks next to an "=" or a "," removed.
void RemoveBlanksAroundSeparators(cQString& text) {
    // Only ' ' counts as a blank here; tabs are copied as text. "name = row  format , x" becomes
    // "name=row  format,x": the runs beside "=" and "," go, the double blank inside the definition
    // stays.
    auto separator = [](int c) { return c == '=' || c == ','; };
    cQString out;
    out.Reserve(text.GetLength() + 1);
    const int n = text.GetLength();
    for (int i = 0; i < n;) {
        if (text.GetAt(i) != ' ') {
            out += static_cast<char>(text.GetAt(i++));
            continue;
        }
        int j = i;
        while (j < n && text.GetAt(j) == ' ') ++j;
        // The run spans i to j, so the characters at i - 1 and j are its nearest neighbours in the
        // input. A run at an end of the text has only one neighbour and is kept unless that one is
        // a separator.
        const bool keep =
            !(i > 0 && separator(text.GetAt(i - 1))) && !(j < n && separator(text.GetAt(j)));
        if (keep) out.Append(text.GetData() + i, j - i);
        i = j;
    }
    text.Swap(out);
}

// An "ls_attr" definition "name=row format": checked, tidied, appended to
// attributeDefs and its name registered. False when it was reported.
bool DefineAttribute(const cQString& name, const cQString& content, cBookInfo& info,
                     cBuildHost& host) {
    // The first rule broken gives the message. '&' has to be refused because it joins the
    // definitions in attributeDefs, and a second '=' because the name is taken as everything
    // before the only one.
    const int equals = content.Find('=');
    const char* problem = nullptr;
    if (content.Find('&') >= 0)
        problem = "Ampersands are not allowed in ls_attr meta tag content";
    else if (equals < 0)
        problem = "Missing '=' in ls_attr meta tag content";
    else if (content.Find('=', equals + 1) >= 0)
        problem = "Only one '=' allowed in ls_attr meta tag content";
    else if (equals == 0 || equals == content.GetLength() - 1)
        problem = "Attribute name or definition missing from ls_attr meta tag content";
    else if (content.Find('"') >= 0)
        problem = "Quotation marks are not allowed in ls_attr meta tag content";
    // The tidying is done on a copy, so that a message still quotes the content as it was passed
    // in.
    cQString definition = content;
    if (!problem) {
        RemoveBlanksAroundSeparators(definition);
        Trim(definition);
        // Blanks alone on one side of the "=" leave no name or no definition.
        const int at = definition.Find('=');
        // For " = x" the test on the raw text passes, since its "=" is at 1; tidied it is "=x"
        // with the "=" at 0, and it is refused here.
        if (at == 0 || at == definition.GetLength() - 1)
            problem = "Attribute name or definition missing from ls_attr meta tag content";
    }
    if (problem) {
        host.LogError(MetaMessage(problem, name, content));
        return false;
    }
    // Registering comes before the append, so a name the host turns down leaves attributeDefs
    // unchanged.
    if (!host.RegisterAttribute(definition.Left(definition.Find('=')))) {
        cQString limit = "Too many word attributes (at most ";
        limit.FormatInteger(kMaxWordAttributes, 10, true);
        limit += " are allowed); ls_attr meta tag ignored";
        host.LogError(MetaMessage(limit.GetData(), name, content));
        return false;
    }
    if (!info.attributeDefs.IsEmpty()) info.attributeDefs += '&';
    info.attributeDefs += definition;
    return true;
}

// One meta element into info; false when it was reported (and stays).
bool ReadMetaTag(const cHTMLTagElement& meta, cBookInfo& info, cBuildHost& host) {
    const cQString name = meta.GetAttributes().GetValue(kAttr_name);
    cQString content = meta.GetAttributes().GetValue(kAttr_content);
    EncodeNonASCII(content);

    struct cTextField {
        const char* name;
        cQString cBookInfo::*field;
    };
    static const cTextField kTexts[] = {
        {"ls_abbrev", &cBookInfo::abbrev},       {"ls_stroptions", &cBookInfo::strOptions},
        {"ls_title", &cBookInfo::title},         {"ls_author", &cBookInfo::author},
        {"ls_publisher", &cBookInfo::publisher}, {"ls_city", &cBookInfo::city},
        {"ls_date", &cBookInfo::date},           {"ls_sorttitle", &cBookInfo::sortTitle},
        {"ls_subtitle", &cBookInfo::subTitle},
    };
    // A later tag of the same name replaces the text, so the last one wins; ls_copyright and
    // ls_options below add to what is there instead.
    for (const cTextField& t : kTexts) {
        if (name == t.name) {
            info.*t.field = content;
            return true;
        }
    }
    if (name == "ls_isabible") {
        info.isBible = content == "yes";
    } else if (name == "ls_hebdictid") {
        ReadNumberPair(content, info.hebDictPubId, info.hebDictBookId);
    } else if (name == "ls_grkdictid") {
        ReadNumberPair(content, info.grkDictPubId, info.grkDictBookId);
    } else if (name == "ls_copyright") {
        info.copyright += content;
    } else if (name == "ls_pubid") {
        info.pubId = static_cast<uint16_t>(LeadingNumber(content));
    } else if (name == "ls_bookid") {
        info.bookId = static_cast<uint16_t>(LeadingNumber(content));
    } else if (name == "ls_editionid") {
        // Only the low eight bits are kept: 257 is stored as 1, and 256 as 0, which
        // CheckMetaInformation reports as missing or invalid.
        info.editionId = static_cast<uint8_t>(LeadingNumber(content));
    } else if (name == "ls_revisionid") {
        info.revisionId = static_cast<uint8_t>(LeadingNumber(content));
    } else if (name == "ls_synctype") {
        content.MakeLower();
        // Another value is passed over without a message here, and the element still counts as
        // accepted. If syncType is then still empty in a book that is not a Bible,
        // CheckMetaInformation reports it.
        if (content == "none" || content == "verse" || content == "word" || content == "date")
            info.syncType = content;
    } else if (name == "ls_options") {
        // The trailing comma keeps the options of several tags apart: "a" and "b" give "a,b,".
        info.options += content;
        info.options += ',';
    } else if (name == "ls_searchrange") {
        const int equals = content.Find('=');
        const int n = content.GetLength();
        // Quotation marks are added only when neither end of the value has one: Gospels=Matt-John
        // becomes Gospels="Matt-John". The test on equals + 1 keeps the lookup inside the text, so
        // a content that ends in "=" is stored without them.
        if (equals >= 0 && equals + 1 < n && content.GetAt(n - 1) != '"' &&
            content.GetAt(equals + 1) != '"') {
            content.Insert(equals + 1, '"');
            content += '"';
        }
        if (!info.namedRanges.IsEmpty()) info.namedRanges += ' ';
        info.namedRanges += content;
    } else if (name == "ls_minpgmmajor") {
        info.minProgramMajor = static_cast<uint8_t>(LeadingNumber(content));
    } else if (name == "ls_minpgmminor") {
        info.minProgramMinor = static_cast<uint8_t>(LeadingNumber(content));
    } else if (name == "ls_startdate") {
        info.startDate = content;
        info.hasDateSync = 1;
    } else if (name == "ls_language") {
        content.MakeLower();
        // "english" stores nothing and leaves languageSet and bookLanguage as they were. An
        // unknown language leaves them too, but is logged and returns false, so that its element
        // stays in the head.
        if (content == "spanish") {
            info.languageSet = 1;
            info.bookLanguage = 10;
        } else if (content == "greek") {
            info.languageSet = 1;
            info.bookLanguage = 535;
        } else if (content != "english") {
            cQString line = "Unrecognized language in ls_language meta tag: content=\"";
            line += content;
            line += "\"\n";
            host.LogError(line);
            return false;
        }
    } else if (name == "ls_biblebooks") {
        // ParseBibleBooks overwrites content either way, so the text logged below is its reason
        // for failing and not the list. A failure also clears a list taken from an earlier tag.
        if (!ParseBibleBooks(content)) {
            info.bibleBooks.MakeEmpty();
            cQString line = "Error parsing ls_biblebooks meta tag: ";
            line += content;
            line += '\n';
            host.LogError(line);
            return false;
        }
        info.bibleBooks = content;
    } else if (name == "ls_attr") {
        return DefineAttribute(name, content, info, host);
    } else {
        // This also catches ordinary meta elements whose name has no ls_ prefix; returning false
        // keeps them in the head.
        host.LogError(MetaMessage("Unrecognized meta tag", name, content));
        return false;
    }
    return true;
}

// The node is unlinked before it is freed, so that the tree keeps no pointer to it. The caller's
// own pointer is dead afterwards.
void DeleteNode(cHTMLTagElement* node) {
    node->DeleteChildren();
    node->Unlink();
    delete node;
}

void LogRequired(cBuildHost& host, const char* meta) {
    cQString line = "Required ";
    line += meta;
    line += " meta tag is missing or invalid.\n";
    host.LogError(line);
}

}  // namespace

int KnownTranslationNumber(const char* abbreviation) {
    if (!abbreviation || !*abbreviation) return 0;
    int position = 0, number = 0;
    if (!MatchTranslationAbbrev(abbreviation, position, number)) return 0;
    // The match has to reach the end of the text: one that covers 3 characters of a 4-character
    // text gives 0. Without this test a longer word that merely begins with an abbreviation would
    // be accepted.
    return static_cast<size_t>(position) == std::strlen(abbreviation) ? number : 0;
}

void ProcessMetaTags(cHTMLTagElement* headRoot, cBookInfo& info, cBuildHost& host) {
    if (!headRoot) return;
    auto* head = static_cast<cHTMLTagElement*>(headRoot->GetFirstChild());
    if (!head || head->GetTagId() != kTag_head) return;
    for (cHTMLParseTreeItem* item = head->GetFirstChild(); item;) {
        // Read before the element may be deleted, since its link to the next sibling goes with it.
        cHTMLParseTreeItem* next = item->GetNextSibling();
        auto* element = static_cast<cHTMLTagElement*>(item);
        if (element->GetTagId() == kTag_meta && ReadMetaTag(*element, info, host))
            DeleteNode(element);
        item = next;
    }
    // A single rejected meta element is enough to keep the head in the tree.
    if (!head->GetFirstChild()) DeleteNode(head);
}

bool ParseBibleBooks(cQString& content) {
    Trim(content);
    cQString books;
    // Without a comma the whole content is one translation abbreviation. Its books are listed in
    // that translation's own order, position by position, until BookAtPositionInTranslation
    // returns a negative number.
    if (content.Find(',') < 0) {
        const int translation = KnownTranslationNumber(content.GetData());
        if (!translation) {
            content = cQString("No known translation matches '") + content + "'.";
            return false;
        }
        for (int position = 0;; ++position) {
            const int book = BookAtPositionInTranslation(position, translation);
            if (book < 0) break;
            if (!books.IsEmpty()) books += ',';
            books.FormatInteger(book, 10, true);
        }
        content = books;
        return true;
    }
    // A copy is split, because content receives the reason as soon as an item fails.
    const cQString list = content;
    // The "<=" gives one more round after a trailing comma: in "A (TR)," the comma is at 6, so
    // start becomes 7, the length of the list. The item is then empty, has no "(" and is refused
    // as an invalid format.
    for (int start = 0; start <= list.GetLength();) {
        int end = list.Find(',', start);
        if (end < 0) end = list.GetLength();
        const cQString item = list.Mid(start, end - start);
        start = end + 1;
        // The last "(" is the one that opens the translation, so a book name may hold brackets
        // itself: "Esther (Greek) (TR)" splits into "Esther (Greek)" and "TR".
        const int open = item.ReverseFind('(');
        if (open < 0) {
            content = cQString("Invalid format: ") + item;
            return false;
        }
        cQString translation = item.Mid(open + 1);
        Trim(translation);
        // The closing bracket is optional. Blanks are trimmed again once it is cut off, so "TR )"
        // also gives "TR".
        if (translation.GetLength() > 0 && translation.GetAt(translation.GetLength() - 1) == ')')
            translation.Truncate(translation.GetLength() - 1);
        translation.TrimRight();
        cQString bookText = item.Left(open);
        Trim(bookText);
        const int number = KnownTranslationNumber(translation.GetData());
        if (!number) {
            content = cQString("No known translation matches '") + translation + "'.";
            return false;
        }
        cBibleReference reference;
        // Book names are read as English (1033) whatever the book's own language, but within the
        // translation the item names.
        reference.SetLanguage(1033);
        reference.SetTranslation(number);
        int position = 0;
        // The parser must return 0, use up the whole text and leave a range. Testing the position
        // refuses an item whose beginning is a valid book but which goes on with something else.
        const bool whole = reference.ParseRefList(bookText.GetData(), position) == 0 &&
                           position == bookText.GetLength() && reference.GetFirstRange();
        if (!whole) {
            content = cQString("Unrecognized book: '") + bookText + "'.";
            return false;
        }
        if (!books.IsEmpty()) books += ',';
        // Only the first book of the first range is taken, so chapters or verses in an item have
        // no effect. Order and repeats stay as written.
        books.FormatInteger(reference.GetFirstRange()->startBook, 10, true);
    }
    content = books;
    return true;
}

void CheckMetaInformation(cBookInfo& info, cBuildHost& host) {
    if (info.isBible) {
        // The reset has to come before the lookup; otherwise a translation registered at the end
        // of an earlier call could count as known.
        ResetBibleRefTables();
        const bool known = IsKnownTranslation(info.abbrev.GetData());
        if (info.bibleBooks.IsEmpty() && !known) {
            host.LogError(
                "Unknown Bible translation; no ls_biblebooks meta tag found. Versification may "
                "not be correct.\n");
        } else if (!info.bibleBooks.IsEmpty() && known) {
            cQString line = "ls_biblebooks meta tag ignored for known translation (";
            line += info.abbrev;
            line += ").\n";
            host.LogError(line);
            // Cleared so that the registration at the end and SetBibleBooks in FillGeneralInfo,
            // which both test this field, are skipped.
            info.bibleBooks.MakeEmpty();
        }
    } else if (!info.bibleBooks.IsEmpty()) {
        host.LogError("ls_biblebooks meta tag is unnecessary and is ignored in non-Bibles.\n");
        info.bibleBooks.MakeEmpty();
    }

    // An id of 0 counts as missing. Each gap gets its own message, and ls_synctype is asked only
    // of books that are not Bibles.
    const struct {
        bool missing;
        const char* meta;
    } required[] = {
        {info.abbrev.IsEmpty(), "ls_abbrev"},
        {info.bookId == 0, "ls_bookid"},
        {info.city.IsEmpty(), "ls_city"},
        {info.copyright.IsEmpty(), "ls_copyright"},
        {info.date.IsEmpty(), "ls_date"},
        {info.editionId == 0, "ls_editionid"},
        {info.publisher.IsEmpty(), "ls_publisher"},
        {info.pubId == 0, "ls_pubid"},
        {info.revisionId == 0, "ls_revisionid"},
        {!info.isBible && info.syncType.IsEmpty(), "ls_synctype"},
        {info.title.IsEmpty(), "ls_title"},
    };
    for (const auto& r : required)
        if (r.missing) LogRequired(host, r.meta);

    // By now a list is left only in a Bible whose abbreviation the tables do not know. The
    // registration has to follow the reset above, which would undo it.
    if (info.isBible && !info.bibleBooks.IsEmpty())
        RegisterBookTranslation(info.abbrev.GetData(), info.title.GetData(),
                                info.bibleBooks.GetData());
}

void FillGeneralInfo(cBookInfo& info, cBkGenInfoStg& stg) {
    stg.SetCharWidth(1);
    stg.SetIsABible(info.isBible);
    stg.SetName(info.title.GetData());
    stg.SetAbbreviation(info.abbrev.GetData());
    stg.SetCopyright(info.copyright.GetData());
    stg.SetAuthor(info.author.GetData());
    stg.SetPublisher(info.publisher.GetData());
    stg.SetPublisherCity(info.city.GetData());
    stg.SetPublisherDate(info.date.GetData());
    stg.SetSortTitle(info.sortTitle.GetData());
    stg.SetSubTitle(info.subTitle.GetData());
    stg.SetNamedRanges(info.namedRanges.GetData());
    stg.SetIDs(info.pubId, info.bookId, info.editionId, info.revisionId);
    stg.SetStrongsHebDict(info.hebDictPubId, info.hebDictBookId);
    stg.SetStrongsGrkDict(info.grkDictPubId, info.grkDictBookId);
    const cQString& pages = info.strOptions;
    stg.SetStrongsSectionsArePages(pages.CompareNoCase("true") == 0 ||
                                   pages.CompareNoCase("yes") == 0 || pages == "1");
    // Lower-cased first because the words searched for are in lower case. Find looks anywhere in
    // the joined list, so the order of the options does not matter.
    info.options.MakeLower();
    if (info.isBible && info.options.Find("noversenums") >= 0) stg.SetHideVerseNumbers(true);
    if (info.options.Find("ignoreintrabooksync") >= 0) stg.SetIgnoreIntraBookSync(true);
    stg.SetBookLanguage(info.bookLanguage);
    stg.SetWordAttributes(info.attributeDefs.GetData());
    // A book that is not a Bible passes seven zeros. The versions are told apart by position
    // alone, so the order in now must be kept.
    uint32_t versions[7] = {};
    if (info.isBible) {
        const uint32_t now[7] = {BookNameListsVersion(),   BookNumToNameNumVersion(),
                                 TranslationListVersion(), BibleBooksVersion(),
                                 BookCategoriesVersion(),  VerseMapVersion(),
                                 TotalOrderVersion()};
        std::copy(now, now + 7, versions);
    }
    stg.SetBibleRefVersions(versions);
    if (!info.bibleBooks.IsEmpty()) stg.SetBibleBooks(info.bibleBooks.GetData());
    info.syncType.MakeLower();
    // The position in this array is the number stored: "none" gives 0, "date" gives 3. An empty or
    // other syncType matches nothing, and SetSyncType is not called.
    static const char* const kSyncTypes[] = {"none", "verse", "word", "date"};
    for (int type = 0; type < 4; ++type)
        if (info.syncType == kSyncTypes[type]) stg.SetSyncType(type);
}

void SetStartDate(const cBookInfo& info, cBkDateSyncStg& dateSync, cBuildHost& host) {
    const cQString& date = info.startDate;
    if (!info.hasDateSync || date.IsEmpty()) return;
    const int first = date.FindOneOf("/.-");
    if (first < 0) {
        host.LogError(cQString("Improperly formed start date (") + date + ")\n");
        return;
    }
    const char* text = date.GetData();
    const char* end = text + date.GetLength();
    // The search starts behind the first separator. With no second one the day runs to the end of
    // the text and the year stays 0.
    int second = date.FindOneOf("/.-", first + 1);
    const char* dayEnd = second < 0 ? end : text + second;
    int32_t month = 0, day = 0, year = 0;
    const char* p = text;
    // Each later part starts one past its separator, so a '-' between parts is not read as a sign:
    // "3-15-1990" gives the year 1990, while "3/15/-44" gives -44.
    ReadNumber(p, text + first, month);
    p = text + first + 1;
    ReadNumber(p, dayEnd, day);
    if (second >= 0) {
        p = text + second + 1;
        ReadNumber(p, end, year);
    }
    // The casts turn a negative month or day into a huge number, so one comparison refuses both
    // ends; 0 passes for either. A number beyond 32 bits arrives clamped and is refused too. The
    // year has to fit in 16 signed bits.
    if (static_cast<uint32_t>(month) > 12 || static_cast<uint32_t>(day) > 31 || year < -32768 ||
        year > 32767) {
        cQString line = "Invalid start date: ";
        line += date;
        line += " = ";
        line.FormatInteger(month, 10, true);
        line += '/';
        line.FormatInteger(day, 10, true);
        line += '/';
        line.FormatInteger(year, 10, true);
        line += '\n';
        host.LogError(line);
        return;
    }
    dateSync.SetStartDate(month, day, year);
}
