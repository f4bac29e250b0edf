// Reading and writing the numbers of the parameter boxes.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "veltrane/number_text.h"

namespace veltrane {
namespace {

// One text read under one separator; an empty expected means that the text must be refused, not
// read as some number. The separator belongs to the case because it decides the outcome: "0.01" is
// a number under "." and refused under ",".
struct DecimalCase {
  const char* text;
  const char* separator;
  std::optional<double> expected;
};

TEST(ParseDecimal, AcceptsWholeNumbersInTheGivenSeparatorOnly) {
  const DecimalCase cases[] = {
      {"0.01", ".", 0.01},
      {"0,01", ",", 0.01},
      {"0.01", ",", std::nullopt},  // the other separator
      {"0,01", ".", std::nullopt},
      {"5", ".", 5.0},
      {"-0.5", ".", -0.5},
      {"+0.5", ".", 0.5},
      {".5", ".", 0.5},
      {"5.", ".", 5.0},
      {"  0.05\t", ".", 0.05},
      {"1e-3", ".", 0.001},
      {"2.5E+1", ".", 25.0},
      {"1\u066b5", "\u066b", 1.5},  // Arabic decimal separator, two bytes in UTF-8
      {"1.5", "\u066b", std::nullopt},
      {"", ".", std::nullopt},
      {"   ", ".", std::nullopt},
      {".", ".", std::nullopt},
      {"-", ".", std::nullopt},
      {"abc", ".", std::nullopt},
      {"0.01x", ".", std::nullopt},
      {"0.0.1", ".", std::nullopt},
      {"1,000.5", ".", std::nullopt},  // group separator
      {"1 000", ".", std::nullopt},
      {"1e", ".", std::nullopt},
      {"1e+", ".", std::nullopt},
      {"inf", ".", std::nullopt},
      {"NaN", ".", std::nullopt},
      {"0x10", ".", std::nullopt},
      {"1e400", ".", std::nullopt},  // beyond a double
      {"1.7976931348623159e308", ".", std::nullopt},  // rounds to infinity
      {"1e-400", ".", std::nullopt},                  // below the least double: would be 0
      {"2.4e-324", ".", std::nullopt},
      {"1e-310", ".", 1e-310},  // subnormal, but a double
      {"4.9e-324", ".", 4.9e-324},
      {"0e5", ".", 0.0},
      {"-0.000e-999", ".", -0.0},
      {"\xef\xbb\xbf" "0.01", ".", std::nullopt},  // byte-order mark in front
  };
  for (const auto& c : cases) {
    // Presence is compared first and the values only where both exist, since dereferencing an
    // empty optional is undefined. The value is held to exact equality: the text must give the
    // same double as the compiler's literal.
    const auto got = ParseDecimal(c.text, c.separator);
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << "\" with '" << c.separator << "'";
    if (got && c.expected) {
      EXPECT_EQ(*got, *c.expected) << c.text;
    }
  }
}

TEST(ParseDecimal, TakesLongTexts) {
  const std::string digits(10000, '7');
  // The value is about 7.8e9999, far above the largest double of about 1.8e308, so its size is
  // reason enough to refuse it.
  EXPECT_FALSE(ParseDecimal(digits, ".").has_value()) << "10,000 sevens overflow a double";
  // The 1 stands in decimal place 9001, so the digits alone mean 1e-9001, and with the exponent
  // 1e(9005 - 9001) = 10000. Digits and exponent are each far outside a double's range; only the
  // two combined may decide overflow or underflow.
  EXPECT_EQ(ParseDecimal("0." + std::string(9000, '0') + "1e9005", "."), 10000.0);
  EXPECT_FALSE(ParseDecimal(digits + "x", ".").has_value());
}

// Both 32-bit bounds are read and their neighbours refused. The digits of -2147483648 exceed
// INT32_MAX by one, so the sign has to count before the range is judged. "1e3" is refused although
// its value is whole.
TEST(ParseInteger, SignedThirtyTwoBitWholeTextOnly) {
  const struct {
    const char* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {"10000", 10000},       {"-5", -5},          {"+7", 7},
      {" 42 ", 42},           {"007", 7},          {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"500.5", std::nullopt}, {"1e3", std::nullopt},
      {"10,000", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
      {"+-1", std::nullopt},  {"abc", std::nullopt}, {"0x1F", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << '"' << c.text << '"';
}

// Fifteen digits hide binary rounding: 0.1 + 0.2 is 0.30000000000000004 as a double and prints as
// 0.3. The price is that a text may not read back exactly, as with 1.0 / 3. A whole value such as
// 2.0 shows no separator.
TEST(FormatDecimal, GeneralFormatFifteenDigitsNoTrailingZeros) {
  const struct {
    double value;
    const char* separator;
    const char* expected;
  } cases[] = {
      {0.01, ".", "0.01"},
      {0.005, ".", "0.005"},
      {0.00025, ".", "0.00025"},
      {0.05, ".", "0.05"},
      {0.01 / 10, ".", "0.001"},
      {0.05 / 20, ".", "0.0025"},
      {0.1 + 0.2, ".", "0.3"},
      {1.0 / 3, ".", "0.333333333333333"},
      {0.01, ",", "0,01"},
      {0.025, "\u066b", "0\u066b025"},
      {2.0, ",", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDecimal(c.value, c.separator), c.expected) << c.value;
}

TEST(FormatDecimal, ReadsBackUnderTheSameSeparator) {
  for (const char* sep : {".", ",", "\u066b"}) {
    for (double v = 0.00025; v <= 0.05; v += 0.00013) {
      const auto back = ParseDecimal(FormatDecimal(v, sep), sep);
      ASSERT_TRUE(back.has_value()) << v;
      // Rounding to fifteen significant digits moves a value by at most 5 parts in 1e15, so a
      // relative tolerance of 1e-14 leaves room for it; exact equality would not hold for every v.
      EXPECT_NEAR(*back, v, v * 1e-14);
    }
  }
}

// Exact texts: the box's text where it reads back as the value, else one of 17 digits that does.
TEST(ExactDecimal, ReadsBackAsExactlyTheValue) {
  // The expected text need not be the typed one, only a decimal for the same double: nineteen
  // significant digits typed come back as seventeen.
  const struct {
    const char* typed;
    const char* separator;
    const char* expected;
  } cases[] = {{"0.01", ".", "0.01"},
               {"0.005", ".", "0.005"},
               {"0.0123456789012345678", ".", "0.012345678901234568"},
               {"0,0123456789012345678", ",", "0,012345678901234568"},
               {"0.1", ".", "0.1"},
               {"0.30000000000000004", ".", "0.30000000000000004"},
               {"1e-310", ".", "9.99999999999997e-311"}};  // fewer digits in a subnormal
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Dereferenced unchecked, so a new row's typed text must be one that ParseDecimal accepts
    // under its separator.
    const double value = *ParseDecimal(c.typed, c.separator);
    const std::string exact = ExactDecimal(value, c.separator);
    EXPECT_EQ(exact, c.expected);
    // No tolerance here, unlike the FormatDecimal round trip; a refused text fails too, as an
    // empty optional equals no value.
    EXPECT_EQ(ParseDecimal(exact, c.separator), value);
  }
}

TEST(FormatInteger, PlainDigitsNeverGrouped) {
  EXPECT_EQ(FormatInteger(10000), "10000");
  EXPECT_EQ(FormatInteger(-5), "-5");
  EXPECT_EQ(FormatInteger(0), "0");
  // Nineteen digits, well past the 32-bit range that ParseInteger accepts.
  EXPECT_EQ(FormatInteger(INT64_MAX), "9223372036854775807");
}

}  // namespace
}  // namespace veltrane
