#include "storage/data_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace veltrane {

std::optional<QString> DocumentsFolder() {
  const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

namespace {
const char* const kFolders[] = {"Oxvelda", "Veltrane"};  // the maker's folder, then the program's
}

std::optional<QString> DataFolderPath(const std::optional<QString>& documents) {
  if (!documents) return std::nullopt;
  const QString separator = QDir::separator();
  QString folder = QDir::toNativeSeparators(*documents);
  if (!folder.endsWith(separator)) folder += separator;
  for (const char* name : kFolders) folder += QLatin1String(name) + separator;
  return folder;
}

std::optional<QString> PrepareDataFolder(const std::optional<QString>& documents) {
  const std::optional<QString> folder = DataFolderPath(documents);
  if (!folder) return std::nullopt;
  // The maker's folder (with the Documents folder itself, which a new account may not have yet), then
  // the program's; what cannot be created is left to show later.
  const QString inner = folder->chopped(1);
  const QString outer = inner.left(inner.lastIndexOf(QDir::separator()));
  if (!QFileInfo(outer).isDir()) QDir().mkpath(outer);
  if (!QFileInfo(inner).isDir()) QDir().mkdir(inner);
  return folder;
}

}  // namespace veltrane
