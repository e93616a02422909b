#include "app/RtfText.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "classlib/Utf8Extras.h"

namespace vf {
namespace {

// Windows-1252's characters for 0x80-0x9F (0 where it has none).
constexpr unsigned short kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

unsigned FromCp1252(unsigned char byte) {
    // Outside 0x80-0x9F a Windows-1252 byte equals its Unicode code point. Within it the table
    // decides: 0x93 gives 0x201C, while 0x81 has no character and gives U+FFFD.
    if (byte >= 0x80 && byte < 0xA0) {
        unsigned value = kCp1252High[byte - 0x80];
        return value ? value : 0xFFFD;
    }
    return byte;
}

constexpr int kMaxDepth = 100;

const char* const kSkippedDestinations[] = {
    "fonttbl",
    "colortbl",
    "stylesheet",
    "info",
    "pict",
    "header",
    "footer",
    "headerl",
    "headerr",
    "footerl",
    "footerr",
    "listtable",
    "listoverridetable",
    "rsidtbl",
    "generator",
    "filetbl",
    "themedata",
    "colorschememapping",
    "latentstyles",
    "datastore",
    "xmlnstbl",
    "object",
    "fldinst",
};

// The state a brace group inherits from the one around it and gives up at its closing brace.
struct Group {
    bool skip = false;
    int unicodeSkip = 1;
};

class RtfReader {
public:
    explicit RtfReader(std::string_view rtf) : p_(rtf.data()), end_(rtf.data() + rtf.size()) {}

    std::string Read() {
        // A base entry for text outside any brace, so groups_.back() is valid throughout.
        groups_.push_back(Group());
        while (p_ < end_) {
            char c = *p_++;
            if (c == '{') {
                Group inner = groups_.back();
                // With 100 groups open the stack holds 101 entries, so the 101st nested group is
                // the first to be skipped. It is still pushed, so that its closing brace matches.
                if (static_cast<int>(groups_.size()) > kMaxDepth) inner.skip = true;
                groups_.push_back(inner);
                // Fallback characters do not reach across a brace, so a count still owed is
                // dropped here and at the closing brace.
                pendingSkip_ = 0;
            } else if (c == '}') {
                // The base entry stays even when the input has more closing braces than opening
                // ones.
                if (groups_.size() > 1) groups_.pop_back();
                pendingSkip_ = 0;
            } else if (c == '\\') {
                Control();
            } else if (c == '\r' || c == '\n') {
                // Line ends in RTF text are only layout.
            } else {
                Text(FromCp1252(static_cast<unsigned char>(c)));
            }
        }
        return out_;
    }

private:
    void Emit(unsigned value) {
        if (groups_.back().skip) return;
        char bytes[4];
        int n = EncodeUTF8CodePoint(value, bytes);
        out_.append(bytes, static_cast<size_t>(n));
    }

    // A character of text, which may be the fallback of a "\u".
    void Text(unsigned value) {
        // Each call stands for one fallback character, whether it came from a plain byte, a "\'hh"
        // or a symbol word.
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        Emit(value);
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void Control() {
        if (p_ == end_) return;
        char c = *p_;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            ++p_;
            switch (c) {
                case '\\':
                case '{':
                case '}':
                    Text(static_cast<unsigned char>(c));
                    break;
                case '~':
                    Text(0xA0);
                    break;
                case '_':
                    Text(0x2011);
                    break;
                case '-':
                    break;
                case '*':
                    // Marks the whole enclosing group, and through the copy in Read every group
                    // opened inside it later.
                    groups_.back().skip = true;
                    break;
                case '\n':
                case '\r':
                    Text('\n');
                    break;
                case '\'': {
                    int high = p_ < end_ ? HexDigit(*p_) : -1;
                    int low = p_ + 1 < end_ ? HexDigit(p_[1]) : -1;
                    // p_ moves on only when both digits are good; otherwise just the "\'" is
                    // dropped and what follows is read as ordinary input.
                    if (high >= 0 && low >= 0) {
                        p_ += 2;
                        Text(FromCp1252(static_cast<unsigned char>(high * 16 + low)));
                    }
                    break;
                }
                default:
                    break;
            }
            return;
        }
        std::string word;
        while (p_ < end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z')) &&
               word.size() < 32)
            word += *p_++;
        bool hasParameter = false;
        long parameter = 0;
        bool negative = false;
        if (p_ < end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        int digits = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && digits < 10) {
            parameter = parameter * 10 + (*p_++ - '0');
            hasParameter = true;
            ++digits;
        }
        if (negative) parameter = -parameter;
        // One space after a control word only ends the word; a second space is text.
        if (p_ < end_ && *p_ == ' ') ++p_;

        if (word == "par" || word == "line" || word == "sect" || word == "page") {
            Text('\n');
        } else if (word == "tab") {
            Text('\t');
        } else if (word == "uc" && hasParameter) {
            groups_.back().unicodeSkip = parameter < 0 ? 0 : static_cast<int>(parameter);
        } else if (word == "u" && hasParameter) {
            long value = parameter < 0 ? parameter + 65536 : parameter;
            if (value < 0 || value > 0xFFFF) value = 0xFFFD;
            pendingSkip_ = 0;
            if (value >= 0xD800 && value <= 0xDBFF) {
                highSurrogate_ = static_cast<unsigned>(value);  // the pair's second half follows
            } else if (value >= 0xDC00 && value <= 0xDFFF && highSurrogate_) {
                // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                Emit(0x10000 + ((highSurrogate_ - 0xD800) << 10) +
                     (static_cast<unsigned>(value) - 0xDC00));
                highSurrogate_ = 0;
            } else {
                Emit(value >= 0xD800 && value <= 0xDFFF ? 0xFFFD : static_cast<unsigned>(value));
            }
            // Set after the character is out; each half of a surrogate pair brings its own
            // fallbacks.
            pendingSkip_ = groups_.back().unicodeSkip;
        } else if (word == "emdash") {
            Text(0x2014);
        } else if (word == "endash") {
            Text(0x2013);
        } else if (word == "bullet") {
            Text(0x2022);
        } else if (word == "lquote") {
            Text(0x2018);
        } else if (word == "rquote") {
            Text(0x2019);
        } else if (word == "ldblquote") {
            Text(0x201C);
        } else if (word == "rdblquote") {
            Text(0x201D);
        } else {
            // A control word not handled above is ignored and its group's text kept, unless it
            // names one of these destinations.
            for (const char* skipped : kSkippedDestinations) {
                if (word == skipped) {
                    groups_.back().skip = true;
                    break;
                }
            }
        }
    }

    const char* p_;
    const char* end_;
    std::vector<Group> groups_;
    int pendingSkip_ = 0;
    unsigned highSurrogate_ = 0;
    std::string out_;
};

}  // namespace

// The reader only points into rtf, which has to stay alive for this call; the returned string is
// its own copy.
std::string RtfToText(std::string_view rtf) {
    return RtfReader(rtf).Read();
}

}  // namespace vf
