/*
 * Checks the conversions between UTF-8, UTF-16, UTF-32 and wide strings, malformed input included.
 * One table fixes what the UTF-8 decoder reads from good and broken bytes; another holds pairs
 * that must survive conversion both ways and is used again for the trip through UTF-32. Input that
 * loses information is tested in one direction only.
 */
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktr {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u32string codePoints; // what decodeUtf8 reads, in order
};

// A cut-off sequence keeps its partial value: E2 82 gives 2 from the lead, then (2 << 6) | 2 =
// 0x82. Leads from F0 up keep their low three bits, so F8 88 80 80 gives 8 << 12 = 0x8000, and FF
// with three BF bytes gives 0x1FFFFF.
const std::vector<Utf8Case> kUtf8Cases = {
    {"empty", "", U""},
    {"ascii", "Az~", U"Az~"},
    {"two bytes", "\xC3\xA9", {0xE9}},
    {"three bytes", "\xE2\x82\xAC", {0x20AC}},
    {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
    {"cut off after the lead keeps its bits", "A\xE2\x82", {0x41, 0x82}},
    {"cut off two-byte lead", "\xC3", {0x03}},
    {"cut off four-byte sequence", "\xF0\x9F", {0x1F}},
    {"non-continuation is read again", "\xE2\x41", {0xFFFD, 0x41}},
    {"non-continuation after one continuation", "\xE2\x82\x41", {0xFFFD, 0x41}},
    {"lone continuation", "\x80", {0xFFFD}},
    {"continuation run", "\x80\xBF", {0xFFFD, 0xFFFD}},
    {"surrogate passes as decoded", "\xED\xA0\x80", {0xD800}},
    {"overlong passes as decoded", "\xC0\x80", {0x0}},
    {"F8 reads as a four-byte lead", "\xF8\x88\x80\x80", {0x8000}},
    {"largest value", "\xFF\xBF\xBF\xBF", {0x1FFFFF}},
    {"lead followed by a lead", "\xC3\xC3\xA9", {0xFFFD, 0xE9}},
};

TEST(TextEncoding, Utf8DecodingFollowsTheLenientRule)
{
    for (const Utf8Case& c : kUtf8Cases) {
        EXPECT_EQ(utf8ToUtf32(c.bytes), c.codePoints) << c.name;
        std::u32string decoded;
        for (std::size_t pos = 0; pos < c.bytes.size();) {
            const std::size_t before = pos;
            decoded.push_back(decodeUtf8(c.bytes, pos));
            // An ASSERT, because a decoder that failed to move on would keep this loop running
            // forever.
            ASSERT_GT(pos, before) << c.name;
        }
        EXPECT_EQ(decoded, c.codePoints) << c.name;
    }
}

TEST(TextEncoding, DecodeUtf8LeavesABadContinuationUnconsumed)
{
    const std::string text = "\xE2\x82\x41";
    std::size_t pos = 0;
    EXPECT_EQ(decodeUtf8(text, pos), 0xFFFDu);
    // E2 and 82 are consumed but 41 is not, so the next call reads it as a letter of its own.
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(decodeUtf8(text, pos), 0x41u);
    EXPECT_EQ(pos, 3u);
}

// The tests use the name only to label failures. Both strings carry their own length, so embedded
// bytes of any value are compared in full.
struct Utf16Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

// Pairs that convert into each other in both directions.
const std::vector<Utf16Case> kRoundTrips = {
    {"empty", "", u""},
    {"ascii", "Preset 1", u"Preset 1"},
    {"one-byte limit", "\x7F", {0x7F}},
    {"two-byte range", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
    {"three-byte range", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
    {"pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    {"highest pair", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    {"lone high surrogate", "\xED\xA0\x80", {0xD800}},
    {"lone low surrogate", "\xED\xB0\x80", {0xDC00}},
    {"reversed pair stays two lone units", "\xED\xB8\x80\xED\xA0\xBD", {0xDE00, 0xD83D}},
    {"high surrogate before a letter",
     "\xED\xA0\xBD"
     "A",
     {0xD83D, 0x41}},
    {"high surrogate at the end", "x\xED\xA0\xBD", {0x78, 0xD83D}},
    {"editor texts",
     "\xC2\xB1\xC2\xB7\xE2\x80\x93\xE2\x80\xA6\xE2\x86\x97\xE2\x88\x92",
     {0xB1, 0xB7, 0x2013, 0x2026, 0x2197, 0x2212}},
};

// A lone surrogate takes three bytes in UTF-8, as D800 does with ED A0 80. Reversed surrogates
// must not be joined: DE00 followed by D83D stays two units and six bytes.
TEST(TextEncoding, Utf8AndUtf16RoundTripIncludingLoneSurrogates)
{
    for (const Utf16Case& c : kRoundTrips) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.name;
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.utf8)), c.utf8) << c.name;
    }
}

TEST(TextEncoding, MalformedUtf8BecomesReplacementUnits)
{
    // These do not convert back to the same bytes, since U+FFFD would be written as EF BF BD. For
    // 0x1FFFFF the high unit is 0x7FF + 0xD7C0 = 0xDFBF and the low one 0xDFFF. The literal
    // \"a\\x80\" is split from \"b\" because a hex escape would take the 'b' as another digit.
    const std::vector<Utf16Case> cases = {
        {"bad continuation", "\xE2\x41", {0xFFFD, 0x41}},
        {"lone continuation",
         "a\x80"
         "b",
         {0x61, 0xFFFD, 0x62}},
        {"cut off", "A\xE2\x82", {0x41, 0x82}},
        // A value beyond U+10FFFF still becomes a pair, truncated to 16 bits.
        {"beyond the last plane", "\xFF\xBF\xBF\xBF", {0xDFBF, 0xDFFF}},
    };
    for (const Utf16Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(TextEncoding, Utf32GoesThroughUtf16)
{
    EXPECT_EQ(utf32ToUtf8(U""), "");
    EXPECT_EQ(utf32ToUtf8(U"A\u00E9\u20AC"), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(utf32ToUtf8(std::u32string{0x1F600}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf32ToUtf8(std::u32string{0xD800}), "\xED\xA0\x80");
    // Two surrogate code points typed one after the other join into one pair.
    EXPECT_EQ(utf32ToUtf8(std::u32string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    // Lone surrogates in this table pass through UTF-32 as code points of their own and must come
    // back as the same bytes.
    for (const Utf16Case& c : kRoundTrips) {
        EXPECT_EQ(utf32ToUtf8(utf8ToUtf32(c.utf8)), c.utf8) << c.name;
    }
}

TEST(TextEncoding, WideStringsHoldUtf16Units)
{
    EXPECT_EQ(utf8ToWide("A\xE2\x82\xAC"), std::wstring({L'A', wchar_t(0x20AC)}));
    // Two elements are expected whatever the width of wchar_t, even where one could hold the whole
    // code point.
    EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80"), std::wstring({wchar_t(0xD83D), wchar_t(0xDE00)}));
    EXPECT_EQ(utf8ToWide(""), std::wstring());
}

} // namespace
} // namespace ktr
