// One action per command: its words, its key and its tooltip in one place, triggered alike by its button,
// its key and the field's menu; and the commands that have no button of the design (One cycle, the
// pace, recording a movie, the strike chart, copying the run as a command line).

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "Unit1.h"
#include "field_view.h"
#include "formats/record.h"
#include "runs/run_setup.h"
#include "run_command.h"
#include "veltrane/number_text.h"
#include "strike_chart_window.h"
#include "view_file.h"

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
      // A parameter box takes [ ] \ as characters too.
      {Command::CopyLink, "Copy as web link", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
       "The address of the page for browsers that repeats this run exactly", &TForm1::CopyWebLink, nullptr},
      {Command::Slower, "Slower", QKeySequence(Qt::Key_BracketLeft), "Run at the next slower pace ([ or Ctrl+Down)",
       &TForm1::PaceSlower, nullptr},
      {Command::Faster, "Faster", QKeySequence(Qt::Key_BracketRight), "Run at the next faster pace (] or Ctrl+Up)",
       &TForm1::PaceFaster, nullptr},
      {Command::FullSpeed, "Full speed", QKeySequence(Qt::Key_Backslash), "Run as fast as the machine can (\\)",
       &TForm1::PaceFull, nullptr},
      {Command::Record, "Record", {}, "Record a movie of the field as the window shows it", &TForm1::ToggleRecording,
       nullptr},
      // A parameter box takes V as a character.
      {Command::TeachingView, "Teaching view", QKeySequence(Qt::Key_V),
       "Show the strikes: struck granules in colour, fresh ones framed in white, with a legend (V)",
       &TForm1::ToggleTeachingView, nullptr},
      // A parameter box takes + - 0 G as characters.
      {Command::ZoomIn, "Zoom in", QKeySequence(Qt::Key_Plus), "Enlarge the field about the pointer, up to 20 times (+ or the wheel)",
       &TForm1::ZoomIn, nullptr},
      {Command::ZoomOut, "Zoom out", QKeySequence(Qt::Key_Minus), "Show more of the field (- or the wheel)", &TForm1::ZoomOut, nullptr},
      {Command::WholeField, "Whole field", QKeySequence(Qt::Key_0), "Show the whole field again (0)", &TForm1::WholeField, nullptr},
      {Command::Cells, "Grid cells", QKeySequence(Qt::Key_G),
       "Show the grid's cells as faint lines while zoomed: strikes happen within a cell (G)", &TForm1::ToggleCells, nullptr},
      {Command::Presentation, "Presentation", QKeySequence(Qt::Key_F11),
       "Full screen for a room: large text and the counts beside or over the field (F11; Esc leaves)", &TForm1::TogglePresentation,
       nullptr},
      // A parameter box takes H, M, F and S as characters.
      {Command::HidePanel, "Hide panel", QKeySequence(Qt::Key_H),
       "In a presentation: hide the panel, so that the field takes the screen's height and the counts stand beside it (H)",
       &TForm1::TogglePanel, nullptr},
      {Command::LargeMarks, "Large marks", QKeySequence(Qt::Key_M),
       "Draw the strikes' marks large, for a big room; M again for normal marks", &TForm1::ToggleLargeMarks, nullptr},
      {Command::Follow, "Follow granule...", QKeySequence(Qt::Key_F),
       "Follow a granule by its number: its path as a trail, its heading and its strikes beside the field (F, or click a "
       "flux granule)",
       &TForm1::AskGranuleToFollow, nullptr},
      {Command::StopFollowing, "Stop following", QKeySequence(Qt::SHIFT | Qt::Key_F), "Stop following the granule (Shift+F)",
       &TForm1::StopFollowing, nullptr},
      {Command::NextStrike, "Stop at the next strike", QKeySequence(Qt::Key_S),
       "Run at the pace until the next strike, then stop with it ringed and its two granules named (S)",
       &TForm1::StopAtNextStrike, nullptr},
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
  // [ and ] are awkward on many keyboards other than US: Ctrl+Down and Ctrl+Up do the same everywhere.
  actions_[static_cast<std::size_t>(Command::Slower)]->setShortcuts(
      {QKeySequence(Qt::Key_BracketLeft), QKeySequence(Qt::CTRL | Qt::Key_Down)});
  actions_[static_cast<std::size_t>(Command::Faster)]->setShortcuts(
      {QKeySequence(Qt::Key_BracketRight), QKeySequence(Qt::CTRL | Qt::Key_Up)});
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
  // window. The pace is a submenu of radio items, full speed the one with a key.
  fieldMenu_ = new QMenu(this);
  fieldMenu_->setObjectName(QStringLiteral("FieldMenu"));
  fieldMenu_->setAccessibleName(QStringLiteral("Field"));
  for (QAction* a : actions_) a->setShortcutVisibleInContextMenu(true);
  fieldMenu_->addAction(Action(Command::OneCycle));
  Action(Command::NextStrike)->setCheckable(true);
  fieldMenu_->addAction(Action(Command::NextStrike));
  QMenu* pace = fieldMenu_->addMenu(QStringLiteral("Pace"));
  pace->setObjectName(QStringLiteral("PaceMenu"));
  paceGroup_ = new QActionGroup(this);
  for (const int32_t p : RunLoop::kPaces) {
    QAction* a = p == 0 ? Action(Command::FullSpeed) : new QAction(PaceText(p), this);
    a->setCheckable(true);
    a->setChecked(p == 0);
    a->setData(p);
    paceGroup_->addAction(a);
    pace->addAction(a);
    if (p != 0) connect(a, &QAction::triggered, this, [this, p] { SetPace(p); });
  }
  pace->addSeparator();
  pace->addAction(Action(Command::Slower));
  pace->addAction(Action(Command::Faster));
  Action(Command::TeachingView)->setCheckable(true);
  fieldMenu_->addAction(Action(Command::TeachingView));
  Action(Command::LargeMarks)->setCheckable(true);
  fieldMenu_->addAction(Action(Command::LargeMarks));
  fieldMenu_->addAction(Action(Command::Follow));
  fieldMenu_->addAction(Action(Command::StopFollowing));
  Action(Command::StopFollowing)->setEnabled(false);
  // = is + without Shift on most keyboards, and the keypad's keys count too.
  Action(Command::ZoomIn)->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                                         QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)});
  Action(Command::ZoomOut)->setShortcuts({QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)});
  Action(Command::Cells)->setCheckable(true);
  QMenu* zoom = fieldMenu_->addMenu(QStringLiteral("Zoom"));
  zoom->setObjectName(QStringLiteral("ZoomMenu"));
  for (const Command c : {Command::ZoomIn, Command::ZoomOut, Command::WholeField, Command::Cells}) zoom->addAction(Action(c));
  Action(Command::Presentation)->setCheckable(true);
  fieldMenu_->addAction(Action(Command::Presentation));
  Action(Command::HidePanel)->setCheckable(true);
  Action(Command::HidePanel)->setEnabled(false);  // in a presentation
  fieldMenu_->addAction(Action(Command::HidePanel));
  fieldMenu_->addAction(Action(Command::Record));
  fieldMenu_->addAction(Action(Command::StrikeChart));
  fieldMenu_->addAction(Action(Command::CopyCommand));
  fieldMenu_->addAction(Action(Command::CopyLink));
  Image1->onContextMenu = [this](const QPoint& at) { ShowFieldMenu(at); };
  Image1->onClick = [this](QPointF at, double reach) { ClickField(at, reach); };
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
  trail_.MarkDrawn();
  paintDue_ = false;
  shownStrike_.reset();
  RefreshView(false);
  ShowGranule();
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
  countStale_ = false;
  ShowCaption();
  Image1->update();
}

void TForm1::ShowStrikeChart() {
  if (!chartPlaced_) {  // the first time beside the field; later where it was left
    chartPlaced_ = true;
    strikeChart_->SetDocked(true);
  }
  strikeChart_->show();
  if (strikeChart_->Docked()) {
    strikeChart_->setFocus(Qt::OtherFocusReason);
    return;
  }
  strikeChart_->raise();
  strikeChart_->activateWindow();
}

namespace {
RunDescription DescribeRun(const QStringList& texts, bool commaLocale, int distribution, uint64_t seed, uint64_t draws,
                           int64_t cycles, std::optional<int32_t> offCadence) {
  RunDescription run;
  run.texts = texts;
  if (commaLocale) run.locale = QLocale().name();
  run.distribution = distribution;
  run.seed = seed;
  run.drawsBeforeLayout = draws;
  run.cyclesSinceLayout = cycles;
  run.drawnOffCadence = offCadence;
  return run;
}
}  // namespace

// The texts in use, the decimals as texts that read back as exactly the values in use (a box shows 15
// digits; a value typed with more would otherwise come back as another run).
QStringList TForm1::ExactTextsInUse() const {
  QStringList texts = textsInUse_;
  if (texts.size() == 4) {
    texts[2] = QString::fromStdString(ExactDecimal(sim->Diameter, DecimalSeparator()));
    texts[3] = QString::fromStdString(ExactDecimal(sim->Step, DecimalSeparator()));
  }
  return texts;
}

QString TForm1::CommandLine() const {
  return veltrane::CommandLine(DescribeRun(ExactTextsInUse(), DecimalSeparator() != ".", distributionInUse_, seed_, drawsBeforeLayout_,
                                           runLoop_.CyclesSinceLayout(), runLoop_.DrawnOffCadence()),
                               BatchProgram());
}

QString TForm1::WebLinkOfRun() const {
  return veltrane::WebLink(DescribeRun(ExactTextsInUse(), DecimalSeparator() != ".", distributionInUse_, seed_, drawsBeforeLayout_,
                                       runLoop_.CyclesSinceLayout(), runLoop_.DrawnOffCadence()),
                           WebPage());
}

QString TForm1::WebPage() {
  const QFileInfo page(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/veltrane/web/veltrane.html")));
  return page.isFile() ? QUrl::fromLocalFile(page.canonicalFilePath()).toString() : QStringLiteral("veltrane.html");
}

void TForm1::CopyWebLink() {
  const QString link = WebLinkOfRun();
  QGuiApplication::clipboard()->setText(link);
  ShowStatus(QStringLiteral("Copied: %1"), link);
}

QJsonObject TForm1::RunProvenance() const {
  std::vector<std::string> args;
  for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
  QJsonObject provenance = formats::Provenance(args);
  provenance.insert("run", CommandLine());  // a command that repeats the run as it stands
  provenance.insert("warmup", 0);           // the window measures from its layout
  const ParameterTexts inUse{textsInUse_.value(0).toStdString(), textsInUse_.value(1).toStdString(),
                             textsInUse_.value(2).toStdString(), textsInUse_.value(3).toStdString(), ""};
  provenance.insert("parameters", runs::ParametersRecord(inUse, distributionInUse_, seed_, runLoop_.CyclesSinceLayout()));
  return provenance;
}

void TForm1::CopyCommandLine() {
  const QString line = CommandLine();
  QGuiApplication::clipboard()->setText(line);
  ShowStatus(QStringLiteral("Copied: %1"), line);
}

QString TForm1::BatchProgram() {
  const QString name = QStringLiteral("veltrane-batch");
  if (!QStandardPaths::findExecutable(name).isEmpty()) return name;
  const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(name));
  return beside.isFile() && beside.isExecutable() ? beside.absoluteFilePath() : name;
}

QString TForm1::PaceText(int32_t pace) { return QString::fromStdString(RunLoop::PaceText(pace)); }

void TForm1::SetPace(int32_t cyclesPerSecond) {
  const int32_t before = runLoop_.Pace();
  runLoop_.SetPace(cyclesPerSecond);
  for (QAction* a : paceGroup_->actions()) a->setChecked(a->data().toInt() == runLoop_.Pace());
  if (PaceOfSlider(PaceSlider->value()) != runLoop_.Pace()) {
    const QSignalBlocker quiet(PaceSlider);
    PaceSlider->setValue(PaceSliderValue(runLoop_.Pace()));
  }
  PaceSlider->setAccessibleDescription(PaceText(runLoop_.Pace()));
  PaceSlider->setToolTip(QStringLiteral("Pace: %1. From 1 to 1,000 cycles a second; the right end is full speed "
                                        "([ and ] or Ctrl+Down and Ctrl+Up step, \\ full speed)")
                             .arg(PaceText(runLoop_.Pace())));
  ShowTitle();
  ShowCaption();
  if (sim->Running) runTimer_->start(0);  // the next slice follows the new pace at once
  // Remembered for the next start; a drag of the pace control when it is let go.
  if (runLoop_.Pace() != before && !PaceSlider->isSliderDown() && created_) RememberView();
}

void TForm1::PaceSlower() { SetPace(runLoop_.SlowerPace()); }
void TForm1::PaceFaster() { SetPace(runLoop_.FasterPace()); }
void TForm1::PaceFull() { SetPace(0); }

// ---- The teaching view ----

void TForm1::ToggleTeachingView() { ShowTeachingView(!teaching_, true); }

void TForm1::ShowTeachingView(bool on, bool remember) {
  teaching_ = on;
  Action(Command::TeachingView)->setChecked(on);
  if (on) {
    PaintField();
    marks_.Begin(*sim);  // the strikes made unseen are not fresh
    ComposeShown();
  }
  ShowFieldLook();
  if (presenting_) LayOutPresentation();  // the legend, in the band or over the field
  ShowCaption();
  if (remember) RememberView();
}

void TForm1::ToggleLargeMarks() {
  markSize_ = markSize_ == MarkSize::Large ? MarkSize::Normal : MarkSize::Large;
  Action(Command::LargeMarks)->setChecked(markSize_ == MarkSize::Large);
  ComposeShown();
  ShowFieldLook();
  RememberView();
}

// The view, the pace and the marks, for the next start, apart from the settings file (which Exit alone
// writes).
void TForm1::RememberView() {
  ViewMemory memory;
  memory.teaching = teaching_;
  memory.pace = runLoop_.Pace();
  memory.marks = markSize_;
  QString error;
  if (!SaveViewFile(DataFolder, ViewMemoryText(memory), &error)) ShowStatus(error);
}

void TForm1::RefreshView(bool newLayout) {
  if (!teaching_) {
    ComposeShown();
    Image1->update();
    return;
  }
  if (newLayout) marks_.Clear();
  marks_.Observe(*sim);
  ComposeShown();
  Image1->update();
}

// ---- Zoom ----

namespace {
constexpr double kZoomStep = 1.5;  // + and -
constexpr double kPanStep = 0.125;  // an arrow key: an eighth of the part shown
}  // namespace

// About the pointer where it is over the field, else about the middle.
void TForm1::ZoomAboutPointer(double factor) {
  const QPointF pointer = Image1->mapFromGlobal(QCursor::pos());
  const bool over = Image1->rect().contains(pointer.toPoint()) && Image1->underMouse();
  Image1->ZoomBy(factor, over ? std::optional<QPointF>(pointer) : std::nullopt);
}

void TForm1::ZoomIn() { ZoomAboutPointer(kZoomStep); }
void TForm1::ZoomOut() { ZoomAboutPointer(1 / kZoomStep); }

void TForm1::WholeField() { Image1->SetWindow(FieldWindow{}); }

void TForm1::ToggleCells() {
  cells_ = !cells_;
  Action(Command::Cells)->setChecked(cells_);
  if (!cells_ || Image1->Window().zoom > 1.0) Image1->update();
  if (cells_ && Image1->Window().zoom == 1.0) ShowStatus(QStringLiteral("The grid's cells show once the field is zoomed (+)"));
}

void TForm1::DrawZoomedField(QImage& out, const FieldWindow& window) {
  PaintField();
  const ZoomLook look{teaching_, cells_, markSize_, trail_.Following() ? &trail_ : nullptr, shownStrike_ ? shownStrike_->free : 0};
  // A presentation draws its own legend, larger, over the field or beside it.
  DrawZoomed(*sim, teaching_ ? &marks_ : nullptr, window, look, teaching_ && !presenting_ ? &view_ : nullptr, out);
}

// The arrow keys pan a zoomed field where nothing else takes them (a box moves its cursor, the
// distributions their choice).
void TForm1::keyPressEvent(QKeyEvent* event) {
  const QPointF steps[] = {{-kPanStep, 0}, {0, -kPanStep}, {kPanStep, 0}, {0, kPanStep}};  // left, up, right, down
  if (LeavesPresentation(event)) {
    event->accept();
    return;
  }
  const int key = event->key();
  if (key >= Qt::Key_Left && key <= Qt::Key_Down && event->modifiers() == Qt::NoModifier && Image1->Window().zoom > 1.0) {
    const QPointF step = steps[key - Qt::Key_Left];
    Image1->Pan(step.x(), step.y());
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

ViewMemory ParseViewMemory(const QByteArray& text) {
  ViewMemory memory;
  const QList<QByteArray> lines = text.split('\n');
  memory.teaching = !lines.isEmpty() && lines.front().trimmed() == "strikes";
  for (qsizetype k = 1; k < lines.size(); ++k) {
    const QList<QByteArray> words = lines[k].simplified().split(' ');
    if (words.size() != 2) continue;  // a line of another kind is left alone
    if (words[0] == "pace") {
      bool ok = false;
      const int pace = words[1].toInt(&ok);
      if (ok && pace >= 0 && pace <= RunLoop::kFastestPace) memory.pace = pace;
    } else if (words[0] == "marks") {
      memory.marks = words[1] == "large" ? MarkSize::Large : MarkSize::Normal;
    }
  }
  return memory;
}

QByteArray ViewMemoryText(const ViewMemory& memory) {
  QByteArray text = memory.teaching ? "strikes\n" : "plain\n";
  if (memory.pace) text += "pace " + QByteArray::number(*memory.pace) + '\n';
  text += memory.marks == MarkSize::Large ? "marks large\n" : "marks normal\n";
  return text;
}

ViewMemory RememberedView(const QString& folder) { return ParseViewMemory(LoadViewFile(folder).value_or(QByteArray())); }

}  // namespace veltrane
