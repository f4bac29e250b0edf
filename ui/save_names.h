#pragma once
// What the save dialogs of the chart and of a recording offer: a dated file name, and the folder last
// chosen for the same kind of file while the window is open (the data folder the first time).

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

#include "storage/file_writer.h"

class QFileDialog;
class QWidget;

namespace veltrane {

// How the window writes a file chosen in its dialogs (Shot, the chart, Record): only into a regular
// file, a link followed to one, so that a FIFO or a device chosen there is refused with the reason
// instead of holding the window, which has one thread.
inline constexpr WriteOptions kWindowSaves{.accept = Accept::RegularFiles};

// "veltrane-2026-12-16-143005.png": the program, the date and the time of day, the suffix.
QString DatedName(const QString& suffix, const QDateTime& at = QDateTime::currentDateTime());

// The folder last chosen for each kind of file ("chart", "series", "movie").
class SaveFolders {
 public:
  // Sets the dialog's folder to the one last chosen for `kind` (or `otherwise`) and offers a dated name.
  void Prepare(QFileDialog& dialog, const QString& kind, const QString& suffix, const QString& otherwise) const;
  // The folder of a file chosen for `kind`, offered the next time.
  void Remember(const QString& kind, const QString& file);

 private:
  QHash<QString, QString> folders_;
};

// Who answers a save dialog: a test's stand-in, or nobody (the dialog is shown).
using AskFile = std::function<std::optional<QString>(QFileDialog&)>;

// A save dialog over `owner`, with its title, filter and suffix, offering a dated name in the folder
// last chosen for `kind`; `chosen` gets the file. Shown window-modal and answered later (no event loop
// inside a handler), or answered at once by `ask` where one is given. The folder is remembered.
void AskToSave(QWidget* owner, const QString& title, const QString& filter, const QString& suffix, SaveFolders& folders,
               const QString& kind, const QString& otherwise, const AskFile& ask, std::function<void(const QString&)> chosen);

}  // namespace veltrane
