#include "platform/cp866.h"
#include "platform/cp866_literal.h"

#include <gtest/gtest.h>

namespace pagima {
namespace {

TEST(Cp866, RoundTripsEveryByteThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const auto back = Utf8ToCp866(Cp866ToUtf8(one));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, one) << b;
  }
}

TEST(Cp866, KnownLettersAndBoxes) {
  EXPECT_EQ(Cp866ToUtf8("\x8F\xE0\xA8\xA2\xA5\xE2"), "Привет");
  EXPECT_EQ(Cp866ToUtf8("\xB3\xC9\xCD\xBB"), "│╔═╗");
  EXPECT_EQ(Cp866ToUtf8("\xF0\xF1\xFC"), "Ёё№");
  EXPECT_EQ(Utf8ToCp866("Файл"), std::string("\x94\xA0\xA9\xAB"));
}

TEST(Cp866, RefusesInvalidOrForeignUtf8) {
  EXPECT_FALSE(Utf8ToCp866("\xFF").has_value());          // not UTF-8
  EXPECT_FALSE(Utf8ToCp866("\xD0").has_value());          // truncated sequence
  EXPECT_FALSE(Utf8ToCp866("\xC0\xAF").has_value());      // overlong "/"
  EXPECT_FALSE(Utf8ToCp866("\xE2\x82\xAC").has_value());  // euro sign, not in CP866
  EXPECT_EQ(Utf8ToCp866(""), std::string());
}

TEST(Cp866, SubstitutesWhatItCannotConvert) {
  struct Case {
    std::string_view utf8;
    std::string cp866;
  };
  const Case cases[] = {
      {"", ""},
      {"Файл.txt", "\x94\xA0\xA9\xAB.txt"},
      {"a€b", "a_b"},               // one substitute for the three bytes of the euro sign
      {"\xF0\x9F\x98\x80!", "_!"},  // a character outside the basic plane
      {"\xFF\xFEx", "__x"},         // two bytes that begin nothing
      {"\xD0", "_"},                // a sequence cut short at the end
      {"\xC0\xAF/", "_/"},          // overlong form with its continuation byte
      {"\xC3\xB6\x80\x80z", "_z"},  // stray continuation bytes go with the character before
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp866Substituting(c.utf8, '_'), c.cp866) << c.utf8;
}

// Literals converted while compiling agree with the conversion at run time,
// letters, box pieces and signs of the upper half alike.
TEST(Cp866, LiteralsAreConvertedWhileCompiling) {
  static_assert("Файл `"_cp866 == std::string_view("\x94\xA0\xA9\xAB `"));
  constexpr std::string_view kMixed = "ёЁ ╔═╗│№√ ошибка"_cp866;
  EXPECT_EQ(std::string(kMixed), Utf8ToCp866("ёЁ ╔═╗│№√ ошибка").value());
  EXPECT_EQ(""_cp866.size(), 0u);
}

}  // namespace
}  // namespace pagima
