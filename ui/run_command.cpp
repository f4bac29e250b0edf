/*
 * Converts the window's Qt values into the description type of the runs library, which then writes
 * the run as a command or as a page address; both go through Described, so they tell the same run.
 */
#include "run_command.h"

#include <QLocale>

#include "runs/run_description.h"
#include "save_names.h"

namespace veltrane {
namespace {

runs::RunDescription Described(const RunDescription& run) {
  runs::RunDescription d;
  for (int k = 0; k < 4 && k < run.texts.size(); ++k) d.texts[static_cast<std::size_t>(k)] = run.texts[k].toStdString();
  d.locale = run.locale.toStdString();
  if (!run.locale.isEmpty()) d.decimalPoint = QLocale(run.locale).decimalPoint().toStdString();
  d.distribution = run.distribution;
  d.seed = run.seed;
  d.skip = run.drawsBeforeLayout;
  d.cycles = run.cyclesSinceLayout;
  d.drawAfter = run.drawnOffCadence;
  d.stateFile = run.stateFile.toStdString();
  // An empty shot is named at the time of the call, so two calls can give different names.
  if (run.drawnOffCadence) d.shot = (run.shot.isEmpty() ? DatedName(QStringLiteral("bmp")) : run.shot).toStdString();
  return d;
}

}  // namespace

QString CommandLine(const RunDescription& run, const QString& program) {
  return QString::fromStdString(runs::CommandLine(Described(run), program.toStdString()));
}

QString WebLink(const RunDescription& run, const QString& page) {
  return QString::fromStdString(runs::Address(Described(run), page.toStdString()));
}

}  // namespace veltrane
