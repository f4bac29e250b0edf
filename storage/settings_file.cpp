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
    // A byte-order mark stays part of the text, as any other bytes would.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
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

bool SaveSettings(const QString& dataFolder, const StoredSettings& settings, QString* error) {
  const QString path = SettingsPath(dataFolder);
  const QString fullName = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  // Unbuffered: a write that fails says so at once. Buffered, the failure would come only from the
  // flush inside commit(), which QSaveFile does not report, and an empty file would replace the old.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (error) *error = QStringLiteral("Cannot create file \"%1\". %2").arg(fullName, file.errorString());
    return false;
  }
  QByteArray bytes;
  for (const QString& line : {settings.free, settings.diameter, settings.step, settings.flux,
                              QString::number(settings.distribution)}) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError || !file.commit()) {
    if (error) *error = QStringLiteral("Cannot write file \"%1\". %2").arg(fullName, file.errorString());
    return false;
  }
  return true;
}

}  // namespace veltrane
