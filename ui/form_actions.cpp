// One action per command: its words, its keys and its tooltip in one place, triggered alike by its
// button, its keys and the field's menu; every tooltip that names a key made from the actions' shortcuts
// as they stand (ShowKeys); and the commands that have no button of the design (One cycle, the pace,
// recording a movie, the strike chart, copying the run as a command line).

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
#include "run_command.h"
#include "runs/run_setup.h"
#include "storage/view_file.h"
#include "strike_chart_window.h"
#include "veltrane/number_text.h"

namespace veltrane {

void TForm1::BuildActions() {
  // A command's row: its words, its keys (the first is the one the menus show), its tooltip (%1, %2, …
  // name the keys of `tipKeys`, the row's own first key where none are listed), its handler, its button.
  struct Row {
    Command command;
    const char* text;
    QList<QKeySequence> keys;
    const char* tip;
    std::vector<Key> tipKeys;
    void (TForm1::*handler)();
    QToolButton* button;
  };
  const Row rows[] = {
      {Command::Start, QT_TR_NOOP("Start"), {}, QT_TR_NOOP("Start the simulation (%1)"), {{Command::StartOrStop}},
       &TForm1::Button1Click, SpeedButton1},
      {Command::Stop, QT_TR_NOOP("Stop"), {}, QT_TR_NOOP("Stop the simulation (%1)"), {{Command::StartOrStop}},
       &TForm1::Button2Click, SpeedButton2},
      {Command::Shot, QT_TR_NOOP("Shot"), {QKeySequence(Qt::CTRL | Qt::Key_S)}, QT_TR_NOOP("Save the field as a picture (%1)"), {},
       &TForm1::SpeedButton5Click, SpeedButton5},
      {Command::Help, QT_TR_NOOP("Help"), {QKeySequence(Qt::Key_F1)}, QT_TR_NOOP("Open the help page (%1)"), {},
       &TForm1::SpeedButton6Click, SpeedButton6},
      {Command::Reset, QT_TR_NOOP("Reset"), {QKeySequence(Qt::CTRL | Qt::Key_R)},
       QT_TR_NOOP("Lay out the granules afresh from the boxes (%1, or Return in a box)"), {}, &TForm1::Button4Click, SpeedButton3},
      {Command::Exit, QT_TR_NOOP("Exit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)}, QT_TR_NOOP("Save the settings and quit (%1)"), {},
       &TForm1::Button3Click, SpeedButton4},
      // A parameter box takes Space and N as characters (a line edit claims the keys it types);
      // everywhere else Space starts and stops the run.
      {Command::StartOrStop, QT_TR_NOOP("Start or stop"), {QKeySequence(Qt::Key_Space)},
       QT_TR_NOOP("Start when stopped, stop when running (%1)"), {}, &TForm1::StartOrStop, nullptr},
      {Command::OneCycle, QT_TR_NOOP("One cycle"), {QKeySequence(Qt::Key_N)}, QT_TR_NOOP("Exactly one cycle while stopped (%1)"), {},
       &TForm1::OneCycle, nullptr},
      {Command::StrikeChart, QT_TR_NOOP("Strike chart"), {QKeySequence(Qt::CTRL | Qt::Key_G)},
       QT_TR_NOOP("Strikes per 1,000 cycles and collisions since the last Reset (%1)"), {}, &TForm1::ShowStrikeChart, nullptr},
      {Command::CopyCommand, QT_TR_NOOP("Copy as command line"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
       QT_TR_NOOP("A veltrane-batch command that repeats this run exactly (%1)"), {}, &TForm1::CopyCommandLine, nullptr},
      // A parameter box takes [ ] \ as characters too.
      {Command::CopyLink, QT_TR_NOOP("Copy as web link"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
       QT_TR_NOOP("The address of the page for browsers that repeats this run exactly (%1)"), {}, &TForm1::CopyWebLink, nullptr},
      // [ and ] are awkward on many keyboards other than US: Ctrl+Down and Ctrl+Up do the same everywhere.
      {Command::Slower, QT_TR_NOOP("Slower"), {QKeySequence(Qt::Key_BracketLeft), QKeySequence(Qt::CTRL | Qt::Key_Down)},
       QT_TR_NOOP("Run at the next slower pace (%1 or %2)"), {{Command::Slower, 0}, {Command::Slower, 1}}, &TForm1::PaceSlower,
       nullptr},
      {Command::Faster, QT_TR_NOOP("Faster"), {QKeySequence(Qt::Key_BracketRight), QKeySequence(Qt::CTRL | Qt::Key_Up)},
       QT_TR_NOOP("Run at the next faster pace (%1 or %2)"), {{Command::Faster, 0}, {Command::Faster, 1}}, &TForm1::PaceFaster,
       nullptr},
      {Command::FullSpeed, QT_TR_NOOP("Full speed"), {QKeySequence(Qt::Key_Backslash)}, QT_TR_NOOP("Run as fast as the machine can (%1)"),
       {}, &TForm1::PaceFull, nullptr},
      {Command::Record, QT_TR_NOOP("Record"), {}, QT_TR_NOOP("Record a movie of the field as the window shows it"), {},
       &TForm1::ToggleRecording, nullptr},
      // A parameter box takes V as a character.
      {Command::TeachingView, QT_TR_NOOP("Teaching view"), {QKeySequence(Qt::Key_V)},
       QT_TR_NOOP("Show the strikes: struck granules in colour, fresh ones framed in white, with a legend (%1)"), {},
       &TForm1::ToggleTeachingView, nullptr},
      // A parameter box takes + - 0 G as characters. = is + without Shift on most keyboards, and the
      // keypad's keys count too.
      {Command::ZoomIn, QT_TR_NOOP("Zoom in"),
       {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
       QT_TR_NOOP("Enlarge the field about the pointer, up to 20 times (%1 or the wheel)"), {}, &TForm1::ZoomIn, nullptr},
      {Command::ZoomOut, QT_TR_NOOP("Zoom out"), {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
       QT_TR_NOOP("Show more of the field (%1 or the wheel)"), {}, &TForm1::ZoomOut, nullptr},
      {Command::WholeField, QT_TR_NOOP("Whole field"), {QKeySequence(Qt::Key_0)}, QT_TR_NOOP("Show the whole field again (%1)"), {},
       &TForm1::WholeField, nullptr},
      {Command::Cells, QT_TR_NOOP("Grid cells"), {QKeySequence(Qt::Key_G)},
       QT_TR_NOOP("Show the grid's cells as faint lines while zoomed: strikes happen within a cell (%1)"), {}, &TForm1::ToggleCells,
       nullptr},
      {Command::Presentation, QT_TR_NOOP("Presentation"), {QKeySequence(Qt::Key_F11)},
       QT_TR_NOOP("Full screen for a room: large text and the counts beside or over the field (%1; Esc leaves)"), {},
       &TForm1::TogglePresentation, nullptr},
      // A parameter box takes H, M, F and S as characters.
      {Command::HidePanel, QT_TR_NOOP("Hide panel"), {QKeySequence(Qt::Key_H)},
       QT_TR_NOOP("In a presentation: hide the panel, so that the field takes the screen's height and the counts stand beside it (%1)"),
       {}, &TForm1::TogglePanel, nullptr},
      {Command::LargeMarks, QT_TR_NOOP("Large marks"), {QKeySequence(Qt::Key_M)},
       QT_TR_NOOP("Draw the strikes' marks large, for a big room; %1 again for normal marks"), {}, &TForm1::ToggleLargeMarks, nullptr},
      {Command::Follow, QT_TR_NOOP("Follow granule..."), {QKeySequence(Qt::Key_F)},
       QT_TR_NOOP("Follow a granule by its number: its path as a trail, its heading and its strikes beside the field (%1, or "
                  "click a flux granule)"),
       {}, &TForm1::AskGranuleToFollow, nullptr},
      {Command::StopFollowing, QT_TR_NOOP("Stop following"), {QKeySequence(Qt::SHIFT | Qt::Key_F)},
       QT_TR_NOOP("Stop following the granule (%1)"), {}, &TForm1::StopFollowing, nullptr},
      {Command::NextStrike, QT_TR_NOOP("Stop at the next strike"), {QKeySequence(Qt::Key_S)},
       QT_TR_NOOP("Run at the pace until the next strike, then stop with it ringed and its two granules named (%1)"), {},
       &TForm1::StopAtNextStrike, nullptr},
      // Alt+1 … Alt+4: a distribution for the next layout, as a click on its box or caption.
      {Command::Distribution1, QT_TR_NOOP("Distribution 1"), {QKeySequence(Qt::ALT | Qt::Key_1)},
       QT_TR_NOOP("Distribution 1 for the next layout (%1)"), {}, &TForm1::ch1MouseUp, nullptr},
      {Command::Distribution2, QT_TR_NOOP("Distribution 2"), {QKeySequence(Qt::ALT | Qt::Key_2)},
       QT_TR_NOOP("Distribution 2 for the next layout (%1)"), {}, &TForm1::ch2MouseUp, nullptr},
      {Command::Distribution3, QT_TR_NOOP("Distribution 3"), {QKeySequence(Qt::ALT | Qt::Key_3)},
       QT_TR_NOOP("Distribution 3 for the next layout (%1)"), {}, &TForm1::ch3MouseUp, nullptr},
      {Command::Distribution4, QT_TR_NOOP("Distribution 4"), {QKeySequence(Qt::ALT | Qt::Key_4)},
       QT_TR_NOOP("Distribution 4 for the next layout (%1)"), {}, &TForm1::ch4MouseUp, nullptr},
      {Command::SaveState, QT_TR_NOOP("Save state..."), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
       QT_TR_NOOP("Save the run as it stands in a state file, to be picked up later or elsewhere and continued exactly (%1)"), {},
       &TForm1::SaveStateClick, nullptr},
      {Command::OpenState, QT_TR_NOOP("Open state..."), {QKeySequence(Qt::CTRL | Qt::Key_O)},
       QT_TR_NOOP("Open a state file and continue its run from where it was saved (%1)"), {}, &TForm1::OpenStateClick, nullptr},
      // The field's menu, by the keyboard anywhere in the window.
      {Command::FieldMenu, QT_TR_NOOP("Field menu"), {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)},
       QT_TR_NOOP("Open the field's menu (%1 or %2)"), {{Command::FieldMenu, 0}, {Command::FieldMenu, 1}}, &TForm1::OpenFieldMenu,
       nullptr},
  };
  for (const Row& row : rows) {
    auto* action = new QAction(tr(row.text), this);
    action->setShortcuts(row.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setAutoRepeat(false);
    connect(action, &QAction::triggered, this, row.handler);
    addAction(action);  // the key works wherever the focus is in the window
    actions_[static_cast<std::size_t>(row.command)] = action;
    if (row.button) connect(row.button, &QToolButton::clicked, action, &QAction::trigger);
    std::vector<Key> keys = row.tipKeys;
    if (keys.empty() && !row.keys.isEmpty()) keys.push_back({row.command, 0});
    if (keys.empty()) {  // a tooltip that names no key is said once (Record words its own while recording)
      action->setToolTip(tr(row.tip));
      action->setStatusTip(tr(row.tip));
      if (row.button) row.button->setToolTip(tr(row.tip));
    } else {
      keyedTips_.push_back({action, row.tip, std::move(keys), row.button});
    }
  }
  for (QAction* a : actions_) connect(a, &QAction::changed, this, &TForm1::KeysMayHaveChanged);

  // The field's menu: on a right click on the field, and by the Menu key or Shift+F10 anywhere in the
  // window. The pace is a submenu of radio items, full speed the one with a key.
  fieldMenu_ = new QMenu(this);
  fieldMenu_->setObjectName(QStringLiteral("FieldMenu"));
  fieldMenu_->setAccessibleName(tr("Field"));
  for (QAction* a : actions_) a->setShortcutVisibleInContextMenu(true);
  fieldMenu_->addAction(Action(Command::OneCycle));
  Action(Command::NextStrike)->setCheckable(true);
  fieldMenu_->addAction(Action(Command::NextStrike));
  QMenu* pace = fieldMenu_->addMenu(tr("Pace"));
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
  Action(Command::Cells)->setCheckable(true);
  QMenu* zoom = fieldMenu_->addMenu(tr("Zoom"));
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
  fieldMenu_->addAction(Action(Command::SaveState));
  fieldMenu_->addAction(Action(Command::OpenState));
  connect(Image1, &FieldView::contextMenuRequested, this, &TForm1::ShowFieldMenu);
  connect(Image1, &FieldView::clicked, this, &TForm1::ClickField);
  strikeChart_->SetShowAction(Action(Command::StrikeChart));
}

QString TForm1::KeyText(Key key) const {
  const QList<QKeySequence> keys = Action(key.command)->shortcuts();
  return key.which < keys.size() ? keys[key.which].toString(QKeySequence::NativeText) : QString();
}

QString TForm1::WithKeys(const char* text, const std::vector<Key>& keys) const {
  QString said = tr(text);
  for (const Key& key : keys) said = said.arg(KeyText(key));
  return said;
}

void TForm1::KeysMayHaveChanged() {
  if (keysShown_.empty()) return;  // not shown yet: the window is being built
  std::vector<QList<QKeySequence>> keys;
  for (QAction* a : actions_) keys.push_back(a->shortcuts());
  if (keys != keysShown_) ShowKeys();
}

// No tooltip spells a key itself: each names the keys its actions have now.
void TForm1::ShowKeys() {
  keysShown_.clear();
  for (QAction* a : actions_) keysShown_.push_back(a->shortcuts());
  for (const KeyedTip& tip : keyedTips_) {
    const QString said = WithKeys(tip.text, tip.keys);
    tip.action->setToolTip(said);
    tip.action->setStatusTip(said);
    if (tip.button) {
      tip.button->setToolTip(said);
      tip.button->setAccessibleDescription(said);
    }
  }
  constexpr Command kChoose[] = {Command::Distribution1, Command::Distribution2, Command::Distribution3, Command::Distribution4};
  for (const DistributionChoice& d : Distributions()) {
    const QString tip = tr("Distribution of the next layout: %1 (%2; arrow keys in the group)")
                            .arg(d.caption->text(), KeyText({kChoose[NumberOf(d.distribution) - 1]}));
    d.box->setToolTip(tip);
    d.caption->setToolTip(tip);
  }
  // The field's menu is found by its tooltip: how to open it, and the keys of its commands.
  const QStringList fieldTip = {
      WithKeys(QT_TR_NOOP("The field. A click on a flux granule follows it, on a free one tells where it is. Its menu opens by "
                          "right click, the %1 key or %2:"),
               {{Command::FieldMenu, 0}, {Command::FieldMenu, 1}}),
      WithKeys(QT_TR_NOOP("One cycle (%1)"), {{Command::OneCycle}}),
      WithKeys(QT_TR_NOOP("Stop at the next strike (%1)"), {{Command::NextStrike}}),
      WithKeys(QT_TR_NOOP("Pace (%1 slower, %2 faster, %3 full speed; %4 and %5 too)"),
               {{Command::Slower, 0}, {Command::Faster, 0}, {Command::FullSpeed, 0}, {Command::Slower, 1}, {Command::Faster, 1}}),
      WithKeys(QT_TR_NOOP("Teaching view: the strikes in colour (%1); large marks (%2)"), {{Command::TeachingView}, {Command::LargeMarks}}),
      WithKeys(QT_TR_NOOP("Follow a granule by its number (%1; %2 stops)"), {{Command::Follow}, {Command::StopFollowing}}),
      WithKeys(QT_TR_NOOP("Zoom (%1 and %2 or the wheel about the pointer, %3 the whole field; drag or the arrow keys to pan; %4 the "
                          "grid's cells)"),
               {{Command::ZoomIn}, {Command::ZoomOut}, {Command::WholeField}, {Command::Cells}}),
      WithKeys(QT_TR_NOOP("Presentation, full screen (%1; Esc leaves; %2 hides the panel)"), {{Command::Presentation}, {Command::HidePanel}}),
      tr("Record a movie"),
      WithKeys(QT_TR_NOOP("Strike chart (%1)"), {{Command::StrikeChart}}),
      WithKeys(QT_TR_NOOP("Copy as command line (%1)"), {{Command::CopyCommand}}),
  };
  Image1->setToolTip(QStringLiteral("<p>%1</p>").arg(fieldTip.join(QStringLiteral("<br>"))));
  ShowPaceTip();
}

void TForm1::ShowPaceTip() {
  PaceSlider->setToolTip(tr("Pace: %1. From 1 to 1,000 cycles a second; the right end is full speed (%2 and %3 or %4 and %5 step, %6 "
                            "full speed)")
                             .arg(PaceText(runLoop_.Pace()), KeyText({Command::Slower, 0}), KeyText({Command::Faster, 0}),
                                  KeyText({Command::Slower, 1}), KeyText({Command::Faster, 1}), KeyText({Command::FullSpeed, 0})));
}

void TForm1::OpenFieldMenu() { ShowFieldMenu(Image1->mapToGlobal(Image1->rect().center())); }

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
RunDescription DescribeRun(const QStringList& texts, bool commaLocale, Distribution distribution, uint64_t seed, uint64_t draws,
                           int64_t cycles, std::optional<int32_t> offCadence, const QString& stateFile, int64_t openedAt) {
  RunDescription run;
  run.stateFile = stateFile;
  if (!stateFile.isEmpty()) cycles -= openedAt;  // the cycles since the state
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
                                           runLoop_.CyclesSinceLayout(), runLoop_.DrawnOffCadence(), stateFile_, openedAt_),
                               BatchProgram());
}

QString TForm1::WebLinkOfRun() const {
  return veltrane::WebLink(DescribeRun(ExactTextsInUse(), DecimalSeparator() != ".", distributionInUse_, seed_, drawsBeforeLayout_,
                                       runLoop_.CyclesSinceLayout(), runLoop_.DrawnOffCadence(), stateFile_, openedAt_),
                           WebPage());
}

QString TForm1::WebPage() {
  const QFileInfo page(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/veltrane/web/veltrane.html")));
  return page.isFile() ? QUrl::fromLocalFile(page.canonicalFilePath()).toString() : QStringLiteral("veltrane.html");
}

void TForm1::CopyWebLink() {
  const QString link = WebLinkOfRun();
  QGuiApplication::clipboard()->setText(link);
  ShowStatus(tr("Copied: %1"), link);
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
  ShowStatus(tr("Copied: %1"), line);
}

QString TForm1::BatchProgram() {
  const QString name = QStringLiteral("veltrane-batch");
  if (!QStandardPaths::findExecutable(name).isEmpty()) return name;
  const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(name));
  return beside.isFile() && beside.isExecutable() ? beside.absoluteFilePath() : name;
}

QString TForm1::PaceText(int32_t pace) {
  if (pace <= 0) return tr("Full speed");
  const QString cycles = QLocale(QLocale::English).toString(pace);  // grouped as RunLoop::PaceText groups it
  return pace == 1 ? tr("%1 cycle a second").arg(cycles) : tr("%1 cycles a second").arg(cycles);
}

void TForm1::SetPace(int32_t cyclesPerSecond) {
  const int32_t before = runLoop_.Pace();
  runLoop_.SetPace(cyclesPerSecond);
  for (QAction* a : paceGroup_->actions()) a->setChecked(a->data().toInt() == runLoop_.Pace());
  if (PaceOfSlider(PaceSlider->value()) != runLoop_.Pace()) {
    const QSignalBlocker quiet(PaceSlider);
    PaceSlider->setValue(PaceSliderValue(runLoop_.Pace()));
  }
  PaceSlider->setAccessibleDescription(PaceText(runLoop_.Pace()));
  ShowPaceTip();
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
  if (cells_ && Image1->Window().zoom == 1.0) {
    ShowStatus(tr("The grid's cells show once the field is zoomed (%1)").arg(KeyText({Command::ZoomIn})));
  }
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
