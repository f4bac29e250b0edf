/*
 * Moves state files between disk and memory and leaves the format to ReadState and StateBytes.
 * LoadStateFile turns down unsuitable paths, reads a bounded number of bytes and hands them on;
 * its failures share one message with the absolute path.
 */
#include "formats/state_file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrane::formats {

std::optional<StateFile> LoadStateFile(const QString& path, QString* error, bool regularOnly) {
  const QFileInfo info(path);
  auto refuse = [&](const std::string& why) -> std::optional<StateFile> {
    if (error) {
      *error = QString::fromStdString(StateRefusal(QDir::toNativeSeparators(info.absoluteFilePath()).toStdString(), why));
    }
    return std::nullopt;
  };
  if (!info.exists()) return refuse("there is no such file");
  if (info.isDir()) return refuse("it is a folder");
  // Without regularOnly, a device or a FIFO may be read too.
  if (regularOnly && !info.isFile()) return refuse("it is not a regular file");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString().toStdString());
  // One byte over the limit is enough to recognise a file that is too large.
  const QByteArray bytes = file.read(static_cast<qint64>(kStateMostBytes) + 1);
  // A failed read gives an empty or short array, which ReadState would blame on the contents.
  if (file.error() != QFileDevice::NoError) return refuse(file.errorString().toStdString());
  if (static_cast<std::size_t>(bytes.size()) > kStateMostBytes) {
    return refuse("it is larger than any state file (more than " + std::to_string(kStateMostBytes) + " bytes)");
  }
  std::string why;
  std::optional<StateFile> state = ReadState(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &why);
  if (!state) return refuse(why);
  return state;
}

bool SaveStateFile(const QString& path, const StateFile& state, QString* error, WriteOptions options) {
  const std::string bytes = StateBytes(state);
  return WriteWholeFile(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), error, options);
}

}  // namespace veltrane::formats
