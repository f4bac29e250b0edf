#pragma once
// Writing a file whole: every file the program writes (settings, pictures, tables) goes through here.
//
// What is at the path decides how, as a shell redirection would (Accept::AsAShellWould, the headless
// tools' outputs):
// - nothing, or a regular file of the user's: a new file replaces it at once (written beside it, then
//   renamed), so that it appears whole or not at all; a file replaced keeps its owner and mode;
// - a regular file with other hard links: written in place, so that the links keep sharing it;
// - a regular file of another user: not replaced;
// - a device, a FIFO or a socket: written in place, as a shell redirection would, and stays what it is;
// - a folder: refused.
// A symbolic link is followed: the file it leads to is written, and the link stays a link.
//
// A caller that must never wait on what it writes (the window, on its one thread) accepts regular files
// only: a device, a FIFO or a socket is then refused without being opened (Accept::RegularFiles). The
// program's own files in its data folder are stricter still: a symbolic link standing there is refused
// too, never followed, and the new file takes the name's place without the name being looked up
// again, so that nothing put there meanwhile is written through (Accept::OwnFiles).
// A failure gives one message: the file's full name and the system's reason (or why it is refused).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace veltrane {

// What a write takes at its path; see above.
enum class Accept { AsAShellWould, RegularFiles, OwnFiles };

struct WriteOptions {
  // Where the folder allows no new file (so nothing can be written beside the file) but the file is
  // there to be written, write it in place instead of failing.
  bool inPlaceWhereFolderRefuses = false;
  Accept accept = Accept::AsAShellWould;
};

// On failure returns false and sets error (when given) to: Cannot write file "FULL NAME": REASON.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error, WriteOptions options = {});

// At most `limit` bytes of a regular file (a link followed to one), read without ever waiting to open
// it: nothing for a FIFO, a device, a folder or a missing file. For the program's own small files.
std::optional<QByteArray> ReadRegularFile(const QString& path, qsizetype limit);

// The message of a failed write, in the one form every writer uses.
QString WriteFailure(const QString& path, const QString& reason);

// A file written as a run goes, so that it can be watched while it grows (a time series, a sweep's
// table): the same rules for what stands at the path, except that a regular file is written where it
// stands. Each Append goes to the file at once; one that fails leaves no part of itself at the end of
// a regular file, and the file is closed.
class StreamFile {
 public:
  enum class Start { Empty, AsItIs };  // a regular file starts empty, or keeps what it holds
  bool Open(const QString& path, QString* error, Start start = Start::Empty);
  // Cuts a regular file to its first bytes, the next Append going there; nothing for a device.
  bool CutTo(qint64 bytes, QString* error);
  bool Append(const QByteArray& bytes, QString* error);
  // What has been appended, on the disk (a regular file only: a device or a FIFO has no disk).
  bool Sync(QString* error);

  bool Regular() const { return regular_; }
  int Handle() const { return file_.handle(); }
  void Close() { file_.close(); }

 private:
  QFile file_;
  QString path_;
  bool regular_ = true;
  qint64 written_ = 0;
};

// Opens a file to be written as it grows, keeping what it holds (StreamFile::Start::AsItIs), and, where
// it is a regular file, locks it against every other writer that opens it so, for as long as it stays
// open. The lock is on the file the path names: once it is taken, the path must still name that file (a
// writer that has just finished may replace it with its final one), else it is taken again. Busy: another
// writer holds it; Failed: it cannot be opened or locked (why in `error`); KeepsBeingReplaced: the path
// named another file at every try.
enum class ExclusiveOpen { Open, Busy, Failed, KeepsBeingReplaced };
ExclusiveOpen OpenExclusive(const QString& path, StreamFile& file, QString* error);

// A file that another program writes by name (an encoder), under the same rules for what stands at the
// path, except that every regular file is written beside its place and put there by Commit, so that a
// failed or interrupted writer leaves nothing under the name (a file with other hard links then gets a
// new file under this name); a device or a FIFO is written where it stands. Not committed, the file
// beside is removed.
class FileBeside {
 public:
  FileBeside() = default;
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;
  ~FileBeside() { Cancel(); }

  bool Begin(const QString& path, QString* error, Accept accept = Accept::AsAShellWould);
  // Where the other program writes: the file beside, or the device itself.
  const QString& WritePath() const { return writePath_; }
  bool Beside() const { return beside_; }
  // The file beside takes the place of the asked one, with the old one's mode where there was one.
  bool Commit(QString* error);
  void Cancel();

 private:
  QString path_;       // as asked, for messages
  QString target_;     // where the file ends up (a link followed)
  QString writePath_;
  bool beside_ = false;
  bool keepMode_ = false;
  unsigned modeToKeep_ = 0;
};

}  // namespace veltrane
