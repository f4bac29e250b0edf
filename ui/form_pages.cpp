// The web pages the links and Help open: built-in addresses, or the help site installed with the
// program; a page that cannot be opened is said, with where to open it by hand.

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "Unit1.h"

#ifndef VELTRANE_PROJECT_SITE
#define VELTRANE_PROJECT_SITE ""
#endif
#ifndef VELTRANE_MAKER_SITE
#define VELTRANE_MAKER_SITE ""
#endif

namespace veltrane {
namespace {

// The help site installed with the program: share/veltrane/help beside the program's bin folder.
QString InstalledSite() {
  const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/veltrane/help");
  return QUrl::fromLocalFile(folder).toString();
}

}  // namespace

QString TForm1::ProjectSiteAddress() {
  const QString built = QStringLiteral(VELTRANE_PROJECT_SITE);
  return built.isEmpty() ? InstalledSite() : built;
}

QString TForm1::MakerSiteAddress() {
  const QString built = QStringLiteral(VELTRANE_MAKER_SITE);
  return built.isEmpty() ? InstalledSite() : built;
}

void TForm1::OpenAddress(const QString& address) {
  QUrl url(address);
  // A local folder opens at its index page rather than as a file listing.
  if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
    url = QUrl::fromLocalFile(url.toLocalFile() + QStringLiteral("/index.htm"));
  }
  const bool opened = env_.openUrl ? env_.openUrl(url) : QDesktopServices::openUrl(url);
  if (!opened) {
    const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    ShowError(tr("The page could not be opened: no web browser or other program to open it was found. Open it by hand: %1")
                  .arg(where));
  }
}

}  // namespace veltrane
