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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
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

// First occurrence of pattern in [from, end), kNone when none. Sixteen
// candidate starts at a time are tested on the pattern's first and last byte
// together, and only those that pass are compared whole: several times the
// speed of memmem on short patterns in markup.
size_t FindBytes(const char* data, size_t from, size_t end, const char* pattern, size_t n) {
    if (n == 0 || from > end || end - from < n) return kNone;
    if (n == 1) {
        const void* hit = std::memchr(data + from, pattern[0], end - from);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : kNone;
    }
    size_t i = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(pattern[0]);
    const __m128i last = _mm_set1_epi8(pattern[n - 1]);
    for (; i + n - 1 + 16 <= end; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + at + 1, pattern + 1, n - 2) == 0) return at;
            mask &= mask - 1;
        }
    }
#endif
    const void* hit = memmem(data + i, end - i, pattern, n);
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

// Replaces every occurrence of find in line by with, left to right (the
// result goes through spare, which is swapped in); false, line unchanged,
// when the result would be too long for the source text.
bool ReplaceAll(std::string& line, const cQString& find, const cQString& with, std::string& spare) {
    const size_t n = static_cast<size_t>(find.GetLength());
    size_t hit = FindBytes(line.data(), 0, line.size(), find.GetData(), n);
    if (hit == kNone) return true;
    spare.clear();
    size_t from = 0;
    while (hit != kNone) {
        spare.append(line, from, hit - from);
        spare.append(with.GetData(), static_cast<size_t>(with.GetLength()));
        if (spare.size() > static_cast<size_t>(kMaxSourceText)) return false;
        from = hit + n;
        hit = FindBytes(line.data(), from, line.size(), find.GetData(), n);
    }
    spare.append(line, from, std::string::npos);
    if (spare.size() > static_cast<size_t>(kMaxSourceText)) return false;
    line.swap(spare);
    return true;
}

// The pairs from firstPair on applied in order; false when a line grows past
// the text's limit.
bool ReplaceInLine(std::string& line, const cQObjectArray<cQString>& replace,
                   const cQObjectArray<cQString>& with, int firstPair, std::string& spare) {
    const int pairs = std::min(replace.GetSize(), with.GetSize());
    for (int i = firstPair; i < pairs; ++i) {
        const cQString* find = replace.GetAt(i);
        const cQString* by = with.GetAt(i);
        if (!find || find->IsEmpty()) continue;
        if (!ReplaceAll(line, *find, by ? *by : cQString(), spare)) return false;
    }
    return true;
}

void RemoveSoftHyphens(std::string& line) {
    size_t out = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == kSoftHyphen[0] && i + 1 < line.size() && line[i + 1] == kSoftHyphen[1]) {
            ++i;
            continue;
        }
        line[out++] = line[i];
    }
    line.resize(out);
}

// A file's bytes, read whole (one byte of room past the expected size lets
// the read that finds the end need no growth).
struct cFileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;

    // 0 or an errno; EFBIG past the longest source text.
    int Read(int fd, size_t expected) {
        size_t capacity = expected + 1;
        data.reset(new char[capacity]);
        for (;;) {
            if (size == capacity) {
                if (capacity > static_cast<size_t>(kMaxSourceText)) return EFBIG;
                std::unique_ptr<char[]> grown(new char[capacity * 2]);
                std::memcpy(grown.get(), data.get(), size);
                data = std::move(grown);
                capacity *= 2;
            }
            const ssize_t n = read(fd, data.get() + size, capacity - size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) break;
            size += static_cast<size_t>(n);
        }
        return size > static_cast<size_t>(kMaxSourceText) ? EFBIG : 0;
    }
};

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

// One more line, starting at that offset of the text. The line map doubles
// when full (its fixed grow step would copy it quadratically); false past the
// most lines a map can number.
bool cVolumeForge::CountLine(int32_t offset, const char* path) {
    if (lineCount >= INT32_MAX - 1) {
        SetFailureDetail(path, "brings the source to more lines than it can number");
        return false;
    }
    ++lineCount;
    if (lineCount >= lineMap.GetCapacity()) {
        const int64_t capacity = std::max(lineMap.GetCapacity(), 1000);
        lineMap.SetSize(static_cast<int>(std::min<int64_t>(capacity * 2, INT32_MAX)));
    }
    lineMap.SetAtGrow(lineCount, offset);
    return true;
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
        SetFailureDetail(path, "makes the assembled source larger than 2 GB");
        return false;
    }
    text.Append(line, length);
    text.Append(" ", 1);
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
        SetFailureDetail(path, reason, error);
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

    cFileBytes buffer;
    if (int error = buffer.Read(fd.Get(), static_cast<size_t>(st.st_size)))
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
    const int64_t room = static_cast<int64_t>(text.GetLength()) + buffer.size + 100;
    if (room >= text.GetCapacity()) {
        const int64_t grown = std::max<int64_t>(room + 1, 2 * int64_t{text.GetCapacity()});
        text.Reserve(static_cast<int>(std::min<int64_t>(grown, INT32_MAX - 1)));
    }
    AddRun(path, 1);

    const char* data = buffer.data.get();
    const size_t size = buffer.size;
    const bool offsets = tocOffset > 0 || hOffset > 0;
    const int pairs = std::min(replaceStrings.GetSize(), withStrings.GetSize());
    cNextHit softHyphen, include;
    std::vector<cNextHit> patterns(static_cast<size_t>(std::max(pairs, 0)));
    std::string line, spare;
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

        // What lies in this line that could change it?
        auto within = [&](size_t at, size_t n) { return at != kNone && at + n <= end; };
        const bool soft = within(
            softHyphen.From(
                pos, [&](size_t from) { return FindBytes(data, from, size, kSoftHyphen, 2); }),
            2);
        const bool maybeInclude = within(
            include.From(pos, [&](size_t from) { return FindIncludeWord(data, from, size); }),
            sizeof kIncludeWord - 1);
        int firstPair = 0;  // the pairs before it find nothing in the line
        for (; firstPair < pairs; ++firstPair) {
            const cQString* find = replaceStrings.GetAt(firstPair);
            if (!find || find->IsEmpty()) continue;
            const size_t n = static_cast<size_t>(find->GetLength());
            if (within(patterns[static_cast<size_t>(firstPair)].From(
                           pos,
                           [&](size_t from) {
                               return FindBytes(data, from, size, find->GetData(), n);
                           }),
                       n))
                break;
        }

        if (!soft && !maybeInclude && !offsets && firstPair == pairs) {
            if (!CountLine(text.GetLength(), path)) return kBuildNoSource;
            if (end > pos && !AppendLine(text, data + pos, static_cast<int>(end - pos), path))
                return kBuildNoSource;
            pos = next;
            continue;
        }

        // Each step in its order, on a copy of the line.
        line.assign(data + pos, end - pos);
        if (soft) RemoveSoftHyphens(line);
        bool changed = soft;
        if ((soft || maybeInclude) && FindIncludeWord(line.data(), 0, line.size()) != kNone) {
            cQString comment;
            comment.Append(line.data(), static_cast<int>(line.size()));
            uint32_t result = kBuildOK;
            if (IncludeLine(comment, text, path, fileLine, &result)) {
                if (result != kBuildOK) return result;
                line.assign(comment.GetData(), static_cast<size_t>(comment.GetLength()));
                changed = true;
            }
        }
        if (!CountLine(text.GetLength(), path)) return kBuildNoSource;
        if (!line.empty()) {
            if (offsets) {
                cQString headings;
                headings.Append(line.data(), static_cast<int>(line.size()));
                AddIncludeOffsets(headings, tocOffset, hOffset);
                line.assign(headings.GetData(), static_cast<size_t>(headings.GetLength()));
                changed = true;
            }
            if (!ReplaceInLine(line, replaceStrings, withStrings, changed ? 0 : firstPair, spare) ||
                !AppendLine(text, line.data(), static_cast<int>(line.size()), path)) {
                if (failureDetail.IsEmpty())
                    SetFailureDetail(path, "makes the assembled source larger than 2 GB");
                return kBuildNoSource;
            }
        }
        pos = next;
    }
    return kBuildOK;
}

void cVolumeForge::ApplyReplacements(cQString& line) const {
    std::string text(line.GetData(), static_cast<size_t>(line.GetLength())), spare;
    if (!ReplaceInLine(text, replaceStrings, withStrings, 0, spare)) return;
    line.MakeEmpty();
    line.Append(text.data(), static_cast<int>(text.size()));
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
