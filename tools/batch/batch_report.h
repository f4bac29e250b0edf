#pragma once
// What veltrane-batch reports after a run: one JSON object (--json) or the readable summary, both from
// the run's outcome and the engine's table of measures.

#include <QJsonObject>

#include <cstdint>
#include <string>

#include "batch_options.h"
#include "runs/measured_run.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane::batch {

// Everything the run's outputs say of it.
struct Report {
  const RunSetup& setup;
  Distribution distribution;
  uint64_t seed;
  const runs::RunOutcome& run;
  const Simulation& sim;
  const QJsonObject& provenance;
};

void PrintJson(const Options& o, const Report& r);
// The summary for people, decimals with the run's separator.
void PrintSummary(const Options& o, const Report& r, const std::string& separator);

}  // namespace veltrane::batch
