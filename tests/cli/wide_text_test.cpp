// Names between UTF-8 and Windows' UTF-16: every name goes there and back
// unchanged, a lone surrogate included, and bytes that are no name are
// refused rather than guessed at.
#include "hostkit/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies unit by unit with no decoding, so a lone surrogate reaches the expected value intact and
// U+1F3AC stays two units.
WideString wide(const std::u16string &units) { return WideString(units.begin(), units.end()); }

TEST(WideText, EveryNameGoesThereAndBack) {
    const struct {
        const char *what;
        // A lone surrogate is spelt in the three-byte form: ED A0 BD carries the bits 1101 100000
        // 111101, which is D83D. Literals are split before "b" because a hex escape would take it
        // in as another digit.
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"nothing", "", u""},
        {"ASCII with both separators", "clips\\in/a b.y4m", u"clips\\in/a b.y4m"},
        {"two-byte characters", "\xc3\xa4rger.y4m", u"\u00e4rger.y4m"},
        {"Japanese", "\xe5\x85\xa5\xe5\x8a\x9b\xe5\x8b\x95\xe7\x94\xbb.y4m", u"\u5165\u529b\u52d5\u753b.y4m"},
        {"past the 16-bit plane, as a surrogate pair", "\xf0\x9f\x8e\xac.y4m", u"\U0001f3ac.y4m"},
        {"the last character there is", "\xf4\x8f\xbf\xbf", u"\U0010ffff"},
        {"a lone high surrogate",
         "a\xed\xa0\xbd"
         "b",
         u"a\xd83d"
         "b"},
        {"a lone low surrogate at the end", "a\xed\xb8\x80", u"a\xde00"},
        {"a low surrogate before a high one", "\xed\xb8\x80\xed\xa0\xbd", u"\xde00\xd83d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WideString got;
        ASSERT_TRUE(wide_of_utf8(c.utf8, &got));
        EXPECT_EQ(got, wide(c.utf16));
        EXPECT_EQ(utf8_of_wide(wide(c.utf16)), c.utf8);
        WideChar fixed[64];
        ASSERT_TRUE(wide_of_utf8_into(c.utf8.c_str(), fixed, 64));
        // Reads up to the first zero, so this also needs the call to have ended the name in the
        // uninitialised array.
        EXPECT_EQ(WideString(fixed), wide(c.utf16));
    }
}

TEST(WideText, BytesThatAreNoNameAreRefused) {
    const struct {
        const char *what;
        // C0 AF carries the bits of 2F, a slash. High and low surrogates in three-byte forms are
        // refused only in that order: they would give the same UTF-16 as the four-byte form, and
        // the way back could not tell which it was.
        std::string utf8;
    } cases[] = {
        {"a byte no character starts with", "in\xff.y4m"},
        {"a stray continuation byte", "in\x80.y4m"},
        {"a character cut short", "in\xe5\x85"},
        {"an overlong slash",
         "..\xc0\xaf"
         "etc"},
        {"an overlong three-byte form", "\xe0\x80\xaf"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"a surrogate pair written as two surrogates", "\xed\xa0\xbd\xed\xb8\x80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand, to show that a refusal leaves the string as it was.
        WideString got = wide(u"untouched");
        EXPECT_FALSE(wide_of_utf8(c.utf8, &got));
        EXPECT_EQ(got, wide(u"untouched"));
        WideChar fixed[64] = {'x', 0};
        EXPECT_FALSE(wide_of_utf8_into(c.utf8.c_str(), fixed, 64));
        // Fixed storage is emptied on refusal instead, overwriting the 'x'.
        EXPECT_EQ(fixed[0], 0);
    }
}

TEST(WideText, FixedStorageTakesWhatFitsWithItsEnd) {
    const std::string name = "\xe5\x85\xa5\xe5\x8a\x9b.y4m";  // six units
    WideChar fixed[8];
    // Six units and the ending zero just fit in 7.
    EXPECT_TRUE(wide_of_utf8_into(name.c_str(), fixed, 7));
    EXPECT_EQ(WideString(fixed), wide(u"\u5165\u529b.y4m"));
    EXPECT_FALSE(wide_of_utf8_into(name.c_str(), fixed, 6));
    EXPECT_EQ(fixed[0], 0);
    // A pair is kept whole or not at all.
    EXPECT_FALSE(wide_of_utf8_into("\xf0\x9f\x8e\xac", fixed, 2));
    EXPECT_TRUE(wide_of_utf8_into("\xf0\x9f\x8e\xac", fixed, 3));
    // Even an empty name needs room for its zero.
    EXPECT_FALSE(wide_of_utf8_into("", fixed, 0));
}

}  // namespace
