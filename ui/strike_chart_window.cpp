#include "strike_chart_window.h"

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "file_writer.h"
#include "strike_chart.h"

namespace veltrane {

StrikeChartWindow::StrikeChartWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("StrikeChart"));
  setWindowTitle(QStringLiteral("Strike chart - Veltrane Simulator"));
  setAccessibleName(QStringLiteral("Strike chart"));
  chart_ = new QChart;
  StyleChart(*chart_);
  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setAccessibleName(QStringLiteral("Strikes per second and collisions since the last Reset"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  auto* buttons = new QHBoxLayout;
  const struct {
    const char* text;
    const char* filter;
    const char* suffix;
  } saves[] = {{"Save as &PNG", "PNG image (*.png)", "png"},
               {"Save as &SVG", "SVG drawing (*.svg)", "svg"},
               {"Save as &CSV", "CSV table (*.csv)", "csv"}};
  buttons->addStretch(1);
  for (const auto& save : saves) {
    auto* b = new QPushButton(QString::fromLatin1(save.text), this);
    b->setToolTip(QStringLiteral("Save the chart (%1)").arg(QLatin1String(save.filter)));
    connect(b, &QPushButton::clicked, this,
            [this, filter = QString::fromLatin1(save.filter), suffix = QString::fromLatin1(save.suffix)] {
              AskAndSave(filter, suffix);
            });
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  resize(900, 600);
}

void StrikeChartWindow::AddTick(int64_t collisions) {
  const double second = static_cast<double>(collisions_.size() + 1);
  strikes_.append(QPointF(second, static_cast<double>(collisions - last_)));
  collisions_.append(QPointF(second, static_cast<double>(collisions)));
  last_ = collisions;
  RedrawIfSeen();
}

void StrikeChartWindow::Clear() {
  strikes_.clear();
  collisions_.clear();
  last_ = 0;
  RedrawIfSeen();
}

void StrikeChartWindow::RedrawIfSeen() {
  stale_ = true;
  if (isVisible()) Redraw();
}

void StrikeChartWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) Redraw();
}

void StrikeChartWindow::Redraw() {
  stale_ = false;
  TwoLines lines;
  lines.title = QStringLiteral("Strikes since the last Reset");
  lines.xTitle = QStringLiteral("seconds of running");
  lines.firstName = lines.firstAxis = QStringLiteral("strikes per second");
  lines.secondName = QStringLiteral("collisions so far");
  lines.secondAxis = QStringLiteral("collisions (cumulative)");
  lines.first = strikes_;
  lines.second = collisions_;
  ShowTwoLines(*chart_, lines);
}

bool StrikeChartWindow::SaveAs(const QString& path, QString* error) {
  if (stale_) Redraw();
  QByteArray bytes;
  if (path.endsWith(".png", Qt::CaseInsensitive) || path.endsWith(".svg", Qt::CaseInsensitive)) {
    QString reason;
    if (!RenderChart(*chart_, QSize(1200, 800), path.endsWith(".svg", Qt::CaseInsensitive), &bytes, &reason)) {
      if (error) *error = WriteFailure(path, reason);
      return false;
    }
  } else {
    bytes = "second,strikes,collisions\n";
    for (qsizetype k = 0; k < collisions_.size(); ++k) {
      bytes += QByteArray::number(collisions_[k].x()) + ',' + QByteArray::number(strikes_[k].y(), 'g', 17) + ',' +
               QByteArray::number(collisions_[k].y(), 'g', 17) + '\n';
    }
  }
  return WriteWholeFile(path, bytes, error);
}

void StrikeChartWindow::AskAndSave(const QString& filter, const QString& suffix) {
  auto* dialog = new QFileDialog(this, QStringLiteral("Save chart"), QString(), filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(suffix);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
    QString error;
    if (!SaveAs(file, &error)) {
      auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), error, QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    }
  });
  dialog->open();  // window-modal, answered later: no event loop inside a handler
}

}  // namespace veltrane
