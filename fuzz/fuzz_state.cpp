// The state file's reader on any bytes: it must never crash, a refusal always says why, and a file it
// takes must be a state the engine restores and must write back as the very bytes read.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "formats/state_file.h"
#include "veltrane/simulation.h"

using namespace veltrane;

// Most changes to a file break its checksum, which the reader looks at before anything else: half of
// the mutated inputs have their length and checksum made anew, so that the fields behind them are read.
extern "C" std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t most);
extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* data, std::size_t size, std::size_t most, unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, most);
  constexpr std::size_t kLengthAt = 23, kHead = 31;
  if ((seed & 1U) != 0 || size < kHead + 4) return size;
  for (std::size_t k = 0; k < 8; ++k) data[kLengthAt + k] = static_cast<uint8_t>(uint64_t{size} >> (8 * k));
  const uint32_t crc = formats::Crc32(std::string_view(reinterpret_cast<const char*>(data), size - 4));
  for (std::size_t k = 0; k < 4; ++k) data[size - 4 + k] = static_cast<uint8_t>(crc >> (8 * k));
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<formats::StateFile> file = formats::ReadState(bytes, &why);
  if (!file) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (formats::StateBytes(*file) != bytes) std::abort();
  static const auto sim = std::make_unique<Simulation>();
  if (!sim->Restore(file->state).empty()) std::abort();
  sim->RunCycle();  // and it runs
  return 0;
}
