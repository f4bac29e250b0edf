// The settings reader on any bytes: it must never crash, and what it gives back follows the file's
// rules (at most five lines taken, a distribution of 1 to 4, no line end left in a text).

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

#include "storage/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const veltrane::LoadedSettings s = veltrane::ReadSettings(buffer);
  if (s.distribution && !veltrane::DistributionNumbered(veltrane::NumberOf(*s.distribution))) std::abort();
  if (s.distribution && !s.flux) std::abort();  // line 5 comes after line 4
  for (const auto* text : {&s.free, &s.diameter, &s.step, &s.flux}) {
    if (*text && ((*text)->contains(QChar('\n')) || (*text)->contains(QChar('\r')))) std::abort();
  }
  return 0;
}
