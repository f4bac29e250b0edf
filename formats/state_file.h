#pragma once
// The state file (.veltrane-state): a run saved so that it can be picked up where it stands, in the
// window, the page, the batch tool or Python, and continued bit for bit. Every number is stored
// exactly, least significant byte first, whatever the processor; docs/state-file.md gives the layout.
// No Qt: the page reads and writes it with the same code, compiled to WebAssembly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane::formats {

// The format's version this program writes, and the newest it reads.
inline constexpr uint32_t kStateVersion = 1;
// The file's name ends so.
inline constexpr char kStateSuffix[] = ".veltrane-state";
// The most bytes a state file can have (50,000 granules and the longest texts and record), so that a
// reader knows what to refuse before reading it whole.
inline constexpr std::size_t kStateMostBytes = 4u << 20U;

struct StateFile {
  std::string record;     // how it was made: a JSON object, as the record beside every output
  ParameterTexts texts;   // the texts in use, decimals with "." (read back, they give the values)
  SimulationState state;  // the engine's
  int64_t cyclesSinceLayout = 0;
};

// The state of `sim`, `cyclesSinceLayout` cycles on from its layout, with its texts made from the
// values in use and the record given.
StateFile StateOf(const Simulation& sim, int64_t cyclesSinceLayout, std::string record);

// The file's bytes.
std::string StateBytes(const StateFile& file);

// The file read from its bytes, or nothing and *why set to what is wrong with it (truncated, damaged,
// not a state file, of a newer version, or a state no run can be in). A state read is one that
// Simulation::Restore takes.
std::optional<StateFile> ReadState(std::string_view bytes, std::string* why);

// The one message of a state file refused: Cannot open state file "NAME": WHY.
std::string StateRefusal(std::string_view name, std::string_view why);

// CRC-32 (the one of zip and PNG) of the bytes.
uint32_t Crc32(std::string_view bytes);

}  // namespace veltrane::formats
