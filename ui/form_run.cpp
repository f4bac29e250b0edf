// The window's side of the run: a slice of cycles per tick of the run timer (the loop itself is the
// run loop's, run_loop.h), at full speed or at the pace, the drawings it records, and at most one frame
// (count and field) per 33 ms, which a recording takes too.

#include <QTimer>

#include "Unit1.h"
#include "field_view.h"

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
  // A slice ends where the count is shown and events are handled: the box shows the latest such count
  // with the next frame, and the final one when a run ends.
  countStale_ = true;
  ScheduleFrame();
}

// The drawing a cycle asked for: its pixels recorded now, the picture painted from them when it is shown
// or read.
void TForm1::RecordDrawing() {
  renderer_.Record(*sim);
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
  if (teaching_) DrawTeachingView(marks_, field, *sim, view_);
}

void TForm1::ShowFrame() {
  PaintField();
  if (countStale_) {
    Edit1->setText(QString::number(sim->Cycles));
    ShowCaption();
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
}

}  // namespace veltrane
