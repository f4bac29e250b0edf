// Veltrane Simulator: the desktop program.

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstring>

#include "Unit1.h"
#include "panel_art.h"

namespace {

constexpr char kUsage[] =
    "Usage: veltrane [Qt options]\n"
    "\n"
    "Veltrane Simulator: flux granules rise through a field of free granules; strikes are counted and\n"
    "the striking flux granules deflected. The window shows the field beside a control panel.\n"
    "\n"
    "The settings (the four parameter texts and the distribution) are kept in\n"
    "Documents/Oxvelda/Veltrane/veltrane2.txt and saved by Exit. veltrane-batch(1) runs the same\n"
    "simulation without a window.\n"
    "\n"
    "Keys: Tab and Shift+Tab move through the boxes, the buttons and the distribution (arrow keys\n"
    "choose within it); Space starts and stops; Return in a box resets; Ctrl+R reset, Ctrl+S shot,\n"
    "F1 help, Ctrl+Q exit; Alt+1 to Alt+4 choose a distribution.\n"
    "\n"
    "Options:\n"
    "  --help                show this text\n"
    "  --version             show the program's version\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window system is needed, so that they work without a display.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("veltrane %s\n", VELTRANE_VERSION);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Veltrane Simulator"));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(veltrane::AppIcon(256))));
  veltrane::TForm1 Form1;
  if (!Form1.Created()) return 1;  // the error has been shown; nothing was read or written
  Form1.show();
  return QApplication::exec();
}
