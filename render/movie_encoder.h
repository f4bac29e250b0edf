#pragma once
// A movie of the field: frames piped to ffmpeg as they come (no folder of frames), the file under its
// name only once ffmpeg has finished it; an encode that fails or is abandoned leaves nothing there.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "storage/file_writer.h"

class QImage;

namespace veltrane {

struct MovieOptions {
  QString path;           // .mp4 (H.264), .webm (VP9) or .mkv (H.264; FFV1 when lossless)
  double fps = 30;        // frames a second when played
  bool lossless = false;  // FFV1 in Matroska: decoded frames equal the pictures byte for byte
  QString ffmpeg;         // the program; empty: "ffmpeg" found on PATH
  QString ffprobe;        // what counts the frames of the finished file; empty: the ffprobe beside ffmpeg,
                          // or on PATH
  // What the movie (and its record beside it) may be written into: as a shell would, or only a regular
  // file (the window, which must not wait on a FIFO or a device).
  Accept accept = Accept::AsAShellWould;
};

class MovieEncoder {
 public:
  MovieEncoder();
  ~MovieEncoder();  // an encode not finished is abandoned
  MovieEncoder(const MovieEncoder&) = delete;
  MovieEncoder& operator=(const MovieEncoder&) = delete;

  // Whether the options ask for a movie that can be made: the file name's kind, lossless only in .mkv,
  // the frame rate. False with a message for the user.
  static bool CheckOptions(const MovieOptions& options, QString* error);
  // Those, and the programs present.
  static bool Check(const MovieOptions& options, QString* error);
  // Whether ffmpeg and ffprobe are there; false with a message that names the package to install.
  static bool Available(const MovieOptions& options, QString* error);
  // The ffmpeg that would be used; empty when there is none.
  static QString FindFfmpeg(const QString& given);
  // The ffprobe that would count the frames: the one given, else the one beside ffmpeg, else on PATH.
  static QString FindFfprobe(const MovieOptions& options);

  // Starts ffmpeg writing beside the asked file.
  bool Start(const MovieOptions& options, QString* error);
  // One frame, the field picture of FieldWidthPx x FieldHeightPx pixels 0xAARRGGBB, rows from the top
  // (field_pixels.h). Waits while ffmpeg takes it in (at most a minute, then fails).
  bool AddFrame(const uint32_t* field, QString* error);
  // The same without waiting: false, and nothing sent, while more than a few frames wait for ffmpeg.
  bool OfferFrame(const uint32_t* field);
  // Both of a QImage of the field's size (Qt Gui: movie_frames.cpp).
  bool AddFrame(const QImage& field, QString* error);
  bool OfferFrame(const QImage& field);
  // Ends the input, waits for ffmpeg (at most ten minutes), checks that the file holds every frame sent
  // (ffmpeg may end well on a disk that filled: the file then lacks its end), and puts the file under
  // its name, with `record` (how it was made) beside it as PATH.json where it is a regular file: the
  // two appear together or not at all.
  bool Finish(QString* error, const QByteArray& record = {});
  // Stops ffmpeg and removes what it wrote.
  void Abandon();

  bool Running() const { return process_ != nullptr; }
  bool Alive() const { return process_ && process_->state() == QProcess::Running; }
  int64_t Frames() const { return frames_; }
  const QString& Path() const { return options_.path; }

 private:
  bool Failed(const QString& what, QString* error);
  QString FfmpegSaid() const;
  // The frames the written file holds, counted by ffprobe; a message when they cannot be counted
  // (noProbe: there is no ffprobe to count them).
  std::optional<int64_t> FramesWritten(QString* why, bool* noProbe) const;

  MovieOptions options_;
  std::unique_ptr<QProcess> process_;
  FileBeside file_;
  QByteArray frame_;  // the frame being sent, RGB 24 bits
  int64_t frames_ = 0;
};

}  // namespace veltrane
