/*
 * Writes a drift field's value as text, in the form its kind calls for.
 */
#include "formats/time_blocks.h"

#include "formats/numbers.h"

namespace veltrane {

std::string DriftText(const DriftField& field, double value) {
  switch (field.kind) {
    case DriftField::Kind::Whole: return std::to_string(static_cast<int64_t>(value));
    // The value is the verdict's number: 2 gives "drift".
    case DriftField::Kind::Verdict: return NameOf(static_cast<Verdict>(static_cast<int>(value)));
    case DriftField::Kind::Number: break;
  }
  return formats::ShortestNumber(value);
}

}  // namespace veltrane
