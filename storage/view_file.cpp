/*
 * Reads and writes the view file as uninterpreted bytes, both at the one path built from the data
 * folder.
 */
#include "storage/view_file.h"

#include <QDir>

#include "storage/file_writer.h"

namespace veltrane {

// QDir joins the parts, so dataFolder may end in a slash or not.
QString ViewFilePath(const QString& dataFolder) { return QDir(dataFolder).filePath(QLatin1String(kViewFileName)); }

std::optional<QByteArray> LoadViewFile(const QString& dataFolder) {
  return ReadRegularFile(ViewFilePath(dataFolder), kViewFileLongest);
}

bool SaveViewFile(const QString& dataFolder, const QByteArray& text, QString* error) {
  return WriteWholeFile(ViewFilePath(dataFolder), text, error, {.accept = Accept::OwnFiles});
}

}  // namespace veltrane
