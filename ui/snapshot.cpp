#include "snapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace veltrane {

bool SaveSnapshot(const QImage& field, const QString& fileName, QString* error) {
  const QString fullName = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
  QImage picture = field.convertToFormat(QImage::Format_RGB888);
  picture.setDotsPerMeterX(kSnapshotDotsPerMeter);
  picture.setDotsPerMeterY(kSnapshotDotsPerMeter);

  // Unbuffered: a write that fails says so at once (a failure in the flush inside commit() would go
  // unreported, and a short file would replace the old one).
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (error) *error = QStringLiteral("Cannot create file \"%1\". %2").arg(fullName, file.errorString());
    return false;
  }
  QImageWriter writer(&file, "bmp");
  if (!writer.write(picture) || file.error() != QFileDevice::NoError) {
    const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    file.cancelWriting();
    if (error) *error = QStringLiteral("Cannot write file \"%1\". %2").arg(fullName, reason);
    return false;
  }
  if (!file.commit()) {
    if (error) *error = QStringLiteral("Cannot write file \"%1\". %2").arg(fullName, file.errorString());
    return false;
  }
  return true;
}

}  // namespace veltrane
