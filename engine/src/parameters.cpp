#include "veltrane/parameters.h"

#include "veltrane/geometry.h"
#include "veltrane/number_text.h"

namespace veltrane {

Parameters ValidateParameters(const ParameterInput& in) {
  Parameters p;

  // The negated comparisons send NaN to the fallback as well.
  p.Diameter = in.Diameter.value_or(0.01);
  if (!(p.Diameter <= 0.05)) p.Diameter = 0.01;
  if (p.Diameter < 0.005) p.Diameter = 0.01;

  const double stepFallback = p.Diameter / 10;
  p.Step = in.Step.value_or(stepFallback);
  if (!(p.Step <= p.Diameter / 2)) p.Step = stepFallback;
  if (p.Step < p.Diameter / 20) p.Step = stepFallback;

  p.FluxCount = in.FluxCount.value_or(500);
  if (p.FluxCount < 0) p.FluxCount = 0;
  p.FluxCount = p.FluxCount / 100 * 100;
  if (p.FluxCount > MaxFluxCount) p.FluxCount = MaxFluxCount;

  p.FreeCount = in.FreeCount.value_or(10000);
  if (p.FreeCount < MinFreeCount) p.FreeCount = MinFreeCount;
  // The sum is taken in 64 bits so that every count that converted is capped.
  if (static_cast<int64_t>(p.FreeCount) + p.FluxCount > MaxParticles) p.FreeCount = MaxParticles - p.FluxCount;

  p.TotalCount = p.FreeCount + p.FluxCount;
  return p;
}

ParameterTexts DefaultParameterTexts(std::string_view decimalSeparator) {
  const Parameters d;
  return {FormatInteger(d.FreeCount), FormatInteger(d.FluxCount), FormatDecimal(d.Diameter, decimalSeparator),
          FormatDecimal(d.Diameter / 2, decimalSeparator), FormatInteger(d.TotalCount)};
}

Parameters ValidateParameterTexts(ParameterTexts& texts, std::string_view decimalSeparator,
                                  std::string_view groupSeparator) {
  const Parameters p = ValidateParameters({ParseDecimal(texts.Diameter, decimalSeparator),
                                           ParseDecimal(texts.Step, decimalSeparator),
                                           ParseCount(texts.Flux, groupSeparator), ParseCount(texts.Free, groupSeparator)});
  texts.Diameter = FormatDecimal(p.Diameter, decimalSeparator);
  texts.Step = FormatDecimal(p.Step, decimalSeparator);
  texts.Flux = FormatInteger(p.FluxCount);
  texts.Free = FormatInteger(p.FreeCount);
  texts.Total = FormatInteger(p.TotalCount);
  return p;
}

}  // namespace veltrane

namespace veltrane {
namespace {

std::string Shortened(const std::string& text) {
  constexpr std::size_t kLongest = 24;
  if (text.size() <= kLongest) return text.empty() ? std::string("(empty)") : text;
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;  // whole UTF-8 characters
  return text.substr(0, cut) + "\u2026";
}

}  // namespace

std::vector<Correction> DescribeCorrections(const ParameterTexts& typed, const Parameters& used,
                                            std::string_view decimalSeparator, std::string_view groupSeparator) {
  std::vector<Correction> out;
  auto add = [&](Correction::Box box, const std::string& text, std::string shown, std::string rule) {
    out.push_back({box, Shortened(text), std::move(shown), std::move(rule)});
  };
  const auto dec = [&](double v) { return FormatDecimal(v, decimalSeparator); };

  if (const auto free = ParseCount(typed.Free, groupSeparator); free != used.FreeCount) {
    std::string rule = "free granules: a whole number; anything else gives 10000";
    if (free && *free < MinFreeCount) rule = "free granules: at least 1000";
    if (free && *free >= MinFreeCount) {
      rule = "at most 50000 granules in all: 50000 - " + FormatInteger(used.FluxCount) + " flux granules";
    }
    add(Correction::Box::Free, typed.Free, FormatInteger(used.FreeCount), rule);
  }
  if (const auto flux = ParseCount(typed.Flux, groupSeparator); flux != used.FluxCount) {
    std::string rule = "flux granules: a whole number from 0 to 500; anything else gives 500";
    if (flux && *flux < 0) rule = "flux granules: no fewer than 0";
    if (flux && *flux > MaxFluxCount) rule = "flux granules: at most 500";
    if (flux && *flux >= 0 && *flux <= MaxFluxCount) rule = "flux granules come in hundreds";
    add(Correction::Box::Flux, typed.Flux, FormatInteger(used.FluxCount), rule);
  }
  if (ParseDecimal(typed.Diameter, decimalSeparator) != used.Diameter) {
    add(Correction::Box::Diameter, typed.Diameter, dec(used.Diameter),
        "diameter: " + dec(0.005) + " to " + dec(0.05) + " world units; anything else gives " + dec(0.01));
  }
  if (ParseDecimal(typed.Step, decimalSeparator) != used.Step) {
    add(Correction::Box::Step, typed.Step, dec(used.Step),
        "step: diameter/20 to diameter/2 (" + dec(used.Diameter / 20) + " to " + dec(used.Diameter / 2) +
            "); anything else gives diameter/10");
  }
  return out;
}

}  // namespace veltrane
