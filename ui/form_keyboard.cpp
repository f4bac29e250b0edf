// The window by the keyboard alone: the tab order, Return in a box (Reset, then the focus to the
// window) and on a button (presses it), and the distributions as a radio group (entered at the ticked one, chosen with the arrow keys,
// the focused one's caption underlined). The keys of the commands are their actions' (form_actions.cpp).

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QSlider>

#include <algorithm>

#include "Unit1.h"

namespace veltrane {

void TForm1::BuildKeyboard() {
  // Tab order: the parameter boxes, the buttons, then the distribution group (entered at its tick).
  const QList<QWidget*> order = {Edit7,        Edit9,        Edit5,        Edit6,        SpeedButton1, SpeedButton2,
                                 SpeedButton5, SpeedButton6, SpeedButton3, SpeedButton4, ch1,          ch2,
                                 ch3,          ch4,          static_cast<QWidget*>(PaceSlider)};
  setTabOrder(this, order.front());
  for (qsizetype k = 0; k + 1 < order.size(); ++k) setTabOrder(order[k], order[k + 1]);
  setFocus(Qt::OtherFocusReason);

  // Return in a box resets, and the window takes the focus back: Space then starts and N steps, where in
  // the box they would be typed.
  for (QLineEdit* box : ParameterBoxes()) {
    connect(box, &QLineEdit::returnPressed, this, [this] {
      Action(Command::Reset)->trigger();
      setFocus(Qt::OtherFocusReason);
    });
  }
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton6, SpeedButton3, SpeedButton4}) {
    b->installEventFilter(this);  // Return and Enter press the focused button
  }
  for (const DistributionChoice& d : Distributions()) d.box->installEventFilter(this);  // arrows, focus mark
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const auto distributions = Distributions();
  int k = 0;
  for (const DistributionChoice& d : distributions) {
    if (watched == d.box) k = NumberOf(d.distribution);  // its place in the group, from 1
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (auto* b = qobject_cast<QToolButton*>(watched); b && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      b->click();
      return true;
    }
    if (k != 0) {
      int step = 0;
      if (key == Qt::Key_Up || key == Qt::Key_Left) step = -1;
      if (key == Qt::Key_Down || key == Qt::Key_Right) step = 1;
      if (step != 0) {
        const int next = std::clamp(k + step, 1, 4);
        SelectDistribution(distributions[static_cast<std::size_t>(next - 1)].distribution);
        distributions[static_cast<std::size_t>(next - 1)].box->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  if (k != 0 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    ShowCaptionFocus(k, event->type() == QEvent::FocusIn);
  }
  return QWidget::eventFilter(watched, event);
}

// The focused distribution shows its caption underlined in the focus colour.
void TForm1::ShowCaptionFocus(int k, bool focused) {
  captionFocused_[k - 1] = focused;
  ShowPendingLooks();
}

}  // namespace veltrane
