#include "veltrane/distribution.h"

#include <charconv>

namespace veltrane {

std::optional<Distribution> DistributionNumbered(int64_t k) {
  for (const Distribution d : kDistributions) {
    if (NumberOf(d) == k) return d;
  }
  return std::nullopt;
}

std::optional<Distribution> ParseDistribution(std::string_view text) {
  // from_chars takes no sign but '-', no space and no point: what it reads whole is a decimal number.
  int64_t k = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return DistributionNumbered(k);
}

bool DrawsFromGenerator(Distribution d) {
  // The uniform space and the linear gradient place granules by their slot number alone (layout.cpp).
  switch (d) {
    case Distribution::GradientRandom:
    case Distribution::GradientRandom2:
      return true;
    case Distribution::Uniform:
    case Distribution::GradientLinear:
      return false;
  }
  return false;
}

}  // namespace veltrane
