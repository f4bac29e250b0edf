#pragma once
// A sweep's blocks table, NAME.blocks.csv beside NAME.csv: one row for each run and block, the run's
// columns as its row in the sweep table has them, then the block's (formats/time_blocks.h). Read back
// as the sweep table is: this program's own lines by their text, a table another program wrote back
// (pandas with its index column, R, Excel) by its columns' names and by value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/sweep_table.h"
#include "formats/time_blocks.h"

namespace veltrane::blocks_table {

inline constexpr char kHeader[] =
    "run,free,flux,diameter,step,total,distribution,seed,cycles,warmup,block,first_cycle,last_cycle,strikes,"
    "strikes_per_1000_cycles,strikes_per_flux_per_cycle,flux_heading";
inline constexpr std::size_t kColumnCount = 17;

struct Line {
  sweep::PlannedRun run;  // its blocks and tolerance are not in the table: left at their defaults
  int64_t block = 0;      // from 1
  Block values;
};

// Whether a header's names are those of a blocks table (it names its blocks' cycles).
bool IsHeader(const std::vector<std::string>& names);

// Where each column stands in a table's lines: this program's own order, or found by name.
class Columns {
 public:
  Columns();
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
// its rates those of its strikes (kept as the counts give them), the heading empty or within 0 to pi.
std::optional<Line> ParseLine(const std::string& text, const Columns& columns = {}, std::string* why = nullptr);

}  // namespace veltrane::blocks_table
