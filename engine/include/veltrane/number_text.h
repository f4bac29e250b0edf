#pragma once
// Numbers as people type and read them in the parameter boxes.
//
// Decimal numbers use a decimal separator given by the caller (the user's locale in the window, "."
// in the C locale). Reading accepts the whole text only: optional blanks around it, an optional sign,
// digits with at most one decimal separator, an optional exponent. Group separators, "inf", "nan",
// hexadecimal forms and values beyond the range of a double do not convert.
// Writing uses the general format with at most 15 significant digits and no trailing zeros
// ("0.01", "0.005", "0.00025"), the way printf's "%.15g" does, with the caller's separator.
//
// Integers are signed 32-bit decimal numbers; a value outside that range does not convert.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalSeparator);
std::optional<int32_t> ParseInteger(std::string_view text);
// A count as a person types it: an integer as above, or one whose digits are grouped in threes with
// the given group separator ("49,500", "49.500"; never "4,95,00"). An empty separator groups nothing.
std::optional<int32_t> ParseCount(std::string_view text, std::string_view groupSeparator);

std::string FormatDecimal(double value, std::string_view decimalSeparator);
// A text that reads back as exactly this value: FormatDecimal's where it does (nearly always), else 17
// significant digits (a box shows at most 15, so a value typed with more reads back otherwise). For
// the commands and links that must repeat a run exactly.
std::string ExactDecimal(double value, std::string_view decimalSeparator);
std::string FormatInteger(int64_t value);

}  // namespace veltrane
