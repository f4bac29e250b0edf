// Veltrane Simulator: the desktop program.

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <string>
#include <vector>

#include "Unit1.h"
#include "formats/numbers.h"
#include "panel_art.h"

namespace {

constexpr char kUsageLine[] = "Usage: veltrane [--seed N] [Qt options]\n";
constexpr char kUsage[] =
    "Usage: veltrane [--seed N] [Qt options]\n"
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
    "  --version             show the program's version\n"
    "\n"
    "Qt's own options are given to Qt: -platform NAME, -platformtheme NAME, -style\n"
    "NAME, -stylesheet FILE, -reverse, -display DISPLAY, -qwindowgeometry\n"
    "GEOMETRY, -qwindowtitle TITLE and the others Qt lists.\n";

// What Qt itself reads from a command line (QCoreApplication, QGuiApplication, QApplication and the X11
// platform), by name, with one dash or two: options followed by a value, flags, and the options Qt
// also takes as -NAME=VALUE.
constexpr std::string_view kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowtitle", "title",
    "qwindowicon", "icon", "session", "style", "stylesheet", "qmljsdebugger", "display", "name", "visual"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"};
constexpr std::string_view kQtAttached[] = {"style", "stylesheet", "qmljsdebugger"};

enum class QtArgument { None, Flag, WithValue };

QtArgument QtOption(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return QtArgument::None;
  const std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
  for (std::string_view option : kQtValueOptions) {
    if (name == option) return QtArgument::WithValue;
  }
  for (std::string_view option : kQtFlags) {
    if (name == option) return QtArgument::Flag;
  }
  for (std::string_view option : kQtAttached) {
    if (name.size() > option.size() && name.substr(0, option.size()) == option && name[option.size()] == '=') {
      return QtArgument::Flag;  // its value attached
    }
  }
  return QtArgument::None;
}

// A command line that cannot be used: the reason, the usage's first line, status 2 (as the headless
// tools refuse theirs).
int Refuse(const std::string& message) {
  std::fprintf(stderr, "veltrane: %s\n%s", message.c_str(), kUsageLine);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own options are read here, before any window system is needed (so that --help,
  // --version and a command line that cannot be used are answered without a display); Qt's go to Qt.
  veltrane::FormEnvironment environment;
  std::vector<char*> forQt{argv[0]};
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("veltrane %s\n", VELTRANE_VERSION);
      return 0;
    }
    if (argument == "--seed" || argument.substr(0, 7) == "--seed=") {
      const bool attached = argument != "--seed";
      if (!attached && k + 1 >= argc) return Refuse("--seed needs a value");
      const std::string value(attached ? argument.substr(7) : std::string_view(argv[++k]));
      uint64_t seed = 0;
      if (!veltrane::formats::ParseWhole(value, seed)) {
        return Refuse("--seed takes a whole number from 0 to 18446744073709551615, not \"" + value + "\"");
      }
      environment.seed = seed;
      continue;
    }
    const QtArgument qt = QtOption(argument);
    if (qt == QtArgument::None) {
      const bool option = argument.size() > 1 && argument[0] == '-';
      return Refuse(std::string(option ? "unknown option \"" : "unexpected argument \"") + argv[k] + "\" (see --help)");
    }
    forQt.push_back(argv[k]);
    if (qt == QtArgument::WithValue) {
      if (k + 1 >= argc) return Refuse(std::string(argv[k]) + " needs a value");
      forQt.push_back(argv[++k]);
    }
  }
  int qtArgc = static_cast<int>(forQt.size());
  forQt.push_back(nullptr);
  QApplication app(qtArgc, forQt.data());
  QApplication::setApplicationName(QStringLiteral("Veltrane Simulator"));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(veltrane::AppIcon(256))));
  veltrane::TForm1 Form1(environment);
  if (!Form1.Created()) return 1;  // the error has been shown; nothing was read or written
  Form1.show();
  return QApplication::exec();
}
