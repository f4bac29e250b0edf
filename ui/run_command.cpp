#include "run_command.h"

#include <QLocale>
#include <QUrl>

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
  for (int k = 0; k < 4 && k < run.texts.size(); ++k) add(options[k], run.texts[k]);
  if (!run.locale.isEmpty()) add("--locale", run.locale);
  add("--distribution", QString::number(run.distribution));
  add("--seed", QString::number(run.seed));
  if (run.drawsBeforeLayout > 0) add("--skip", QString::number(run.drawsBeforeLayout));
  add("--cycles", QString::number(run.cyclesSinceLayout));
  if (run.drawnOffCadence) {
    add("--shot", run.shot.isEmpty() ? DatedName(QStringLiteral("bmp")) : run.shot);
    add("--draw-after", QString::number(*run.drawnOffCadence));
  }
  return QString::fromStdString(formats::ShellQuoted(words));
}

QString WebLink(const RunDescription& run, const QString& page) {
  static const char* const keys[] = {"free", "flux", "diameter", "step"};
  QStringList parts;
  for (int k = 0; k < 4 && k < run.texts.size(); ++k) {
    QString text = run.texts[k];
    if (!run.locale.isEmpty()) text.replace(QLocale(run.locale).decimalPoint(), QStringLiteral("."));
    parts << QStringLiteral("%1=%2").arg(QLatin1String(keys[k]), QString::fromLatin1(QUrl::toPercentEncoding(text)));
  }
  parts << QStringLiteral("distribution=%1").arg(run.distribution) << QStringLiteral("seed=%1").arg(run.seed);
  if (run.drawsBeforeLayout > 0) parts << QStringLiteral("skip=%1").arg(run.drawsBeforeLayout);
  parts << QStringLiteral("cycles=%1").arg(run.cyclesSinceLayout);
  if (run.drawnOffCadence) parts << QStringLiteral("draw-after=%1").arg(*run.drawnOffCadence);
  return page + QLatin1Char('#') + parts.join(QLatin1Char('&'));
}

}  // namespace veltrane
