/*
 * Names files by date, keeps one folder per kind of file, and runs the save dialog. AskToSave
 * prepares the dialog from the SaveFolders, and either way of answering ends in the same step,
 * which records the folder before passing the file on.
 */
#include "save_names.h"

#include <QFileDialog>
#include <QFileInfo>

namespace veltrane {

QString DatedName(const QString& suffix, const QDateTime& at) {
  return QStringLiteral("veltrane-%1.%2").arg(at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")), suffix);
}

void SaveFolders::Prepare(QFileDialog& dialog, const QString& kind, const QString& suffix, const QString& otherwise) const {
  dialog.setDirectory(folders_.value(kind, otherwise));
  dialog.selectFile(DatedName(suffix));
}

void SaveFolders::Remember(const QString& kind, const QString& file) {
  folders_.insert(kind, QFileInfo(file).absolutePath());
}

void AskToSave(QWidget* owner, const QString& title, const QString& filter, const QString& suffix, SaveFolders& folders,
               const QString& kind, const QString& otherwise, const AskFile& ask, std::function<void(const QString&)> chosen) {
  auto* dialog = new QFileDialog(owner, title, QString(), filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(suffix);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  folders.Prepare(*dialog, kind, suffix, otherwise);
  // Holds folders by reference, so they must outlive an open dialog; kind and chosen are its own
  // copies.
  auto take = [&folders, kind, chosen = std::move(chosen)](const QString& file) {
    folders.Remember(kind, file);
    chosen(file);
  };
  if (ask) {
    const std::optional<QString> file = ask(*dialog);
    dialog->close();
    if (file) take(*file);
    return;
  }
  // With owner as context, the connection ends with it; a cancelled dialog remembers nothing.
  QObject::connect(dialog, &QFileDialog::fileSelected, owner, take);
  dialog->open();
}

}  // namespace veltrane
