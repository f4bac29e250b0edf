/*
 * Writes numbers as text without regard to the locale, and cuts lists at a separator.
 */
#include "formats/numbers.h"

namespace veltrane::formats {

std::string ShortestNumber(double v) {
  char buf[32];  // the longest shortest text of a double is 24 characters
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

std::vector<std::string> Split(const std::string& list, char separator) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = list.find(separator, at);
    // An empty list gives one empty field, and a separator at the end gives an empty last one:
    // "a," is "a" and "".
    parts.push_back(list.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}

std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes in where the digits left are a multiple of three: 12345 gets one at k = 2,
    // giving "12,345".
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

}  // namespace veltrane::formats
