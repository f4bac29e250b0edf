#pragma once
// The strike chart: the strikes per 1,000 cycles and the collisions since the last Reset against the
// cycle count, a point every K cycles of the run (never by the wall clock, so a paced run draws regular
// points), docked in the main window beside the field or floating in a window of its own: the measure
// of veltrane-plot's series chart, so that a saved chart and a batch run's series read alike. It is
// redrawn at most four times a second while seen, never per cycle. Its points are bounded: when they
// reach kMostPoints every other one goes and K doubles, which the chart says. Esc and Ctrl+W close it.

#include <QJsonObject>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "save_names.h"
#include "formats/series.h"
#include "runs/run_loop.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChart;
class QChartView;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QTimer;
QT_END_NAMESPACE

namespace veltrane {

class StrikeChartWindow : public QWidget {
  Q_OBJECT

 public:
  explicit StrikeChartWindow(QWidget* owner);

  static constexpr int kMostPoints = static_cast<int>(runs::ChartSamples::kMostPoints);
  static constexpr int64_t kDefaultEvery = runs::ChartSamples::kDefaultEvery;

  // A sample, every Every() cycles of the run: the count after the cycle, the collisions so far, the
  // seconds of running since Start, the flux granules' mean heading.
  void AddSample(int64_t cycle, int64_t collisions, double seconds, std::optional<double> fluxHeading = {});
  // A new layout: nothing counted yet, the count at `start`.
  void Clear(int64_t start = 0);
  int Points() const { return static_cast<int>(samples_.Rows().size()); }
  const std::vector<SeriesRow>& Rows() const { return samples_.Rows(); }
  // K: a point every this many cycles since the layout. Setting a larger K thins the points taken to
  // those at its multiples; a smaller one keeps them and takes more from now on.
  int64_t Every() const { return samples_.Every(); }
  void SetEvery(int64_t every);

  // Docked: a part of the owner's window (the owner places it); otherwise a window of its own.
  bool Docked() const { return docked_; }
  void SetDocked(bool docked);
  // The owner's action that shows the chart: the Close button's tooltip names its key.
  void SetShowAction(QAction* show);
  // Compact: without its row of Save buttons, its text `textPixels` high, the titles of the chart and
  // of its axes said whole in a line of words below the plot rather than cut short along the axes (a
  // presentation, where the plot needs the room and the room reads from afar). 0: as it was.
  void SetCompact(bool compact, int textPixels = 0);
  bool Compact() const { return compact_; }
  int TextPixels() const { return textPixels_; }
  // Draws at once (a seen chart is otherwise redrawn at most four times a second).
  void Redraw();

  // How the files it saves were made (asked at each save: the run as it stands then).
  void SetProvenance(std::function<QJsonObject()> provenance) { provenance_ = std::move(provenance); }
  // Saves the chart: PNG, SVG or PDF by the file's ending, CSV (the series' columns) otherwise, each
  // with its provenance (inside a picture, beside a CSV). On failure returns false with a message that
  // names the file and the reason.
  bool SaveAs(const QString& path, QString* error);
  QChart* Chart() const { return chart_; }
  // Where its save dialogs start the first time, and (for tests) who answers them; without one, the
  // dialog is shown and answered later.
  void SetSaveDialog(std::function<QString()> dataFolder, SaveFolders* folders,
                     AskFile ask) {
    dataFolder_ = std::move(dataFolder);
    if (folders) folders_ = folders;
    ask_ = std::move(ask);
  }
  // Saves as a button does: asks for the file, then writes it. The kind is the file's suffix.
  void AskAndSave(const QString& filter, const QString& suffix);

 signals:
  void everyChanged(qint64 every);  // the run's sampling follows
  void placementChanged();          // docked or floated, shown or closed

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The chart is rebuilt only where it is seen (or saved): a hidden chart costs the run nothing.
  void RedrawIfSeen();
  void SaveChosen(const QString& file);

  void ShowEvery();
  void EveryChanged();
  void ShowKeys();  // the Close button's tooltip, from the keys that close and show the chart

  QChart* chart_;
  QChartView* view_;
  QComboBox* everyBox_;
  QPushButton* dockButton_;
  QPushButton* closeButton_;
  QAction* close_;
  QAction* show_ = nullptr;
  QWidget* saveRow_;
  QLabel* key_;  // compact: what the chart and its lines show, in words
  QList<QWidget*> rowControls_;
  bool compact_ = false;
  int textPixels_ = 0;
  QTimer* redrawTimer_;
  bool docked_ = false;
  runs::ChartSamples samples_;  // the points, thinned as they grow; from the count at the layout
  std::function<QJsonObject()> provenance_;
  std::function<QString()> dataFolder_;
  SaveFolders ownFolders_;  // where no window shares its own
  SaveFolders* folders_ = &ownFolders_;
  AskFile ask_;
  bool stale_ = true;
};

}  // namespace veltrane
