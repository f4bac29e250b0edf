#pragma once
// The initial distributions: how a layout places the free granules.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrane {

// Numbered as the window, the settings file, the tables and every command line number them.
enum class Distribution : int32_t { Uniform = 1, GradientRandom = 2, GradientLinear = 3, GradientRandom2 = 4 };
inline constexpr std::array<Distribution, 4> kDistributions{Distribution::Uniform, Distribution::GradientRandom,
                                                            Distribution::GradientLinear, Distribution::GradientRandom2};

inline constexpr int32_t NumberOf(Distribution d) { return static_cast<int32_t>(d); }

// The distribution numbered k, or nothing when no distribution has that number. The one place that
// knows which numbers are distributions.
std::optional<Distribution> DistributionNumbered(int64_t k);

// The distribution a text names by its number, written in decimal digits alone (no sign, no spaces,
// no decimal point), or nothing. Callers say why they refuse it in their own words.
std::optional<Distribution> ParseDistribution(std::string_view text);

// Whether a layout of d takes draws from the generator. One that does not lays out the same whatever
// the seed, so a sweep runs it once per combination.
bool DrawsFromGenerator(Distribution d);

}  // namespace veltrane
