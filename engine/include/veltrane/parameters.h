#pragma once
// Validation of the four parameters. Every value that is missing or out of range falls back to a fixed
// value or is clamped; nothing is ever rejected. The steps run in a fixed order because later ones use
// the values settled by earlier ones (the step's bounds follow the diameter, the free count's cap
// follows the flux count).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
// show the values in use.
Parameters ValidateParameterTexts(ParameterTexts& texts, std::string_view decimalSeparator);

}  // namespace veltrane
