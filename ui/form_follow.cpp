// One granule pointed at, and the run stopped at a strike: a click on the field names the granule under
// it (a flux granule is followed, its path drawn as a trail; a free one is described), F asks for any
// granule's number to follow, Shift+F stops following; S runs on at the pace until the next strike and
// stops after that cycle, the strike ringed and its two granules named.

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLocale>
#include <QTimer>

#include <cmath>

#include "Unit1.h"
#include "field_view.h"
#include "form_design.h"
#include "presentation_band.h"
#include "render/field_words.h"

namespace veltrane {
namespace {

QString Grouped(int64_t n) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(n)); }

}  // namespace

void TForm1::FollowGranule(int32_t slot) {
  if (slot < 1 || slot > sim->TotalCount) return;
  // From the pixel the field shows it at, and on with every cycle.
  trail_.Follow(*sim, slot);
  if (inspected_ == slot) inspected_ = 0;
  Action(Command::StopFollowing)->setEnabled(true);
  ComposeShown();
  ShowFieldLook();
  ShowGranule();
  QAccessibleEvent said(granuleNotice_, QAccessible::Alert);
  QAccessible::updateAccessibility(&said);
}

void TForm1::StopFollowing() {
  if (!trail_.Following()) return;
  trail_.Stop();
  Action(Command::StopFollowing)->setEnabled(false);
  ComposeShown();
  ShowFieldLook();
  ShowGranule();
}

void TForm1::AskGranuleToFollow() {
  if (findChild<QInputDialog*>(QStringLiteral("FollowDialog"))) return;  // already asking
  auto* ask = new QInputDialog(this);
  ask->setObjectName(QStringLiteral("FollowDialog"));
  ask->setAttribute(Qt::WA_DeleteOnClose);
  ask->setWindowTitle(tr("Follow granule"));
  ask->setInputMode(QInputDialog::IntInput);
  ask->setIntRange(1, std::max(1, sim->TotalCount));
  ask->setLabelText(tr("Granule number (free granules 1 to %1, flux granules %2 to %3):")
                        .arg(Grouped(sim->FreeCount), Grouped(sim->FreeCount + 1), Grouped(sim->TotalCount)));
  ask->setIntValue(trail_.Following() ? trail_.Slot() : std::min(sim->TotalCount, sim->FreeCount + 1));
  ask->setAccessibleName(ask->windowTitle());
  ask->setWindowModality(Qt::WindowModal);
  // Answered when it closes: no event loop inside a handler.
  connect(ask, &QInputDialog::intValueSelected, this, [this](int slot) { FollowGranule(slot); });
  ask->open();
}

void TForm1::ClickField(QPointF picturePoint, double reach) {
  const int32_t s = GranuleAt(*sim, picturePoint.x(), picturePoint.y(), reach, Image1->Window().zoom > 1.0);
  if (s > 0 && sim->Particles().IsFlux[static_cast<std::size_t>(s)] != 0) {
    FollowGranule(s);
    return;
  }
  inspected_ = s;  // a free granule, or none (what was said goes)
  ShowGranule();
  if (s > 0) {
    QAccessibleEvent said(granuleNotice_, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
  }
}

FieldWordsTexts TForm1::WordsTexts() const {
  const auto text = [](const QString& t) { return t.toStdString(); };
  FieldWordsTexts w;
  w.followedFlux = text(tr("Flux granule %1, followed"));
  w.followedFree = text(tr("Free granule %1, followed"));
  w.heading = text(tr("heading %1\u00b0, %2 in %3"));
  w.strikeOne = text(tr("%1 strike"));
  w.strikeMany = text(tr("%1 strikes"));
  w.cycleOne = text(tr("%1 cycle"));
  w.cycleMany = text(tr("%1 cycles"));
  w.inspected = text(tr("Free granule %1"));
  w.atStruck = text(tr("at x %1, y %2, struck since it last wrapped"));
  w.atNotStruck = text(tr("at x %1, y %2, not struck since it last wrapped"));
  w.strikeAt = text(tr("Strike at cycle %1: free granule %2 struck by flux granule %3"));
  w.andMore = text(tr(" (and %1 more in that cycle)"));
  w.cycles = text(tr("Cycles %1"));
  w.collisions = text(tr("Collisions %1"));
  w.noRate = text(tr("Rate: none yet"));
  w.rate = text(tr("Rate %1 per 1,000 cycles"));
  w.rateLast = text(tr("%1 (the last %2)"));
  w.overOne = text(tr("over the last cycle"));
  w.overMany = text(tr("over the last %1 cycles"));
  w.pace = text(Recording() ? tr("Pace: %1     \u25CF REC") : tr("Pace: %1"));
  return w;
}

QStringList TForm1::GranuleLines() const {
  QStringList lines;
  for (const std::string& line : veltrane::GranuleLines(*sim, trail_, inspected_, WordsTexts())) lines << QString::fromStdString(line);
  return lines;
}

// Beside the field: in the presentation's band where it has one, else over the field's top right.
void TForm1::ShowGranule() {
  const QStringList lines = GranuleLines();
  const bool inBand = presenting_ && band_->isVisible();
  if (inBand && lines.size() != band_->Granule().size()) {
    LayOutPresentation();  // the band grows or shrinks with its lines, and so what stands below it
    return;
  }
  band_->SetGranule(inBand ? lines : QStringList());
  if (inBand || lines.isEmpty()) {
    granuleNotice_->hide();
    granuleNotice_->setAccessibleName(inBand ? lines.join(QStringLiteral("; ")) : QString());
    return;
  }
  const QString text = lines.join(QLatin1Char('\n'));
  granuleNotice_->setAccessibleName(lines.join(QStringLiteral("; ")));
  if (granuleNotice_->text() == text && granuleNotice_->isVisible()) return;
  const int pixels = presenting_ ? Image1->CaptionPixels() * 4 / 5 : Edit7->font().pixelSize();
  granuleNotice_->setFont(PanelFont(std::max(pixels, 12)));
  granuleNotice_->setText(text);
  granuleNotice_->adjustSize();
  const QRect area = Image1->geometry();
  const int margin = scale_.Length(6);
  granuleNotice_->move(area.right() + 1 - granuleNotice_->width() - margin, area.top() + margin);
  granuleNotice_->show();
  granuleNotice_->raise();
}

void TForm1::StopAtNextStrike() {
  if (runLoop_.StopsAtNextStrike()) {  // asked again before it came: run on
    runLoop_.StopAtNextStrike(false);
    Action(Command::NextStrike)->setChecked(false);
    ShowStatus(tr("The run goes on past the next strike"));
    return;
  }
  runLoop_.StopAtNextStrike(true);
  Action(Command::NextStrike)->setChecked(true);
  ShowStatus(tr("Stops at the next strike (%1)").arg(PaceText(runLoop_.Pace()).toLower()));
  if (!sim->Running) Button1Click();
  if (!sim->Running) {  // nothing to run
    runLoop_.StopAtNextStrike(false);
    Action(Command::NextStrike)->setChecked(false);
  }
}

void TForm1::StrikeStopped() {
  runTimer_->stop();
  Action(Command::NextStrike)->setChecked(false);
  // The field after the cycle that struck, wherever the count stands (as after One cycle).
  renderer_.DrawParticles(field, *sim);
  trail_.MarkDrawn();
  paintDue_ = false;
  if (teaching_) marks_.Observe(*sim);  // the strike seen now: fresh, its ring at its brightest
  const std::span<const Strike> strikes = sim->LastStrikes();
  if (!strikes.empty()) shownStrike_ = strikes.front();
  ShowRunLook();
  ShowCountsAtStop();
  ComposeShown();
  ShowFieldLook();
  ShowGranule();
  fieldStale_ = true;
  ShowFrame();
  if (!shownStrike_) return;
  ShowStatus(QString::fromStdString(StrikeStoppedText(sim->Cycles, strikes, WordsTexts())));
}

}  // namespace veltrane
