#include "view_file.h"

#include <QDir>

#include <optional>

#include "file_writer.h"

namespace veltrane {

QString ViewFilePath(const QString& dataFolder) { return QDir(dataFolder).filePath(QLatin1String(kViewFileName)); }

bool LoadTeachingView(const QString& dataFolder) {
  const std::optional<QByteArray> bytes = ReadRegularFile(ViewFilePath(dataFolder), 16);
  return bytes && bytes->trimmed() == "strikes";
}

bool SaveTeachingView(const QString& dataFolder, bool teaching, QString* error) {
  return WriteWholeFile(ViewFilePath(dataFolder), teaching ? "strikes\n" : "plain\n", error, {.accept = Accept::OwnFiles});
}

}  // namespace veltrane
