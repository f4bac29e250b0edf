#pragma once
// Numbers in files and messages, the one place for each: the shortest exact text of a double for
// programs, whole numbers grouped for people, and whole numbers read from a command line or a file.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::formats {

// The shortest text that reads back as the same double, in the C locale (what JSON and CSV readers
// expect): the one writer of doubles in tables, dumps, series and JSON. A NaN or an infinity gives
// "nan" or "inf", which JSON does not take: the callers write finite values only.
std::string ShortestNumber(double v);

// The fields of a list ("a,b,,c" gives four, one of them empty), as tables and command lines write them.
std::vector<std::string> Split(const std::string& list, char separator);

// A whole number with its thousands grouped, as people read it in messages: "10,000,000".
std::string Grouped(uint64_t n);

// A whole, unsigned-looking number (no sign) that fits T, the whole text and nothing else.
template <class T>
bool ParseWhole(std::string_view text, T& out) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace veltrane::formats
