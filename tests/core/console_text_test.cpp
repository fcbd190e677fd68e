// Text on its way to a Windows console: UTF-8 turned into the UTF-16 that
// WriteConsoleW shows whatever the console's code page, and the standard
// streams' buffer, which hands over whole characters only. Both run on every
// system; only the console handle is Windows'.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/console_text.hpp"

namespace halvex {
namespace {

struct Utf16Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

void PrintTo(const Utf16Case& c, std::ostream* out) { *out << c.name; }

class Utf16OfUtf8 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16OfUtf8, GivesTheCharactersAndReplacesWhatIsNoCharacter) {
    EXPECT_EQ(utf16_of_utf8(GetParam().utf8), GetParam().utf16);
}

// The edges of the table of well-formed sequences; a byte that cannot start
// or continue one becomes U+FFFD, and what follows it is read anew.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf16OfUtf8,
    ::testing::Values(Utf16Case{"ascii", "On - Normal\r\n", u"On - Normal\r\n"},
                      Utf16Case{"degree_and_dash",
                                "120 ~ 170 [\xC2\xB0"
                                "F] On \xE2\x80\x93 Normal",
                                u"120 ~ 170 [\u00B0F] On \u2013 Normal"},
                      Utf16Case{"a_users_path", "C:\\users\\J\xC3\xBCrgen", u"C:\\users\\J\u00FCrgen"},
                      Utf16Case{"beyond_the_basic_plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      Utf16Case{"last_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      Utf16Case{"above_the_last_code_point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf16Case{"overlong_two_bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      Utf16Case{"overlong_three_bytes", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
                      Utf16Case{"smallest_three_bytes", "\xE0\xA0\x80", u"\u0800"},
                      Utf16Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf16Case{"below_the_surrogates", "\xED\x9F\xBF", u"\uD7FF"},
                      Utf16Case{"lead_bytes_f5_to_ff", "\xF5\xFA\xFF", u"\uFFFD\uFFFD\uFFFD"},
                      Utf16Case{"lone_continuation", "a\x80z", u"a\uFFFDz"},
                      Utf16Case{"cut_short_then_text", "\xE2\x80z", u"\uFFFD\uFFFDz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompleteUtf8Prefix, HoldsBackOnlyASequenceThatMoreBytesCanComplete) {
    EXPECT_EQ(complete_utf8_prefix(""), 0U);
    EXPECT_EQ(complete_utf8_prefix("abc"), 3U);
    EXPECT_EQ(complete_utf8_prefix("a\xC2"), 1U);
    EXPECT_EQ(complete_utf8_prefix("a\xE2\x80"), 1U);
    EXPECT_EQ(complete_utf8_prefix("a\xF0\x9F\x98"), 1U);
    EXPECT_EQ(complete_utf8_prefix("a\xC2\xB0"), 3U);
    // Never completed: nothing to wait for.
    EXPECT_EQ(complete_utf8_prefix("a\xE0\x80"), 3U);
    EXPECT_EQ(complete_utf8_prefix("a\xFF"), 2U);
    EXPECT_EQ(complete_utf8_prefix("a\x80\x80\x80"), 4U);
}

// The writer a console would get, keeping each piece.
struct Pieces {
    std::vector<std::string> written;
    bool fail = false;
    StandardStreamBuf::Writer writer() {
        return [this](std::string_view text) {
            written.emplace_back(text);
            return !fail;
        };
    }
};

TEST(StandardStreamBuf, HandsOverWholeCharactersAtEachFlush) {
    Pieces pieces;
    {
        StandardStreamBuf buffer(pieces.writer());
        std::ostream out(&buffer);
        out << "[\xC2" << std::flush;  // the degree sign's first byte only
        out << "\xB0"
               "F]\n"
            << std::flush;
        EXPECT_EQ(pieces.written, (std::vector<std::string>{"[",
                                                            "\xC2\xB0"
                                                            "F]\n"}));
        out << "\xE2\x80";  // cut off by the end of the stream
    }
    EXPECT_EQ(pieces.written.back(), "\xE2\x80");
}

TEST(StandardStreamBuf, WritesWhenFullAndKeepsACharacterTogether) {
    Pieces pieces;
    StandardStreamBuf buffer(pieces.writer());
    std::ostream out(&buffer);
    const std::string text = std::string(4095, 'x') + "\xC2\xB0" + std::string(10, 'y');
    out << text << std::flush;
    ASSERT_EQ(pieces.written.size(), 2U);
    EXPECT_EQ(pieces.written[0], std::string(4095, 'x'));
    EXPECT_EQ(pieces.written[0] + pieces.written[1], text);
}

TEST(StandardStreamBuf, AWriterThatFailsFailsTheStream) {
    Pieces pieces;
    pieces.fail = true;
    StandardStreamBuf buffer(pieces.writer());
    std::ostream out(&buffer);
    out << "configuration\n" << std::flush;
    EXPECT_TRUE(out.bad());
}

}  // namespace
}  // namespace halvex
