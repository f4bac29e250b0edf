#pragma once
// The window's tests run under Qt's offscreen platform on a described screen. ctest sets the platform
// and the screen for each run; run by hand without QT_QPA_PLATFORM, a test program sets them itself
// (a 1600 x 1200 screen), so that `build/bin/form_tests` works as it stands.

#include <QApplication>
#include <QByteArray>
#include <QTest>

#define VELTRANE_QTEST_MAIN(TestObject)                                                                        \
  int main(int argc, char** argv) {                                                                            \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {                                                      \
      qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + VELTRANE_SCREENS_DIR "/1600x1200.json"); \
    }                                                                                                          \
    QApplication app(argc, argv);                                                                              \
    TestObject test;                                                                                           \
    QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
    return QTest::qExec(&test, argc, argv);                                                                    \
  }
