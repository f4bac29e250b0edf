/*
 * Builds the option words for a run one by one as plain strings and hands the whole list to
 * ShellQuoted at the end, so a value is never quoted piecemeal.
 */
#include "run_command.h"

#include <string>
#include <vector>

#include "formats/record.h"
#include "save_names.h"

namespace veltrane {

QString CommandLine(const RunDescription& run, const QString& program) {
  std::vector<std::string> words{program.toStdString()};
  auto add = [&](const char* option, const QString& value) {
    words.emplace_back(option);
    words.push_back(value.toStdString());
  };
  const char* const options[] = {"--free", "--flux", "--diameter", "--step"};
  // Texts pair with options by position; a list of two yields only --free and --flux.
  for (int k = 0; k < 4 && k < run.texts.size(); ++k) add(options[k], run.texts[k]);
  if (!run.locale.isEmpty()) add("--locale", run.locale);
  add("--distribution", QString::number(run.distribution));
  add("--seed", QString::number(run.seed));
  if (run.drawsBeforeLayout > 0) add("--skip", QString::number(run.drawsBeforeLayout));
  add("--cycles", QString::number(run.cyclesSinceLayout));
  if (run.drawnOffCadence) {
    // An empty shot is named from the clock at this call.
    add("--shot", run.shot.isEmpty() ? DatedName(QStringLiteral("bmp")) : run.shot);
    add("--draw-after", QString::number(*run.drawnOffCadence));
  }
  return QString::fromStdString(formats::ShellQuoted(words));
}

}  // namespace veltrane
