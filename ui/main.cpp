// Veltrane Simulator: the desktop program.

#include <QApplication>

#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Veltrane Simulator"));
  veltrane::TForm1 Form1;
  if (!Form1.Created()) return 1;  // the error has been shown; nothing was read or written
  Form1.show();
  return QApplication::exec();
}
