#pragma once
// The view the window showed last, "veltrane-view.txt" in the data folder: "strikes" for the teaching
// view, "plain" for the plain field. The window's own file beside the settings file, written apart from
// it (at V; the settings only at Exit): read only when it is a regular file (or a link to one) and
// without ever waiting to open it, written only as a regular file standing at its name (never through
// a link, into a FIFO or a device: Accept::OwnFiles).

#include <QString>

namespace veltrane {

inline constexpr char kViewFileName[] = "veltrane-view.txt";

QString ViewFilePath(const QString& dataFolder);
// Whether the file says the teaching view.
bool LoadTeachingView(const QString& dataFolder);
// On failure returns false and sets error to the message that names the file and the reason.
bool SaveTeachingView(const QString& dataFolder, bool teaching, QString* error);

}  // namespace veltrane
