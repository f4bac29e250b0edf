#pragma once
// The one way a headless tool fails: "PROGRAM: MESSAGE" on stderr and an exit status (1: a file could
// not be written or a program it needs failed; 2: a bad command line, or an input it refuses).

#include <QString>

#include <cstdio>
#include <string>

namespace veltrane::tools {

inline constexpr int kWriteFailed = 1;
inline constexpr int kRefused = 2;

// Says the message and returns the status, for `return Fail(...)`.
inline int Fail(const char* program, int status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  return status;
}
inline int Fail(const char* program, int status, const char* message) {
  return Fail(program, status, std::string(message));
}
inline int Fail(const char* program, int status, const QString& message) {
  return Fail(program, status, message.toLocal8Bit().toStdString());
}
// Says a message without failing (a correction, a note).
inline void Say(const char* program, const std::string& message) { std::fprintf(stderr, "%s: %s\n", program, message.c_str()); }

}  // namespace veltrane::tools
