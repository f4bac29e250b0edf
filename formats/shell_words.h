#pragma once
// The one quoting rule of a command line that a person pastes into a shell: the words joined by
// spaces, a word of letters, digits and -_./=:,+@% as it is, any other (an empty one included) in
// single quotes, a single quote written '\''. No Qt: the records, the window's and the page's commands
// and the Python module's all quote by it.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::formats {

inline std::string ShellQuoted(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    const bool plain = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
    });
    if (plain) {
      out += w;
      continue;
    }
    out += '\'';
    for (const char c : w) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace veltrane::formats
