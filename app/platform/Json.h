// A small JSON reader and writer for the preferences store: strict RFC 8259
// text in, every value kept (numbers that are not whole keep their text), and
// objects keep their members in the order they were read or added, so a file
// edited by hand or by another program is written back with its order and its
// unknown members intact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vf {

class JsonValue {
public:
    enum class Kind { kNull, kBool, kInteger, kNumber, kString, kArray, kObject };

    JsonValue() = default;
    static JsonValue Bool(bool value);
    static JsonValue Integer(int64_t value);
    static JsonValue String(std::string value);
    static JsonValue Array(std::vector<JsonValue> items = {});
    static JsonValue Object();

    Kind kind() const { return kind_; }
    bool IsObject() const { return kind_ == Kind::kObject; }

    bool boolean() const { return boolean_; }
    int64_t integer() const { return integer_; }
    // The text of a string, or the literal text of a number that is not a
    // whole number within 64 bits.
    const std::string& text() const { return text_; }
    const std::vector<JsonValue>& items() const { return items_; }
    std::vector<JsonValue>& items() { return items_; }

    // Objects: members in order, names unique.
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return members_; }
    const JsonValue* Find(std::string_view name) const;
    // Replaces the member's value in place, or appends a new member.
    void Set(const std::string& name, JsonValue value);
    // False when there was no such member.
    bool Remove(std::string_view name);

    bool operator==(const JsonValue& other) const;

private:
    friend class JsonParser;
    Kind kind_ = Kind::kNull;
    bool boolean_ = false;
    int64_t integer_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

// Parses one whole JSON text (surrounding white space allowed, a UTF-8
// byte-order mark skipped). Strings must be valid UTF-8; "\u" escapes are
// decoded, a lone surrogate becoming U+FFFD. A name that occurs twice in an
// object keeps its last value. Nesting deeper than maxDepth is refused. False
// with a short reason ("line 3: expected ':'") when the text is not JSON.
bool ParseJson(std::string_view text, JsonValue* out, std::string* error, int maxDepth = 64);

// The value as JSON text: objects and arrays of objects one member per line,
// indented by two blanks, arrays of plain values on one line; text other than
// '"', '\\' and control characters is written as it is (UTF-8). Ends with a
// line feed.
std::string WriteJson(const JsonValue& value);

// Appends text as a JSON string: '"', '\\' and control characters (and DEL)
// escaped, '/' too when asked (so the text can stand inside a script element);
// everything else as it is (UTF-8).
void AppendJsonString(std::string& out, std::string_view text, bool escapeSlash = false);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool IsValidUTF8(std::string_view text);

}  // namespace vf
