// One action per command: its words, its key and its tooltip in one place, triggered alike by its button,
// its key and the field's menu; and the commands that have no button of the design (One cycle, the
// strike chart, copying the run as a command line).

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMenu>

#include "Unit1.h"
#include "field_view.h"
#include "run_command.h"
#include "strike_chart_window.h"

namespace veltrane {

void TForm1::BuildActions() {
  struct Row {
    Command command;
    const char* text;
    QKeySequence keys;
    const char* tip;
    void (TForm1::*handler)();
    QToolButton* button;
  };
  const Row rows[] = {
      {Command::Start, "Start", {}, "Start the simulation (Space)", &TForm1::Button1Click, SpeedButton1},
      {Command::Stop, "Stop", {}, "Stop the simulation (Space)", &TForm1::Button2Click, SpeedButton2},
      {Command::Shot, "Shot", QKeySequence(Qt::CTRL | Qt::Key_S), "Save the field as a picture (Ctrl+S)",
       &TForm1::SpeedButton5Click, SpeedButton5},
      {Command::Help, "Help", QKeySequence(Qt::Key_F1), "Open the help page (F1)", &TForm1::SpeedButton6Click, SpeedButton6},
      {Command::Reset, "Reset", QKeySequence(Qt::CTRL | Qt::Key_R),
       "Lay out the granules afresh from the boxes (Ctrl+R, or Return in a box)", &TForm1::Button4Click, SpeedButton3},
      {Command::Exit, "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q), "Save the settings and quit (Ctrl+Q)",
       &TForm1::Button3Click, SpeedButton4},
      // A parameter box takes Space and N as characters (a line edit claims the keys it types);
      // everywhere else Space starts and stops the run.
      {Command::StartOrStop, "Start or stop", QKeySequence(Qt::Key_Space), "Start when stopped, stop when running",
       &TForm1::StartOrStop, nullptr},
      {Command::OneCycle, "One cycle", QKeySequence(Qt::Key_N), "Exactly one cycle while stopped", &TForm1::OneCycle, nullptr},
      {Command::StrikeChart, "Strike chart", QKeySequence(Qt::CTRL | Qt::Key_G),
       "Strikes per 1,000 cycles and collisions since the last Reset", &TForm1::ShowStrikeChart, nullptr},
      {Command::CopyCommand, "Copy as command line", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
       "A veltrane-batch command that repeats this run exactly", &TForm1::CopyCommandLine, nullptr},
  };
  for (const Row& row : rows) {
    auto* action = new QAction(QLatin1String(row.text), this);
    action->setShortcut(row.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setAutoRepeat(false);
    action->setToolTip(QLatin1String(row.tip));
    action->setStatusTip(QLatin1String(row.tip));
    connect(action, &QAction::triggered, this, row.handler);
    addAction(action);  // the key works wherever the focus is in the window
    actions_[static_cast<std::size_t>(row.command)] = action;
    if (row.button) {
      row.button->setToolTip(action->toolTip());
      connect(row.button, &QToolButton::clicked, action, &QAction::trigger);
    }
  }
  // Alt+1 … Alt+4: a distribution for the next layout.
  for (const DistributionChoice& d : Distributions()) {
    auto* action = new QAction(QStringLiteral("Distribution %1").arg(d.k), this);
    action->setShortcut(QKeySequence(Qt::ALT | (Qt::Key_0 + d.k)));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setAutoRepeat(false);
    connect(action, &QAction::triggered, this, [this, k = d.k] { SelectDistribution(k); });
    addAction(action);
  }

  // The field's menu: on a right click on the field, and by the Menu key or Shift+F10 anywhere in the
  // window.
  fieldMenu_ = new QMenu(this);
  fieldMenu_->setObjectName(QStringLiteral("FieldMenu"));
  fieldMenu_->setAccessibleName(QStringLiteral("Field"));
  for (const Command c : {Command::OneCycle, Command::StrikeChart, Command::CopyCommand}) {
    Action(c)->setShortcutVisibleInContextMenu(true);
    fieldMenu_->addAction(Action(c));
  }
  Image1->onContextMenu = [this](const QPoint& at) { ShowFieldMenu(at); };
  auto* menuKey = new QAction(QStringLiteral("Field menu"), this);
  menuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
  menuKey->setShortcutContext(Qt::WindowShortcut);
  connect(menuKey, &QAction::triggered, this, [this] { ShowFieldMenu(Image1->mapToGlobal(Image1->rect().center())); });
  addAction(menuKey);
}

void TForm1::ShowFieldMenu(const QPoint& globalPos) {
  Action(Command::OneCycle)->setEnabled(!sim->Running);
  fieldMenu_->popup(globalPos);  // not exec(): no event loop inside a handler
}

void TForm1::StartOrStop() {
  if (ParameterBoxes().contains(qobject_cast<QLineEdit*>(QApplication::focusWidget()))) return;
  if (sim->Running) {
    Button2Click();
  } else {
    Button1Click();
  }
}

void TForm1::OneCycle() {
  if (!runLoop_.OneCycle([this] { RecordDrawing(); })) return;
  // The field shows the state after this cycle (the cadence alone might not draw it).
  renderer_.DrawParticles(field, *sim);
  paintDue_ = false;
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
  countStale_ = false;
  Image1->update();
}

void TForm1::ShowStrikeChart() {
  strikeChart_->show();
  strikeChart_->raise();
  strikeChart_->activateWindow();
}

QString TForm1::CommandLine() const {
  RunDescription run;
  run.texts = textsInUse_;
  if (DecimalSeparator() != ".") run.locale = QLocale().name();
  run.distribution = distributionInUse_;
  run.seed = seed_;
  run.drawsBeforeLayout = drawsBeforeLayout_;
  run.cyclesSinceLayout = runLoop_.CyclesSinceLayout();
  run.drawnAfterOneCycle = runLoop_.DrawnAfterOneCycle();
  return veltrane::CommandLine(run);
}

void TForm1::CopyCommandLine() { QGuiApplication::clipboard()->setText(CommandLine()); }

}  // namespace veltrane
