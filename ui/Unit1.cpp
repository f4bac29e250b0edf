// The window's handlers, named as the design names them: creation, Start, Stop, Reset, Exit, Shot, Help,
// the links, the statistics tick and the distribution choice. How the window is built, and the jobs
// beside the handlers, are in the files Unit1.h lists.

#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <chrono>

#include "accessibility.h"
#include "error_box.h"
#include "field_view.h"
#include "render/movie_encoder.h"
#include "render/snapshot.h"
#include "runs/drift.h"
#include "storage/data_folder.h"
#include "storage/settings_file.h"
#include "storage/view_file.h"
#include "strike_chart_window.h"
#include "veltrane/number_text.h"

namespace veltrane {
namespace {

const char* const kNoDocumentsMessage = QT_TRANSLATE_NOOP(
    "veltrane::TForm1",
    "The Documents folder could not be found: the system names no Documents folder for this user (on "
    "Linux it is $HOME/Documents, or XDG_DOCUMENTS_DIR), so there is no place for the folder "
    "Oxvelda/Veltrane that keeps the settings.");
const char* const kQuitWithoutSaving = QT_TRANSLATE_NOOP("veltrane::TForm1", "Quit without saving");

// The zero of this clock is arbitrary, so only differences between two readings mean anything.
int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TForm1::TForm1(FormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      sim(std::make_unique<Simulation>()),
      env_(std::move(environment)),
      runLoop_(*sim, SteadyNanoseconds) {
  clock_.start();
  if (!env_.documentsFolder) env_.documentsFolder = DocumentsFolder;
  if (!env_.monotonicMs) env_.monotonicMs = [this] { return clock_.elapsed(); };
  InstallAccessibility();
  BuildControls();
  strikeChart_ = new StrikeChartWindow(this);
  strikeChart_->SetProvenance([this] { return RunProvenance(); });
  strikeChart_->SetSaveDialog([this] { return DataFolder; }, &saveFolders_, env_.askFile);
  connect(strikeChart_, &StrikeChartWindow::everyChanged, this, &TForm1::SampleEvery);
  SampleEvery(strikeChart_->Every());
  connect(strikeChart_, &StrikeChartWindow::placementChanged, this, &TForm1::PlaceChart);
  runLoop_.AfterEachCycle([this] { trail_.AfterCycle(*sim); });
  BuildActions();
  BuildKeyboard();
  BuildAccessibility();
  runTimer_ = new QTimer(this);
  runTimer_->setTimerType(Qt::PreciseTimer);  // a paced run's cycles come on time
  runTimer_->setInterval(0);
  connect(runTimer_, &QTimer::timeout, this, &TForm1::RunSlice);
  repaintTimer_ = new QTimer(this);
  repaintTimer_->setSingleShot(true);
  repaintTimer_->setInterval(33);  // about 30 repaints a second at most
  connect(repaintTimer_, &QTimer::timeout, this, &TForm1::ShowFrame);
  if (env_.threads == 0) {
    sim->SetThreadsAuto();  // shared only while faster: a busy machine may make one thread faster
  } else {
    sim->SetThreads(env_.threads);
  }
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::SampleEvery(qint64 every) { runLoop_.SampleEvery(every, [this] { TakeSample(); }); }

void TForm1::FormCreate() {
  const std::optional<QString> folder = PrepareDataFolder(env_.documentsFolder());
  if (!folder) {
    ShowError(tr(kNoDocumentsMessage), true);  // before any event loop: the program ends after it
    created_ = false;
    return;
  }
  DataFolder = *folder;

  const std::string separator = DecimalSeparator();
  ParameterTexts texts = DefaultParameterTexts(separator);
  auto show = [this](const ParameterTexts& t) {
    Edit7->setText(QString::fromStdString(t.Free));
    Edit9->setText(QString::fromStdString(t.Flux));
    Edit5->setText(QString::fromStdString(t.Diameter));
    Edit6->setText(QString::fromStdString(t.Step));
  };
  Edit2->setText(QString::fromStdString(texts.Total));
  show(texts);
  runLoop_.ChooseDistribution(Distribution::Uniform);
  ShowDistributionMarks();

  LoadedSettings loaded = LoadSettings(DataFolder);
  ReadDecimalsInEitherSeparator(loaded, separator);
  Distribution distribution = Distribution::Uniform;
  ApplySettings(loaded, texts, distribution);
  show(texts);
  if (loaded.distribution) {
    runLoop_.ChooseDistribution(distribution);
    ShowDistributionMarks();
  }

  sim->Stop();
  seed_ = env_.seed.value_or(ClockSeed());
  sim->Rng.Seed(seed_);
  field = NewField();
  if (QScreen* screen = QGuiApplication::primaryScreen()) FitToScreen(screen, true);
  InitializeSimulation();
  renderer_.DrawParticles(field, *sim);
  paintDue_ = false;
  // The view as the last start left it: the teaching view, the pace, the marks' size.
  const ViewMemory view = RememberedView(DataFolder);
  markSize_ = view.marks;
  Action(Command::LargeMarks)->setChecked(markSize_ == MarkSize::Large);
  if (view.pace) SetPace(*view.pace);
  ShowTeachingView(view.teaching, false);
  created_ = true;
}

void TForm1::InitializeSimulation() {
  const RunSetup setup = SetUpParameters({Edit7->text().toStdString(), Edit9->text().toStdString(), Edit5->text().toStdString(),
                                          Edit6->text().toStdString(), Edit2->text().toStdString()},
                                         DecimalSeparator(), GroupSeparator());
  Edit5->setText(QString::fromStdString(setup.shown.Diameter));
  Edit6->setText(QString::fromStdString(setup.shown.Step));
  Edit9->setText(QString::fromStdString(setup.shown.Flux));
  Edit7->setText(QString::fromStdString(setup.shown.Free));
  Edit2->setText(QString::fromStdString(setup.shown.Total));
  drawsBeforeLayout_ = sim->Rng.Draws();
  sim->Layout({setup.used, runLoop_.ChosenDistribution(), std::nullopt});  // the generator goes on from where it stands
  runLoop_.LaidOut();
  stateFile_.clear();  // laid out, not opened
  strikeChart_->Clear(sim->Cycles);
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
  DescribeField();
  // The texts in use are those the layout took, not read back from the boxes that show them.
  textsInUse_ = {QString::fromStdString(setup.shown.Free), QString::fromStdString(setup.shown.Flux),
                 QString::fromStdString(setup.shown.Diameter), QString::fromStdString(setup.shown.Step)};
  distributionInUse_ = sim->Distribution;
  ShowPendingLooks();
  SetBoxTips();
  ShowCorrections(setup.corrections);
  ShowCaption();
}

std::string TForm1::DecimalSeparator() const { return QLocale().decimalPoint().toStdString(); }
std::string TForm1::GroupSeparator() const { return QLocale().groupSeparator().toStdString(); }

void TForm1::Button1Click() {
  const qint64 now = env_.monotonicMs();
  const StartOutcome outcome = sim->Start();
  if (outcome == StartOutcome::NothingToRun) {
    if (env_.beep) {
      env_.beep();
    } else {
      QApplication::beep();
    }
  }
  ShowRunLook();
  if (outcome != StartOutcome::Started) return;
  runLoop_.Started(now);
  runTimer_->start();
  if (shownStrike_) {  // the run goes on from the strike it stopped at
    shownStrike_.reset();
    ShowFieldLook();
  }
}

void TForm1::Button2Click() {
  sim->Stop();
  runLoop_.StopAtNextStrike(false);  // stopped by hand: no strike to wait for
  Action(Command::NextStrike)->setChecked(false);
  PaintField();
  ShowRunLook();
  ShowCountsAtStop();
}

void TForm1::Button4Click() {
  sim->Stop();
  runLoop_.StopAtNextStrike(false);
  Action(Command::NextStrike)->setChecked(false);
  InitializeSimulation();
  ShowNewField();
}

// After a layout or an opened state: no granule followed or asked about, no strike shown; the field
// drawn afresh.
void TForm1::ShowNewField() {
  trail_.Stop();
  Action(Command::StopFollowing)->setEnabled(false);
  inspected_ = 0;
  shownStrike_.reset();
  FieldRenderer::ClearField(field);
  renderer_.DrawParticles(field, *sim);
  paintDue_ = false;
  ShowFieldLook();
  ShowGranule();
  RefreshView(true);
  fieldStale_ = true;
  ScheduleFrame();
}

void TForm1::Button3Click() {
  sim->Stop();
  ShowCountsAtStop();
  FinishRecording();
  const StoredSettings settings{Edit7->text(), Edit5->text(), Edit6->text(), Edit9->text(), runLoop_.ChosenDistribution()};
  QString error;
  if (SaveSettings(DataFolder, settings, &error)) {
    Quit();
    return;
  }
  // The program keeps running, stopped, unless the user chooses to leave without the settings.
  if (env_.askQuitWithoutSaving) {
    if (env_.askQuitWithoutSaving(error)) Quit();
    return;
  }
  if (env_.showError) {
    env_.showError(error);
    return;
  }
  ShowErrorLater(this, QApplication::applicationName(), error, tr(kQuitWithoutSaving), [this] { Quit(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A close that does not come from Exit ends the program and saves nothing (but a movie being
  // recorded, which is finished).
  sim->Stop();
  FinishRecording();
  event->accept();
  Quit();
}

void TForm1::Quit() {
  if (env_.quit) {
    env_.quit();
  } else {
    QApplication::quit();
  }
}

void TForm1::SpeedButton5Click() {
  // A second Shot would find the run already stopped, set shotResumes_ to false, and so lose the
  // resume owed to the first.
  if (SaveDialog1->isVisible()) return;
  const bool wasRunning = sim->Running;
  sim->Stop();
  if (wasRunning) ShowCountsAtStop();
  SaveDialog1->setDirectory(DataFolder);
  if (env_.askFile) {
    // askFile answers at once, so the resume flag goes straight along; the dialog below answers
    // later, so the flag waits in shotResumes_.
    FinishShot(env_.askFile(*SaveDialog1), wasRunning);
    return;
  }
  shotResumes_ = wasRunning;
  SaveDialog1->open();  // window-modal; its answer comes to FinishShot
}

void TForm1::FinishShot(const std::optional<QString>& name, bool resume) {
  if (name) {
    QString error;
    PaintField();
    if (!SaveSnapshot(field, *name, &error, {}, kWindowSaves)) {
      ShowError(error);
      return;  // not resumed
    }
  }
  if (resume) Button1Click();
}

void TForm1::Timer1Timer() {
  if (!sim->Running) return;
  const RunLoop::Statistics tick = runLoop_.Tick(env_.monotonicMs());
  Edit4->setText(QString::number(tick.collisions));
  Edit3->setText(QString::number(tick.speed));
  Edit10->setText(ElapsedText(tick.elapsedSeconds));
  if (presenting_) {  // the caption and the boxes beside it from the same cycle
    Edit1->setText(QString::number(sim->Cycles));
    ShowCaption();
    ShowGranule();
  }
}

void TForm1::TakeSample() {
  strikeChart_->AddSample(sim->Cycles, sim->Collisions, runLoop_.SecondsSinceStart(env_.monotonicMs()), runs::FluxHeading(*sim));
}

void TForm1::SelectDistribution(Distribution d) {
  if (runLoop_.ChosenDistribution() == d) return;
  runLoop_.ChooseDistribution(d);
  ShowDistributionMarks();
}

void TForm1::ShowDistributionMarks() {
  const auto distributions = Distributions();
  const bool focusInGroup = DistributionGroup->isAncestorOf(QApplication::focusWidget());
  for (const DistributionChoice& d : distributions) {
    const bool ticked = runLoop_.ChosenDistribution() == d.distribution;
    d.box->setPixmap((ticked ? ch : nch)->pixmap());
    SetAccessibleChecked(d.box, ticked);
    // As in a radio group, the tab key enters at the ticked box only.
    d.box->setFocusPolicy(ticked ? Qt::TabFocus : Qt::NoFocus);
  }
  if (focusInGroup) distributions[static_cast<std::size_t>(NumberOf(runLoop_.ChosenDistribution()) - 1)].box->setFocus(Qt::OtherFocusReason);
  ShowPendingLooks();
  ++marksShown_;
}

void TForm1::Label11Click() { OpenAddress(ProjectSiteAddress()); }
void TForm1::Label19Click() { OpenAddress(MakerSiteAddress()); }
void TForm1::SpeedButton6Click() { OpenAddress(ProjectSiteAddress() + QStringLiteral("/software.htm")); }

void TForm1::ShowError(const QString& message, bool modal) {
  if (env_.showError) {
    env_.showError(message);
    return;
  }
  // critical() runs an event loop of its own, so it works before the program's has begun, as
  // FormCreate needs.
  if (modal) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), message);
    return;
  }
  ShowErrorLater(this, QApplication::applicationName(), message);
}

}  // namespace veltrane
