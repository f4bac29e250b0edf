// Validation of the four parameter texts: fallbacks, clamps and the order that ties them together.

#include <gtest/gtest.h>

#include "veltrane/number_text.h"
#include "veltrane/parameters.h"

namespace veltrane {
namespace {

struct TextCase {
  const char* free;
  const char* flux;
  const char* diameter;
  const char* step;
  // expected texts after validation
  const char* freeOut;
  const char* fluxOut;
  const char* diameterOut;
  const char* stepOut;
  const char* totalOut;
};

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
    ParameterTexts t{c.free, c.flux, c.diameter, c.step, "junk"};
    const Parameters p = ValidateParameterTexts(t, ".");
    const std::string what = std::string(c.free) + " / " + c.flux + " / " + c.diameter + " / " + c.step;
    EXPECT_EQ(t.Free, c.freeOut) << what;
    EXPECT_EQ(t.Flux, c.fluxOut) << what;
    EXPECT_EQ(t.Diameter, c.diameterOut) << what;
    EXPECT_EQ(t.Step, c.stepOut) << what;
    EXPECT_EQ(t.Total, c.totalOut) << what;
    EXPECT_EQ(p.TotalCount, p.FreeCount + p.FluxCount) << what;
  }
}

TEST(ValidateParameters, SettledValuesStayInTheirRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double d : {nan, inf, -inf, 0.0, 0.005, 0.02, 0.05, 1.0}) {
    for (const double s : {nan, inf, 0.0, 0.0001, 0.003, 0.025, 2.0}) {
      for (const int32_t flux : {INT32_MIN, -1, 0, 199, 500, 501, INT32_MAX}) {
        for (const int32_t free : {INT32_MIN, 0, 1000, 49999, INT32_MAX}) {
          const Parameters p = ValidateParameters({d, s, flux, free});
          ASSERT_TRUE(p.Diameter >= 0.005 && p.Diameter <= 0.05);
          ASSERT_TRUE(p.Step >= p.Diameter / 20 && p.Step <= p.Diameter / 2) << d << " " << s;
          ASSERT_TRUE(p.FluxCount >= 0 && p.FluxCount <= 500 && p.FluxCount % 100 == 0);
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
  EXPECT_EQ(t.Diameter, "0,02");
  EXPECT_EQ(t.Step, "0,004");

  // A file written under "." read under ",": both fall back.
  ParameterTexts other{"10000", "500", "0.02", "0.004", ""};
  ValidateParameterTexts(other, ",");
  EXPECT_EQ(other.Diameter, "0,01");
  EXPECT_EQ(other.Step, "0,001");
}

TEST(DefaultParameterTexts, AreTheWindowDefaults) {
  const ParameterTexts t = DefaultParameterTexts(".");
  EXPECT_EQ(t.Free, "10000");
  EXPECT_EQ(t.Flux, "500");
  EXPECT_EQ(t.Diameter, "0.01");
  EXPECT_EQ(t.Step, "0.005");
  EXPECT_EQ(t.Total, "10500");
  EXPECT_EQ(DefaultParameterTexts(",").Step, "0,005");
}

}  // namespace
}  // namespace veltrane
