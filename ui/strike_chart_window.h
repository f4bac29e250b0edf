#pragma once
// The strike chart: strikes per second and the collisions since the last Reset, one point per
// statistics tick, in a window of its own. It is drawn when a point comes, never per cycle.

#include <QList>
#include <QPointF>
#include <QWidget>

#include <cstdint>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QFileDialog;
QT_END_NAMESPACE

namespace veltrane {

class StrikeChartWindow : public QWidget {
 public:
  explicit StrikeChartWindow(QWidget* owner);

  // A statistics tick: the collisions counted so far.
  void AddTick(int64_t collisions);
  // A new layout: nothing counted yet.
  void Clear();
  int Points() const { return static_cast<int>(collisions_.size()); }

  // Saves the chart: PNG or SVG by the file's ending, CSV (second,strikes,collisions) otherwise. On
  // failure returns false with a message that names the file and the reason.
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
  QList<QPointF> strikes_, collisions_;  // x: seconds of running since the last Reset
  int64_t last_ = 0;
  bool stale_ = true;
};

}  // namespace veltrane
