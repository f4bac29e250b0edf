/*
 * Brings the simulation's parameters within their rules and explains each change to the user.
 * Typed texts are read into optional numbers, validated into the values in use, and formatted
 * again for display. The corrections come from comparing what was read with what is used, so a
 * text that did not convert counts as changed even if the fallback is what it seems to say. Later
 * values depend on earlier ones: the step on the diameter in use, the free count on the flux count
 * in use.
 */
#include "veltrane/parameters.h"

#include "veltrane/geometry.h"
#include "veltrane/number_text.h"

namespace veltrane {

// A rule raised above a table's limit would let validated counts run past the tables, so a
// mismatch stops the build.
static_assert(rules::kFluxMost == MaxFluxCount && rules::kFreeLeast == MinFreeCount && rules::kGranulesMost == MaxParticles,
              "the tables are sized for the rules");

// Does not fail: a missing or bad diameter or step takes its fallback, while a count that
// converted is moved to the nearest limit or hundred below.
Parameters ValidateParameters(const ParameterInput& in) {
  using namespace rules;
  Parameters p;

  // The negated comparisons send NaN to the fallback as well.
  p.Diameter = in.Diameter.value_or(kDiameterFallback);
  if (!(p.Diameter <= kDiameterMost)) p.Diameter = kDiameterFallback;
  if (p.Diameter < kDiameterLeast) p.Diameter = kDiameterFallback;

  // Taken from the corrected diameter, so the step's limits and fallback fit the diameter really
  // used. With the limits that RuleText names, diameter 1 allows steps from 0.05 to 0.5.
  const double stepFallback = p.Diameter / kStepFallbackPart;
  p.Step = in.Step.value_or(stepFallback);
  if (!(p.Step <= p.Diameter / kStepMostPart)) p.Step = stepFallback;
  if (p.Step < p.Diameter / kStepLeastPart) p.Step = stepFallback;

  p.FluxCount = in.FluxCount.value_or(kFluxFallback);
  if (p.FluxCount < 0) p.FluxCount = 0;
  // Integer division drops the remainder: in units of 100, 250 / 100 * 100 is 200.
  p.FluxCount = p.FluxCount / kFluxUnit * kFluxUnit;
  if (p.FluxCount > kFluxMost) p.FluxCount = kFluxMost;

  p.FreeCount = in.FreeCount.value_or(kFreeFallback);
  if (p.FreeCount < kFreeLeast) p.FreeCount = kFreeLeast;
  // The sum is taken in 64 bits so that every count that converted is capped.
  if (static_cast<int64_t>(p.FreeCount) + p.FluxCount > kGranulesMost) p.FreeCount = kGranulesMost - p.FluxCount;

  // After the cap above, the total is at most kGranulesMost.
  p.TotalCount = p.FreeCount + p.FluxCount;
  return p;
}

ParameterTexts DefaultParameterTexts(std::string_view decimalSeparator) {
  const Parameters d;  // its defaults are the fallbacks; the step is diameter/2
  // Filled by position, and all five are strings: a swapped pair would compile and show in the
  // wrong boxes.
  return {FormatInteger(d.FreeCount), FormatInteger(d.FluxCount), FormatDecimal(d.Diameter, decimalSeparator),
          FormatDecimal(d.Diameter / 2, decimalSeparator), FormatInteger(d.TotalCount)};
}

namespace {

// The four texts read once: what each converts to, nothing where it does not convert as a whole.
ParameterInput Read(const ParameterTexts& texts, std::string_view decimalSeparator, std::string_view groupSeparator) {
  // Flux comes before Free here, the reverse of the texts' order; both have the same type, so the
  // compiler would not notice a swap.
  return {ParseDecimal(texts.Diameter, decimalSeparator), ParseDecimal(texts.Step, decimalSeparator),
          ParseCount(texts.Flux, groupSeparator), ParseCount(texts.Free, groupSeparator)};
}

// The texts the boxes show for the values in use.
void Show(const Parameters& p, ParameterTexts& texts, std::string_view decimalSeparator) {
  texts.Diameter = FormatDecimal(p.Diameter, decimalSeparator);
  texts.Step = FormatDecimal(p.Step, decimalSeparator);
  // Counts are written without group separators, so a typed "1,234" comes back as "1234".
  texts.Flux = FormatInteger(p.FluxCount);
  texts.Free = FormatInteger(p.FreeCount);
  texts.Total = FormatInteger(p.TotalCount);
}

}  // namespace

// Overwrites texts with the values in use. A caller that wants DescribeCorrections afterwards must
// keep a copy of what was typed.
Parameters ValidateParameterTexts(ParameterTexts& texts, std::string_view decimalSeparator,
                                  std::string_view groupSeparator) {
  const Parameters p = ValidateParameters(Read(texts, decimalSeparator, groupSeparator));
  Show(p, texts, decimalSeparator);
  return p;
}


}  // namespace veltrane

namespace veltrane {
namespace {

std::string Shortened(const std::string& text) {
  constexpr std::size_t kLongest = 24;
  // The limit counts bytes, not characters.
  if (text.size() <= kLongest) return text.empty() ? std::string("(empty)") : text;
  // If a two-byte character fills bytes 23 and 24, text[24] is a continuation byte, so cut steps
  // back to 23 and the character is left out whole.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;  // whole UTF-8 characters
  return text.substr(0, cut) + "\u2026";
}

}  // namespace

// Only the step's text uses diameter, to turn its fractions into numbers.
std::string RuleText(ParameterBox box, std::string_view separator, double diameter) {
  using namespace rules;
  const auto dec = [&](double v) { return FormatDecimal(v, separator); };
  const auto whole = [](int64_t v) { return FormatInteger(v); };
  switch (box) {
    case ParameterBox::Free:
      return "free granules: a whole number, at least " + whole(kFreeLeast) + ", and at most " + whole(kGranulesMost) +
             " with the flux granules; anything else gives " + whole(kFreeFallback);
    case ParameterBox::Flux:
      return "flux granules: 0 to " + whole(kFluxMost) + " in hundreds (250 gives 200); anything else gives " +
             whole(kFluxFallback);
    case ParameterBox::Diameter:
      return "diameter: " + dec(kDiameterLeast) + " to " + dec(kDiameterMost) + " world units; anything else gives " +
             dec(kDiameterFallback);
    case ParameterBox::Step:
      return "step: world units a granule moves per cycle, diameter/20 to diameter/2 (" + dec(diameter / kStepLeastPart) +
             " to " + dec(diameter / kStepMostPart) + " at diameter " + dec(diameter) + "); anything else gives diameter/10";
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

namespace {

// The corrections of texts already read (`read`, what each converted to).
std::vector<Correction> Describe(const ParameterTexts& typed, const ParameterInput& read, const Parameters& used,
                                 std::string_view decimalSeparator) {
  using namespace rules;
  std::vector<Correction> out;
  auto add = [&](Correction::Box box, const std::string& text, std::string shown, std::string rule) {
    out.push_back({box, Shortened(text), std::move(shown), std::move(rule)});
  };
  const auto dec = [&](double v) { return FormatDecimal(v, decimalSeparator); };

  // An empty optional differs from every number, so text that did not convert is reported even
  // when the fallback happens to be in use.
  if (const auto free = read.FreeCount; free != used.FreeCount) {
    std::string rule = "free granules: a whole number; anything else gives " + FormatInteger(kFreeFallback);
    if (free && *free < kFreeLeast) rule = "free granules: at least " + FormatInteger(kFreeLeast);
    // A readable count at or above the least was changed only by the cap on the sum. With a cap of
    // 1000 and 200 flux granules, a typed 900 becomes 800.
    if (free && *free >= kFreeLeast) {
      rule = "at most " + FormatInteger(kGranulesMost) + " granules in all: " + FormatInteger(kGranulesMost) + " - " +
             FormatInteger(used.FluxCount) + " flux granules";
    }
    add(Correction::Box::Free, typed.Free, FormatInteger(used.FreeCount), rule);
  }
  if (const auto flux = read.FluxCount; flux != used.FluxCount) {
    std::string rule = "flux granules: a whole number from 0 to " + FormatInteger(kFluxMost) + "; anything else gives " +
                       FormatInteger(kFluxFallback);
    if (flux && *flux < 0) rule = "flux granules: no fewer than 0";
    if (flux && *flux > kFluxMost) rule = "flux granules: at most " + FormatInteger(kFluxMost);
    // In range yet changed means it was rounded down, as 250 to 200.
    if (flux && *flux >= 0 && *flux <= kFluxMost) rule = "flux granules come in hundreds";
    add(Correction::Box::Flux, typed.Flux, FormatInteger(used.FluxCount), rule);
  }
  // Exact comparison works, since validation passes an accepted value on unchanged.
  if (read.Diameter != used.Diameter) {
    add(Correction::Box::Diameter, typed.Diameter, dec(used.Diameter), RuleText(ParameterBox::Diameter, decimalSeparator));
  }
  if (read.Step != used.Step) {
    // The range shown follows the diameter in use, which may itself be a correction of the one
    // typed.
    add(Correction::Box::Step, typed.Step, dec(used.Step),
        "step: diameter/20 to diameter/2 (" + dec(used.Diameter / kStepLeastPart) + " to " +
            dec(used.Diameter / kStepMostPart) + "); anything else gives diameter/10");
  }
  return out;
}

}  // namespace

// The separators must be those used when the values were validated, or a text may read differently
// and be reported wrongly.
std::vector<Correction> DescribeCorrections(const ParameterTexts& typed, const Parameters& used,
                                            std::string_view decimalSeparator, std::string_view groupSeparator) {
  return Describe(typed, Read(typed, decimalSeparator, groupSeparator), used, decimalSeparator);
}

// Each text is read once; the values in use, the texts shown and the corrections all come from that.
RunSetup SetUpParameters(const ParameterTexts& typed, std::string_view decimalSeparator, std::string_view groupSeparator) {
  const ParameterInput read = Read(typed, decimalSeparator, groupSeparator);
  // shown starts as a copy of typed, and Show then replaces all five texts; typed stays as entered
  // for the corrections.
  RunSetup setup{typed, typed, ValidateParameters(read), {}};
  Show(setup.used, setup.shown, decimalSeparator);
  setup.corrections = Describe(typed, read, setup.used, decimalSeparator);
  return setup;
}

}  // namespace veltrane
