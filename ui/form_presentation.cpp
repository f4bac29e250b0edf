// The presentation: the window full screen for a room (by the window manager where there is one), the
// panel's controls in two columns with their text at least 18 pixels high (the design's fonts are 15 to
// 19 pixels at full size, and a projector of 1366 x 768 shows them reduced to about 12), or the panel
// hidden (H); the field as large as the rest holds; the counts, the rate over the last 1,000 cycles, the
// pace, a recording's mark, the followed granule and the teaching view's legend in a band beside or
// below the field where there is room, else over the field. A docked strike chart goes beside or below
// the field, its text large.

#include <QApplication>
#include <QAction>
#include <QGuiApplication>
#include <QTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "Unit1.h"
#include "field_view.h"
#include "form_design.h"
#include "panel_art.h"
#include "presentation_band.h"
#include "render/field_words.h"
#include "strike_chart_window.h"

namespace veltrane {
namespace {

// The panel's design is 220 x 1000; its controls from the top down to this row make the first column,
// the rest (Granules, Data and the links, 415 to 930) the second, moved up by as much.
constexpr int kSecondColumnFrom = 400;
constexpr int kDesignPanelWidth = 220;
constexpr int kSecondColumnHeight = 545;  // design rows 400 to 945
constexpr int kSmallestDesignFont = 15;
constexpr int kLeastTextPixels = 18;
constexpr int kLeastBandTextPixels = 24;
constexpr int kLeastChartTextPixels = 22;  // the chart's smallest text, its ticks, 0.85 of it: 18 pixels or more
// How long a window manager has to make the window full screen before the window places itself.
constexpr int kFullScreenGraceMs = 400;

}  // namespace

void TForm1::TogglePresentation() {
  presenting_ = !presenting_;
  Action(Command::Presentation)->setChecked(presenting_);
  Action(Command::HidePanel)->setEnabled(presenting_);
  if (presenting_) {
    normalPlace_ = pos();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    strikeChart_->SetCompact(true, std::max(kLeastChartTextPixels, PresentationScreen().height() / 36));
    if (panelHidden_) ShowPanel(false);
    // Full screen by the window manager, without its frame; the window is laid out for the screen.
    // Moved or sized now, it would lose the full-screen state again under a window manager.
    showFullScreen();
    LayOutPresentation();
    // Where no window manager makes it full screen (a bare X server), it is placed there itself.
    QTimer::singleShot(kFullScreenGraceMs, this, [this] {
      const QRect screen = PresentationScreen();
      if (presenting_ && geometry() != screen) setGeometry(screen);
    });
  } else {
    band_->hide();
    ShowPanel(true);
    Image1->SetCaption({});
    Image1->SetLegendScale(0);
    strikeChart_->SetCompact(false);
    showNormal();
    ApplyScale(scale_);  // as it was before, where it was, where the screen still holds it there
    move(normalPlace_);
    // The chart may have been docked or closed meanwhile: fitted as opening or closing it fits.
    if (QScreen* screen = watchedScreen_ ? watchedScreen_ : QGuiApplication::primaryScreen()) FitToScreen(screen, false);
  }
  ShowCaption();
  ShowGranule();
  if (teaching_) Image1->update();  // the legend: the picture's own, or the presentation's
}

void TForm1::TogglePanel() {
  if (!presenting_) return;
  panelHidden_ = !panelHidden_;
  Action(Command::HidePanel)->setChecked(panelHidden_);
  ShowPanel(!panelHidden_);
  LayOutPresentation();
}

void TForm1::ShowPanel(bool shown) {
  if (shown) {
    for (QWidget* w : panelShown_) w->show();
    panelShown_.clear();
    return;
  }
  if (!panelShown_.isEmpty()) return;  // hidden already
  for (const Placed& p : placed_) {
    if (p.widget == Image1 || p.widget->isHidden()) continue;
    panelShown_ << p.widget;
  }
  const bool focusInPanel = std::any_of(panelShown_.begin(), panelShown_.end(),
                                        [](QWidget* w) { return w->isAncestorOf(QApplication::focusWidget()) || w == QApplication::focusWidget(); });
  for (QWidget* w : panelShown_) w->hide();
  for (QLabel* notice : notices_) notice->hide();  // they stand beside the boxes
  if (focusInPanel) setFocus(Qt::OtherFocusReason);  // the keys go to the window
}

QRect TForm1::PresentationScreen() const {
  QScreen* s = windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(QPoint(0, 0), size());
}

void TForm1::LayOutPresentation() {
  const QRect screenRect = PresentationScreen();
  const QSize screen = screenRect.size();
  const int h = screen.height();
  const bool docked = strikeChart_->Docked() && !strikeChart_->isHidden();
  // The panel's scale: the smallest font at least 18 pixels; up to where the second column fills the
  // height or the field would no longer take the whole height.
  const double least = static_cast<double>(kLeastTextPixels) / kSmallestDesignFont;
  const double tall = (h - 16.0) / kSecondColumnHeight;
  const double wide = (screen.width() - h) / (2.0 * kDesignPanelWidth);
  const double factor = std::max(least, std::min({2.0, tall, wide}));
  const auto length = [factor](int design) { return static_cast<int>(std::ceil(design * factor)); };
  const int column = static_cast<int>(std::floor(kDesignPanelWidth * factor));
  const int panel = panelHidden_ ? 0 : 2 * column;
  // The band's content first, so that it can be measured: the counts, the granule, the legend.
  band_->SetTextPixels(std::max(kLeastBandTextPixels, h / 20));
  band_->SetCaption(BandCaption());
  band_->SetGranule(GranuleLines());
  const PresentationPlaces places =
      PlacePresentation(screen, panel, docked, [this](int width, bool legend) {
        return band_->ContentHeight(width, legend && teaching_ && band_->LegendFits(width));
      });
  legendInBand_ = teaching_ && !places.band.isEmpty() && places.legendInBand && band_->LegendFits(places.band.width());
  band_->SetLegend(legendInBand_);
  if (places.band.isEmpty()) {
    band_->hide();
  } else {
    band_->setGeometry(places.band);
    band_->show();
    band_->raise();
  }
  for (const Placed& p : placed_) {
    if (p.widget == Image1) {
      Image1->setGeometry(places.field);
      continue;
    }
    if (p.widget == Image3) {
      Image3->setGeometry(0, 0, panel, h);
      continue;
    }
    QRect design = p.design;
    const bool second = design.top() >= kSecondColumnFrom && p.widget->parentWidget() != DistributionGroup;
    const QPoint shift = second ? QPoint(kDesignPanelWidth, -kSecondColumnFrom) : QPoint(0, 0);
    QRect r(QPoint(length(design.left() + shift.x()), length(design.top() + shift.y())), QSize(length(design.width()), length(design.height())));
    if (p.widget->parentWidget() == DistributionGroup) {
      const QRect group = DistributionGroupDesign();
      r = QRect(QPoint(length(design.left() - group.left()), length(design.top() - group.top())),
                QSize(length(design.width()), length(design.height())));
    }
    p.widget->setGeometry(r);
    // Fonts rounded down, so that a text still fits the box that grew by the same factor.
    const int font = static_cast<int>(std::floor(p.fontPixels * factor + 1e-9));
    if (p.fontPixels > 0) p.widget->setFont(PanelFont(std::max(kLeastTextPixels, font), p.underline));
  }
  ShowPendingLooks();
  if (panel > 0) {
    const QImage art = PanelBackground();
    // Both columns on the panel's colours: the design's picture side by side.
    QImage both(panel, h, QImage::Format_RGB32);
    both.fill(Qt::black);
    {
      QPainter painter(&both);
      const QImage scaled = art.scaled(column, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      painter.drawImage(0, 0, scaled);
      painter.drawImage(column, 0, scaled);
    }
    Image3->setPixmap(QPixmap::fromImage(both));
  }
  if (docked) strikeChart_->setGeometry(places.chart);
  // A notice shown before stays on the field where it went.
  const QRect area = Image1->geometry();
  statusNotice_->move(area.left() + 6, area.bottom() - statusNotice_->height() - 6);
  ShowCaption();
  ShowGranule();
  update();
  Image1->update();
}

CaptionWords TForm1::CaptionNow() const {
  const RunLoop::Recent recent = runLoop_.RecentStrikes();
  const GroupedText inLocale = [](int64_t n) { return QLocale().toString(static_cast<qint64>(n)).toStdString(); };
  return Caption(sim->Cycles, sim->Collisions, recent.cycles, recent.strikes, PaceText(runLoop_.Pace()).toStdString(), inLocale,
                 WordsTexts());
}

QStringList TForm1::BandCaption() const {
  const CaptionWords w = CaptionNow();
  return {QString::fromStdString(w.cycles), QString::fromStdString(w.collisions), QString::fromStdString(w.rate),
          QString::fromStdString(w.over), QString::fromStdString(w.pace)};
}

void TForm1::ShowCaption() {
  // The teaching view's legend as large as the caption's text (the picture's own is a fifth of that
  // on a projector), its text 18 pixels or more, over the field where the band does not hold it.
  Image1->SetLegendScale(presenting_ && teaching_ && !legendInBand_ ? std::max(1.0, 0.8 * Image1->CaptionPixels() / 18.0) : 0);
  if (!presenting_) return;
  if (band_->isVisible()) {
    band_->SetCaption(BandCaption());
    Image1->SetCaption({});
    return;
  }
  const CaptionWords w = CaptionNow();
  Image1->SetCaption({QString::fromStdString(w.cycles + "     " + w.collisions), QString::fromStdString(w.rateLast), QString::fromStdString(w.pace)});
}

void TForm1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!presenting_) return;
  QPainter painter(this);  // black around the field, as a projector shows nothing
  painter.fillRect(rect(), Qt::black);
}

bool TForm1::LeavesPresentation(QKeyEvent* event) {
  if (!presenting_ || event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
  TogglePresentation();
  return true;
}

}  // namespace veltrane
