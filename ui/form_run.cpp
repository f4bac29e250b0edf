// The window's side of the run: a slice of cycles per tick of the run timer (the loop itself is the
// run loop's, run_loop.h), the drawings it records, and at most one frame (count and field) per 33 ms.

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
  runLoop_.Slice([this] { RecordDrawing(); });
  // A slice ends where the count is shown and events are handled: the box shows the latest such count
  // with the next frame, and the final one when a run ends.
  countStale_ = true;
  ScheduleFrame();
}

// The drawing a cycle asked for: its pixels recorded now, the picture painted from them when it is shown
// or read.
void TForm1::RecordDrawing() {
  renderer_.Record(*sim);
  paintDue_ = true;
  fieldStale_ = true;
  ScheduleFrame();
}

void TForm1::ScheduleFrame() {
  if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void TForm1::PaintField() {
  if (!paintDue_) return;
  renderer_.Paint(field, *sim);
  paintDue_ = false;
}

void TForm1::ShowFrame() {
  PaintField();
  if (countStale_) Edit1->setText(QString::number(sim->Cycles));
  if (fieldStale_) Image1->update();
  countStale_ = fieldStale_ = false;
}

}  // namespace veltrane
