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

Parameters ValidateParameterTexts(ParameterTexts& texts, std::string_view decimalSeparator) {
  const Parameters p = ValidateParameters({ParseDecimal(texts.Diameter, decimalSeparator),
                                           ParseDecimal(texts.Step, decimalSeparator), ParseInteger(texts.Flux),
                                           ParseInteger(texts.Free)});
  texts.Diameter = FormatDecimal(p.Diameter, decimalSeparator);
  texts.Step = FormatDecimal(p.Step, decimalSeparator);
  texts.Flux = FormatInteger(p.FluxCount);
  texts.Free = FormatInteger(p.FreeCount);
  texts.Total = FormatInteger(p.TotalCount);
  return p;
}

}  // namespace veltrane
