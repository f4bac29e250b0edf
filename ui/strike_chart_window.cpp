/*
 * Collects one row per statistics tick and turns the rows into a chart on screen, a picture file
 * or a CSV table. AddTick and Clear change the rows and mark the chart stale; it is rebuilt at
 * once if visible, otherwise when next shown or saved. Saved files are made from the rows, not
 * from the widget, so their content does not depend on the window's size. The buttons go through
 * AskToSave and end in SaveAs.
 */
#include "strike_chart_window.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "chart_style.h"
#include "error_box.h"
#include "file_writer.h"
#include "formats/record.h"
#include "series_figure.h"

namespace veltrane {

StrikeChartWindow::StrikeChartWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("StrikeChart"));
  setWindowTitle(QStringLiteral("Strike chart - Veltrane Simulator"));
  setAccessibleName(QStringLiteral("Strike chart"));
  chart_ = new QChart;
  StyleChart(*chart_);
  // The view takes ownership of the chart; chart_ stays usable as long as the view lives.
  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setAccessibleName(QStringLiteral("Strikes per 1,000 cycles and collisions since the last Reset"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  auto* buttons = new QHBoxLayout;
  const struct {
    const char* text;
    const char* filter;
    const char* suffix;
  } saves[] = {{"Save as &PNG", "PNG image (*.png)", "png"},
               {"Save as &SVG", "SVG drawing (*.svg)", "svg"},
               {"Save as P&DF", "PDF document (*.pdf)", "pdf"},
               {"Save as &CSV", "CSV table (*.csv)", "csv"}};
  buttons->addStretch(1);
  for (const auto& save : saves) {
    auto* b = new QPushButton(QString::fromLatin1(save.text), this);
    b->setToolTip(QStringLiteral("Save the chart (%1)").arg(QLatin1String(save.filter)));
    // The lambda keeps its own strings, since the saves array is gone once the constructor
    // returns.
    connect(b, &QPushButton::clicked, this,
            [this, filter = QString::fromLatin1(save.filter), suffix = QString::fromLatin1(save.suffix)] {
              AskAndSave(filter, suffix);
            });
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  resize(900, 600);
  auto* close = new QAction(QStringLiteral("Close"), this);
  close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  close->setShortcutContext(Qt::WindowShortcut);
  connect(close, &QAction::triggered, this, &QWidget::close);
  // The shortcuts work only once the action belongs to a widget.
  addAction(close);
}

void StrikeChartWindow::AddTick(int64_t cycle, int64_t collisions, double seconds, std::optional<double> fluxHeading) {
  // Collisions arrive as a running total, and each row also stores the increase: totals of 120 and
  // then 150 give strikes of 120 and 30. The first row after Clear counts from zero, so the total
  // must restart with the layout.
  const int64_t before = rows_.empty() ? 0 : rows_.back().collisions;
  rows_.push_back({cycle, collisions, collisions - before, seconds, fluxHeading});
  RedrawIfSeen();
}

void StrikeChartWindow::Clear(int64_t start) {
  rows_.clear();
  start_ = start;
  RedrawIfSeen();
}

void StrikeChartWindow::RedrawIfSeen() {
  // Set before the visibility test, so that a hidden window still knows in showEvent that it has
  // to catch up.
  stale_ = true;
  if (isVisible()) Redraw();
}

void StrikeChartWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) Redraw();
}

namespace {

// Shared by the screen and the saved pictures, so both plot the same rows from the same start. The
// subtitle comes from the provenance's "run" entry and stays empty where there is none.
FigureSpec Figure(const std::vector<SeriesRow>& rows, int64_t start, const QJsonObject& provenance) {
  SeriesFigureOptions options;
  options.start = start;
  options.title = QStringLiteral("Strikes since the last Reset");
  options.subtitle = provenance.value("run").toString();
  FigureSpec figure;
  if (rows.empty()) {
    // Axes without lines until the first tick.
    figure.title = options.title;
    figure.x.title = QStringLiteral("cycle (the count after the cycle)");
    figure.y.title = QStringLiteral("strikes per 1,000 cycles");
    figure.panels.resize(1);
    return figure;
  }
  SeriesFigure(rows, options, figure);
  return figure;
}

}  // namespace

void StrikeChartWindow::Redraw() {
  stale_ = false;
  // The empty provenance leaves the chart on screen without a subtitle.
  FillChart(*chart_, Figure(rows_, start_, QJsonObject()), 0);
}

bool StrikeChartWindow::SaveAs(const QString& path, QString* error) {
  if (stale_) Redraw();
  QJsonObject provenance = provenance_ ? provenance_() : QJsonObject();
  provenance.insert("start_cycle", static_cast<qint64>(start_));  // the count the first row's strikes are counted from
  QByteArray bytes;
  // An ending that names no picture format falls through to the CSV branch below.
  if (const std::optional<PictureFormat> format = PictureFormatOf(path)) {
    FigureSpec figure = Figure(rows_, start_, provenance);
    figure.size = QSize(1200, 800);
    QString reason;
    // The picture is drawn into memory first, so a failed drawing returns before the file is
    // touched.
    if (!DrawFigure(figure, *format, provenance, &bytes, &reason)) {
      if (error) *error = WriteFailure(path, reason);
      return false;
    }
    return WriteWholeFile(path, bytes, error);
  }
  bytes = QByteArray(kSeriesHeader) + '\n';
  for (const SeriesRow& row : rows_) bytes += QByteArray::fromStdString(FormatSeriesRow(row));
  // The provenance is written only after the table has succeeded. If that second step fails, the
  // result is false although the CSV is already in place.
  return WriteWholeFile(path, bytes, error) && formats::WriteSidecar(path, provenance, error);
}

// folders_ is either the window's own set or one handed in through SetSaveDialog, which must then
// outlive this window and its open dialogs.
void StrikeChartWindow::AskAndSave(const QString& filter, const QString& suffix) {
  // A picture of the chart and the table of its points are two kinds: each opens where the last went.
  AskToSave(this, QStringLiteral("Save chart"), filter, suffix, *folders_,
            suffix == QLatin1String("csv") ? QStringLiteral("series") : QStringLiteral("chart"),
            dataFolder_ ? dataFolder_() : QString(), ask_, [this](const QString& file) { SaveChosen(file); });
}

void StrikeChartWindow::SaveChosen(const QString& file) {
  QString error;
  if (!SaveAs(file, &error)) ShowErrorLater(this, windowTitle(), error);
}

}  // namespace veltrane
