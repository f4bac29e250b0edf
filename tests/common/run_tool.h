#pragma once
// Running one of the programs from a test, through the shell: its exit status, standard output and
// standard error.

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <array>
#include <cstdio>
#include <string>

#include "file_bytes.h"

namespace veltrane::testing {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

inline ToolRun RunCommand(const std::string& command) {
  static int calls = 0;
  const std::string errFile =
      QDir::temp().filePath(QStringLiteral("tool-err-%1-%2").arg(::getpid()).arg(++calls)).toStdString();
  FILE* pipe = ::popen((command + " 2>" + errFile).c_str(), "r");
  ToolRun r;
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) r.out.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadAll(QString::fromStdString(errFile)).toStdString();
  QFile::remove(QString::fromStdString(errFile));
  return r;
}

}  // namespace veltrane::testing
