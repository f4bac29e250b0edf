// Save state… and Open state…: the run as it stands into a state file (.veltrane-state), and a state
// file's run in place of the window's, shown as it stood (the boxes, the distribution, the counts, the
// field); continued, it goes on bit for bit as the saved run would have. A file refused is said, naming
// it and what is wrong, and nothing of the run in the window changes.

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QJsonDocument>

#include "Unit1.h"
#include "formats/state_file_io.h"
#include "strike_chart_window.h"
#include "veltrane/number_text.h"

namespace veltrane {

void TForm1::BuildStateDialog() {
  stateDialog_ = new QFileDialog(this);
  stateDialog_->setObjectName(QStringLiteral("StateDialog"));
  stateDialog_->setNameFilters({tr("Veltrane state (*.veltrane-state)"), tr("All files (*)")});
  stateDialog_->setDefaultSuffix(QStringLiteral("veltrane-state"));
  stateDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
  stateDialog_->setSizeGripEnabled(true);
  stateDialog_->setWindowModality(Qt::WindowModal);
  // Answered after the dialog has closed, as Shot's.
  connect(stateDialog_, &QDialog::finished, this, [this](int result) {
    std::optional<QString> name;
    if (result == QDialog::Accepted && !stateDialog_->selectedFiles().isEmpty()) name = stateDialog_->selectedFiles().constFirst();
    if (stateDialog_->acceptMode() == QFileDialog::AcceptSave) {
      FinishSaveState(name, stateResumes_);
    } else {
      FinishOpenState(name);
    }
  });
}

void TForm1::SaveStateClick() {
  if (stateDialog_->isVisible() || SaveDialog1->isVisible()) return;
  const bool wasRunning = sim->Running;
  sim->Stop();
  if (wasRunning) ShowCountsAtStop();
  stateDialog_->setWindowTitle(tr("Save state"));
  stateDialog_->setAcceptMode(QFileDialog::AcceptSave);
  stateDialog_->setFileMode(QFileDialog::AnyFile);
  stateDialog_->setOption(QFileDialog::DontConfirmOverwrite, false);
  stateDialog_->setDirectory(DataFolder);
  if (env_.askFile) {
    FinishSaveState(env_.askFile(*stateDialog_), wasRunning);
    return;
  }
  stateResumes_ = wasRunning;
  stateDialog_->open();
}

void TForm1::FinishSaveState(const std::optional<QString>& name, bool resume) {
  if (name) {
    const QJsonObject record = RunProvenance();
    const formats::StateFile state =
        formats::StateOf(*sim, runLoop_.CyclesSinceLayout(), QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString());
    QString error;
    // The window's one thread never waits on what it writes: regular files only.
    if (!formats::SaveStateFile(*name, state, &error, {.accept = Accept::RegularFiles})) {
      ShowError(error);
      return;  // not resumed
    }
    ShowStatus(tr("Saved the state: %1"), QDir::toNativeSeparators(*name));
  }
  if (resume) Button1Click();
}

void TForm1::OpenStateClick() {
  if (stateDialog_->isVisible() || SaveDialog1->isVisible()) return;
  stateDialog_->setWindowTitle(tr("Open state"));
  stateDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  stateDialog_->setFileMode(QFileDialog::ExistingFile);
  stateDialog_->setDirectory(DataFolder);
  if (env_.askFile) {
    FinishOpenState(env_.askFile(*stateDialog_));
    return;
  }
  stateDialog_->open();
}

void TForm1::FinishOpenState(const std::optional<QString>& name) {
  if (!name) return;
  QString error;
  const std::optional<formats::StateFile> file = formats::LoadStateFile(*name, &error, true);
  if (!file) {
    ShowError(error);
    return;
  }
  // The texts in the user's own format: the counts as they are, the decimals exactly.
  const SimulationState& state = file->state;
  const std::string separator = DecimalSeparator();
  const RunSetup setup = SetUpParameters({file->texts.Free, file->texts.Flux, ExactDecimal(state.parameters.Diameter, separator),
                                          ExactDecimal(state.parameters.Step, separator), ""},
                                         separator, GroupSeparator());
  if (const std::string why = sim->Restore(state); !why.empty()) {  // the reader took it: cannot happen
    ShowError(QString::fromStdString(formats::StateRefusal(QDir::toNativeSeparators(*name).toStdString(), why)));
    return;
  }
  sim->Stop();
  runLoop_.StopAtNextStrike(false);
  Action(Command::NextStrike)->setChecked(false);
  ShowRunLook();
  runLoop_.Restored(file->cyclesSinceLayout);
  runLoop_.ChooseDistribution(state.distribution);
  ShowDistributionMarks();
  Edit7->setText(QString::fromStdString(setup.shown.Free));
  Edit9->setText(QString::fromStdString(setup.shown.Flux));
  Edit5->setText(QString::fromStdString(setup.shown.Diameter));
  Edit6->setText(QString::fromStdString(setup.shown.Step));
  Edit2->setText(QString::fromStdString(setup.shown.Total));
  textsInUse_ = {QString::fromStdString(setup.shown.Free), QString::fromStdString(setup.shown.Flux),
                 QString::fromStdString(setup.shown.Diameter), QString::fromStdString(setup.shown.Step)};
  distributionInUse_ = sim->Distribution;
  seed_ = state.seed;
  stateFile_ = QFileInfo(*name).absoluteFilePath();
  openedAt_ = file->cyclesSinceLayout;
  strikeChart_->Clear(sim->Cycles);
  Edit1->setText(QString::number(sim->Cycles));
  Edit4->setText(QString::number(sim->Collisions));
  DescribeField();
  ShowPendingLooks();
  SetBoxTips();
  ShowCaption();
  ShowNewField();
  ShowStatus(tr("Opened the state: %1"), QDir::toNativeSeparators(*name));
}

}  // namespace veltrane
