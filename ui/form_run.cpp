// The window's side of the run: a slice of cycles per tick of the run timer (the loop itself is the
// run loop's, run_loop.h), at full speed or at the pace, the drawings it records, and at most one frame
// (count and field) per 33 ms, which a recording takes too.

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstring>

#include "Unit1.h"
#include "field_view.h"
#include "screen_fit.h"

namespace veltrane {

bool TForm1::SliceDue() const { return runTimer_->isActive(); }

void TForm1::RunSlice() {
  if (!sim->Running) {
    runTimer_->stop();
    ShowRunLook();
    ShowFrame();
    return;
  }
  if (runLoop_.Pace() == 0) {
    runTimer_->setInterval(0);
    runLoop_.Slice([this] { RecordDrawing(); });
  } else {
    // At a pace every cycle's count is shown, and the next turn comes when its first cycle is due.
    runLoop_.PacedSlice([this] { RecordDrawing(); });
    runTimer_->setInterval(static_cast<int>((runLoop_.NsUntilDue() + 999'999) / 1'000'000));
  }
  if (!sim->Running && runLoop_.StoppedAtStrike()) {
    StrikeStopped();
    return;
  }
  // A slice ends where the count is shown and events are handled: the box shows the latest such count
  // with the next frame, and the final one when a run ends.
  countStale_ = true;
  ScheduleFrame();
}

// The drawing a cycle asked for: its pixels recorded now, the picture painted from them when it is shown
// or read.
void TForm1::RecordDrawing() {
  renderer_.Record(*sim);
  trail_.MarkDrawn();
  if (teaching_) marks_.Observe(*sim);
  paintDue_ = true;
  fieldStale_ = true;
  if (recording_) RecordByCycles();
  ScheduleFrame();
}

void TForm1::ScheduleFrame() {
  if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void TForm1::PaintField() {
  if (!paintDue_) return;
  renderer_.Paint(field, *sim);
  paintDue_ = false;
  ComposeShown();
}

void TForm1::ComposeShown() {
  if (trail_.Following()) {
    if (trailView_.size() != field.size() || trailView_.format() != field.format()) trailView_ = QImage(field.size(), field.format());
    std::memcpy(trailView_.bits(), field.constBits(), static_cast<std::size_t>(field.sizeInBytes()));
    trail_.DrawPixels(reinterpret_cast<uint32_t*>(trailView_.bits()));
  }
  if (teaching_) DrawTeachingView(marks_, trail_.Following() ? trailView_ : field, *sim, view_, true, markSize_);
}

void TForm1::ShowFieldLook() {
  Image1->SetPicture(&ShownPicture());
  // The teaching view's marks, and a strike the run stopped at, are drawn for the screen's pixels.
  if (teaching_ || shownStrike_) {
    Image1->drawWhole = [this](QImage& out) { DrawWholeField(out); };
  } else {
    Image1->drawWhole = nullptr;
  }
  Image1->update();
}

void TForm1::DrawWholeField(QImage& out) {
  PaintField();
  const QImage& base = trail_.Following() ? trailView_ : field;
  if (out.format() != QImage::Format_RGB32) out = QImage(out.size(), QImage::Format_RGB32);
  // The plain view rings the strike the run stopped at too, as the teaching view does.
  DrawWholePixels(reinterpret_cast<const uint32_t*>(base.constBits()), *sim, teaching_ ? &marks_ : nullptr, markSize_,
                  shownStrike_ ? shownStrike_->free : 0, {reinterpret_cast<uint32_t*>(out.bits()), out.width(), out.height(), out.width()});
  // The legend as the teaching picture has it, at the size the whole field shows it; a presentation
  // draws its own, larger, over the field or beside it.
  if (teaching_ && !presenting_) {
    QPainter painter(&out);
    painter.scale(out.width() / 1000.0, out.height() / 1000.0);
    DrawLegend(painter, 1.0);
  }
}

void TForm1::ShowFrame() {
  PaintField();
  if (countStale_) {
    Edit1->setText(QString::number(sim->Cycles));
    // In a presentation the counts beside the caption are the caption's, of the same cycle.
    if (presenting_) Edit4->setText(QString::number(sim->Collisions));
    ShowCaption();
    if (trail_.Following() || inspected_ > 0) ShowGranule();
  }
  if (fieldStale_) {
    Image1->update();
    RecordFrame();
  }
  countStale_ = fieldStale_ = false;
}

// Whenever a run stops, Collisions shows the count of that moment beside Cycles (the statistics tick,
// which fills it while running, does not come once stopped).
void TForm1::ShowCountsAtStop() {
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
  countStale_ = false;
  ShowCaption();
  if (trail_.Following() || inspected_ > 0) ShowGranule();
}

}  // namespace veltrane
