/*
 * Makes a movie by piping raw RGB frames into an ffmpeg process, and keeps the file only once it
 * has proved whole. Start checks the options and programs, begins the output file and launches
 * ffmpeg; AddFrame waits until a frame is handed over, while OfferFrame turns it down if too much
 * is waiting. Finish closes the pipe, waits for ffmpeg, has ffprobe count the frames and commits
 * the file. process_ is set only while a movie is being made, and frames_ counts what was sent.
 * Failures along the way go through Abandon, which ends ffmpeg and cancels the file.
 */
#include "render/movie_encoder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

#include "veltrane/geometry.h"

namespace veltrane {
namespace {

constexpr int kFrameWaitMs = 60'000;      // for ffmpeg to take one frame in
constexpr int kFinishWaitMs = 600'000;    // for ffmpeg to finish the file
constexpr qint64 kFrameBytes = qint64{FieldWidthPx} * FieldHeightPx * 3;
// Compared before a frame is added, so a frame taken with exactly three waiting makes four.
constexpr qint64 kMostWaitingBytes = 3 * kFrameBytes;  // what OfferFrame lets wait for ffmpeg

struct Kind {
  const char* suffix;
  const char* format;  // ffmpeg's name of the container
};
constexpr Kind kKinds[] = {{"mp4", "mp4"}, {"webm", "webm"}, {"mkv", "matroska"}};

// Only the part after the last dot counts, in either case: "run.2.MP4" is an mp4. Null for a
// suffix not in the table; otherwise the pointer is into the table and stays valid.
const Kind* KindOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const Kind& k : kKinds) {
    if (suffix == QLatin1String(k.suffix)) return &k;
  }
  return nullptr;
}

// The codec and its settings for each kind: good quality at a modest size; FFV1 keeps every byte.
QStringList CodecArguments(const Kind& kind, bool lossless) {
  const QString suffix = QLatin1String(kind.suffix);
  // bgr0 keeps red, green and blue for each pixel, where yuv420p below stores colour at half the
  // resolution each way.
  if (lossless) return {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0"};
  if (suffix == QLatin1String("webm")) {
    // For VP9 a bit rate of 0 makes -crf a constant quality instead of a quality within a rate
    // limit.
    return {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
            "-pix_fmt", "yuv420p"};
  }
  QStringList h264 = {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"};
  // Moves the index to the front of the file, so that a player can begin before it has the whole
  // file.
  if (suffix == QLatin1String("mp4")) h264 << "-movflags" << "+faststart";
  return h264;
}

}  // namespace

MovieEncoder::MovieEncoder() = default;
// An encoder destroyed before Finish leaves no ffmpeg running.
MovieEncoder::~MovieEncoder() { Abandon(); }

// With a slash, `given` is a path and must be an executable file; without one it is a name looked
// up on the PATH. Empty means not found. FindFfprobe uses it for a given ffprobe too.
QString MovieEncoder::FindFfmpeg(const QString& given) {
  if (given.isEmpty()) return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  const QFileInfo info(given);
  if (given.contains(QLatin1Char('/'))) return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  return QStandardPaths::findExecutable(given);
}

// Looks at the options alone, without searching for a program. Start relies on it: after it
// passes, KindOf cannot return null.
bool MovieEncoder::CheckOptions(const MovieOptions& options, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  const Kind* kind = KindOf(options.path);
  if (kind == nullptr) {
    return fail(QStringLiteral("a movie is written as .mp4, .webm or .mkv, not \"%1\"").arg(QFileInfo(options.path).fileName()));
  }
  if (options.lossless && QLatin1String(kind->suffix) != QLatin1String("mkv")) {
    return fail(QStringLiteral("a lossless movie is FFV1 in Matroska: its name ends in .mkv"));
  }
  // The negated form also refuses a rate that is not a number; 0 itself is refused, 1000 is
  // allowed.
  if (!(options.fps > 0 && options.fps <= 1000)) return fail(QStringLiteral("a movie plays 0 to 1000 frames a second"));
  return true;
}

bool MovieEncoder::Check(const MovieOptions& options, QString* error) {
  return CheckOptions(options, error) && Available(options, error);
}

bool MovieEncoder::Available(const MovieOptions& options, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // The package veltrane recommends ffmpeg rather than needing it: who installed without it learns
  // here which package brings it.
  if (FindFfmpeg(options.ffmpeg).isEmpty()) {
    return fail(options.ffmpeg.isEmpty()
                    ? QStringLiteral("making a movie needs ffmpeg, and there is none on the PATH: install the package "
                                     "ffmpeg (on Debian: apt-get install ffmpeg)")
                    : QStringLiteral("\"%1\" is not a program that can be run").arg(options.ffmpeg));
  }
  // Known before the first frame, not after the last: a movie is only kept once ffprobe has counted it.
  if (FindFfprobe(options).isEmpty()) {
    return fail(QStringLiteral("checking a movie needs ffprobe, and there is none beside ffmpeg or on the PATH: it comes "
                               "with the package ffmpeg (on Debian: apt-get install ffmpeg)"));
  }
  return true;
}

// The order is the program given, then one in ffmpeg's own directory, then the PATH. A given
// ffprobe that cannot be run is not replaced by another.
QString MovieEncoder::FindFfprobe(const MovieOptions& options) {
  if (!options.ffprobe.isEmpty()) return FindFfmpeg(options.ffprobe);
  const QFileInfo ffmpeg(FindFfmpeg(options.ffmpeg));
  const QFileInfo beside(ffmpeg.dir().filePath(QStringLiteral("ffprobe")));
  return beside.isFile() && beside.isExecutable() ? beside.absoluteFilePath()
                                                  : QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

bool MovieEncoder::Start(const MovieOptions& options, QString* error) {
  // A movie still being made is dropped, even if the new options then fail the check.
  Abandon();
  if (!Check(options, error)) return false;
  options_ = options;
  frames_ = 0;
  // Must come before the arguments are put together, as they name file_.WritePath().
  if (!file_.Begin(options.path, error, options.accept)) return false;
  const Kind& kind = *KindOf(options.path);
  // Raw video carries no header, so pixel format, size and rate here must agree with what RgbBytes
  // writes. Seventeen digits bring the exact double across. -y is needed because ffmpeg cannot ask
  // about an existing file while its input is the pipe.
  QStringList arguments = {"-hide_banner", "-loglevel", "error", "-y",
                           "-f", "rawvideo", "-pix_fmt", "rgb24",
                           "-video_size", QStringLiteral("%1x%2").arg(FieldWidthPx).arg(FieldHeightPx),
                           "-framerate", QString::number(options.fps, 'g', 17),
                           "-i", "pipe:0", "-an"};
  // ffmpeg applies options to the file named after them, so the path comes last. -f names the
  // container outright, whatever the path ends in.
  arguments << CodecArguments(kind, options.lossless) << "-f" << QLatin1String(kind.format) << file_.WritePath();
  process_ = std::make_unique<QProcess>();
  process_->setProgram(FindFfmpeg(options.ffmpeg));
  process_->setArguments(arguments);
  process_->setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
  // A group of its own: Ctrl+C at the terminal reaches this program, which abandons the encode and
  // removes its file; ffmpeg does not end on its own with half a file.
  process_->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
#ifdef Q_OS_UNIX
  // An ffmpeg that fails closes its end of the pipe: the next frame must fail with a message, not end
  // this program by SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  process_->start();
  if (!process_->waitForStarted(30'000)) return Failed(QStringLiteral("ffmpeg could not be started: %1").arg(process_->errorString()), error);
  return true;
}

// Reading empties the buffer, so a second call gives only what came since. Keeps the last three
// lines, joined into one, and starts with ": " so that it can be put straight after a message;
// empty if ffmpeg said nothing.
QString MovieEncoder::FfmpegSaid() const {
  if (!process_) return {};
  const QString said = QString::fromLocal8Bit(process_->readAllStandardError()).trimmed();
  return said.isEmpty() ? QString() : QStringLiteral(": ") + said.section(QLatin1Char('\n'), -3).simplified();
}

// Returns false so that callers can return its result. `what` must be complete before the call, as
// Abandon drops the process whose exit code and words it may quote.
bool MovieEncoder::Failed(const QString& what, QString* error) {
  if (error) *error = WriteFailure(options_.path, what);
  Abandon();
  return false;
}

namespace {

// The frame as ffmpeg reads it: RGB, 24 bits a pixel, rows from the top.
void RgbBytes(const uint32_t* field, char* out) {
  for (std::size_t k = 0; k < static_cast<std::size_t>(FieldWidthPx) * FieldHeightPx; ++k, out += 3) {
    // The casts keep the low eight bits: 0xff56b4e9 becomes the bytes 56, b4, e9, and the top byte
    // is dropped.
    out[0] = static_cast<char>(field[k] >> 16U);
    out[1] = static_cast<char>(field[k] >> 8U);
    out[2] = static_cast<char>(field[k]);
  }
}

}  // namespace

// Blocks until the whole frame has left the process's write buffer. On failure the movie is
// abandoned, so no later frame can be added without another Start.
bool MovieEncoder::AddFrame(const uint32_t* field, QString* error) {
  if (!process_) return Failed(QStringLiteral("the movie is not being made"), error);
  frame_.resize(kFrameBytes);
  RgbBytes(field, frame_.data());
  process_->write(frame_);
  const QDeadlineTimer deadline(kFrameWaitMs);
  while (process_->bytesToWrite() > 0) {
    // Checked on each round, so that an ffmpeg that has ended is reported with its exit status at
    // once and not as a timeout.
    if (process_->state() != QProcess::Running) {
      return Failed(QStringLiteral("ffmpeg stopped taking frames (exit status %1)%2").arg(process_->exitCode()).arg(FfmpegSaid()), error);
    }
    if (deadline.hasExpired()) return Failed(QStringLiteral("ffmpeg took no frame for a minute"), error);
    // At most a second at a time, so that the state and the deadline are looked at again.
    process_->waitForBytesWritten(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
  }
  ++frames_;
  return true;
}

// Never waits. False means only that this frame was not taken: nothing is abandoned, and frames_
// does not count it, so Finish still compares the right number. The bytes go out as the thread's
// event loop runs.
bool MovieEncoder::OfferFrame(const uint32_t* field) {
  if (!process_ || process_->state() != QProcess::Running || process_->bytesToWrite() > kMostWaitingBytes) return false;
  QByteArray bytes(kFrameBytes, Qt::Uninitialized);
  RgbBytes(field, bytes.data());
  process_->write(bytes);
  ++frames_;
  return true;
}

// Counts the packets of the first video stream, which needs no decoding. On nullopt `why` is set;
// `noProbe` is only ever set to true, so the caller must start it as false.
std::optional<int64_t> MovieEncoder::FramesWritten(QString* why, bool* noProbe) const {
  const QString probe = FindFfprobe(options_);
  if (probe.isEmpty()) {  // gone since the start
    *noProbe = true;
    *why = QStringLiteral("checking the movie needs ffprobe, and there is none (it comes with the package ffmpeg)");
    return std::nullopt;
  }
  QProcess p;
  p.start(probe, {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries", "stream=nb_read_packets",
                  "-of", "csv=p=0", file_.WritePath()});
  // Also false when ffprobe never started. One still running after the wait is killed as `p` is
  // destroyed.
  if (!p.waitForFinished(kFinishWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -2).simplified();
    *why = QStringLiteral("the file does not read as a movie") + (said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said));
    return std::nullopt;
  }
  bool ok = false;
  // Anything but a plain whole number, empty output included, leaves ok false.
  const int64_t frames = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLongLong(&ok);
  if (!ok) {
    *why = QStringLiteral("the file does not read as a movie");
    return std::nullopt;
  }
  return frames;
}

namespace {

// Why a written file is short: what ffmpeg said, or the file system's lack of room.
QString ShortReason(const QString& ffmpegSaid, const QString& path) {
  if (!ffmpegSaid.isEmpty()) return ffmpegSaid.mid(2);  // without its ": "
#ifdef Q_OS_UNIX
  struct statvfs room {};
  // f_bavail counts the blocks open to ordinary users, so space reserved for root does not hide a
  // full disk.
  if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &room) == 0 && room.f_bavail == 0) {
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
  }
#endif
  return QStringLiteral("the file was cut short");
}

}  // namespace

// The order matters: ffmpeg must have ended before its file is counted, and the count must agree
// before the record is written and the movie committed.
bool MovieEncoder::Finish(QString* error, const QByteArray& record) {
  if (!process_) return Failed(QStringLiteral("the movie is not being made"), error);
  // The end of the input is ffmpeg's sign to write what it still holds and close the file.
  process_->closeWriteChannel();
  if (!process_->waitForFinished(kFinishWaitMs)) {
    // waitForFinished is false both after a timeout and after an error; only in the first is the
    // process still running.
    return Failed(process_->state() == QProcess::Running ? QStringLiteral("ffmpeg did not finish the file in ten minutes")
                                                         : QStringLiteral("ffmpeg failed: %1").arg(process_->errorString()),
                  error);
  }
  if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0) {
    return Failed(QStringLiteral("ffmpeg failed (exit status %1)%2").arg(process_->exitCode()).arg(FfmpegSaid()), error);
  }
  if (frames_ == 0) return Failed(QStringLiteral("the movie has no frame"), error);
  // Taken while process_ still exists, and kept for ShortReason, since a second reading would come
  // back empty.
  const QString said = FfmpegSaid();
  if (file_.Beside()) {
    QString why;
    bool noProbe = false;
    const std::optional<int64_t> written = FramesWritten(&why, &noProbe);
    if (noProbe) return Failed(why, error);
    // A normal exit is not enough: with 1,200 frames sent and 1,199 counted, the movie is
    // abandoned.
    if (!written || *written != frames_) {
      const QString holds = written ? QStringLiteral("the file holds %1 of the %2 frames sent").arg(*written).arg(frames_) : why;
      return Failed(QStringLiteral("%1 (%2)").arg(ShortReason(said, file_.WritePath()), holds), error);
    }
  }
  process_.reset();
  const QString recordPath = options_.path + QStringLiteral(".json");
  const bool withRecord = !record.isEmpty() && file_.Beside();
  // Written ahead of the commit, so that a record that cannot be written stops the movie as well.
  // WriteWholeFile is handed `error` itself, hence Abandon here and not Failed.
  if (withRecord && !WriteWholeFile(recordPath, record, error, {.accept = options_.accept})) {
    Abandon();
    return false;
  }
  if (!file_.Commit(error)) {
    if (withRecord) QFile::remove(recordPath);  // no record of a movie that is not there
    return false;
  }
  return true;
}

// ffmpeg is killed and waited for before the file is cancelled, so that it is not still writing
// then. Also runs with no movie being made, from Start and the destructor, so file_.Cancel() must
// accept a file never begun or already committed.
void MovieEncoder::Abandon() {
  if (process_) {
    if (process_->state() != QProcess::NotRunning) {
      process_->kill();
      process_->waitForFinished(10'000);
    }
    process_.reset();
  }
  file_.Cancel();
}

}  // namespace veltrane
