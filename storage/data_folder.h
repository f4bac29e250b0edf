#pragma once
// The program's folder inside the user's Documents folder: Documents/Oxvelda/Veltrane/.

#include <QString>

#include <optional>

namespace veltrane {

// The user's Documents folder as the platform reports it; nothing when it reports none.
std::optional<QString> DocumentsFolder();

// The data folder below the given Documents folder, in native separators and ending in a separator;
// nothing when there is no Documents folder. Creates nothing.
std::optional<QString> DataFolderPath(const std::optional<QString>& documents);

// Forms the data folder below the given Documents folder, creating the two folders when missing, and
// the Documents folder with them when the platform names one that does not exist yet (the
// outcome of a creation is not examined: a folder that cannot be created shows later, when the
// settings cannot be written). Native separators; the result ends in a separator. Nothing when there
// is no Documents folder.
std::optional<QString> PrepareDataFolder(const std::optional<QString>& documents);

}  // namespace veltrane
