// The number texts and the validation of the four boxes, on any texts and separators: values always
// land in their ranges, the texts written back show them, and validating those texts again changes
// nothing, once the values are those the texts show. (A decimal is written back with at most 15
// significant digits; one typed with more reads back a little different, which can move a step that
// lay within a rounding of half the diameter across that bound. So the first texts may change once
// more, and then never.)

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "veltrane/number_text.h"
#include "veltrane/parameters.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // First byte picks the separator; the rest splits into four texts at 0x1f.
  static const char* const separators[] = {".", ",", "\u066b", "'"};
  const std::string separator = size > 0 ? separators[data[0] % 4] : ".";
  std::string parts[4];
  std::size_t k = 0;
  for (std::size_t i = 1; i < size && k < 4; ++i) {
    if (input[i] == '\x1f') {
      ++k;
    } else {
      parts[k] += input[i];
    }
  }
  ParameterTexts texts{parts[0], parts[1], parts[2], parts[3], ""};
  const Parameters p = ValidateParameterTexts(texts, separator);
  if (!(p.Diameter >= 0.005 && p.Diameter <= 0.05)) std::abort();
  if (!(p.Step >= p.Diameter / 20 && p.Step <= p.Diameter / 2)) std::abort();
  if (p.FluxCount < 0 || p.FluxCount > 500 || p.FluxCount % 100 != 0) std::abort();
  if (p.FreeCount < 1000 || p.TotalCount != p.FreeCount + p.FluxCount || p.TotalCount > 50000) std::abort();

  auto same = [](const ParameterTexts& a, const ParameterTexts& b) {
    return a.Free == b.Free && a.Flux == b.Flux && a.Diameter == b.Diameter && a.Step == b.Step && a.Total == b.Total;
  };
  auto shows = [&](const std::string& text, double value) { return ParseDecimal(text, separator) == value; };
  ParameterTexts again = texts;
  const Parameters q = ValidateParameterTexts(again, separator);
  if (q.FreeCount != p.FreeCount || q.FluxCount != p.FluxCount) std::abort();
  if (shows(texts.Diameter, p.Diameter) && shows(texts.Step, p.Step) && !same(again, texts)) std::abort();
  ParameterTexts third = again;
  ValidateParameterTexts(third, separator);
  if (!same(third, again)) std::abort();

  // Any text that reads as a number writes back to a text that reads as nearly the same number.
  for (const std::string& part : parts) {
    if (const auto v = ParseDecimal(part, separator); v && std::isfinite(*v)) {
      const auto back = ParseDecimal(FormatDecimal(*v, separator), separator);
      if (!back || std::abs(*back - *v) > std::abs(*v) * 1e-14) std::abort();
    }
    if (const auto n = ParseInteger(part); n && ParseInteger(FormatInteger(*n)) != n) std::abort();
  }
  return 0;
}
