/*
 * Collects a run's samples and shows them as a live chart, floating in its own window or docked in
 * the main one. New samples, a cleared run, another spacing and resizes mark the chart stale and
 * start a single-shot timer, so a burst of them costs one redraw; a hidden chart stays stale until
 * it is shown. The screen and saved pictures build their figure from the same rows, while a CSV
 * save writes the rows themselves and a sidecar with their provenance.
 */
#include "strike_chart_window.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QResizeEvent>

#include "charts/chart_style.h"
#include "charts/series_figure.h"
#include "error_box.h"
#include "formats/record.h"
#include "save_names.h"
#include "storage/file_writer.h"

namespace veltrane {
namespace {
// The free functions here have no tr() of their own, so they look their texts up under the class's
// context.
constexpr char kContext[] = "veltrane::StrikeChartWindow";
// "1,000 cycles": K as the chart and its choice say it.
QString CyclesText(int64_t cycles) {
  // The English locale is fixed, so 10000 reads "10,000" whatever locale the system has.
  return QCoreApplication::translate(kContext, "%1 cycles").arg(QLocale(QLocale::English).toString(static_cast<qint64>(cycles)));
}
// "a point every 1,000 cycles of the run"
QString SampledText(int64_t every) { return QCoreApplication::translate(kContext, "a point every %1 of the run").arg(CyclesText(every)); }
}  // namespace

StrikeChartWindow::StrikeChartWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("StrikeChart"));
  setWindowTitle(tr("Strike chart - Veltrane Simulator"));
  setAccessibleName(tr("Strike chart"));
  chart_ = new QChart;
  StyleChart(*chart_);
  // The view takes over the chart given to it, so chart_ must not be deleted separately.
  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  setAutoFillBackground(true);  // docked, its own face over whatever the window shows
  view_->setFocusPolicy(Qt::StrongFocus);  // so that Esc reaches a docked chart
  setFocusProxy(view_);
  view_->setAccessibleName(tr("Strikes per 1,000 cycles and collisions since the last Reset"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  key_ = new QLabel(this);
  key_->setObjectName(QStringLiteral("ChartKey"));
  key_->setWordWrap(true);
  key_->setTextFormat(Qt::RichText);
  key_->hide();
  layout->addWidget(key_);
  auto* sampling = new QHBoxLayout;
  auto* everyLabel = new QLabel(tr("A &point every"), this);
  everyBox_ = new QComboBox(this);
  everyBox_->setObjectName(QStringLiteral("ChartEvery"));
  everyBox_->setAccessibleName(tr("A point every"));
  everyBox_->setToolTip(tr("How many cycles of the run between two points of the chart"));
  everyLabel->setBuddy(everyBox_);
  // The data is stored as qint64, the type with which ShowEvery looks a spacing up.
  for (const int64_t every : {10, 100, 1000, 10000}) everyBox_->addItem(CyclesText(every), QVariant::fromValue<qint64>(every));
  // activated comes only from a choice by the user, so the setCurrentIndex in ShowEvery does not
  // lead back into SetEvery.
  connect(everyBox_, &QComboBox::activated, this, [this](int index) { SetEvery(everyBox_->itemData(index).toLongLong()); });
  sampling->addWidget(everyLabel);
  sampling->addWidget(everyBox_);
  sampling->addStretch(1);
  dockButton_ = new QPushButton(this);
  dockButton_->setObjectName(QStringLiteral("ChartDock"));
  connect(dockButton_, &QPushButton::clicked, this, [this] { SetDocked(!docked_); });
  sampling->addWidget(dockButton_);
  closeButton_ = new QPushButton(tr("Cl&ose"), this);
  closeButton_->setObjectName(QStringLiteral("ChartClose"));
  connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
  sampling->addWidget(closeButton_);
  layout->addLayout(sampling);
  // The widgets whose font SetCompact changes; the save buttons are left out because their row is
  // hidden while the chart is compact.
  rowControls_ = {everyLabel, everyBox_, dockButton_, closeButton_, key_};
  saveRow_ = new QWidget(this);
  auto* buttons = new QHBoxLayout(saveRow_);
  buttons->setContentsMargins(0, 0, 0, 0);
  const struct {
    const char* text;
    const char* filter;
    const char* suffix;
  } saves[] = {{QT_TR_NOOP("Save as &PNG"), QT_TR_NOOP("PNG image (*.png)"), "png"},
               {QT_TR_NOOP("Save as &SVG"), QT_TR_NOOP("SVG drawing (*.svg)"), "svg"},
               {QT_TR_NOOP("Save as P&DF"), QT_TR_NOOP("PDF document (*.pdf)"), "pdf"},
               {QT_TR_NOOP("Save as &CSV"), QT_TR_NOOP("CSV table (*.csv)"), "csv"}};
  buttons->addStretch(1);
  for (const auto& save : saves) {
    auto* b = new QPushButton(tr(save.text), saveRow_);
    b->setToolTip(tr("Save the chart (%1)").arg(tr(save.filter)));
    // Filter and suffix are captured as strings of their own, since a click comes after the
    // constructor's locals are gone.
    connect(b, &QPushButton::clicked, this, [this, filter = tr(save.filter), suffix = QString::fromLatin1(save.suffix)] {
      AskAndSave(filter, suffix);
    });
    buttons->addWidget(b);
  }
  layout->addWidget(saveRow_);
  resize(900, 600);
  close_ = new QAction(tr("Close"), this);
  close_->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  // Floating, the keys work anywhere in its window; docked, only where the focus is in the chart (Esc
  // elsewhere in the main window is the main window's).
  close_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(close_, &QAction::triggered, this, &QWidget::close);
  connect(close_, &QAction::changed, this, &StrikeChartWindow::ShowKeys);
  addAction(close_);
  redrawTimer_ = new QTimer(this);
  redrawTimer_->setSingleShot(true);
  redrawTimer_->setInterval(250);
  // Both conditions are tested again on timeout: since the timer started, the chart may have been
  // hidden, or already redrawn by showEvent, SetCompact or SaveAs.
  connect(redrawTimer_, &QTimer::timeout, this, [this] {
    if (stale_ && isVisible()) Redraw();
  });
  ShowEvery();
  ShowKeys();
  // Gives the dock button its first text. The placementChanged emitted here reaches nobody, as no
  // one outside can be connected during construction.
  SetDocked(false);
}

void StrikeChartWindow::SetShowAction(QAction* show) {
  // Drops only the old action's connections to this widget; other receivers of its signals keep
  // theirs.
  if (show_) disconnect(show_, nullptr, this, nullptr);
  show_ = show;
  if (show_) connect(show_, &QAction::changed, this, &StrikeChartWindow::ShowKeys);
  ShowKeys();
}

void StrikeChartWindow::ShowKeys() {
  // The text of an action's shortcut number `which`, empty where there is no action or it has
  // fewer shortcuts.
  const auto key = [](const QAction* a, int which) {
    const QList<QKeySequence> keys = a ? a->shortcuts() : QList<QKeySequence>();
    return which < keys.size() ? keys[which].toString(QKeySequence::NativeText) : QString();
  };
  // Setting this tooltip makes close_ emit changed, which is connected to this very method. The
  // nested call ends there, because setting an equal tooltip emits nothing; a text that differed
  // on each call would recurse without end.
  close_->setToolTip(tr("Close the chart (%1 or %2)").arg(key(close_, 0), key(close_, 1)));
  closeButton_->setToolTip(show_ && !show_->shortcut().isEmpty() ? tr("Close the chart (%1); %2 shows it again").arg(key(close_, 0), key(show_, 0))
                                                                 : tr("Close the chart (%1)").arg(key(close_, 0)));
}

void StrikeChartWindow::AddSample(int64_t cycle, int64_t collisions, double seconds, std::optional<double> fluxHeading) {
  // A true result means the spacing changed while adding, so the box and the listeners are told
  // just as after a choice by hand.
  if (samples_.Add(cycle, collisions, seconds, fluxHeading)) EveryChanged();
  RedrawIfSeen();
}

void StrikeChartWindow::Clear(int64_t start) {
  samples_.Clear(start);
  RedrawIfSeen();
}

void StrikeChartWindow::SetEvery(int64_t every) {
  // A spacing that is not taken up leaves box, listeners and drawing alone.
  if (!samples_.SetEvery(every)) return;
  EveryChanged();
  RedrawIfSeen();
}

void StrikeChartWindow::EveryChanged() {
  ShowEvery();
  emit everyChanged(samples_.Every());
}

void StrikeChartWindow::ShowEvery() {
  int index = everyBox_->findData(QVariant::fromValue<qint64>(samples_.Every()));
  if (index < 0) {  // a K that thinning made: listed in its place among the others
    index = 0;
    while (index < everyBox_->count() && everyBox_->itemData(index).toLongLong() < samples_.Every()) ++index;
    // With 10, 100, 1,000 and 10,000 listed, a spacing of 20 stops at 100 and goes in at index 1.
    // The entry stays in the list afterwards, so the order by size must hold for the next
    // insertion.
    everyBox_->insertItem(index, CyclesText(samples_.Every()), QVariant::fromValue<qint64>(samples_.Every()));
  }
  everyBox_->setCurrentIndex(index);
  everyBox_->setAccessibleDescription(SampledText(samples_.Every()));
}

void StrikeChartWindow::SetDocked(bool docked) {
  // Read before the flags change, because that change hides the widget and isVisible would then be
  // false.
  const bool seen = isVisible();
  // Set before the flags, so that show and hide events arising from the change already see the new
  // placement.
  docked_ = docked;
  if (docked) {
    setWindowFlags(Qt::Widget);
  } else {
    setWindowFlags(Qt::Window);
    resize(900, 600);
  }
  dockButton_->setText(docked ? tr("&Float") : tr("&Dock"));
  dockButton_->setAccessibleName(docked ? tr("Float the chart") : tr("Dock the chart"));
  dockButton_->setToolTip(docked ? tr("Show the chart in a window of its own") : tr("Show the chart in the main window, beside the field"));
  if (seen) show();  // a change of flags hides a widget
  // Docking a visible chart can also emit this from showEvent, so a listener must bear being told
  // twice.
  emit placementChanged();
}

void StrikeChartWindow::SetCompact(bool compact, int textPixels) {
  saveRow_->setVisible(!compact);
  compact_ = compact;
  // Zero stands for no size of its own: the loop below then leaves the font as the window has it.
  textPixels_ = compact ? textPixels : 0;
  key_->setVisible(compact);
  for (QWidget* w : rowControls_) {
    // Each pass starts from this widget's font rather than the control's, so leaving compact mode
    // drops the pixel size set earlier.
    QFont font = QWidget::font();
    if (textPixels_ > 0) font.setPixelSize(textPixels_);
    w->setFont(font);
  }
  if (compact) {
    // The lines' colours as the chart draws them, and each line's axis, whole in words.
    const auto entry = [](const QColor& colour, const QString& text) {
      // The label shows rich text, so the translated words are escaped before they go between the
      // tags.
      return QStringLiteral("<span style=\"color:%1\">\u25A0</span>&nbsp;%2").arg(colour.name(), text.toHtmlEscaped());
    };
    key_->setText(tr("Since the last Reset, by cycle: %1 &nbsp; %2")
                      .arg(entry(StyleOf(0).colour, tr("strikes per 1,000 cycles (left)")), entry(StyleOf(1).colour, tr("collisions (right)"))));
  }
  stale_ = true;
  // Drawn at once instead of through the timer; while hidden, stale_ stays set and showEvent
  // draws.
  if (isVisible()) Redraw();
}

void StrikeChartWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RedrawIfSeen();  // as many ticks as the new size has room for
}

void StrikeChartWindow::RedrawIfSeen() {
  stale_ = true;
  // A running timer is not restarted. Samples arriving every 50 ms would otherwise keep pushing
  // the redraw off; this way it comes about 250 ms after the first of them.
  if (isVisible() && !redrawTimer_->isActive()) redrawTimer_->start();
}

void StrikeChartWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) Redraw();
  if (docked_) emit placementChanged();
}

void StrikeChartWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Only a chart closed itself gives its room back, not one hidden with the window it is docked in.
  if (docked_ && isHidden()) emit placementChanged();
}

namespace {

FigureSpec Figure(const std::vector<SeriesRow>& rows, int64_t start, int64_t every, const QJsonObject& provenance) {
  SeriesFigureOptions options;
  options.start = start;
  options.title = QCoreApplication::translate(kContext, "Strikes since the last Reset");
  const QString sampled = SampledText(every);
  // A missing "run" reads as an empty string, and the subtitle then tells the spacing alone.
  // Redraw passes an empty object, so the live chart takes that path.
  const QString run = provenance.value("run").toString();
  options.subtitle = run.isEmpty() ? sampled : sampled + QStringLiteral("; ") + run;
  FigureSpec figure;
  if (rows.empty()) {
    // Axes without lines until the first tick.
    figure.title = options.title;
    figure.subtitle = options.subtitle;
    figure.x.title = QCoreApplication::translate(kContext, "cycle (the count after the cycle)");
    figure.y.title = QCoreApplication::translate(kContext, "strikes per 1,000 cycles");
    figure.panels.resize(1);
    return figure;
  }
  SeriesFigure(rows, options, figure);
  return figure;
}

}  // namespace

void StrikeChartWindow::Redraw() {
  stale_ = false;
  LiveChartLook look;
  look.textPixels = textPixels_;
  // Before the view has been laid out its size can be empty; the window's default size stands in
  // for it.
  look.size = view_->size().isEmpty() ? QSizeF(900, 600) : QSizeF(view_->size());
  // Compact, the chart gives up its title, axis titles and legend, and the text of key_ names the
  // lines and their axes instead.
  look.title = look.axisTitles = look.legend = !compact_;
  FillChart(*chart_, Figure(samples_.Rows(), samples_.Start(), samples_.Every(), QJsonObject()), 0, look);
}

bool StrikeChartWindow::SaveAs(const QString& path, QString* error) {
  // The file is made from samples_, not from the chart on screen; this only brings the window
  // level with what is saved.
  if (stale_) Redraw();
  // Without a provider the provenance holds just the two entries below, which replace any provided
  // under the same keys.
  QJsonObject provenance = provenance_ ? provenance_() : QJsonObject();
  provenance.insert("start_cycle", static_cast<qint64>(samples_.Start()));  // the count the first row's strikes are counted from
  provenance.insert("every", static_cast<qint64>(samples_.Every()));        // cycles between two rows
  QByteArray bytes;
  // The path decides the kind of file, not the filter chosen in the dialog: a name without a
  // picture format is written as CSV.
  if (const std::optional<PictureFormat> format = PictureFormatOf(path)) {
    FigureSpec figure = Figure(samples_.Rows(), samples_.Start(), samples_.Every(), provenance);
    // A fixed size, so a saved picture does not depend on how large the window is or whether it is
    // docked.
    figure.size = QSize(1200, 800);
    QString reason;
    if (!DrawFigure(figure, *format, provenance, &bytes, &reason)) {
      if (error) *error = WriteFailure(path, reason);
      return false;
    }
    return WriteWholeFile(path, bytes, error, kWindowSaves);
  }
  bytes = QByteArray(kSeriesHeader) + '\n';
  for (const SeriesRow& row : samples_.Rows()) bytes += QByteArray::fromStdString(FormatSeriesRow(row));
  // The sidecar is written only after the table has succeeded, and the save counts as done only
  // when both have.
  return WriteWholeFile(path, bytes, error, kWindowSaves) && formats::WriteSidecar(path, provenance, error, kWindowSaves);
}

// folders_ is dereferenced here, so it must be set before a save button can be pressed;
// dataFolder_ may be unset and then gives an empty folder.
void StrikeChartWindow::AskAndSave(const QString& filter, const QString& suffix) {
  // A picture of the chart and the table of its points are two kinds: each opens where the last went.
  AskToSave(this, tr("Save chart"), filter, suffix, *folders_,
            suffix == QLatin1String("csv") ? QStringLiteral("series") : QStringLiteral("chart"),
            dataFolder_ ? dataFolder_() : QString(), ask_, [this](const QString& file) { SaveChosen(file); });
}

void StrikeChartWindow::SaveChosen(const QString& file) {
  QString error;
  if (!SaveAs(file, &error)) ShowErrorLater(this, windowTitle(), error);
}

}  // namespace veltrane
