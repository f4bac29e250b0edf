#pragma once
// Writing a file whole: every file the program writes (settings, pictures, tables) goes through here.
//
// What is at the path decides how:
// - nothing, or a regular file of the user's: a new file replaces it at once (written beside it, then
//   renamed), so that it appears whole or not at all; a file replaced keeps its owner and mode;
// - a regular file with other hard links: written in place, so that the links keep sharing it;
// - a regular file of another user: not replaced;
// - a device, a FIFO or a socket: written in place, as a shell redirection would, and stays what it is;
// - a folder: refused.
// A symbolic link is followed: the file it leads to is written, and the link stays a link.
// A failure gives one message: the file's full name and the system's reason.

#include <QByteArray>
#include <QString>

namespace veltrane {

struct WriteOptions {
  // Where the folder allows no new file (so nothing can be written beside the file) but the file is
  // there to be written, write it in place instead of failing.
  bool inPlaceWhereFolderRefuses = false;
};

// On failure returns false and sets error (when given) to: Cannot write file "FULL NAME": REASON.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error, WriteOptions options = {});

// The message of a failed write, in the one form every writer uses.
QString WriteFailure(const QString& path, const QString& reason);

}  // namespace veltrane
