#include "platform/cp866.h"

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

}  // namespace
}  // namespace pagima
