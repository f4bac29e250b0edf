// Recording a movie of the field as the window shows it, with a caption of the count, the collisions and
// the parameters: Record asks for a file (a dated name, in the folder last chosen for movies), then a
// frame every K cycles of the run goes to ffmpeg, played 30 a
// second, so that the movie's speed depends on the cycles, never on how busy the machine is (the run
// waits for ffmpeg rather than drop a frame); Stop recording, Exit or closing the window finishes it.

#include <QAction>
#include <QDir>

#include <algorithm>

#include "Unit1.h"
#include "formats/record.h"
#include "render/caption.h"
#include "render/movie_encoder.h"

namespace veltrane {
namespace {

constexpr double kRecordingFps = 30;

// The cycles between frames: at full speed (and at 1,000 cycles a second) every third drawing, 900
// cycles to a second of movie; at a pace of 100 or fewer, where every cycle is drawn, the pace's
// thirtieth (at least every cycle), so that 100 cycles a second play at about their own speed.
int64_t CyclesPerFrame(int32_t pace) {
  if (pace == 0 || pace > RunLoop::kEveryCyclePace) return 30;
  return std::max<int64_t>(1, pace / static_cast<int32_t>(kRecordingFps));
}

}  // namespace

bool TForm1::Recording() const { return recording_ != nullptr; }

void TForm1::ToggleRecording() {
  if (recording_) {
    FinishRecording();
    return;
  }
  // Without ffmpeg no name is asked for a movie that cannot be made: the message says what to install.
  if (QString error; !MovieEncoder::Available({}, &error)) {
    ShowError(error);
    return;
  }
  AskToSave(this, tr("Record a movie"), tr("MP4 video (*.mp4);;WebM video (*.webm);;Matroska video (*.mkv)"), QStringLiteral("mp4"),
            saveFolders_, QStringLiteral("movie"), DataFolder, env_.askFile, [this](const QString& file) { StartRecording(file); });
}

void TForm1::StartRecording(const QString& file) {
  MovieOptions options;
  options.path = file;
  options.fps = kRecordingFps;
  options.accept = kWindowSaves.accept;  // a FIFO or a device chosen is refused, not waited on
  auto movie = std::make_unique<MovieEncoder>();
  QString error;
  PaintField();
  // The first frame is the field as it stands.
  if (!movie->Start(options, &error) || !movie->AddFrame(CaptionedFrame(), &error)) {
    ShowError(error);
    return;
  }
  recording_ = std::move(movie);
  recordEvery_ = CyclesPerFrame(Pace());
  recordedAt_ = sim->Cycles;
  ShowCaption();  // the recording's mark
  Action(Command::Record)->setText(tr("Stop recording"));
  Action(Command::Record)->setToolTip(tr("Finish the movie being recorded"));
  ShowStatus(tr("Recording: %2 (a frame every %1 cycles)").arg(recordEvery_), QDir::toNativeSeparators(file));
}

void TForm1::RecordByCycles() {
  // The cycles since the last frame, on a count that wraps from 2147483647 to 0.
  const int64_t since = sim->Cycles >= recordedAt_ ? int64_t{sim->Cycles} - recordedAt_
                                                  : int64_t{sim->Cycles} + (INT32_MAX - recordedAt_) + 1;
  if (since < recordEvery_ || !recording_->Alive()) return;
  PaintField();  // the teaching view with it
  QString error;
  if (recording_->AddFrame(CaptionedFrame(), &error)) recordedAt_ = sim->Cycles;  // else RecordFrame finishes it
}

QImage TForm1::CaptionedFrame() const {
  QImage frame = ShownPicture().copy();
  const ParameterTexts inUse{textsInUse_.value(0).toStdString(), textsInUse_.value(1).toStdString(),
                             textsInUse_.value(2).toStdString(), textsInUse_.value(3).toStdString(), ""};
  DrawCaption(frame, CaptionText(*sim, inUse, distributionInUse_, seed_));
  return frame;
}

void TForm1::RecordFrame() {
  if (recording_ && !recording_->Alive()) FinishRecording();  // says why
}

void TForm1::FinishRecording() {
  if (!recording_) return;
  std::unique_ptr<MovieEncoder> movie = std::move(recording_);
  ShowCaption();
  Action(Command::Record)->setText(tr("Record"));
  Action(Command::Record)->setToolTip(tr("Record a movie of the field as the window shows it"));
  const QString path = movie->Path();
  const int64_t frames = movie->Frames();
  QString error;
  if (!movie->Finish(&error, formats::SidecarBytes(RunProvenance()))) {
    ShowError(error);
    return;
  }
  ShowStatus(tr("Saved: %3 (%1 frames, one every %2 cycles)").arg(frames).arg(recordEvery_), QDir::toNativeSeparators(path));
}

}  // namespace veltrane
