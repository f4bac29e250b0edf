#include "formats/csv.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace veltrane::formats {

bool CsvFields(std::string_view line, std::vector<std::string>& fields, std::string* why) {
  fields.clear();
  auto fail = [&](const std::string& what) {
    if (why) *why = what;
    return false;
  };
  std::size_t at = 0;
  for (;;) {
    std::string field;
    const std::string number = std::to_string(fields.size() + 1);
    if (at < line.size() && line[at] == '"') {
      for (++at;; ++at) {
        if (at >= line.size()) {
          return fail("field " + number + " opens a quote that its line does not close (a line break inside a field is "
                      "not read)");
        }
        if (line[at] != '"') {
          field += line[at];
        } else if (at + 1 < line.size() && line[at + 1] == '"') {
          field += '"';  // a doubled quote stands for one
          ++at;
        } else {
          break;
        }
      }
      ++at;  // past the closing quote
      if (at < line.size() && line[at] != ',') return fail("field " + number + " has text after its closing quote");
    } else {
      const std::size_t comma = std::min(line.find(',', at), line.size());
      field.assign(line.substr(at, comma - at));
      if (field.find('"') != std::string::npos) return fail("field " + number + " holds a quote but is not quoted");
      at = comma;
    }
    fields.push_back(std::move(field));
    if (at >= line.size()) return true;
    ++at;  // past the comma: a comma at the end of the line is followed by an empty field
  }
}

std::vector<int> ColumnsByName(const std::vector<std::string>& names, const std::vector<std::string_view>& wanted) {
  std::vector<int> at;
  at.reserve(wanted.size());
  for (const std::string_view name : wanted) {
    const auto found = std::find(names.begin(), names.end(), name);
    at.push_back(found == names.end() ? -1 : static_cast<int>(found - names.begin()));
  }
  return at;
}

std::optional<bool> ParseTruth(std::string_view text, bool byValue) {
  if (text == "true" || (byValue && (text == "True" || text == "TRUE"))) return true;
  if (text == "false" || (byValue && (text == "False" || text == "FALSE"))) return false;
  return std::nullopt;
}

bool IsEmptyValue(std::string_view text, bool byValue) {
  return text.empty() || (byValue && (text == "NA" || text == "NaN"));
}

unsigned long long UnitsApart(double a, double b) {
  // The doubles in order as integers: the negative ones below zero, -0 and +0 on one place.
  auto place = [](double x) {
    const auto bits = std::bit_cast<uint64_t>(x);
    const auto magnitude = static_cast<int64_t>(bits & ~(uint64_t{1} << 63U));
    return (bits >> 63U) != 0 ? -magnitude : magnitude;
  };
  const int64_t pa = place(a), pb = place(b);
  return pa > pb ? static_cast<uint64_t>(pa) - static_cast<uint64_t>(pb) : static_cast<uint64_t>(pb) - static_cast<uint64_t>(pa);
}

namespace {

// Doubles this close are the same number read by a reader whose conversion is not correctly rounded.
constexpr unsigned long long kReaderUnits = 4;

// The power of ten of a text's last digit ("0.00193" gives -5, "1.5e3" gives 2); nothing when the text
// is not a plain decimal.
std::optional<int> LastDigitPower(std::string_view text) {
  std::size_t at = (!text.empty() && (text.front() == '-' || text.front() == '+')) ? 1 : 0;
  int afterPoint = 0;
  bool point = false, digits = false;
  for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
    if (text[at] == '.' && !point) {
      point = true;
    } else if (text[at] >= '0' && text[at] <= '9') {
      digits = true;
      if (point) ++afterPoint;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  int exponent = 0;
  if (at < text.size()) {
    std::string_view e = text.substr(at + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    const auto [end, ec] = std::from_chars(e.data(), e.data() + e.size(), exponent);
    if (e.empty() || ec != std::errc() || end != e.data() + e.size() || std::abs(exponent) > 400) return std::nullopt;
  }
  return exponent - afterPoint;
}

}  // namespace

bool AgreesWith(std::string_view text, double exact) {
  double read = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(read)) return false;
  if (UnitsApart(read, exact) <= kReaderUnits) return true;
  if (read == 0) return false;  // cut to no digit at all: it says nothing of the value
  const std::optional<int> last = LastDigitPower(text);
  if (!last) return false;
  // Cut to its digits, a text lies up to a unit of its last digit nearer 0 than the value; rounded, up
  // to half a unit either side.
  const double digit = std::pow(10.0, *last);
  const double slack =
      static_cast<double>(kReaderUnits) * (std::nextafter(std::fabs(exact), std::numeric_limits<double>::infinity()) - std::fabs(exact));
  const double outwards = exact < 0 ? exact - read : read - exact;
  return outwards > -digit - slack && outwards <= digit / 2 + slack;
}

bool CsvRow(std::string_view line, std::size_t expected, std::vector<std::string>& fields, std::string* why) {
  if (!CsvFields(line, fields, why)) return false;
  if (fields.size() == expected) return true;
  if (why) *why = std::to_string(fields.size()) + " fields where the header has " + std::to_string(expected);
  return false;
}

}  // namespace veltrane::formats
