#include "veltrane/number_text.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <system_error>

// Floating-point to_chars and from_chars where the library has them; elsewhere (the page for browsers:
// emscripten's library lacks them) the C library's strtod and "%.15g", the same conversions (both
// correctly rounded; "%.15g" is what to_chars' general format with 15 digits is defined as), in the
// C locale that a WebAssembly program always has. VELTRANE_C_NUMBER_TEXT takes the C library's path
// anywhere, for its tests.
#if defined(__cpp_lib_to_chars) && !defined(VELTRANE_C_NUMBER_TEXT)
#define VELTRANE_FLOAT_CHARCONV 1
#else
#define VELTRANE_FLOAT_CHARCONV 0
#endif

namespace veltrane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t SkipDigits(std::string_view s, std::size_t pos) {
  while (pos < s.size() && IsDigit(s[pos])) ++pos;
  return pos;
}

#if !VELTRANE_FLOAT_CHARCONV
// Whether a C-form number's digits are all zeros (so that a result of 0 is no underflow).
bool IsZeroText(std::string_view c) {
  for (const char ch : c) {
    if (ch == 'e') break;
    if (IsDigit(ch) && ch != '0') return false;
  }
  return true;
}
#endif

}  // namespace

std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalSeparator) {
  if (decimalSeparator.empty()) decimalSeparator = ".";
  const std::string_view s = Trim(text);

  // Check the shape first and rebuild it in the C form that from_chars reads; from_chars alone would
  // also take "inf", "nan" and hexadecimal digits.
  std::string c;
  c.reserve(s.size() + 1);
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    if (s[pos] == '-') c.push_back('-');
    ++pos;
  }
  const std::size_t intEnd = SkipDigits(s, pos);
  c.append(s.substr(pos, intEnd - pos));
  std::size_t digits = intEnd - pos;
  pos = intEnd;
  if (s.substr(pos, decimalSeparator.size()) == decimalSeparator) {
    pos += decimalSeparator.size();
    const std::size_t fracEnd = SkipDigits(s, pos);
    c.push_back('.');
    c.append(s.substr(pos, fracEnd - pos));
    digits += fracEnd - pos;
    pos = fracEnd;
  }
  if (digits == 0) return std::nullopt;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    c.push_back('e');
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) c.push_back(s[pos++]);
    const std::size_t expEnd = SkipDigits(s, pos);
    if (expEnd == pos) return std::nullopt;
    c.append(s.substr(pos, expEnd - pos));
    pos = expEnd;
  }
  if (pos != s.size()) return std::nullopt;

  double value = 0.0;
#if VELTRANE_FLOAT_CHARCONV
  const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), value);
  if (ec != std::errc() || end != c.data() + c.size()) return std::nullopt;
#else
  char* end = nullptr;
  value = std::strtod(c.c_str(), &end);
  // Out of range as from_chars says it: an overflow (HUGE_VAL) does not convert; an underflow gives
  // the nearest value, which from_chars reports as out of range too.
  if (end != c.c_str() + c.size() || value == HUGE_VAL || value == -HUGE_VAL) return std::nullopt;
  if (value == 0.0 && !IsZeroText(c)) return std::nullopt;
#endif
  return value;
}

std::optional<int32_t> ParseInteger(std::string_view text) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A sign alone leaves s empty and is refused; so is a second sign, since it is no digit.
  if (s.empty() || SkipDigits(s, 0) != s.size()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;  // beyond 64 bits
  // The negative side reaches one further: "-2147483648" converts, "2147483648" does not.
  const uint64_t limit = negative ? uint64_t{INT32_MAX} + 1 : uint64_t{INT32_MAX};
  if (magnitude > limit) return std::nullopt;
  // Negated in 64 bits, because 2147483648 does not fit an int32_t until it has its minus.
  const auto value = static_cast<int64_t>(magnitude);
  return static_cast<int32_t>(negative ? -value : value);
}

// With "," as group separator, "1234" and "1,234" both give 1234, while "12,34" and "1,2345" give
// nothing.
std::optional<int32_t> ParseCount(std::string_view text, std::string_view groupSeparator) {
  if (const auto plain = ParseInteger(text)) return plain;
  if (groupSeparator.empty()) return std::nullopt;
  // Remove the separators where they stand between groups of three digits, and nowhere else.
  std::string_view s = Trim(text);
  std::string digits;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    digits += s.front();
    s.remove_prefix(1);
  }
  const std::size_t lead = SkipDigits(s, 0);
  if (lead == 0 || lead > 3) return std::nullopt;
  digits.append(s.substr(0, lead));
  s.remove_prefix(lead);
  if (s.empty()) return std::nullopt;  // no separator at all: ParseInteger has said no already
  // Each turn takes one separator and three digits, so a trailing separator or a short last group
  // fails.
  while (!s.empty()) {
    if (s.substr(0, groupSeparator.size()) != groupSeparator) return std::nullopt;
    s.remove_prefix(groupSeparator.size());
    if (s.size() < 3 || SkipDigits(s.substr(0, 3), 0) != 3) return std::nullopt;
    digits.append(s.substr(0, 3));
    s.remove_prefix(3);
  }
  // The range check is still to come: "3,000,000,000" is well grouped but too large for 32 bits.
  return ParseInteger(digits);
}

namespace {

// The general format with `digits` significant digits, the way printf's "%.<digits>g" writes it, with
// the caller's separator; empty where it cannot be written (never: 64 bytes hold any such text).
std::string General(double value, int digits, std::string_view decimalSeparator) {
  char buf[64];
#if VELTRANE_FLOAT_CHARCONV
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  if (ec != std::errc()) return {};
#else
  const int n = std::snprintf(buf, sizeof buf, "%.*g", digits, value);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return {};
  const char* const end = buf + n;
#endif
  std::string out;
  for (const char* p = buf; p != end; ++p) {
    if (*p == '.') {
      out.append(decimalSeparator.empty() ? std::string_view(".") : decimalSeparator);
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace

std::string FormatDecimal(double value, std::string_view decimalSeparator) { return General(value, 15, decimalSeparator); }

std::string ExactDecimal(double value, std::string_view decimalSeparator) {
  std::string text = FormatDecimal(value, decimalSeparator);
  const std::optional<double> back = ParseDecimal(text, decimalSeparator);
  if (back && (*back == value || (value != value && *back != *back))) return text;
  return General(value, 17, decimalSeparator);  // 17 significant digits read back as any double
}

std::string FormatInteger(int64_t value) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace veltrane
