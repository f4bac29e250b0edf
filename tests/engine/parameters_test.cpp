// Validation of the four parameter texts: fallbacks, clamps and the order that ties them together.

#include <gtest/gtest.h>

#include <vector>

#include "veltrane/number_text.h"
#include "veltrane/parameters.h"

namespace veltrane {
namespace {

// Feeds typed and numeric parameters through validation and checks the settled values, the texts
// written back and the notices that explain a change. Two dependencies shape the expectations: the
// step's range and fallback come from the settled diameter, and the cap on free granules comes
// from the settled flux count. Validation overwrites the texts it is given, so a test that needs
// what was typed must keep its own copy. The later tests cover the separators of decimals and
// counts, and the defaults.
struct TextCase {
  const char* free;
  const char* flux;
  const char* diameter;
  const char* step;
  // expected texts after validation
  const char* freeOut;
  const char* fluxOut;
  const char* diameterOut;
  // Depends on diameterOut, not on the typed diameter: a typed step of 0.02 beside the diameter
  // "zz" is judged against 0.01, whose upper bound is 0.005, and becomes 0.001.
  const char* stepOut;
  // The sum of freeOut and fluxOut, both after correction.
  const char* totalOut;
};

// A number out of range and a text that is no number can end differently. For the counts, 60000 is
// clamped to 49500 while "abc" gives the default 10000; for the diameter and the step, both give
// the fallback. Flux is rounded down to a hundred, so 250 gives 200 and 99 gives 0.
const TextCase kCases[] = {
    // diameter
    {"10000", "500", "0.05", "0.005", "10000", "500", "0.05", "0.005", "10500"},
    {"10000", "500", "0.005", "0.001", "10000", "500", "0.005", "0.001", "10500"},
    {"10000", "500", "0.051", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "500", "0.004", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "500", "abc", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "500", "", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "500", "-0.02", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    // step, with diameter 0.01: bounds 0.0005 and 0.005 included, fallback a tenth of the diameter
    {"10000", "500", "0.01", "0.0005", "10000", "500", "0.01", "0.0005", "10500"},
    {"10000", "500", "0.01", "0.0004", "10000", "500", "0.01", "0.001", "10500"},
    {"10000", "500", "0.01", "0.006", "10000", "500", "0.01", "0.001", "10500"},
    {"10000", "500", "0.01", "x", "10000", "500", "0.01", "0.001", "10500"},
    // the step's fallback follows the settled diameter, also when the diameter fell back
    {"10000", "500", "0.05", "1", "10000", "500", "0.05", "0.005", "10500"},
    {"10000", "500", "zz", "0.02", "10000", "500", "0.01", "0.001", "10500"},
    {"10000", "500", "0.05", "0.00025", "10000", "500", "0.05", "0.005", "10500"},
    {"10000", "500", "0.005", "0.00025", "10000", "500", "0.005", "0.00025", "10500"},
    // flux
    {"10000", "250", "0.01", "0.005", "10000", "200", "0.01", "0.005", "10200"},
    {"10000", "99", "0.01", "0.005", "10000", "0", "0.01", "0.005", "10000"},
    {"10000", "-5", "0.01", "0.005", "10000", "0", "0.01", "0.005", "10000"},
    {"10000", "1000", "0.01", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "500.5", "0.01", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "abc", "0.01", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "2147483647", "0.01", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10000", "-2147483648", "0.01", "0.005", "10000", "0", "0.01", "0.005", "10000"},
    // free, capped by the flux count settled before it
    {"999", "500", "0.01", "0.005", "1000", "500", "0.01", "0.005", "1500"},
    {"60000", "500", "0.01", "0.005", "49500", "500", "0.01", "0.005", "50000"},
    {"50000", "0", "0.01", "0.005", "50000", "0", "0.01", "0.005", "50000"},
    {"50000", "100", "0.01", "0.005", "49900", "100", "0.01", "0.005", "50000"},
    {"2147483647", "500", "0.01", "0.005", "49500", "500", "0.01", "0.005", "50000"},
    {"-2147483648", "500", "0.01", "0.005", "1000", "500", "0.01", "0.005", "1500"},
    {"abc", "500", "0.01", "0.005", "10000", "500", "0.01", "0.005", "10500"},
    {"10,000", "500", "0.01", "0.005", "10000", "500", "0.01", "0.005", "10500"},
};

TEST(ValidateParameterTexts, FallbacksAndClampsShowTheValuesInUse) {
  for (const auto& c : kCases) {
    // The total is an output: "junk" must be replaced by the sum and must not influence the
    // result.
    ParameterTexts t{c.free, c.flux, c.diameter, c.step, "junk"};
    const Parameters p = ValidateParameterTexts(t, ".");
    // Names the row by its four inputs, since the table's rows have no names of their own.
    const std::string what = std::string(c.free) + " / " + c.flux + " / " + c.diameter + " / " + c.step;
    EXPECT_EQ(t.Free, c.freeOut) << what;
    EXPECT_EQ(t.Flux, c.fluxOut) << what;
    EXPECT_EQ(t.Diameter, c.diameterOut) << what;
    EXPECT_EQ(t.Step, c.stepOut) << what;
    EXPECT_EQ(t.Total, c.totalOut) << what;
    EXPECT_EQ(p.TotalCount, p.FreeCount + p.FluxCount) << what;
  }
}

// Checks the ranges, not particular values, over all 1960 combinations of the four lists, so an
// input that is valid alone also meets partners that make it invalid. A step of 0.025, for
// example, fits a diameter of 0.05 but none of the smaller ones.
TEST(ValidateParameters, SettledValuesStayInTheirRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double d : {nan, inf, -inf, 0.0, 0.005, 0.02, 0.05, 1.0}) {
    for (const double s : {nan, inf, 0.0, 0.0001, 0.003, 0.025, 2.0}) {
      // The extreme integers would overflow if they were added before being clamped.
      for (const int32_t flux : {INT32_MIN, -1, 0, 199, 500, 501, INT32_MAX}) {
        for (const int32_t free : {INT32_MIN, 0, 1000, 49999, INT32_MAX}) {
          const Parameters p = ValidateParameters({d, s, flux, free});
          // Written as comparisons that must be true, so a NaN that slipped through would fail: it
          // compares false with both bounds.
          ASSERT_TRUE(p.Diameter >= 0.005 && p.Diameter <= 0.05);
          // The bounds are taken from the settled diameter and included without a tolerance, so a
          // step exactly on a bound has to pass.
          ASSERT_TRUE(p.Step >= p.Diameter / 20 && p.Step <= p.Diameter / 2) << d << " " << s;
          ASSERT_TRUE(p.FluxCount >= 0 && p.FluxCount <= 500 && p.FluxCount % 100 == 0);
          // The two halves together cap the free count at 50000 minus the flux: 49999 free with
          // 500 flux must come down to 49500.
          ASSERT_TRUE(p.FreeCount >= 1000 && p.TotalCount <= 50000);
          ASSERT_EQ(p.TotalCount, p.FreeCount + p.FluxCount);
        }
      }
    }
  }
}

TEST(ValidateParameterTexts, UsesTheGivenDecimalSeparator) {
  ParameterTexts t{"10000", "500", "0,02", "0,004", ""};
  const Parameters p = ValidateParameterTexts(t, ",");
  EXPECT_EQ(p.Diameter, 0.02);
  EXPECT_EQ(p.Step, 0.004);
  // The texts are written back under the separator they were read with, so validating them again
  // would read the same numbers.
  EXPECT_EQ(t.Diameter, "0,02");
  EXPECT_EQ(t.Step, "0,004");

  // A file written under "." read under ",": both fall back.
  ParameterTexts other{"10000", "500", "0.02", "0.004", ""};
  // Only the rewritten texts matter here. The diameter falls back to 0.01 first, and the step then
  // becomes a tenth of that.
  ValidateParameterTexts(other, ",");
  EXPECT_EQ(other.Diameter, "0,01");
  EXPECT_EQ(other.Step, "0,001");
}

// Every rule of the corrections gives its own text; a text that converts to the value in use gives none.
TEST(DescribeCorrections, SaysWhatWasTypedWhatIsUsedAndWhy) {
  // Notices depend on values, not spelling: "0500" and "0.010" stay silent because they convert to
  // the numbers in use. One correction can bring another: with a diameter of 0.005 the largest
  // step is 0.0025, so a step of 0.005 is replaced by 0.0005 and reported. A very long typed text
  // is cut short with an ellipsis in its notice.
  const struct {
    ParameterTexts typed;
    const char* separator;
    // In the order they are given, the diameter's before the step's; empty when nothing was
    // corrected.
    std::vector<std::string> notices;
  } cases[] = {
      {{"10000", "500", "0.01", "0.005", ""}, ".", {}},
      {{"10,000", "0500", "0.010", " 0.005 ", ""}, ".", {}},  // the same values, written otherwise
      {{"10000", "250", "0.01", "0.005", ""}, ".", {"flux granules come in hundreds: 250 \u2192 200"}},
      {{"10000", "50", "0.01", "0.005", ""}, ".", {"flux granules come in hundreds: 50 \u2192 0"}},
      {{"10000", "-5", "0.01", "0.005", ""}, ".", {"flux granules: no fewer than 0: -5 \u2192 0"}},
      {{"10000", "1000", "0.01", "0.005", ""}, ".", {"flux granules: at most 500: 1000 \u2192 500"}},
      {{"10000", "abc", "0.01", "0.005", ""}, ".",
       {"flux granules: a whole number from 0 to 500; anything else gives 500: abc \u2192 500"}},
      {{"999", "500", "0.01", "0.005", ""}, ".", {"free granules: at least 1000: 999 \u2192 1000"}},
      {{"60000", "500", "0.01", "0.005", ""}, ".",
       {"at most 50000 granules in all: 50000 - 500 flux granules: 60000 \u2192 49500"}},
      {{"", "500", "0.01", "0.005", ""}, ".",
       {"free granules: a whole number; anything else gives 10000: (empty) \u2192 10000"}},
      {{"10000", "500", "0.5", "0.005", ""}, ".",
       {"diameter: 0.005 to 0.05 world units; anything else gives 0.01: 0.5 \u2192 0.01"}},
      // A new diameter that leaves the step out of range resets the step too, and says so.
      {{"10000", "500", "0.005", "0.005", ""}, ".",
       {"step: diameter/20 to diameter/2 (0.00025 to 0.0025); anything else gives diameter/10: 0.005 \u2192 0.0005"}},
      {{"10000", "500", "0,5", "x", ""}, ",",
       {"diameter: 0,005 to 0,05 world units; anything else gives 0,01: 0,5 \u2192 0,01",
        "step: diameter/20 to diameter/2 (0,0005 to 0,005); anything else gives diameter/10: x \u2192 0,001"}},
      {{std::string(40, '9'), "500", "0.01", "0.005", ""}, ".",
       {"free granules: a whole number; anything else gives 10000: 999999999999999999999999\u2026 \u2192 10000"}},
  };
  for (const auto& c : cases) {
    // Validation overwrites this copy, while c.typed keeps the original texts that
    // DescribeCorrections compares with the values in use.
    ParameterTexts shown = c.typed;
    // The same separators must go to both calls. Otherwise a count such as "10,000" could be
    // accepted here and then described as if it were no number.
    const Parameters used = ValidateParameterTexts(shown, c.separator, ",");
    std::vector<std::string> notices;
    for (const Correction& k : DescribeCorrections(c.typed, used, c.separator, ",")) notices.push_back(k.Text());
    // Comparing whole lists also catches a notice too many, one missing and a wrong order.
    EXPECT_EQ(notices, c.notices) << c.typed.Free << " " << c.typed.Flux << " " << c.typed.Diameter << " " << c.typed.Step;
  }
}

// The counts take the user's group separator between groups of three digits; the decimals never do.
TEST(ParseCount, AcceptsGroupsOfThreeWithTheGivenSeparatorOnly) {
  const struct {
    const char* text;
    // An empty group separator means that no grouping is accepted, so "49,500" is refused.
    const char* group;
    std::optional<int32_t> value;
  } cases[] = {
      {"49500", ",", 49500},   {"49,500", ",", 49500},    {"49.500", ".", 49500},  {"1,234,567", ",", 1234567},
      {" -1,000 ", ",", -1000}, {"49,500", ".", std::nullopt}, {"49,500", "", std::nullopt},
      {"4,95,00", ",", std::nullopt}, {"49,50", ",", std::nullopt}, {"1234,567", ",", std::nullopt},
      {",500", ",", std::nullopt}, {"500,", ",", std::nullopt}, {"2,147,483,648", ",", std::nullopt},
      {"49\u00a0500", "\u00a0", 49500},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCount(c.text, c.group), c.value) << c.text << " with '" << c.group << "'";
  // With no flux the cap is 50000, so 49,500 is accepted as it stands and only loses its separator
  // when written back.
  ParameterTexts t{"49,500", "0", "0,02", "0,004", ""};
  ValidateParameterTexts(t, ".", ",");
  EXPECT_EQ(t.Free, "49500");
  EXPECT_EQ(t.Diameter, "0.01") << "never a group separator in a decimal";
}

TEST(DefaultParameterTexts, AreTheWindowDefaults) {
  const ParameterTexts t = DefaultParameterTexts(".");
  EXPECT_EQ(t.Free, "10000");
  EXPECT_EQ(t.Flux, "500");
  EXPECT_EQ(t.Diameter, "0.01");
  // Half of the default diameter, so the default step sits on its upper bound. It differs from the
  // 0.001 that an invalid step would fall back to.
  EXPECT_EQ(t.Step, "0.005");
  EXPECT_EQ(t.Total, "10500");
  // One text with a fraction is enough to show that the defaults are formatted with the separator
  // passed in.
  EXPECT_EQ(DefaultParameterTexts(",").Step, "0,005");
}

}  // namespace
}  // namespace veltrane
