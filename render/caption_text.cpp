/*
 * Builds the caption from the run's counters and the parameters' own texts, with the English
 * locale fixed so that digit grouping doesn't vary by machine.
 */
#include "render/caption_text.h"

#include <QLocale>

namespace veltrane {

QString CaptionText(const Simulation& sim, const ParameterTexts& shown, Distribution distribution, uint64_t seed) {
  const QLocale grouped(QLocale::English);
  // One arg call fills every place at once, so a percent sign inside a text isn't taken for a
  // marker.
  return QStringLiteral("cycle %1 \u00b7 %2 collisions\nfree %3 \u00b7 flux %4 \u00b7 diameter %5 \u00b7 step %6 \u00b7 "
                        "distribution %7 \u00b7 seed %8")
      .arg(grouped.toString(sim.Cycles), grouped.toString(static_cast<qlonglong>(sim.Collisions)),
           QString::fromStdString(shown.Free), QString::fromStdString(shown.Flux), QString::fromStdString(shown.Diameter),
           QString::fromStdString(shown.Step), QString::number(NumberOf(distribution)), QString::number(seed));
}

}  // namespace veltrane
