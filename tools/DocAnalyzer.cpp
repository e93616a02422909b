#include "tools/DocAnalyzer.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "classlib/SafeOutputFile.h"

namespace {

using std::string_view;

// Loops other than the byte walks check for a stop and report progress at
// their first item and then at every 4096th.
constexpr size_t kCheckInterval = 4096;

// A stray tag start shows the text up to the end of the next tag; a run of
// starts with no end between them would repeat most of the file in each
// message, so each shows at most this much of it, and only the first
// kMaxStrayMessages get a message of their own: the report stays within a
// fixed amount whatever the number of stray starts.
constexpr size_t kMaxStrayTextShown = 1024;
constexpr size_t kMaxStrayMessages = 100;

// The attribute and value rows repeat the tag name, which the file holds once
// however many attributes follow it, and under a wide window entities overlap.
// There a text longer than this is cut and "..." added (texts with the same
// start share their rows), so that neither the report nor the work grows as
// a product of two lengths.
constexpr size_t kMaxRowNameLength = 64;

// Joins the parts of the attribute keys, so that one key printed into a table
// cell becomes two or three cells; it also decides the keys' order.
constexpr string_view kCellSeparator = "</td><td>";

constexpr const char* kControlNames[33] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "Space"};

constexpr const char* kQuitNotice = "<p>Quit at your request</p>\n";

// White space inside a tag: tags may run over several lines.
bool IsTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

string_view TrimLeading(string_view s) {
    size_t i = 0;
    while (i < s.size() && IsTagSpace(s[i])) ++i;
    return s.substr(i);
}

string_view TrimTrailing(string_view s) {
    size_t n = s.size();
    while (n > 0 && IsTagSpace(s[n - 1])) --n;
    return s.substr(0, n);
}

// The index of the first occurrence of what at or after from, or npos; an
// empty text is never found.
size_t FindText(string_view text, string_view what, size_t from) {
    if (what.empty() || from > text.size()) return string_view::npos;
    return text.find(what, from);
}

// The first occurrence of a text at or after a position that never moves
// back: each occurrence is searched for once, so a walk over the whole file
// stays linear however far apart the occurrences are.
class cForwardFinder {
public:
    cForwardFinder(string_view text, string_view what) : text_(text), what_(what) {}

    size_t From(size_t from) {
        if (!searched_ || (found_ != string_view::npos && found_ < from)) {
            found_ = FindText(text_, what_, from);
            searched_ = true;
        }
        return found_;
    }

private:
    string_view text_;
    string_view what_;
    size_t found_ = string_view::npos;
    bool searched_ = false;
};

// Reads a key made of parts joined by kCellSeparator byte by byte, without
// building the joined text.
class cJoinedKeyReader {
public:
    cJoinedKeyReader(const string_view* parts, int count) : parts_(parts), count_(count) {}

    // The next byte as an unsigned value, or -1 at the end.
    int Next() {
        for (;;) {
            string_view s = inSeparator_ ? kCellSeparator : parts_[part_];
            if (pos_ < s.size()) return static_cast<unsigned char>(s[pos_++]);
            pos_ = 0;
            if (inSeparator_) {
                inSeparator_ = false;
                ++part_;
            } else if (part_ + 1 < count_) {
                inSeparator_ = true;
            } else {
                return -1;
            }
        }
    }

private:
    const string_view* parts_;
    int count_;
    int part_ = 0;
    size_t pos_ = 0;
    bool inSeparator_ = false;
};

// Orders keys as their joined texts compare, byte by byte as unsigned values;
// keys whose joined texts are equal (possible only when a part holds the
// separator itself) stay apart and are ordered by their parts.
bool JoinedKeyLess(const string_view* a, const string_view* b, int count) {
    // Parts of equal length compare as the joined texts do; only where two
    // parts differ in length after a common start must the separator that
    // follows the shorter one take part.
    int i = 0;
    for (; i < count; ++i) {
        size_t n = std::min(a[i].size(), b[i].size());
        int c = n > 0 ? std::memcmp(a[i].data(), b[i].data(), n) : 0;
        if (c != 0) return c < 0;
        if (a[i].size() != b[i].size()) break;
    }
    if (i == count) return false;
    cJoinedKeyReader ra(a, count), rb(b, count);
    for (;;) {
        int x = ra.Next(), y = rb.Next();
        if (x != y) return x < y;
        if (x < 0) break;
    }
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

template <int N>
struct cKey {
    string_view parts[N];
    bool operator==(const cKey& o) const {
        for (int i = 0; i < N; ++i)
            if (parts[i] != o.parts[i]) return false;
        return true;
    }
};

template <int N>
struct cKeyHash {
    size_t operator()(const cKey<N>& k) const {
        size_t h = 0;
        for (int i = 0; i < N; ++i) h = h * 1000003u ^ std::hash<string_view>()(k.parts[i]);
        return h;
    }
};

template <int N>
struct cRow {
    cKey<N> key;
    int count;
};

// Counts keys with hashing and hands them back in the report's key order.
template <int N>
class cKeyCounter {
public:
    void Add(const cKey<N>& key, int n) { counts_[key] += n; }
    bool IsEmpty() const { return counts_.empty(); }

    std::vector<cRow<N>> SortedRows() const {
        std::vector<cRow<N>> rows;
        rows.reserve(counts_.size());
        for (const auto& [key, count] : counts_) rows.push_back({key, count});
        std::sort(rows.begin(), rows.end(), [](const cRow<N>& a, const cRow<N>& b) {
            if constexpr (N == 1) {
                return a.key.parts[0] < b.key.parts[0];
            } else {
                return JoinedKeyLess(a.key.parts, b.key.parts, N);
            }
        });
        return rows;
    }

private:
    std::unordered_map<cKey<N>, int, cKeyHash<N>> counts_;
};

// The longest prefix of at most limit bytes that does not cut a UTF-8 sequence.
string_view ClipUTF8(string_view s, size_t limit) {
    if (s.size() <= limit) return s;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

struct cDocAnalyzer::cTables {
    std::vector<cRow<1>> tagTexts;         // each distinct tag text, in key order
    std::vector<cRow<1>> tagNames;         // closing tags keep their '/'
    std::vector<cRow<2>> tagAttributes;    // name, attribute
    std::vector<cRow<3>> attributeValues;  // name, attribute, value
    std::unordered_map<string_view, int> tagNameCounts;

    // A row's text, cut to its first kMaxRowNameLength bytes and marked "..."
    // when longer; texts with the same start share one row. Tag names repeat
    // in every attribute row and entities may overlap (a wide window), so
    // uncut texts could make the work and the report grow with the square of
    // the file.
    string_view RowText(string_view text) {
        if (text.size() <= kMaxRowNameLength) return text;
        string_view start = ClipUTF8(text, kMaxRowNameLength);
        auto [it, added] = cutTextOf.try_emplace(start);
        if (added) it->second = cutTexts.emplace_back(std::string(start) + "...");
        return it->second;
    }

private:
    std::deque<std::string> cutTexts;
    std::unordered_map<string_view, string_view> cutTextOf;  // start of a long text -> its row
};

cDocAnalyzer::cDocAnalyzer() : tables(std::make_unique<cTables>()) {}

cDocAnalyzer::~cDocAnalyzer() = default;

void cDocAnalyzer::Status(const char* text) {
    if (progressDelegate) progressDelegate->UpdateStatusText(text);
}

bool cDocAnalyzer::Continue() {
    if (keepGoing.load(std::memory_order_relaxed)) return true;
    stopped = true;
    outputFile->Write(kQuitNotice);
    return false;
}

// Text from the file goes into the report with '&', '<' and '>' escaped, so
// an entity shows as written and no markup of the file enters the report.
void cDocAnalyzer::WriteEscaped(const char* text, size_t length) {
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            default:
                continue;
        }
        outputFile->Write(text + run, i - run);
        outputFile->Write(entity);
        run = i + 1;
    }
    outputFile->Write(text + run, length - run);
}

void cDocAnalyzer::ProgressPercent(const char* what, long long part, long long whole) {
    if (!progressDelegate) return;
    long long percent = whole > 0 ? part * 100 / whole : 0;
    char text[128];
    std::snprintf(text, sizeof text, "%s%lld%% complete.", what, percent);
    Status(text);
}

// Reads the whole input into fileText; false when it cannot be opened or
// read, is not a regular file or stream, or is too long for a string.
bool cDocAnalyzer::ReadInput() {
    std::FILE* f = std::fopen(inputPath.GetData(), "r");
    if (!f) return false;
    constexpr size_t kMaxLength = static_cast<size_t>(INT_MAX) - 2;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    // Room for the size the file claims and one byte more, so that reading
    // to the end usually needs no regrowth; streams of unknown size grow.
    size_t capacity = 4096;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<unsigned long long>(st.st_size) > kMaxLength) {
            std::fclose(f);
            return false;
        }
        capacity = static_cast<size_t>(st.st_size) + 1;
    }
    // Element 0 of the block is the string's share count; the text starts at 1.
    char* block = new char[capacity + 2];
    size_t length = 0;
    bool ok = true;
    for (;;) {
        if (length == capacity) {
            if (capacity > kMaxLength) {
                ok = false;
                break;
            }
            size_t grown = std::min(capacity * 2, kMaxLength + 1);
            char* bigger = new char[grown + 2];
            std::memcpy(bigger + 1, block + 1, length);
            delete[] block;
            block = bigger;
            capacity = grown;
        }
        size_t n = std::fread(block + 1 + length, 1, capacity - length, f);
        length += n;
        if (n == 0) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (!ok || length > kMaxLength) {
        delete[] block;
        return false;
    }
    block[1 + length] = 0;
    fileText.AdoptBlock(block, static_cast<int>(capacity + 2), static_cast<int>(length));
    return true;
}

int cDocAnalyzer::Analyze() {
    keepGoing = true;
    resultsPath.MakeEmpty();
    lineFeedsPath.MakeEmpty();
    if (inputPath.IsEmpty() || !ReadInput()) {
        keepGoing = false;
        return kAnalyzeNoInput;
    }

    resultsPath = inputPath + ".docanalyzer.htm";
    cSafeOutputFile report;
    if (!report.Create(resultsPath.GetData())) {
        fileText.Release();
        keepGoing = false;
        return kAnalyzeReportFailed;
    }
    outputFile = &report;
    stopped = false;
    tagsFound = false;
    tagsParsed = false;
    tables = std::make_unique<cTables>();

    outputFile->Write("<html>\n<head>\n<title>Document Analysis: ");
    WriteEscaped(resultsPath.GetData(), resultsPath.GetLength());
    outputFile->Write("</title>\n</head>\n<body>\n<p>Processing file: ");
    WriteEscaped(inputPath.GetData(), inputPath.GetLength());
    outputFile->Printf("</p>\n<p>File length: %ld bytes</p>\n<p>&nbsp;</p>\n",
                       static_cast<long>(fileText.GetLength()));

    CharacterSection();
    if (analyzeEntities) EntitySection();
    if (analyzeTags) {
        TagSection();
        AttributeSection();
        ValueSection();
    }
    outputFile->Write("</body>\n</html>\n");

    bool written = report.Commit();
    outputFile = nullptr;
    tables = std::make_unique<cTables>();  // the rows point into fileText
    fileText.Release();
    if (!written) {
        keepGoing = false;
        return kAnalyzeReportFailed;
    }
    Status("Done!");
    keepGoing = false;
    return kAnalyzeOK;
}

// ---- characters ----------------------------------------------------------------

// Counts every byte by its value, checking for a stop once every hundredth
// of the text (every byte of a text shorter than 100 bytes).
bool cDocAnalyzer::CountBytes(long long* counts) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(fileText.GetData());
    size_t length = static_cast<size_t>(fileText.GetLength());
    size_t step = std::max<size_t>(1, length / 100);
    for (size_t start = 0; start < length; start += step) {
        if (!Continue()) return false;
        size_t end = std::min(length, start + step);
        for (size_t i = start; i < end; ++i) ++counts[p[i]];
    }
    return true;
}

// Counts the UTF-8 characters in order of first appearance and notes whether
// a lead byte was not followed by its continuation bytes.
bool cDocAnalyzer::CountUTF8Characters() {
    Status("Counting UTF8/Unicode characters");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(fileText.GetData());
    size_t length = static_cast<size_t>(fileText.GetLength());
    size_t step = std::max<size_t>(1, length / 100);
    size_t nextCheck = 0;
    std::vector<unsigned int> codes;
    std::vector<long long> counts;
    std::vector<int> bmpIndex(0x10000, -1);  // code below 0x10000 -> row
    std::unordered_map<unsigned int, int> otherIndex;
    bool invalid = false;
    size_t i = 0;
    while (i < length) {
        if (i >= nextCheck) {
            if (!Continue()) return false;
            nextCheck = i + step;
        }
        if (p[i] < 0x80) {
            // Runs of ASCII are passed over eight bytes at a time.
            ++i;
            uint64_t word;
            while (i + 8 <= length && i < nextCheck) {
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ull) break;
                i += 8;
            }
            continue;
        }
        if (p[i] < 0xC0 || p[i] > 0xF7) {  // lone continuation bytes, 0xF8 up
            ++i;
            continue;
        }
        int expected = cQString::UTF8SequenceLength(p[i]);
        unsigned int code = 0;
        // The text is terminated, so the decoder stops at its end at the latest.
        int used = cQString::DecodeUTF8Char(p + i, &code);
        if (used != expected) {
            invalid = true;
            i += static_cast<size_t>(std::max(used, 1));
            continue;
        }
        int* slot = nullptr;
        if (code < 0x10000) {
            slot = &bmpIndex[code];
        } else {
            slot = &otherIndex.try_emplace(code, -1).first->second;
        }
        if (*slot < 0) {
            *slot = static_cast<int>(codes.size());
            codes.push_back(code);
            counts.push_back(0);
        }
        ++counts[static_cast<size_t>(*slot)];
        i += static_cast<size_t>(used);
    }
    if (invalid) {
        outputFile->Write(
            "<p><b>Some characters do not appear to be UTF8-encoded.<br />Your book will not be "
            "converted correctly by VolumeForge.<br />Verify that your file is being saved as "
            "UTF8.</b></p>\n");
    }
    if (!codes.empty()) {
        Status("Reporting UTF8/Unicode character counts");
        outputFile->Write(
            "<p>Count of UTF8 character</p>\n<table border=1 cellpadding=0 cellspacing=0>\n"
            "<tr><td>Unicode</td><td>Char</td><td>Count</td></tr>\n");
        for (size_t k = 0; k < codes.size(); ++k) {
            outputFile->Printf("<tr><td>%u (%04x)</td><td>&#%u;</td><td>%lld</td></tr>\n", codes[k],
                               codes[k], codes[k], counts[k]);
        }
        outputFile->Write("</table>\n");
    }
    return true;
}

// A file with carriage returns and no line feed gets a copy with line feeds;
// the later sections then see line feeds too.
void cDocAnalyzer::WriteLineFeedCopy() {
    cQString copyPath = inputPath + ".linefeeds.txt";
    cSafeOutputFile copy;
    if (!copy.Create(copyPath.GetData())) return;
    char* text = fileText.GetData();
    size_t length = static_cast<size_t>(fileText.GetLength());
    std::replace(text, text + length, '\r', '\n');
    copy.WriteRaw(text, length);
    if (!copy.Commit()) {
        // Nothing is said about a copy that could not be made, and the later
        // sections see the file as it is; it had no line feed of its own.
        std::replace(text, text + length, '\n', '\r');
        return;
    }
    lineFeedsPath = copyPath;
    outputFile->Write(
        "<p><b>File has old end-of-line characters as used by Apple II and Mac OS up to version "
        "9 (carriage-return). A copy of the file with OS X end-of-line characters (linefeed) was "
        "written to ");
    WriteEscaped(copyPath.GetData(), copyPath.GetLength());
    outputFile->Write(
        ".That file is more compatible with modern OS X and Windows apps, and should be used "
        "to create your book in VolumeForge.</b></p>");
}

void cDocAnalyzer::CharacterSection() {
    Status("Counting characters");
    long long counts[256] = {};
    if (!CountBytes(counts)) return;

    Status("Reporting character counts...");
    outputFile->Write(
        "<p>Count of each character</p>\n<table border=1 cellpadding=0 cellspacing=0>\n"
        "<tr><td>ASCII</td><td>Char</td><td>Count</td></tr>\n");
    for (int c = 0; c < 128; ++c) {
        if (counts[c] == 0) continue;
        if (c <= 32) {
            outputFile->Printf("<tr><td>%d</td><td>%s</td><td>%lld</td></tr>\n", c,
                               kControlNames[c], counts[c]);
        } else if (c == 127) {
            outputFile->Printf("<tr><td>127</td><td>DEL</td><td>%lld</td></tr>\n", counts[c]);
        } else {
            outputFile->Printf("<tr><td>%d</td><td>", c);
            if (c == '<') {
                outputFile->Write("&lt;");
            } else {
                char ch = static_cast<char>(c);
                outputFile->Write(&ch, 1);
            }
            outputFile->Printf("</td><td>%lld</td></tr>\n", counts[c]);
        }
    }
    outputFile->Write("</table>\n<p>&nbsp;</p>\n");

    bool anyHigh = false;
    for (int c = 128; c < 256; ++c) anyHigh = anyHigh || counts[c] > 0;
    if (anyHigh && !CountUTF8Characters()) return;

    if (counts[size_t{'\n'}] == 0 && counts[size_t{'\r'}] > 0) WriteLineFeedCopy();
}

// ---- entities ------------------------------------------------------------------

void cDocAnalyzer::EntitySection() {
    string_view text(fileText.GetData(), static_cast<size_t>(fileText.GetLength()));
    string_view start(entityStart.GetData(), static_cast<size_t>(entityStart.GetLength()));
    string_view end(entityEnd.GetData(), static_cast<size_t>(entityEnd.GetLength()));
    cKeyCounter<1> entities;
    // The next closing text after each start; it must begin at most
    // entityMaxLength bytes after the start.
    cForwardFinder ends(text, end);
    size_t occurrence = 0;
    for (size_t s = FindText(text, start, 0); s != string_view::npos;
         s = FindText(text, start, s + 1), ++occurrence) {
        if (occurrence % kCheckInterval == 0) {
            ProgressPercent("Counting character entities: ", static_cast<long long>(s),
                            static_cast<long long>(text.size()));
            if (!Continue()) return;
        }
        if (entityMaxLength < 0) continue;
        size_t e = ends.From(s + start.size());
        if (e == string_view::npos || e - s > static_cast<size_t>(entityMaxLength)) continue;
        entities.Add({{tables->RowText(text.substr(s, e + 1 - s))}}, 1);
    }
    outputFile->Write("<p>Count of character entities</p>\n");
    std::vector<cRow<1>> rows = entities.SortedRows();
    WriteCountTable(rows.data(), rows.size());
}

// ---- tags ----------------------------------------------------------------------

bool cDocAnalyzer::CollectTags() {
    if (tagsFound) return true;
    string_view text(fileText.GetData(), static_cast<size_t>(fileText.GetLength()));
    string_view start(tagStart.GetData(), static_cast<size_t>(tagStart.GetLength()));
    string_view end(tagEnd.GetData(), static_cast<size_t>(tagEnd.GetLength()));
    cKeyCounter<1> texts;
    size_t occurrence = 0;
    size_t strays = 0;
    cForwardFinder ends(text, end);
    for (size_t a = FindText(text, start, 0); a != string_view::npos; ++occurrence) {
        if (occurrence % kCheckInterval == 0) {
            ProgressPercent("Finding tags: ", static_cast<long long>(a),
                            static_cast<long long>(text.size()));
            if (!Continue()) return false;
        }
        size_t b = a + start.size();
        size_t c = FindText(text, start, b);
        size_t d = ends.From(b);
        if (d == string_view::npos) break;
        string_view tag = text.substr(a, d + end.size() - a);
        if (c != string_view::npos && c < d) {
            if (strays++ < kMaxStrayMessages) {
                outputFile->Write(
                    "<!-- If you are viewing the source of this html document, note that "
                    "ampersands, less than, and greater than have been replaced with character "
                    "entities to make it read correclty in your browser. -->\n<p>File contains "
                    "stray tag start sequences: ");
                string_view shown = ClipUTF8(tag, kMaxStrayTextShown);
                WriteEscaped(shown.data(), shown.size());
                if (shown.size() < tag.size()) outputFile->Write("...");
                outputFile->Write("</p>\n");
            }
        } else {
            texts.Add({{tag}}, 1);
        }
        a = c;
    }
    if (strays > kMaxStrayMessages) {
        outputFile->Printf("<p>File contains %zu more stray tag start sequences, not shown.</p>\n",
                           strays - kMaxStrayMessages);
    }
    tables->tagTexts = texts.SortedRows();
    tagsFound = true;
    return true;
}

bool cDocAnalyzer::ParseTags() {
    if (tagsParsed) return true;
    cKeyCounter<1> names;
    cKeyCounter<2> attributes;
    cKeyCounter<3> values;
    const std::vector<cRow<1>>& tagTexts = tables->tagTexts;
    for (size_t entry = 0; entry < tagTexts.size(); ++entry) {
        if (entry % kCheckInterval == 0) {
            ProgressPercent("Parsing tags: ", static_cast<long long>(entry),
                            static_cast<long long>(tagTexts.size()));
            if (!Continue()) return false;
        }
        string_view tag = tagTexts[entry].key.parts[0];
        int n = tagTexts[entry].count;
        string_view body = tag.substr(static_cast<size_t>(tagStart.GetLength()));
        body = TrimTrailing(body.substr(0, body.size() - static_cast<size_t>(tagEnd.GetLength())));
        size_t nameEnd = 0;
        while (nameEnd < body.size() && !IsTagSpace(body[nameEnd])) ++nameEnd;
        string_view name = body.substr(0, nameEnd);
        names.Add({{name}}, n);
        string_view rowName = tables->RowText(name);
        string_view rest = TrimLeading(body.substr(nameEnd));
        while (!rest.empty()) {
            size_t equals = rest.find('=');
            if (equals == string_view::npos) equals = rest.size();
            // An attribute without a value joins the next one: the attribute
            // runs to the next '='.
            string_view attribute = TrimTrailing(rest.substr(0, equals));
            rest = TrimLeading(rest.substr(equals));
            string_view value;
            if (!rest.empty() && rest[0] == '=') {
                rest = TrimLeading(rest.substr(1));
                size_t valueEnd;
                if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
                    char quote = rest[0];
                    rest = rest.substr(1);
                    valueEnd = rest.find(quote);
                    if (valueEnd == string_view::npos) {
                        outputFile->Write("<p>Unterminated attribute value: ");
                        WriteEscaped(tag.data(), tag.size());
                        outputFile->Write("</p>\n");
                    }
                } else {
                    valueEnd = 0;
                    while (valueEnd < rest.size() && !IsTagSpace(rest[valueEnd])) ++valueEnd;
                }
                if (valueEnd >= rest.size()) {
                    value = rest;
                    rest = string_view();
                } else {
                    value = rest.substr(0, valueEnd);
                    rest = TrimLeading(rest.substr(valueEnd + 1));
                }
            }
            attributes.Add({{rowName, attribute}}, n);
            values.Add({{rowName, attribute, value}}, n);
        }
    }
    tables->tagNames = names.SortedRows();
    tables->tagAttributes = attributes.SortedRows();
    tables->attributeValues = values.SortedRows();
    tables->tagNameCounts.clear();
    tables->tagNameCounts.reserve(tables->tagNames.size());
    for (const cRow<1>& row : tables->tagNames) tables->tagNameCounts[row.key.parts[0]] = row.count;
    tagsParsed = true;
    return true;
}

void cDocAnalyzer::TagSection() {
    if (!CollectTags() || !ParseTags()) return;
    outputFile->Write("<p>Count of tags</p>\n");
    if (openCloseTable) {
        WriteOpenCloseTable();
    } else {
        WriteCountTable(tables->tagNames.data(), tables->tagNames.size());
    }
}

void cDocAnalyzer::AttributeSection() {
    outputFile->Write("<p>Count of tag attributes</p>\n");
    WriteCountTable(tables->tagAttributes.data(), tables->tagAttributes.size());
}

void cDocAnalyzer::ValueSection() {
    outputFile->Write("<p>Count of tag attribute values</p>\n");
    WriteCountTable(tables->attributeValues.data(), tables->attributeValues.size());
}

template <typename Row>
void cDocAnalyzer::WriteCountTable(const Row* rows, size_t count) {
    Status("Saving results");
    outputFile->Write("\n<table border=1 cellpadding=0 cellspacing=0>\n");
    for (size_t i = 0; i < count; ++i) {
        if (i % kCheckInterval == 0 && !Continue()) return;
        outputFile->Write("<tr><td>");
        const auto& parts = rows[i].key.parts;
        for (size_t k = 0; k < std::size(parts); ++k) {
            if (k > 0) outputFile->Write(kCellSeparator.data(), kCellSeparator.size());
            WriteEscaped(parts[k].data(), parts[k].size());
        }
        outputFile->Printf("</td><td>%d</td></tr>\n", rows[i].count);
    }
    outputFile->Write("</table>\n<p>&nbsp;</p>\n");
}

void cDocAnalyzer::WriteOpenCloseTable() {
    Status("Saving results");
    outputFile->Write(
        "\n<table border=1 cellpadding=3 cellspacing=0>\n"
        "<tr><th>Tag name</th><th>Open tag count</th><th>Close tag count</th>"
        "<th>Difference</th></tr>\n");
    const std::vector<cRow<1>>& names = tables->tagNames;
    auto writeRow = [this](string_view name, long long open, long long close) {
        outputFile->Write("<tr><td>");
        WriteEscaped(name.data(), name.size());
        outputFile->Printf("</td><td>%lld</td><td>%lld</td><td>%lld</td></tr>\n", open, close,
                           open - close);
    };
    std::string closing;
    size_t item = 0;
    for (const cRow<1>& row : names) {
        string_view name = row.key.parts[0];
        if (!name.empty() && name[0] == '/') continue;
        if (item++ % kCheckInterval == 0 && !Continue()) return;
        closing.assign(1, '/');
        closing.append(name);
        auto found = tables->tagNameCounts.find(closing);
        writeRow(name, row.count, found == tables->tagNameCounts.end() ? 0 : found->second);
    }
    outputFile->Write("<tr><td colspan=\"4\">Close tags with no open tags:</td></tr>\n");
    item = 0;
    for (const cRow<1>& row : names) {
        string_view name = row.key.parts[0];
        if (name.empty() || name[0] != '/') continue;
        if (item++ % kCheckInterval == 0 && !Continue()) return;
        if (tables->tagNameCounts.count(name.substr(1)) == 0) writeRow(name, 0, row.count);
    }
    outputFile->Write("</table>\n<p>&nbsp;</p>\n");
}
