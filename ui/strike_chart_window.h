#pragma once
// The strike chart: the strikes per 1,000 cycles and the collisions since the last Reset against the
// cycle count, one point per statistics tick, in a window of its own: the measure of veltrane-plot's
// series chart, so that a saved chart and a batch run's series read alike. It is drawn when a point
// comes, never per cycle.

#include <QJsonObject>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "series_format.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace veltrane {

class StrikeChartWindow : public QWidget {
 public:
  explicit StrikeChartWindow(QWidget* owner);

  // A statistics tick: the count after the last cycle, the collisions so far, the seconds of running.
  void AddTick(int64_t cycle, int64_t collisions, double seconds);
  // A new layout: nothing counted yet.
  void Clear();
  int Points() const { return static_cast<int>(rows_.size()); }
  const std::vector<SeriesRow>& Rows() const { return rows_; }

  // How the files it saves were made (asked at each save: the run as it stands then).
  void SetProvenance(std::function<QJsonObject()> provenance) { provenance_ = std::move(provenance); }
  // Saves the chart: PNG, SVG or PDF by the file's ending, CSV (the series' columns) otherwise, each
  // with its provenance (inside a picture, beside a CSV). On failure returns false with a message that
  // names the file and the reason.
  bool SaveAs(const QString& path, QString* error);
  QChart* Chart() const { return chart_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The chart is rebuilt only where it is seen (or saved): a hidden window costs the run nothing.
  void Redraw();
  void RedrawIfSeen();
  void AskAndSave(const QString& filter, const QString& suffix);

  QChart* chart_;
  QChartView* view_;
  std::vector<SeriesRow> rows_;
  std::function<QJsonObject()> provenance_;
  bool stale_ = true;
};

}  // namespace veltrane
