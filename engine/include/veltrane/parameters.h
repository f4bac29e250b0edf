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

// The rules of the four parameters, in one place: validation, the corrections' words, the window's
// tooltips and the tools' help all read them.
namespace rules {
inline constexpr double kDiameterLeast = 0.005, kDiameterMost = 0.05, kDiameterFallback = 0.01;
// The step's bounds and fallback: the diameter divided by these.
inline constexpr double kStepLeastPart = 20, kStepMostPart = 2, kStepFallbackPart = 10;
inline constexpr int32_t kFluxMost = 500, kFluxUnit = 100, kFluxFallback = 500;
inline constexpr int32_t kFreeLeast = 1000, kFreeFallback = 10000, kGranulesMost = 50000;
}  // namespace rules

// The window's defaults: the fallbacks, and a step of half the diameter.
struct Parameters {
  double Diameter = rules::kDiameterFallback;
  double Step = rules::kDiameterFallback / rules::kStepMostPart;
  int32_t FluxCount = rules::kFluxFallback;
  int32_t FreeCount = rules::kFreeFallback;
  int32_t TotalCount = rules::kFreeFallback + rules::kFluxFallback;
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

// The four boxes, in the order they are filled.
enum class ParameterBox { Free, Flux, Diameter, Step };

// A box's rule in a sentence, for tooltips and help ("diameter: 0.005 to 0.05 world units; anything else
// gives 0.01"), numbers with the given separator; the step's with its range for `diameter`.
std::string RuleText(ParameterBox box, std::string_view decimalSeparator, double diameter = rules::kDiameterFallback);

// A value that the validation changed: which box, what was typed, what is used, and the rule, for
// telling the user ("flux granules come in hundreds: 250 → 200").
struct Correction {
  using Box = ParameterBox;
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

// What every front end (the window, the batch tool, the sweep) does with the four texts before a run:
// read and correct them as the boxes do, and say what was corrected.
struct RunSetup {
  ParameterTexts typed;  // as given (typed, from the settings file, or on a command line)
  ParameterTexts shown;  // as the boxes show them: the values in use
  Parameters used;
  std::vector<Correction> corrections;
};
RunSetup SetUpParameters(const ParameterTexts& typed, std::string_view decimalSeparator,
                         std::string_view groupSeparator = {});

}  // namespace veltrane
