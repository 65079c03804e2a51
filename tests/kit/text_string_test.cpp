// String and numberToText: exact sizes, counted copies, digits in any base.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "kit/text_string.h"

using idlewarden::numberToText;
using idlewarden::String;

namespace {

// The text of `s` checked against its invariant: NUL exactly at `length`.
std::string textOf(const String& s) {
    // Besides a non-null pointer and a NUL at `length`, strlen must equal `length`, so textOf also
    // fails for any String holding an inner NUL byte.
    EXPECT_NE(s.c_str(), nullptr);
    EXPECT_EQ(s.c_str()[s.length], '\0');
    EXPECT_EQ(std::strlen(s.c_str()), s.length);
    return std::string(s.c_str(), s.length);
}

TEST(String, EmptyHasALengthZeroText) {
    String empty;
    EXPECT_EQ(empty.length, 0u);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(textOf(empty), "");
    String space(" ");
    EXPECT_FALSE(space.isEmpty());
    EXPECT_EQ(space.length, 1u);
    // A text read from a file may start with a NUL byte: it is not empty.
    String nul;
    // The count copies the NUL and the 'x' too.
    ASSERT_TRUE(nul.assign("\0x", 2));
    // isEmpty goes by length, not by the first byte; textOf is not used here because of the inner
    // NUL.
    EXPECT_FALSE(nul.isEmpty());
}

TEST(String, FromNumberIsDecimal) {
    // INT32_MIN has no positive counterpart in int32, so its digits cannot come from negating it.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {-7, "-7"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}, {15, "15"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(textOf(String(value)), text);
        String appended("AFK Time Limit: ");
        // append of an int32 adds the same decimal text that the constructor produces.
        ASSERT_TRUE(appended.append(value));
        EXPECT_EQ(textOf(appended), std::string("AFK Time Limit: ") + text);
    }
}

TEST(String, CountedFormsCopyExactlyTheCount) {
    String s("AB");
    // Only the first 3 of the 6 bytes are copied, giving "ABcde".
    ASSERT_TRUE(s.append("cdefgh", 3));
    EXPECT_EQ(textOf(s), "ABcde");
    ASSERT_TRUE(s.append("xyz", 0));
    EXPECT_EQ(textOf(s), "ABcde");
    ASSERT_TRUE(s.prepend("12345", 2));
    EXPECT_EQ(textOf(s), "12ABcde");
    ASSERT_TRUE(s.prepend("", 0));
    EXPECT_EQ(textOf(s), "12ABcde");
    // A piece of a longer text, not ended by NUL at the count.
    const char piece[] = {'q', 'r', 's'};
    // `piece` has no NUL at all; assign must stop at 2 and end the text itself.
    ASSERT_TRUE(s.assign(piece, 2));
    EXPECT_EQ(textOf(s), "qr");
    // Appending 300 bytes to 2 gives a length of 302, well past the short texts above.
    ASSERT_TRUE(s.append(std::string(300, 'z').c_str()));
    EXPECT_EQ(s.length, 302u);
    ASSERT_TRUE(s.assign("hi"));
    EXPECT_EQ(textOf(s), "hi");
    ASSERT_TRUE(s.assign("", 0));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(textOf(s), "");
}

TEST(String, CopiesAreDeep) {
    String a("one");
    String b(a);
    String c;
    c = a;
    ASSERT_TRUE(a.append("!"));
    // After a's append, a and b must use different buffers, so a change to one never shows in the
    // other.
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(textOf(a), "one!");
    EXPECT_EQ(textOf(b), "one");
    EXPECT_EQ(textOf(c), "one");
    const String& same = c;
    c = same;  // self-assignment keeps the text
    EXPECT_EQ(textOf(c), "one");
    // assign taking a String copies its current text, including the later "!".
    ASSERT_TRUE(b.assign(a));
    EXPECT_EQ(textOf(b), "one!");
}

TEST(String, RepeatedBytesCanBeFilledInPlaceAndSwapped) {
    String buffer("old");
    // Five NUL bytes give length 5 although strlen would give 0, so the check below compares six
    // raw bytes, terminator included, instead of using textOf.
    ASSERT_TRUE(buffer.assignRepeated('\0', 5));
    EXPECT_EQ(buffer.length, 5u);
    EXPECT_EQ(std::string(buffer.c_str(), 6), std::string(6, '\0')) << "five zero bytes and the NUL";
    // `chars` is writable in place, within the length that assignRepeated set.
    std::memcpy(buffer.chars, "filed", 5);
    String other("x");
    // swap exchanges the texts: `other` receives "filed" and `buffer` receives "x".
    other.swap(buffer);
    EXPECT_EQ(textOf(other), "filed");
    EXPECT_EQ(textOf(buffer), "x");
    ASSERT_TRUE(buffer.assignRepeated('-', 3));
    EXPECT_EQ(textOf(buffer), "---");
}

// "4294967297" is 2^32 + 1 and wraps to 1; "" and a lone "-" read as 0.
TEST(String, ToIntReadsDecimalWrapping) {
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0}, {"-", 0}, {"-12", -12}, {"007", 7}, {"4294967297", 1}, {"65536", 65536},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(String(text).toInt(), value);
    }
}

TEST(String, EqualsIgnoreCaseNeedsTheSameLength) {
    // Any mix of letter case matches, but a difference in length never does, not even a trailing
    // blank.
    for (const char* yes : {"ON", "On", "oN", "on"}) EXPECT_TRUE(String(yes).equalsIgnoreCase("on")) << yes;
    for (const char* no : {"o", "on ", " on", "", "onn"}) EXPECT_FALSE(String(no).equalsIgnoreCase("on")) << no;
}

struct NumberCase {
    uint32_t value;
    uint32_t base;
    uint16_t minDigits;
    bool signedMode;
    const char* text;
};

// Zeros pad the digits after the sign, so -5 with at least 4 digits gives "-0005". Signed mode
// reads the value as negative in any base, so 0xFFFFFFFF is "-1" in base 16. Base 32 uses letters
// up to 'v' for 31.
TEST(NumberToText, Table) {
    const NumberCase cases[] = {
        {0, 10, 3, true, "000"},
        {0, 10, 0, true, "0"},
        {0, 2, 0, false, "0"},
        {0, 16, 32, true, "00000000000000000000000000000000"},
        {static_cast<uint32_t>(-5), 10, 4, true, "-0005"},
        {255, 16, 0, false, "ff"},
        {31, 32, 0, false, "v"},
        {32, 32, 0, false, "10"},
        {5, 2, 0, true, "101"},
        {1, 2, 0, true, "1"},
        {static_cast<uint32_t>(-1), 10, 0, false, "4294967295"},
        {static_cast<uint32_t>(-1), 16, 0, true, "-1"},
        {static_cast<uint32_t>(-1), 16, 0, false, "ffffffff"},
        {static_cast<uint32_t>(-1), 2, 0, false, "11111111111111111111111111111111"},
        {0x80000000u, 10, 0, true, "-2147483648"},
        {0x80000000u, 10, 0, false, "2147483648"},
        {0x80000000u, 16, 0, true, "-80000000"},
        {65531, 10, 0, true, "65531"},
        {42, 10, 2, true, "42"},  // already long enough: no zeros
        {42, 10, 1, true, "42"},
        {7, 10, 3, false, "007"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " base " + std::to_string(c.base) + " min " +
                     std::to_string(c.minDigits) + (c.signedMode ? " signed" : " unsigned"));
        bool complete = false;
        String s = numberToText(c.value, c.base, c.minDigits, c.signedMode, &complete);
        // Every case in the table expects `complete` to come back set.
        EXPECT_TRUE(complete);
        EXPECT_EQ(textOf(s), c.text);
    }
}

// A name in a log line: every byte that could end or break the line, or
// steer a terminal, is written as \xNN; everything else stays as it is.
TEST(AppendEscaped, ControlBytesAndDelOnly) {
    // Bytes 0x00 to 0x1F and 0x7F become \x with two uppercase hex digits, as in ESC becoming
    // "\x1B". Bytes from 0x80 up and backslashes are left as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"Bob", "Bob"},
        {"", ""},
        {"Esc\x1b[31m", "Esc\\x1B[31m"},
        {"New\nLine\r", "New\\x0ALine\\x0D"},
        {"Tab\tDel\x7f", "Tab\\x09Del\\x7F"},
        {"\x01\x1f", "\\x01\\x1F"},
        {"Caf\xc3\xa9 \\x41", "Caf\xc3\xa9 \\x41"},  // high bytes and a written backslash stay
    };
    for (const auto& [name, shown] : cases) {
        String s("head ");
        // The escaped name is appended after existing text, which must stay unchanged.
        ASSERT_TRUE(appendEscaped(s, name));
        EXPECT_EQ(textOf(s), std::string("head ") + shown);
    }
}

}  // namespace
