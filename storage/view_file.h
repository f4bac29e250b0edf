#pragma once
// What the window remembers of its view, "veltrane-view.txt" in the data folder: its first line
// "strikes" for the teaching view or "plain" for the plain field, then lines of the window's own (the
// pace, the marks' size). The window's own file beside the settings file, written apart from it (when
// the view changes; the settings only at Exit): read only when it is a regular file (or a link to one)
// and without ever waiting to open it, written only as a regular file standing at its name (never
// through a link, into a FIFO or a device: Accept::OwnFiles).

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrane {

inline constexpr char kViewFileName[] = "veltrane-view.txt";
// No more of the file is read than this.
inline constexpr qsizetype kViewFileLongest = 256;

QString ViewFilePath(const QString& dataFolder);
// The file's text, or nothing where no regular file stands at its name.
std::optional<QByteArray> LoadViewFile(const QString& dataFolder);
// On failure returns false and sets error to the message that names the file and the reason.
bool SaveViewFile(const QString& dataFolder, const QByteArray& text, QString* error);

}  // namespace veltrane
