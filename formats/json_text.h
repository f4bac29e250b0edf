#pragma once
// A text as a JSON string: quotes, backslashes and control characters escaped, everything else (UTF-8
// included) as it is. Plain C++ (the page for browsers writes its answers with it too).

#include <cstdio>
#include <string>

namespace veltrane::formats {

inline std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace veltrane::formats
