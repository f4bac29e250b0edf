/*
 * Checks a requested measuring window before a run, and records its warm-up and blocks with the
 * provenance of the files.
 */
#include "runs/measured_window.h"

#include "formats/record.h"
#include "runs/drift.h"

namespace veltrane::runs {

std::optional<WindowRefusal> CheckWindow(const MeasuredWindow& window) {
  // This test comes first so that the block count below works on a length that is not negative.
  if (window.warmup > window.cycles) return WindowRefusal::WarmupBeyondCycles;
  if (window.blocks > 0 && BlockCount(window.Measured(), window.blocks) > kMostBlocks) return WindowRefusal::TooManyBlocks;
  return std::nullopt;
}

QJsonObject MeasuredRecord(const std::vector<std::string>& args, const MeasuredWindow& window) {
  QJsonObject record = formats::Provenance(args);
  record.insert("warmup", static_cast<qint64>(window.warmup));
  record.insert("blocks", static_cast<qint64>(window.blocks));
  return record;
}

}  // namespace veltrane::runs
