#pragma once
// A sweep's blocks table, NAME.blocks.csv beside NAME.csv: one row for each run and block, the run's
// columns as its row in the sweep table has them, then the block's fields (formats/time_blocks.h, by
// their names there). Read back as the sweep table is: this program's own lines by their text, a
// table another program wrote back (pandas with its index column, R, Excel) by its columns' names and
// by value; tables written before the repeat strikes were counted, without that column, as they are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/sweep_table.h"
#include "formats/time_blocks.h"

namespace veltrane::blocks_table {

// The run's columns, then the block's number (from 1), then the block's fields.
inline constexpr std::array<const char*, 11> kRunColumnNames = {
    "run", "free", "flux", "diameter", "step", "total", "distribution", "seed", "cycles", "warmup", "block"};
inline constexpr std::size_t kColumnCount = kRunColumnNames.size() + block_field::kCount;

namespace detail {
constexpr std::size_t Length(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}
// The header with every block field, or without the repeat strikes (the last).
template <bool kWithRepeats>
constexpr std::size_t HeaderSize() {
  std::size_t n = 0;
  for (const char* c : kRunColumnNames) n += Length(c) + 1;
  for (std::size_t f = 0; f < block_field::kCount; ++f) {
    if (kWithRepeats || f != block_field::kRepeatStrikes) n += Length(kBlockFields[f].name) + 1;
  }
  return n;  // a comma after each but the last, and the NUL
}
template <bool kWithRepeats>
constexpr std::array<char, HeaderSize<kWithRepeats>()> Joined() {
  std::array<char, HeaderSize<kWithRepeats>()> out{};
  std::size_t at = 0;
  auto put = [&](const char* name) {
    if (at > 0) out[at++] = ',';
    for (const char* p = name; *p != '\0'; ++p) out[at++] = *p;
  };
  for (const char* c : kRunColumnNames) put(c);
  for (std::size_t f = 0; f < block_field::kCount; ++f) {
    if (kWithRepeats || f != block_field::kRepeatStrikes) put(kBlockFields[f].name);
  }
  return out;
}
inline constexpr auto kHeaderText = Joined<true>();
inline constexpr auto kHeaderTextBefore = Joined<false>();
}  // namespace detail
inline constexpr const char* kHeader = detail::kHeaderText.data();
inline constexpr const char* kHeaderBeforeRepeats = detail::kHeaderTextBefore.data();

struct Line {
  sweep::PlannedRun run;  // its blocks are not in the table: left at their default
  int64_t block = 0;      // from 1
  Block values;
};

// Whether a header's names are those of a blocks table (it names its blocks' cycles).
bool IsHeader(const std::vector<std::string>& names);

// Where each column stands in a table's lines: this program's own order (with the repeat strikes or
// before them), or found by name.
class Columns {
 public:
  Columns() : Columns(true) {}
  explicit Columns(bool withRepeats);
  bool HasRepeats() const { return at_[kColumnCount - 1] >= 0; }
  // A header; nothing, with the missing column named in `why`, when it lacks one. byValue: its lines
  // are read by value even under this program's own header.
  static std::optional<Columns> FromHeader(const std::string& header, std::string* why, bool byValue = false);
  std::size_t At(std::size_t c) const { return static_cast<std::size_t>(at_[c]); }
  std::size_t Fields() const { return fields_; }
  bool ByValue() const { return byValue_; }

 private:
  std::array<int, kColumnCount> at_{};
  std::size_t fields_ = kColumnCount;
  bool byValue_ = false;
};

std::string FormatLine(const sweep::PlannedRun& run, int64_t block, const Block& values);  // with its newline
// A line read back; nothing when it is not one, with the column at fault named in `why`: the run's
// columns as a sweep table's row has them, whole counts, the block within the run's measured window,
// its rates those of its strikes (kept as the counts give them), the heading empty or within 0 to pi,
// the repeat strikes (where the table has them) empty or a count up to the strikes.
std::optional<Line> ParseLine(const std::string& text, const Columns& columns = {}, std::string* why = nullptr);

}  // namespace veltrane::blocks_table
