// Recording a movie of the field as the window shows it: Record asks for a file (a dated name, in the
// folder last chosen for movies), then every frame the window shows goes to ffmpeg, played 30 a
// second; Stop recording, Exit or closing the window finishes the file.

#include <QAction>
#include <QDir>

#include "Unit1.h"
#include "movie_encoder.h"
#include "formats/record.h"

namespace veltrane {
namespace {

constexpr double kRecordingFps = 30;  // the window shows at most about 30 frames a second

}  // namespace

bool TForm1::Recording() const { return recording_ != nullptr; }

void TForm1::ToggleRecording() {
  if (recording_) {
    FinishRecording();
    return;
  }
  AskToSave(this, QStringLiteral("Record a movie"),
            QStringLiteral("MP4 video (*.mp4);;WebM video (*.webm);;Matroska video (*.mkv)"), QStringLiteral("mp4"),
            saveFolders_, QStringLiteral("movie"), DataFolder, env_.askFile, [this](const QString& file) { StartRecording(file); });
}

void TForm1::StartRecording(const QString& file) {
  MovieOptions options;
  options.path = file;
  options.fps = kRecordingFps;
  auto movie = std::make_unique<MovieEncoder>();
  QString error;
  PaintField();
  // The first frame is the field as it stands.
  if (!movie->Start(options, &error) || !movie->AddFrame(field, &error)) {
    ShowError(error);
    return;
  }
  recording_ = std::move(movie);
  framesSkipped_ = 0;
  Action(Command::Record)->setText(QStringLiteral("Stop recording"));
  Action(Command::Record)->setToolTip(QStringLiteral("Finish the movie being recorded"));
  ShowStatus(QStringLiteral("Recording: ") + QDir::toNativeSeparators(file));
}

void TForm1::RecordFrame() {
  if (!recording_) return;
  if (recording_->OfferFrame(field)) return;
  if (!recording_->Alive()) {
    FinishRecording();  // says why
    return;
  }
  ++framesSkipped_;  // ffmpeg is still busy with earlier frames
}

void TForm1::FinishRecording() {
  if (!recording_) return;
  std::unique_ptr<MovieEncoder> movie = std::move(recording_);
  Action(Command::Record)->setText(QStringLiteral("Record"));
  Action(Command::Record)->setToolTip(QStringLiteral("Record a movie of the field as the window shows it"));
  const QString path = movie->Path();
  const int64_t frames = movie->Frames();
  QString error;
  if (!movie->Finish(&error, formats::SidecarBytes(RunProvenance()))) {
    ShowError(error);
    return;
  }
  QString said = QStringLiteral("Saved: %1 (%2 frames").arg(QDir::toNativeSeparators(path)).arg(frames);
  if (framesSkipped_ > 0) said += QStringLiteral("; %1 not recorded: ffmpeg could not keep up").arg(framesSkipped_);
  ShowStatus(said + QLatin1Char(')'));
}

}  // namespace veltrane
