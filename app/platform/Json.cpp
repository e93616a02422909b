/*
 * Reads JSON text into a tree of JsonValue and writes such a tree back as text. The parser is
 * recursive descent over a single cursor: the first failure is recorded with its line, and each
 * level above it returns false at once. It fills the values' fields directly as a friend, while
 * the writer goes through the public accessors. A number that does not fit a 64-bit integer
 * travels as its source text in both directions, so it loses no precision.
 */
#include "app/platform/Json.h"

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

namespace vf {

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.kind_ = Kind::kBool;
    v.boolean_ = value;
    return v;
}

JsonValue JsonValue::Integer(int64_t value) {
    JsonValue v;
    v.kind_ = Kind::kInteger;
    v.integer_ = value;
    return v;
}

JsonValue JsonValue::String(std::string value) {
    JsonValue v;
    v.kind_ = Kind::kString;
    v.text_ = std::move(value);
    return v;
}

JsonValue JsonValue::Array(std::vector<JsonValue> items) {
    JsonValue v;
    v.kind_ = Kind::kArray;
    v.items_ = std::move(items);
    return v;
}

JsonValue JsonValue::Object() {
    JsonValue v;
    v.kind_ = Kind::kObject;
    return v;
}

// A linear search. The pointer leads into members_, so a Set that appends or a Remove may leave it
// dangling.
const JsonValue* JsonValue::Find(std::string_view name) const {
    for (const auto& m : members_) {
        if (m.first == name) return &m.second;
    }
    return nullptr;
}

// Meant for an object: the kind is not changed here, and WriteJson leaves out members set on a
// value of another kind.
void JsonValue::Set(const std::string& name, JsonValue value) {
    for (auto& m : members_) {
        if (m.first == name) {
            m.second = std::move(value);
            return;
        }
    }
    members_.emplace_back(name, std::move(value));
}

bool JsonValue::Remove(std::string_view name) {
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (it->first == name) {
            members_.erase(it);
            return true;
        }
    }
    return false;
}

bool JsonValue::operator==(const JsonValue& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::kNull:
            return true;
        case Kind::kBool:
            return boolean_ == other.boolean_;
        case Kind::kInteger:
            return integer_ == other.integer_;
        case Kind::kNumber:
        case Kind::kString:
            return text_ == other.text_;
        case Kind::kArray:
            return items_ == other.items_;
        case Kind::kObject:
            return members_ == other.members_;
    }
    return false;
}

namespace {

// The length of the well-formed UTF-8 sequence at p, 0 when there is none.
size_t UTF8SequenceAt(const unsigned char* p, const unsigned char* end) {
    unsigned c = p[0];
    if (c < 0x80) return 1;
    size_t length;
    unsigned value;
    // The lead bytes C0 and C1 could only begin overlong forms, and those above F4 only values
    // past U+10FFFF, so neither has a branch here.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is never read past it.
    if (static_cast<size_t>(end - p) < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = value << 6 | (p[i] & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 would decode to 0, and ED A0 80 to the
    // surrogate 0xD800.
    if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
    if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
    return length;
}

// Expects a value up to 0x10FFFF that is not a surrogate; neither is checked here. The leading
// bits give the length and each later byte takes six bits: 0xE9 becomes C3 A9.
void AppendUTF8(std::string& out, unsigned value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | value >> 6);
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | value >> 12);
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | value >> 18);
        out += static_cast<char>(0x80 | (value >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace

bool IsValidUTF8(std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    auto end = p + text.size();
    while (p < end) {
        size_t n = UTF8SequenceAt(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

class JsonParser {
public:
    JsonParser(std::string_view text, int maxDepth)
        : p_(text.data()),
          begin_(text.data()),
          end_(text.data() + text.size()),
          maxDepth_(maxDepth) {}

    bool ParseDocument(JsonValue* out, std::string* error) {
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF &&
            static_cast<unsigned char>(p_[1]) == 0xBB && static_cast<unsigned char>(p_[2]) == 0xBF)
            p_ += 3;
        SkipBlanks();
        // The outermost value is at depth 0 and each object or array adds one before its check, so
        // with a maxDepth of 64 the 65th nested container is refused.
        bool ok = ParseValue(out, 0);
        if (ok) {
            SkipBlanks();
            if (p_ != end_) ok = Fail("unexpected text after the value");
        }
        if (!ok && error) *error = error_;
        return ok;
    }

private:
    bool Fail(const char* what) {
        // Keeps the first reason, which is the one nearest the mistake. Lines are counted only
        // now, from the line feeds before the cursor, so a parse that succeeds does no line
        // keeping.
        if (error_.empty()) {
            int line = 1;
            for (const char* q = begin_; q < p_ && q < end_; ++q) line += *q == '\n';
            error_ = "line " + std::to_string(line) + ": " + what;
        }
        return false;
    }

    void SkipBlanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // Does not look at what follows the word: "truex" matches here and fails at the 'x' in whoever
    // reads next.
    bool Literal(const char* word) {
        const char* q = p_;
        for (; *word; ++word, ++q) {
            if (q == end_ || *q != *word) return Fail("unknown word");
        }
        p_ = q;
        return true;
    }

    bool ParseValue(JsonValue* out, int depth) {
        if (p_ == end_) return Fail("unexpected end of the text");
        switch (*p_) {
            case '{':
                return ParseObject(out, depth + 1);
            case '[':
                return ParseArray(out, depth + 1);
            case '"':
                // ParseString fills only the text, because it also reads member names, so the kind
                // is set here.
                out->kind_ = JsonValue::Kind::kString;
                return ParseString(&out->text_);
            case 't':
                *out = JsonValue::Bool(true);
                return Literal("true");
            case 'f':
                *out = JsonValue::Bool(false);
                return Literal("false");
            case 'n':
                *out = JsonValue();
                return Literal("null");
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return ParseNumber(out);
                return Fail("expected a value");
        }
    }

    bool ParseObject(JsonValue* out, int depth) {
        // Each level of nesting is a level of recursion, so this limit also bounds the use of the
        // call stack.
        if (depth > maxDepth_) return Fail("nested too deeply");
        *out = JsonValue::Object();
        ++p_;
        SkipBlanks();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        // Where each name stands, so a name that comes again takes its new
        // value in place without a search through the members.
        std::unordered_map<std::string, size_t> positions;
        for (;;) {
            SkipBlanks();
            // After a comma the loop comes back here, so a trailing comma before '}' fails; the
            // empty object has already been dealt with above.
            if (p_ == end_ || *p_ != '"') return Fail("expected a member name");
            std::string name;
            if (!ParseString(&name)) return false;
            SkipBlanks();
            if (p_ == end_ || *p_ != ':') return Fail("expected ':'");
            ++p_;
            SkipBlanks();
            JsonValue value;
            if (!ParseValue(&value, depth)) return false;
            // emplace leaves an existing entry alone and answers where it is. For
            // {"a":1,"b":2,"a":3} the third name finds position 0, and the object ends as a = 3, b
            // = 2. The name is copied into the map first, so it can still be moved into the
            // members.
            auto [at, added] = positions.emplace(name, out->members_.size());
            if (added) {
                out->members_.emplace_back(std::move(name), std::move(value));
            } else {
                out->members_[at->second].second = std::move(value);
            }
            SkipBlanks();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                return true;
            }
            return Fail("expected ',' or '}'");
        }
    }

    bool ParseArray(JsonValue* out, int depth) {
        if (depth > maxDepth_) return Fail("nested too deeply");
        *out = JsonValue::Array();
        ++p_;
        SkipBlanks();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            // The item is added first and filled in place. When it fails, the half-read array
            // stays in the parser's tree, which ParseJson then drops.
            out->items_.emplace_back();
            if (!ParseValue(&out->items_.back(), depth)) return false;
            SkipBlanks();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                return true;
            }
            return Fail("expected ',' or ']'");
        }
    }

    // Reads four hexadecimal digits of either case, the highest first: "00e9" gives 0xE9. The
    // cursor moves only when all four are good.
    bool Hex4(unsigned* value) {
        if (end_ - p_ < 4) return Fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = p_[i];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return Fail("bad \\u escape");
            }
        }
        p_ += 4;
        *value = v;
        return true;
    }

    bool ParseString(std::string* out) {
        ++p_;  // the opening quote
        out->clear();
        for (;;) {
            if (p_ == end_) return Fail("unterminated string");
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // JSON allows these characters in a string only as escapes, so a raw tab or line feed
            // is refused.
            if (c < 0x20) return Fail("control character in a string");
            if (c == '\\') {
                if (++p_ == end_) return Fail("unterminated string");
                // The cursor is now past the escape's letter, so Hex4 starts at its first digit.
                char e = *p_++;
                switch (e) {
                    case '"':
                        *out += '"';
                        break;
                    case '\\':
                        *out += '\\';
                        break;
                    case '/':
                        *out += '/';
                        break;
                    case 'b':
                        *out += '\b';
                        break;
                    case 'f':
                        *out += '\f';
                        break;
                    case 'n':
                        *out += '\n';
                        break;
                    case 'r':
                        *out += '\r';
                        break;
                    case 't':
                        *out += '\t';
                        break;
                    case 'u': {
                        unsigned value = 0;
                        if (!Hex4(&value)) return false;
                        // A high surrogate needs a low one after it. Six bytes are the length of a
                        // whole second escape; with fewer left, the first is treated as unpaired.
                        if (value >= 0xD800 && value <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' &&
                            p_[1] == 'u') {
                            const char* save = p_;
                            p_ += 2;
                            unsigned low = 0;
                            if (!Hex4(&low)) return false;
                            if (low >= 0xDC00 && low <= 0xDFFF) {
                                // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400
                                // + 0x200 = 0x1F600.
                                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                            } else {
                                p_ = save;  // the next escape stands on its own
                            }
                        }
                        // A surrogate still here has no partner. Encoding it would put bytes in
                        // the string that IsValidUTF8 refuses.
                        if (value >= 0xD800 && value <= 0xDFFF) value = 0xFFFD;
                        AppendUTF8(*out, value);
                        break;
                    }
                    default:
                        return Fail("unknown escape");
                }
                continue;
            }
            // Other text is copied one whole sequence at a time, which keeps the result
            // well-formed UTF-8.
            size_t n = UTF8SequenceAt(reinterpret_cast<const unsigned char*>(p_),
                                      reinterpret_cast<const unsigned char*>(end_));
            if (n == 0) return Fail("a string is not UTF-8");
            out->append(p_, n);
            p_ += n;
        }
    }

    bool ParseNumber(JsonValue* out) {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9') return Fail("bad number");
        // A leading zero stands alone: in "012" the number ends after the 0, and the "12" left
        // over is refused by the caller, which expects a separator or the end.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            whole = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return Fail("bad number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return Fail("bad number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        std::string literal(start, p_);
        if (whole) {
            // strtoll sets errno on overflow but does not clear it on success, so an old error
            // would be taken for one of its own. 9223372036854775807 becomes an integer;
            // 9223372036854775808 is out of range and falls through to be kept as text.
            errno = 0;
            char* stop = nullptr;
            long long value = std::strtoll(literal.c_str(), &stop, 10);
            if (errno == 0 && *stop == 0) {
                *out = JsonValue::Integer(value);
                return true;
            }
        }
        *out = JsonValue();
        out->kind_ = JsonValue::Kind::kNumber;
        out->text_ = std::move(literal);
        return true;
    }

    const char* p_;
    const char* begin_;
    const char* end_;
    int maxDepth_;
    std::string error_;
};

void AppendJsonString(std::string& out, std::string_view text, bool escapeSlash) {
    out += '"';
    // Taken as unsigned: where char is signed, the bytes of non-ASCII text would be negative and
    // pass the c < 0x20 test.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '/':
                // With escapeSlash "</script>" is written as "<\/script>", which reads back as the
                // same string.
                out += escapeSlash ? "\\/" : "/";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static const char kHex[] = "0123456789abcdef";
                    const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                    out.append(escape, 6);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

bool ParseJson(std::string_view text, JsonValue* out, std::string* error, int maxDepth) {
    JsonParser parser(text, maxDepth);
    // Parsed into a local value, so the caller's value is left as it was when the text is refused.
    JsonValue value;
    if (!parser.ParseDocument(&value, error)) return false;
    *out = std::move(value);
    return true;
}

namespace {

// An empty array is flat and is written as "[]". Even an empty array or object among the items
// makes it not flat.
bool IsFlat(const JsonValue& value) {
    for (const JsonValue& item : value.items()) {
        if (item.kind() == JsonValue::Kind::kArray || item.IsObject()) return false;
    }
    return true;
}

// The caller has already placed the cursor, so the opening bracket is not indented; indent is that
// of the line the value starts on, and the closing bracket goes back to it. An object inside a
// top-level object has its members at 4 blanks and its '}' at 2.
void WriteValue(std::string& out, const JsonValue& value, int indent) {
    switch (value.kind()) {
        case JsonValue::Kind::kNull:
            out += "null";
            break;
        case JsonValue::Kind::kBool:
            out += value.boolean() ? "true" : "false";
            break;
        case JsonValue::Kind::kInteger:
            out += std::to_string(value.integer());
            break;
        case JsonValue::Kind::kNumber:
            out += value.text();
            break;
        case JsonValue::Kind::kString:
            AppendJsonString(out, value.text());
            break;
        case JsonValue::Kind::kArray: {
            if (IsFlat(value)) {
                out += '[';
                const char* separator = "";
                for (const JsonValue& item : value.items()) {
                    out += separator;
                    WriteValue(out, item, indent);
                    separator = ", ";
                }
                out += ']';
                break;
            }
            out += "[\n";
            for (size_t i = 0; i < value.items().size(); ++i) {
                out.append(indent + 2, ' ');
                WriteValue(out, value.items()[i], indent + 2);
                // JSON has no trailing comma, so the last item gets only the line feed.
                out += i + 1 < value.items().size() ? ",\n" : "\n";
            }
            out.append(indent, ' ');
            out += ']';
            break;
        }
        case JsonValue::Kind::kObject: {
            if (value.members().empty()) {
                out += "{}";
                break;
            }
            out += "{\n";
            for (size_t i = 0; i < value.members().size(); ++i) {
                out.append(indent + 2, ' ');
                AppendJsonString(out, value.members()[i].first);
                out += ": ";
                WriteValue(out, value.members()[i].second, indent + 2);
                out += i + 1 < value.members().size() ? ",\n" : "\n";
            }
            out.append(indent, ' ');
            out += '}';
            break;
        }
    }
}

}  // namespace

std::string WriteJson(const JsonValue& value) {
    std::string out;
    WriteValue(out, value, 0);
    out += '\n';
    return out;
}

}  // namespace vf
