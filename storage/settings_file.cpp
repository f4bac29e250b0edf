#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace veltrane {

QString SettingsPath(const QString& dataFolder) { return dataFolder + QLatin1String(kSettingsFileName); }

LoadedSettings LoadSettings(const QString& dataFolder) {
  QFile file(SettingsPath(dataFolder));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ReadSettings(file);
}

LoadedSettings ReadSettings(QIODevice& file) {
  LoadedSettings loaded;
  std::optional<QString>* const boxes[] = {&loaded.free, &loaded.diameter, &loaded.step, &loaded.flux};
  std::optional<QString> fifth;
  std::optional<QString>* const lines[] = {boxes[0], boxes[1], boxes[2], boxes[3], &fifth};
  for (std::optional<QString>* line : lines) {
    if (file.atEnd()) break;
    QByteArray bytes = file.readLine();
    if (bytes.isEmpty()) break;  // a read error ends the file
    if (bytes.endsWith('\n')) bytes.chop(1);
    bytes.replace('\r', QByteArray());
    // A byte-order mark stays part of the text, as any other bytes would. Stateless: a sequence cut
    // off at the end of the line is decoded as a replacement character rather than kept back, so such
    // a line does not convert, like any other line that cannot be decoded.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    *line = decoder.decode(bytes);
  }
  if (fifth) {
    loaded.distribution = 1;
    for (int code = 2; code <= 4; ++code) {
      if (*fifth == QString::number(code)) loaded.distribution = code;
    }
  }
  return loaded;
}

namespace {

// The folder refuses a new file (so no temporary file can be made beside the settings) while the
// settings file itself is there to be written.
bool FolderRefusesNewFiles(const QString& path) {
  const QFileInfo file(path);
  return file.isFile() && !QFileInfo(file.absolutePath()).isWritable();
}

// A plain write over the file as it stands, for a folder that allows no temporary file: no
// truncation before the new bytes are written, then the file is cut to their length.
bool WriteInPlace(const QString& path, const QByteArray& bytes, QString* reason) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    *reason = file.errorString();
    return false;
  }
  if (file.write(bytes) != bytes.size() || !file.resize(bytes.size())) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

bool SaveSettings(const QString& dataFolder, const StoredSettings& settings, QString* error) {
  const QString path = SettingsPath(dataFolder);
  const QString fullName = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  QByteArray bytes;
  for (const QString& line : {settings.free, settings.diameter, settings.step, settings.flux,
                              QString::number(settings.distribution)}) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  // Unbuffered: a write that fails says so at once. Buffered, the failure would come only from the
  // flush inside commit(), which QSaveFile does not report, and an empty file would replace the old.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    QString reason = file.errorString();
    if (FolderRefusesNewFiles(path)) {
      if (WriteInPlace(path, bytes, &reason)) return true;
    }
    if (error) *error = QStringLiteral("Cannot create file \"%1\". %2").arg(fullName, reason);
    return false;
  }
  if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError || !file.commit()) {
    if (error) *error = QStringLiteral("Cannot write file \"%1\". %2").arg(fullName, file.errorString());
    return false;
  }
  return true;
}

}  // namespace veltrane
