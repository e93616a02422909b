// Source assembly: the source file and its include files read line by line
// into one text for the token source, with the line map that leads every
// offset back to a file and a line.
//
// A file is read whole and walked line by line. Most lines need nothing but
// to be copied: the soft hyphens, include comments and replacement patterns
// are searched ahead over the whole file, each search resuming where its last
// hit was, so a line is looked at closely only when one of them lies in it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/VolumeForge.h"
#include "html/HTMLTagAttributes.h"
#include "html/ParseTag.h"

namespace {

// Deepest nesting of include files below the source.
constexpr size_t kMaxIncludeDepth = 32;
// Longest assembled text: offsets into it are signed 32-bit.
constexpr int64_t kMaxSourceText = INT32_MAX - 1;

constexpr size_t kNone = static_cast<size_t>(-1);

const char kSoftHyphen[] = "\xC2\xAD";
const char kIncludeWord[] = "#include ";  // matched ignoring case
const char kIncludedLine[] = "<!-- included file above -->";

bool IsIncludeWordAt(const char* p) {
    static constexpr size_t n = sizeof kIncludeWord - 1;
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        if (c != kIncludeWord[i]) return false;
    }
    return true;
}

// First "#include " (ignoring case) in [from, end), kNone when none.
size_t FindIncludeWord(const char* data, size_t from, size_t end) {
    static constexpr size_t n = sizeof kIncludeWord - 1;
    while (from + n <= end) {
        const void* hash = std::memchr(data + from, '#', end - n + 1 - from);
        if (!hash) return kNone;
        const size_t at = static_cast<const char*>(hash) - data;
        if (IsIncludeWordAt(data + at)) return at;
        from = at + 1;
    }
    return kNone;
}

size_t FindBytes(const char* data, size_t from, size_t end, const char* pattern, size_t n) {
    if (n == 0 || from > end || end - from < n) return kNone;
    const void* hit = memmem(data + from, end - from, pattern, n);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : kNone;
}

// The next occurrence of one pattern in a file, searched again only once
// reading has passed it.
struct cNextHit {
    size_t at = 0;
    bool known = false;

    template <typename Search>
    size_t From(size_t from, Search search) {
        if (!known || (at != kNone && at < from)) {
            at = search(from);
            known = true;
        }
        return at;
    }
};

// The leading decimal digits of an attribute value; a missing or negative
// value, or none, counts as 0, and a value past the int range as its largest.
int LeadingNumber(const cQString& value) {
    const char* p = value.GetData();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '-') return 0;
    if (*p == '+') ++p;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

// Replaces every occurrence of find in line by with, left to right; false
// (line unchanged) when the result would be too long for the source text.
bool ReplaceAll(cQString& line, const char* find, size_t n, const char* with, size_t r,
                std::string& scratch) {
    const char* data = line.GetData();
    const size_t length = static_cast<size_t>(line.GetLength());
    size_t hit = FindBytes(data, 0, length, find, n);
    if (hit == kNone) return true;
    scratch.clear();
    size_t from = 0;
    while (hit != kNone) {
        scratch.append(data + from, hit - from);
        scratch.append(with, r);
        if (scratch.size() > static_cast<size_t>(kMaxSourceText)) return false;
        from = hit + n;
        hit = FindBytes(data, from, length, find, n);
    }
    scratch.append(data + from, length - from);
    if (scratch.size() > static_cast<size_t>(kMaxSourceText)) return false;
    line.MakeEmpty();
    line.Append(scratch.data(), static_cast<int>(scratch.size()));
    return true;
}

// The pairs applied in order; false when a line grows past the text's limit.
bool ReplaceInLine(cQString& line, const cQObjectArray<cQString>& replace,
                   const cQObjectArray<cQString>& with) {
    std::string scratch;
    const int pairs = std::min(replace.GetSize(), with.GetSize());
    for (int i = 0; i < pairs; ++i) {
        const cQString* find = replace.GetAt(i);
        const cQString* by = with.GetAt(i);
        if (!find || find->IsEmpty()) continue;
        const char* w = by ? by->GetData() : "";
        const size_t r = by ? static_cast<size_t>(by->GetLength()) : 0;
        if (!ReplaceAll(line, find->GetData(), static_cast<size_t>(find->GetLength()), w, r,
                        scratch))
            return false;
    }
    return true;
}

void RemoveSoftHyphens(cQString& line) {
    char* data = line.GetData();
    const int length = line.GetLength();
    int out = 0;
    for (int i = 0; i < length; ++i) {
        if (data[i] == kSoftHyphen[0] && i + 1 < length && data[i + 1] == kSoftHyphen[1]) {
            ++i;
            continue;
        }
        data[out++] = data[i];
    }
    line.Truncate(out);
}

// Reads the whole file into buffer; 0 or an errno.
int ReadWhole(int fd, size_t expected, std::string& buffer) {
    buffer.resize(expected);
    size_t filled = 0;
    for (;;) {
        if (filled == buffer.size()) {
            if (buffer.size() > static_cast<size_t>(kMaxSourceText)) return EFBIG;
            buffer.resize(std::max<size_t>(buffer.size() * 2, 4096));
        }
        const ssize_t n = read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    buffer.resize(filled);
    return filled > static_cast<size_t>(kMaxSourceText) ? EFBIG : 0;
}

// The line map doubles when full (a fixed step would copy it quadratically).
void GrowLineMap(cQInt32Array& map) {
    const int64_t capacity = std::max(map.GetCapacity(), 1000);
    map.SetSize(static_cast<int>(std::min<int64_t>(capacity * 2, INT32_MAX)));
}

class cFileDescriptor {
public:
    explicit cFileDescriptor(int fd) : fd_(fd) {}
    ~cFileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    cFileDescriptor(const cFileDescriptor&) = delete;
    cFileDescriptor& operator=(const cFileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

void cVolumeForge::AddRun(const char* path, int fileLine) {
    cQString entry;
    entry.FormatInteger(lineCount + 1);
    entry += '|';
    entry += path;
    sourceFiles.Add(entry);
    runFirstLines_.Add(lineCount + 1);
    runFileLines_.Add(fileLine);
}

bool cVolumeForge::NamesInput(const char* path) const {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    for (const cFileId& f : inputFiles_)
        if (f.device == st.st_dev && f.inode == st.st_ino) return true;
    return false;
}

// Appends a processed line and its blank; the text doubles where the file's
// reservation falls short (replacements may lengthen lines).
bool cVolumeForge::AppendLine(cQString& text, const char* line, int length, const char* path) {
    const int64_t needed = static_cast<int64_t>(text.GetLength()) + length + 1;
    if (needed > kMaxSourceText) {
        failureDetail = "the assembled source passes 2 GB at '";
        failureDetail += path;
        failureDetail += "'";
        return false;
    }
    text.AppendGrowing(line, length);
    text.AppendGrowing(" ", 1);
    return true;
}

// An include comment on the line: reads the file it names and replaces the
// line. False when the line is no include comment; *result is then 0, else
// the reading's result.
bool cVolumeForge::IncludeLine(cQString& line, cQString& text, const char* path, int fileLine,
                               uint32_t* result) {
    *result = kBuildOK;
    const int comment = line.Find("<!--");
    if (comment < 0) return false;
    int32_t tagId = 0;
    cHTMLTagAttributes attributes;
    ParseTag(line.GetData() + comment, line.GetLength() - comment, tagId, attributes);
    if (!attributes.Has("#include") || !attributes.Has("file")) return false;
    cQString includePath = inputFolder;
    includePath += attributes.GetValue("file");
    const int tocOffset = LeadingNumber(attributes.GetValue("tocoffset"));
    const int hOffset = LeadingNumber(attributes.GetValue("hoffset"));
    *result = ReadSource(includePath.GetData(), text, tocOffset, hOffset);
    if (*result != kBuildOK) return true;
    line = kIncludedLine;
    AddRun(path, fileLine);
    return true;
}

uint32_t cVolumeForge::ReadSource(const char* path, cQString& text, int tocOffset, int hOffset) {
    auto fail = [&](const char* reason, int error) {
        failureDetail = "'";
        failureDetail += path;
        failureDetail += "' ";
        failureDetail += reason;
        if (error) {
            failureDetail += ": ";
            failureDetail += std::strerror(error);
        }
        return kBuildNoSource;
    };
    if (openChain_.size() > kMaxIncludeDepth)
        return fail("is included more than 32 levels deep", 0);
    // Not blocking, so that a FIFO is refused instead of waited on.
    cFileDescriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return fail("cannot be opened", errno);
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) return fail("cannot be read", errno);
    if (!S_ISREG(st.st_mode)) return fail("is not a regular file", 0);
    for (const cFileId& open : openChain_)
        if (open.device == st.st_dev && open.inode == st.st_ino) return fail("includes itself", 0);
    if (st.st_size > kMaxSourceText) return fail("is larger than 2 GB", 0);

    std::string buffer;
    if (int error = ReadWhole(fd.Get(), static_cast<size_t>(st.st_size), buffer))
        return error == EFBIG ? fail("is larger than 2 GB", 0) : fail("cannot be read", error);
    inputFiles_.push_back({st.st_dev, st.st_ino});
    openChain_.push_back({st.st_dev, st.st_ino});
    struct cPop {
        std::vector<cFileId>& chain;
        ~cPop() { chain.pop_back(); }
    } pop{openChain_};

    // Room for the whole file, so its lines append without copying the text;
    // at least doubling, so that many small include files copy it only a few
    // times.
    const int64_t room = static_cast<int64_t>(text.GetLength()) + buffer.size() + 100;
    if (room >= text.GetCapacity()) {
        const int64_t grown = std::max<int64_t>(room + 1, 2 * int64_t{text.GetCapacity()});
        text.Reserve(static_cast<int>(std::min<int64_t>(grown, INT32_MAX - 1)));
    }
    AddRun(path, 1);

    const char* data = buffer.data();
    const size_t size = buffer.size();
    const bool offsets = tocOffset > 0 || hOffset > 0;
    const int pairs = std::min(replaceStrings.GetSize(), withStrings.GetSize());
    cNextHit softHyphen, include;
    std::vector<cNextHit> patterns(static_cast<size_t>(std::max(pairs, 0)));
    cQString line;
    int fileLine = 0;
    size_t pos = 0;
    while (pos < size) {
        if (Cancelled()) break;
        const void* newline = std::memchr(data + pos, '\n', size - pos);
        const size_t lineEnd = newline ? static_cast<const char*>(newline) - data : size;
        const size_t next = newline ? lineEnd + 1 : size;
        size_t end = lineEnd;
        while (end > pos && (data[end - 1] == '\r' || data[end - 1] == '\n')) --end;
        ++fileLine;

        // Does anything lie in this line that could change it?
        auto within = [&](size_t at, size_t n) { return at != kNone && at + n <= end; };
        bool plain = !offsets;
        if (plain) {
            plain =
                !within(softHyphen.From(pos,
                                        [&](size_t from) {
                                            return FindBytes(data, from, size, kSoftHyphen, 2);
                                        }),
                        2) &&
                !within(include.From(
                            pos, [&](size_t from) { return FindIncludeWord(data, from, size); }),
                        sizeof kIncludeWord - 1);
        }
        for (int i = 0; plain && i < pairs; ++i) {
            const cQString* find = replaceStrings.GetAt(i);
            if (!find || find->IsEmpty()) continue;
            const size_t n = static_cast<size_t>(find->GetLength());
            plain = !within(
                patterns[static_cast<size_t>(i)].From(
                    pos,
                    [&](size_t from) { return FindBytes(data, from, size, find->GetData(), n); }),
                n);
        }

        if (plain) {
            ++lineCount;
            if (lineCount >= lineMap.GetCapacity()) GrowLineMap(lineMap);
            lineMap.SetAtGrow(lineCount, text.GetLength());
            if (end > pos && !AppendLine(text, data + pos, static_cast<int>(end - pos), path))
                return kBuildNoSource;
            pos = next;
            continue;
        }

        line.MakeEmpty();
        line.Append(data + pos, static_cast<int>(end - pos));
        RemoveSoftHyphens(line);
        if (line.Find(kIncludeWord, 0, true) >= 0) {
            uint32_t result = kBuildOK;
            if (IncludeLine(line, text, path, fileLine, &result) && result != kBuildOK)
                return result;
        }
        ++lineCount;
        if (lineCount >= lineMap.GetCapacity()) GrowLineMap(lineMap);
        lineMap.SetAtGrow(lineCount, text.GetLength());
        if (!line.IsEmpty()) {
            AddIncludeOffsets(line, tocOffset, hOffset);
            if (!ReplaceInLine(line, replaceStrings, withStrings) ||
                !AppendLine(text, line.GetData(), line.GetLength(), path)) {
                if (failureDetail.IsEmpty()) failureDetail = "the assembled source passes 2 GB";
                return kBuildNoSource;
            }
        }
        pos = next;
    }
    return kBuildOK;
}

void cVolumeForge::ApplyReplacements(cQString& line) const {
    ReplaceInLine(line, replaceStrings, withStrings);
}

void AddIncludeOffsets(cQString& line, int tocOffset, int hOffset) {
    if (tocOffset <= 0 && hOffset <= 0) return;
    cQString suffix = " _tocoffset=";
    suffix.FormatInteger(tocOffset, 10, true);
    suffix += " _hoffset=";
    suffix.FormatInteger(hOffset, 10, true);
    char tag[4] = {'<', 'h', '0', 0};
    for (char level = '1'; level <= '9'; ++level) {
        tag[2] = level;
        if (line.Find(tag) < 0) continue;
        cQString with = tag;
        with += suffix;
        line.Replace(tag, with.GetData());
    }
}

int cVolumeForge::FindLine(int32_t offset) const {
    const int n = lineMap.GetSize();
    if (n == 0) return -1;
    const int32_t* map = lineMap.GetData();
    // The last line starting at or before the offset; empty lines share the
    // offset of the line after them, so the last of equal entries wins.
    const int32_t* after = std::upper_bound(map, map + n, offset);
    return after == map ? -1 : static_cast<int>(after - map - 1);
}

cQString cVolumeForge::SourcePosition(int32_t offset) const {
    int line = FindLine(offset);
    if (line < 0) line = 1;
    cQString out;
    int number = line;
    const int runs = runFirstLines_.GetSize();
    const int32_t* first = runFirstLines_.GetData();
    const int32_t* after = runs > 0 ? std::upper_bound(first, first + runs, line) : first;
    if (runs > 0 && after != first) {
        const int run = static_cast<int>(after - first - 1);
        const cQString* entry = sourceFiles.GetAt(run);
        if (entry) {
            const int bar = entry->Find('|');
            if (bar >= 0) out.Append(entry->GetData() + bar + 1);
        }
        number = runFileLines_.GetAt(run) + (line - first[run]);
    }
    out += " Line ";
    out.FormatInteger(number, 10, true);
    return out;
}

void EscapeHighBytes(cQString& text) {
    int high = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned char>(text.GetData()[i]) >= 0x80) ++high;
    if (high == 0) return;
    cQString out;
    out.Reserve(text.GetLength() + high * 6 + 1);
    char reference[8];
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text.GetData()[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const int n = std::snprintf(reference, sizeof reference, "&#%u;", c);
        out.Append(reference, n);
    }
    text = out;
}
