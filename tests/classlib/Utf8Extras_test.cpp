/*
 * Checks helpers that test, decode and rewrite single UTF-8 sequences, and one that turns Latin-1
 * text with character references into UTF-8. The sequence helpers take a count of readable
 * elements, where -1 leaves the terminator as the limit. Completeness and unchecked decoding run
 * on both 8-bit and 16-bit elements and must give the same answers. An invalid lead byte also
 * makes the completeness check write a dump to stderr, which one test captures.
 */
#include "classlib/Utf8Extras.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const unsigned char* Bytes(const char* s) {
    return reinterpret_cast<const unsigned char*>(s);
}

TEST(Utf8Extras, IsCompleteSequence) {
    struct Case {
        const char* bytes;
        // With a count given, elements beyond it do not exist for the check: C3 A9 is complete
        // with -1 but not with 1.
        int available;
        bool complete;
    } cases[] = {
        {"A", -1, true},
        {"\x80", -1, true},  // a stray continuation byte stands alone
        {"\xC3\xA9", -1, true},
        {"\xC3", -1, false},  // the terminator cuts it short
        {"\xC3"
         "A",
         -1, false},
        {"\xC3\xA9", 1, false},  // only one byte readable
        {"\xE2\x82\xAC", -1, true},
        {"\xE2\x82\xAC", 2, false},
        {"\xE2\x82"
         "A",
         -1, false},
        {"\xF0\x9F\x98\x80", -1, true},
        {"\xF0\x9F\x98", -1, false},
        {"A", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCompleteUTF8Sequence(Bytes(c.bytes), c.available), c.complete)
            << c.bytes << " " << c.available;
        // Holds one byte per 16-bit element. The + 1 copies the terminator as well, which the
        // check needs to find the end when available is -1.
        std::vector<unsigned short> wide(Bytes(c.bytes),
                                         Bytes(c.bytes) + std::string(c.bytes).size() + 1);
        EXPECT_EQ(IsCompleteUTF8Sequence(wide.data(), c.available), c.complete)
            << c.bytes << " " << c.available;
    }
    // The cast gives the null pointer an element type, without which the call could not tell which
    // form is meant.
    EXPECT_FALSE(IsCompleteUTF8Sequence(static_cast<const unsigned char*>(nullptr)));
}

TEST(Utf8Extras, InvalidLeadDumpsTheBuffer) {
    testing::internal::CaptureStderr();
    // The dump shows the byte as a character and then its bits, 0xF8 being 11111000. Its literal
    // is split so that A and B are not read as part of the hex escape.
    EXPECT_FALSE(
        IsCompleteUTF8Sequence(Bytes("\xF8"
                                     "AB")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DumpBuffer:\r\n  C = \xF8, 11111000\r\n  C = A, 01000001\r\n  C = B, 01000010\r\n");

    // At most ten bytes, and never past what is readable.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        IsCompleteUTF8Sequence(Bytes("\xFF"
                                     "123456789ABCDEF")));
    const std::string dump = testing::internal::GetCapturedStderr();
    // The lead byte and the digits 1 to 9 make ten bytes, so '9' is the last one shown and 'A' is
    // left out.
    EXPECT_NE(dump.find("C = 9,"), std::string::npos);
    EXPECT_EQ(dump.find("C = A,"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(IsCompleteUTF8Sequence(Bytes("\xFE"
                                              "xyz"),
                                        2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DumpBuffer:\r\n  C = \xFE, 11111110\r\n  C = x, 01111000\r\n");
}

TEST(Utf8Extras, DecodeUnchecked) {
    // Continuation bytes are not validated, but the length still is: a sequence cut short by the
    // terminator or the count yields its lead byte with one used. An empty string uses one
    // element, the terminator itself, while a count of zero reads nothing and uses none, so a
    // caller looping on the result must handle the end itself.
    struct Case {
        const char* bytes;
        int available;
        unsigned value;
        int used;
    } cases[] = {
        {"A", -1, 'A', 1},
        {"\xC3\xA9", -1, 0xE9, 2},
        {"\xC3"
         "A",
         -1, 0xC1, 2},          // no continuation check: 0x03 << 6 | 0x01
        {"\xC3", -1, 0xC3, 1},  // never past the terminator
        {"\xE2\x82\xAC", -1, 0x20AC, 3},
        {"\xE2\x82\xAC", 2, 0xE2, 1},
        {"\xF0\x9F\x98\x80", -1, 0x1F600, 4},
        {"\xF8", -1, 0xF8, 1},
        {"", -1, 0, 1},
        {"A", 0, 0, 0},
    };
    for (const Case& c : cases) {
        unsigned value = 12345;
        EXPECT_EQ(DecodeUTF8CharUnchecked(Bytes(c.bytes), &value, c.available), c.used) << c.bytes;
        EXPECT_EQ(value, c.value) << c.bytes;
        std::vector<unsigned short> wide(Bytes(c.bytes),
                                         Bytes(c.bytes) + std::string(c.bytes).size() + 1);
        // Reset so that the 16-bit call cannot pass on the value left by the 8-bit one.
        value = 12345;
        EXPECT_EQ(DecodeUTF8CharUnchecked(wide.data(), &value, c.available), c.used) << c.bytes;
        EXPECT_EQ(value, c.value) << c.bytes;
    }
}

TEST(Utf8Extras, DecodeEntitiesToUTF8) {
    // Without markup, references to characters such as & and < stay as written, even in the
    // numeric form &#38;, while others are decoded. With markup they are decoded too, but in one
    // pass: "&amp;lt;" gives "&lt;" and not "<". Unknown or unterminated references are copied,
    // with Latin-1 bytes still converted.
    struct Case {
        const char* latin1;
        bool markup;
        const char* utf8;
    } cases[] = {
        {"caf\xE9", false, "caf\xC3\xA9"},
        {"caf&eacute; &amp; &lt;", false, "caf\xC3\xA9 &amp; &lt;"},
        {"caf&eacute; &amp; &lt;", true, "caf\xC3\xA9 & <"},
        {"&euro;&#x263A;", false, "\xE2\x82\xAC\xE2\x98\xBA"},
        {"&#x1F600;", false, "\xF0\x9F\x98\x80"},
        {"&#38;", false, "&#38;"},
        {"&amp;lt;", true, "&lt;"},
        {"&lt", true, "&lt"},
        {"&a;", true, "&a;"},
        {"&\xE9t;", true, "&\xC3\xA9t;"},  // a name with a byte above 0x7F is unknown
        // Only whole references: a prefix name or leading digits keep the text after them.
        {"x &amp stuff; y", true, "x &amp stuff; y"},
        {"&ampx;&#12abc;&#x41 ;", true, "&ampx;&#12abc;&#x41 ;"},
        {"\xFF&nbsp;", true, "\xC3\xBF\xC2\xA0"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        // Old content shows that the result replaces the string and is not appended to it.
        cQString out("junk");
        DecodeEntitiesToUTF8(c.latin1, out, c.markup);
        EXPECT_STREQ(out.GetData(), c.utf8) << c.latin1;
    }

    cQString out;
    // Eight characters are exactly one "&eacute;", so the second one must be ignored.
    DecodeEntitiesToUTF8("&eacute;&eacute;", out, false, 8);  // an explicit length
    EXPECT_STREQ(out.GetData(), "\xC3\xA9");
    DecodeEntitiesToUTF8(nullptr, out, false);
    EXPECT_TRUE(out.IsEmpty());

    // A long text crosses the internal chunks.
    std::string latin1, expected;
    // Ten input bytes per round make 20000 in total; a reference torn at a chunk edge would come
    // out undecoded and break the comparison.
    for (int i = 0; i < 2000; ++i) {
        latin1 += "\xE9&eacute;x";
        expected += "\xC3\xA9\xC3\xA9x";
    }
    DecodeEntitiesToUTF8(latin1.c_str(), out, false);
    EXPECT_EQ(std::string(out.GetData(), out.GetLength()), expected);
}

TEST(Utf8Extras, SequenceToEntity) {
    // The entity is the decimal code point: C3 A9 is 3 * 64 + 41 = 233. A result of 0 with an
    // empty string means there was no whole multi-byte sequence, which includes plain ASCII.
    struct Case {
        const char* bytes;
        int available;
        int used;
        const char* entity;
    } cases[] = {
        {"\xC3\xA9z", -1, 2, "&#233;"},
        {"\xE2\x82\xAC", -1, 3, "&#8364;"},
        {"\xF0\x9F\x98\x80", -1, 4, "&#128512;"},
        {"A", -1, 0, ""},
        {"\xA9", -1, 0, ""},
        {"\xC3", -1, 0, ""},
        {"\xC3\xA9", 1, 0, ""},
        {"\xE2\x82"
         "A",
         -1, 0, ""},
        {"\xF8\x80", -1, 0, ""},
    };
    for (const Case& c : cases) {
        cQString out("junk");
        EXPECT_EQ(UTF8SequenceToEntity(Bytes(c.bytes), out, c.available), c.used) << c.bytes;
        EXPECT_STREQ(out.GetData(), c.entity) << c.bytes;
    }
}

}  // namespace
