// Veltrane Simulator: the desktop program.

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Unit1.h"
#include "formats/numbers.h"
#include "panel_art.h"

namespace {

constexpr char kUsage[] =
    "Usage: veltrane [Qt options]\n"
    "\n"
    "Veltrane Simulator: flux granules rise through a field of free granules;\n"
    "strikes are counted and the striking flux granules deflected. The window shows\n"
    "the field beside a control panel.\n"
    "\n"
    "The settings (the four parameter texts and the distribution) are kept in\n"
    "Documents/Oxvelda/Veltrane/veltrane2.txt and saved by Exit. veltrane-batch(1)\n"
    "runs the same simulation without a window.\n"
    "\n"
    "Keys: Tab and Shift+Tab move through the boxes, the buttons and the\n"
    "distribution (arrow keys choose within it); Space starts and stops; Return in\n"
    "a box resets; Ctrl+R reset, Ctrl+S shot, F1 help, Ctrl+Q exit; Alt+1 to Alt+4\n"
    "choose a distribution.\n"
    "\n"
    "The field's menu (right click, the Menu key or Shift+F10): One cycle (N), Pace\n"
    "([ or Ctrl+Down slower, ] or Ctrl+Up faster, \\ full speed), Teaching view (V:\n"
    "the strikes in colour), Record, Strike chart (Ctrl+G), Copy as command line\n"
    "(Ctrl+Shift+C), which gives a veltrane-batch command repeating the run.\n"
    "\n"
    "Options:\n"
    "  --seed N              seed the layouts' random generator with N (default: from\n"
    "                        the clock)\n"
    "  --help                show this text\n"
    "  --version             show the program's version\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "veltrane: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window system is needed, so that they work without a display.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("veltrane %s\n", VELTRANE_VERSION);
    return 0;
  }
  // --seed N (or --seed=N); the other arguments are Qt's.
  veltrane::FormEnvironment environment;
  std::vector<char*> rest{argv[0]};
  for (int k = 1; k < argc; ++k) {
    const char* value = nullptr;
    if (std::strcmp(argv[k], "--seed") == 0) {
      if (k + 1 >= argc) return Fail("--seed needs a value");
      value = argv[++k];
    } else if (std::strncmp(argv[k], "--seed=", 7) == 0) {
      value = argv[k] + 7;
    } else {
      rest.push_back(argv[k]);
      continue;
    }
    uint64_t seed = 0;
    if (!veltrane::formats::ParseWhole(value, seed)) {
      return Fail(std::string("--seed takes a whole number from 0 to 18446744073709551615, not \"") + value + "\"");
    }
    environment.seed = seed;
  }
  int qtArgc = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  QApplication app(qtArgc, rest.data());
  QApplication::setApplicationName(QStringLiteral("Veltrane Simulator"));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(veltrane::AppIcon(256))));
  veltrane::TForm1 Form1(environment);
  if (!Form1.Created()) return 1;  // the error has been shown; nothing was read or written
  Form1.show();
  return QApplication::exec();
}
