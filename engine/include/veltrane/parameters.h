#pragma once
// Validation of the four parameters. Every value that is missing or out of range falls back to a fixed
// value or is clamped; nothing is ever rejected. The steps run in a fixed order because later ones use
// the values settled by earlier ones (the step's bounds follow the diameter, the free count's cap
// follows the flux count).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct Parameters {
  double Diameter = 0.01;
  double Step = 0.005;
  int32_t FluxCount = 500;
  int32_t FreeCount = 10000;
  int32_t TotalCount = 10500;
};

// Each value as "converted to this number" or "did not convert" (nullopt).
struct ParameterInput {
  std::optional<double> Diameter;
  std::optional<double> Step;
  std::optional<int32_t> FluxCount;
  std::optional<int32_t> FreeCount;
};

Parameters ValidateParameters(const ParameterInput& input);

// The texts of the parameter boxes and of the total box, as the window shows them.
struct ParameterTexts {
  std::string Free;      // free granules
  std::string Flux;      // flux granules
  std::string Diameter;  // diameter
  std::string Step;      // step
  std::string Total;     // total, written only
};

// The window's defaults: "10000", "500", "0.01", "0.005", "10500".
ParameterTexts DefaultParameterTexts(std::string_view decimalSeparator);

// Reads the four texts, validates them and writes every settled value back as text, so that the texts
// show the values in use. The counts may be grouped with groupSeparator ("49,500"); the decimals never.
Parameters ValidateParameterTexts(ParameterTexts& texts, std::string_view decimalSeparator,
                                  std::string_view groupSeparator = {});

// A value that the validation changed: which box, what was typed, what is used, and the rule, for
// telling the user ("flux granules come in hundreds: 250 → 200").
struct Correction {
  enum class Box { Free, Flux, Diameter, Step };
  Box box;
  std::string typed;  // as typed, shortened when long
  std::string used;   // as the box now shows it
  std::string rule;
  std::string Text() const { return rule + ": " + typed + " \u2192 " + used; }
};

// The corrections that turned the typed texts into the values in use, in the order of the boxes
// (free, flux, diameter, step). A text that converts to the value in use (also "49,500" for 49500, or
// "0.010" for 0.01) needs none.
std::vector<Correction> DescribeCorrections(const ParameterTexts& typed, const Parameters& used,
                                            std::string_view decimalSeparator, std::string_view groupSeparator = {});

}  // namespace veltrane
