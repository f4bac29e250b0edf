// The state file: what is written reads back as the same state, byte for byte, least significant byte
// first; every damaged, foreign, newer or impossible file is refused with what is wrong.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "formats/state_file.h"
#include "veltrane/simulation.h"

namespace veltrane::formats {
namespace {

// A small run, 30 cycles on: struck granules, turned flux granules.
std::string SavedRun(int64_t cycles = 30) {
  // The fixed layout request, seed 11 included, gives the tests one known run of 1,500 granules:
  // 500 flux and 1,000 free.
  auto sim = std::make_unique<Simulation>();
  sim->Layout({ValidateParameters({0.05, 0.025, 500, 1000}), Distribution::GradientRandom, 11});
  for (int64_t k = 0; k < cycles; ++k) sim->RunCycle();
  // The count of cycles goes in a second time as the cycles since the layout; both are 30 by
  // default, because the run starts at its layout.
  return StateBytes(StateOf(*sim, cycles, R"({"program":"test"})"));
}

// Where the fields lie (see docs/state-file.md): after the signature, version and length, the record
// and the four texts, each a 32-bit length and its bytes.
constexpr std::size_t kVersionAt = 19, kLengthAt = 23, kRecordAt = 31;
// Walks over the record and the four texts by their lengths, as their sizes vary. The record
// {"program":"test"} has 18 bytes, so the walk goes from 31 to 31 + 4 + 18 = 53 for the first
// text's length. Expects a whole file: the lengths are used as they stand.
std::size_t ValuesAt(const std::string& bytes) {
  std::size_t at = kRecordAt;
  for (int k = 0; k < 5; ++k) {
    uint32_t n = 0;
    // Through uint8_t first: where char is signed, a byte of 0x80 or more would otherwise spread
    // ones into the higher bits.
    for (int b = 0; b < 4; ++b) n |= uint32_t{static_cast<uint8_t>(bytes[at + b])} << (8 * b);
    at += 4 + n;
  }
  return at;
}
// kCount comes to 16 + 20 + 32 = 68; the count takes 4 bytes, so the granules begin 72 bytes after
// ValuesAt, 29 bytes each.
constexpr std::size_t kDiameter = 0, kFree = 16, kCount = 2 * 8 + 5 * 4 + 4 * 8;  // offsets from ValuesAt
// k counts from 0, the messages from 1: the place spoiled at k = 6 is reported as granule 7.
std::size_t GranuleAt(const std::string& bytes, std::size_t k) { return ValuesAt(bytes) + kCount + 4 + k * 29; }

// Overwrites in place, lowest byte first: 2 in 4 bytes becomes 02 00 00 00. The bytes must already
// be there, and the checksum stays as it was until Reseal.
void Put(std::string& bytes, std::size_t at, uint64_t v, int size) {
  for (int b = 0; b < size; ++b) bytes[at + b] = static_cast<char>(v >> (8 * b));
}
uint64_t Get(const std::string& bytes, std::size_t at, int size) {
  uint64_t v = 0;
  // Widened before the shift, since an 8-byte field needs shifts of up to 56 bits.
  for (int b = 0; b < size; ++b) v |= uint64_t{static_cast<uint8_t>(bytes[at + b])} << (8 * b);
  return v;
}
uint64_t BitsOf(double v) {
  // Copies the bits unchanged; converting the value would make 0.05 a plain 0.
  uint64_t b = 0;
  std::memcpy(&b, &v, 8);
  return b;
}
// The checksum made anew, as a writer of a wrong file would.
void Reseal(std::string& bytes) { Put(bytes, bytes.size() - 4, Crc32(std::string_view(bytes).substr(0, bytes.size() - 4)), 4); }

TEST(StateFile, ReadsBackAsTheSameStateAndTheSameBytes) {
  const std::string bytes = SavedRun();
  std::string why;
  const std::optional<StateFile> read = ReadState(bytes, &why);
  // Stops here on a refusal, as the lines below look into the result.
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->record, R"({"program":"test"})");
  EXPECT_EQ(read->texts.Free, "1000");
  EXPECT_EQ(read->texts.Diameter, "0.05");
  EXPECT_EQ(read->texts.Total, "1500");
  EXPECT_EQ(read->cyclesSinceLayout, 30);
  EXPECT_EQ(read->state.cycles, 30);
  // Without a strike the run would not test that collisions are kept.
  EXPECT_GT(read->state.collisions, 0);
  // Writing the state again also covers what is written but not compared above, such as each
  // granule's values.
  EXPECT_EQ(StateBytes(*read), bytes);
}

TEST(StateFile, NumbersLieLeastSignificantByteFirst) {
  const std::string bytes = SavedRun();
  // The carriage return is byte 15, which is where the "line ends changed" case below shortens the
  // signature.
  EXPECT_EQ(bytes.substr(0, kVersionAt), std::string("\x89VELTRANE STATE\r\n\x1a\n", 19));
  EXPECT_EQ(Get(bytes, kVersionAt, 4), kStateVersion);
  EXPECT_EQ(bytes[kVersionAt], '\x01');
  // The length counts the whole file, its own field and the checksum included.
  EXPECT_EQ(Get(bytes, kLengthAt, 8), bytes.size());
  EXPECT_EQ(Get(bytes, ValuesAt(bytes) + kDiameter, 8), BitsOf(0.05));
  EXPECT_EQ(Get(bytes, ValuesAt(bytes) + kFree, 4), 1000u);
  EXPECT_EQ(Get(bytes, bytes.size() - 4, 4), Crc32(std::string_view(bytes).substr(0, bytes.size() - 4)));
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the check value of CRC-32
}

// Cases that must get past the checksum end with Reseal. The truncated and version cases do
// without it, and still expect their own message rather than the checksum's.
TEST(StateFile, EveryDamagedOrImpossibleFileIsRefusedSayingWhy) {
  const std::string good = SavedRun();
  const struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    const char* said;
  } cases[] = {
      {"empty", [](std::string& b) { b.clear(); }, "not a Veltrane state file"},
      {"a picture", [](std::string& b) { b = "\x89PNG\r\n\x1a\n" + b.substr(8); }, "not a Veltrane state file"},
      {"a table", [](std::string& b) { b = "index,X,Y,Angle,Hit,IsFlux,DrawnX,DrawnY\n1,0,0.1,0,0,0,0,0\n"; }, "not a Veltrane state file"},
      {"line ends changed", [](std::string& b) { b.replace(15, 2, "\n"); }, "not a Veltrane state file"},
      {"the signature only", [](std::string& b) { b.resize(19); }, "truncated (19 bytes)"},
      {"cut in the granules", [](std::string& b) { b.resize(b.size() - 1000); }, "truncated"},
      {"cut before the checksum", [](std::string& b) { b.resize(b.size() - 4); }, "truncated"},
      {"bytes after the end", [](std::string& b) { b += "xy"; }, "2 bytes after its end"},
      {"a byte changed", [](std::string& b) { b[b.size() / 2] ^= 0x10; }, "checksum does not match"},
      {"the checksum changed", [](std::string& b) { b.back() ^= 1; }, "checksum does not match"},
      {"version 0", [](std::string& b) { Put(b, kVersionAt, 0, 4); }, "not a Veltrane state file (version 0)"},
      {"a newer version", [](std::string& b) { Put(b, kVersionAt, 2, 4); }, "newer Veltrane (state file version 2"},
      {"diameter out of range", [](std::string& b) { Put(b, ValuesAt(b) + kDiameter, BitsOf(0.5), 8); Reseal(b); },
       "diameter 0.5 is out of range"},
      {"a granule outside the world", [](std::string& b) { Put(b, GranuleAt(b, 6), BitsOf(-20.0), 8); Reseal(b); },
       "granule 7 lies outside the world (-20"},
      {"fewer granules than named", [](std::string& b) { b.erase(GranuleAt(b, 0), 29); Put(b, kLengthAt, b.size(), 8); Reseal(b); },
       "counts do not add up"},
      {"a count not the total", [](std::string& b) { Put(b, GranuleAt(b, 0) - 4, 1499, 4); b.erase(GranuleAt(b, 0), 29);
                                                     // With the count lowered to 1499 to match the
                                                     // granules left, the refusal comes from the total of
                                                     // 1500 instead. Reseal comes last because the
                                                     // checksum covers the count and the length.
                                                     Put(b, kLengthAt, b.size(), 8); Reseal(b); },
       "1500 granules in use, but 1499"},
      {"a text that is not the value", [](std::string& b) { b[kRecordAt + 4 + 18 + 4 + 3] = '1'; Reseal(b); },
       "do not give the values in use"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that no damage carries over to the next.
    std::string bytes = good;
    c.spoil(bytes);
    std::string why;
    EXPECT_FALSE(ReadState(bytes, &why)) << c.what;
    EXPECT_NE(why.find(c.said), std::string::npos) << c.what << ": said \"" << why << "\"";
  }
  std::string why;
  EXPECT_TRUE(ReadState(good, &why)) << why;  // the fixture itself is sound
}

TEST(StateFile, ARefusalNamesTheFile) {
  // The space in the path shows why the message puts it in quotes.
  EXPECT_EQ(StateRefusal("/tmp/a b.veltrane-state", "it is truncated (3 bytes)"),
            "Cannot open state file \"/tmp/a b.veltrane-state\": it is truncated (3 bytes)");
}

}  // namespace
}  // namespace veltrane::formats
