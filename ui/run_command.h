#pragma once
// The veltrane-batch command and the page's address that repeat the window's run as it stands, made by
// the run description of every front end (runs/run_description.h) from the window's own values. After
// One cycle or a slow pace the command carries --shot itself (a dated name), so that it runs as pasted.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "veltrane/distribution.h"

namespace veltrane {

struct RunDescription {
  QStringList texts;  // the parameter boxes' texts in use: free, flux, diameter, step
  QString locale;     // the locale the texts are written in, where its decimal separator is not "."
  Distribution distribution = Distribution::Uniform;
  uint64_t seed = 0;
  uint64_t drawsBeforeLayout = 0;
  int64_t cyclesSinceLayout = 0;
  std::optional<int32_t> drawnOffCadence;
  // With drawnOffCadence the command draws the picture for --shot, and names this file for it (the
  // batch tool refuses --draw-after without an output); empty: a dated name, veltrane-….bmp.
  QString shot;
  // The state file the run was opened from (empty: laid out); then cyclesSinceLayout counts from it.
  QString stateFile;
};

// The command, each word quoted where a shell needs it; `program` names the batch tool.
QString CommandLine(const RunDescription& run, const QString& program = QStringLiteral("veltrane-batch"));

// The same run as the address of the page for browsers: `page` (its address) and the run after "#".
QString WebLink(const RunDescription& run, const QString& page);

}  // namespace veltrane
