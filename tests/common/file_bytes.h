#pragma once
// Reading and writing a small file whole, for tests that look at what the program wrote.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace veltrane::testing {

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

}  // namespace veltrane::testing
