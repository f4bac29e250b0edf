#pragma once
// Tables as other programs write them back (RFC 4180 CSV), read alike wherever this program reads a
// table: a field may be quoted, a quote inside it doubled ("a ""b"""), a comma inside it kept; a header
// may be quoted too (R's write.csv). The line reader (formats/line_reader.h) takes off a UTF-8 byte
// order mark and the CR of a CRLF line end (Excel). A record stands on one line: a quoted field that
// holds a line break is refused with its line named, since no table of this program holds one and a
// reader that took it would read every later line number wrong. This program's own writers quote
// nothing, so their bytes are as before.
//
// Also here: finding a table's columns by their names (pandas and R write them in any order, with an
// index column beside), the booleans and the empty values other programs write, and a rate written
// back by another program compared with the one its counts give.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/numbers.h"

namespace veltrane::formats {

// The fields of one line. False, with why, when the line is not a CSV record: a quote inside an
// unquoted field, text between a closing quote and the next comma, a quoted field not closed on its line.
bool CsvFields(std::string_view line, std::vector<std::string>& fields, std::string* why = nullptr);
// A line of a table whose header has `expected` fields: its fields, or false with why (the line's own
// fault, or how many fields it has against the header's).
bool CsvRow(std::string_view line, std::size_t expected, std::vector<std::string>& fields, std::string* why);

// Where each of the wanted names stands among a header's names (the first of them where one is given
// twice), -1 where it is missing.
std::vector<int> ColumnsByName(const std::vector<std::string>& names, const std::vector<std::string_view>& wanted);

// A whole number as this program writes it; read by value, also as another program writes a whole
// number that passed through a floating-point column ("345.0", "3.45e2").
template <class T>
bool ParseCount(std::string_view text, T& out, bool byValue) {
  if (ParseWhole(text, out)) return true;
  if (!byValue || text.empty() || text.front() == '-') return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Whole, not below 0, and within T and the doubles' whole numbers (2^53), before it is converted.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v != std::floor(v) || v < 0 ||
      v >= 9007199254740992.0 || v > static_cast<double>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(v);
  return true;
}

// A truth value: true and false as this program writes them; read by value, also True and False
// (pandas) and TRUE and FALSE (R, Excel).
std::optional<bool> ParseTruth(std::string_view text, bool byValue);

// An empty value: nothing; read by value, also R's NA and NaN, which other programs write for a value
// they do not have.
bool IsEmptyValue(std::string_view text, bool byValue);

// A number read back from a table written by another program, against the value the table's counts
// give: the same to the digits the text shows, rounded or cut there (R and Excel write 15 significant
// digits; pandas' default reader keeps about 16 decimals of a long one, cutting the rest, and is a unit
// off in the last place of others), and within a few units in the last place of a double beyond them.
// False when the text is not a finite number.
bool AgreesWith(std::string_view text, double exact);

// The number of doubles between a and b (both finite), 0 when they are equal: a distance in units in
// the last place.
unsigned long long UnitsApart(double a, double b);

}  // namespace veltrane::formats
