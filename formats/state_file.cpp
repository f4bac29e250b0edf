/*
 * Turns a run's state into the bytes of a state file and back. StateOf takes a snapshot of a
 * simulation, StateBytes lays it out, and ReadState takes it apart again, so those two must keep
 * the same fields in the same order and widths. The layout is a head (signature, version, length),
 * the texts, the numbers, one fixed-size block for each granule and a closing CRC-32. ReadState
 * works from the outside in: head, length and checksum, then the sizes, and last whether the
 * values make a possible run.
 */
#include "formats/state_file.h"

#include <array>
#include <cstring>

#include "veltrane/number_text.h"

namespace veltrane::formats {

namespace {

// Marks the file as ours, and a transfer that changed line ends or cut at a Ctrl+Z as such: the
// first byte is not ASCII, then the name, CR LF, Ctrl+Z, LF (as PNG's signature does).
constexpr std::string_view kSignature{"\x89VELTRANE STATE\r\n\x1a\n", 19};
// Signature, version and the file's length: what tells a reader what it holds before anything else.
constexpr std::size_t kHeadBytes = kSignature.size() + 4 + 8;
// x, y and angle as doubles, the 4-byte hit and the 1-byte flux flag: 29 bytes. It must change
// together with the granule loops in StateBytes and ReadState.
constexpr std::size_t kGranuleBytes = 3 * 8 + 4 + 1;
constexpr std::size_t kMostTextBytes = 4 * 1000;  // a box's 1,000 characters, each up to 4 bytes
constexpr std::size_t kMostRecordBytes = 1u << 20U;

// The bit pattern itself, so a double comes back unchanged and 0.0 differs from -0.0 when
// ReadState compares. memcpy does this without breaking the aliasing rules.
uint64_t Bits(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
double Double(uint64_t bits) {
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Appends numbers by shifting, least significant byte first, so the processor's own byte order
// plays no part: U32(258) gives the bytes 2, 1, 0, 0. A text goes in as its length in bytes and
// then the bytes, with no terminator.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) U8(static_cast<uint8_t>(v >> (8 * k)));
  }
  void U64(uint64_t v) {
    for (int k = 0; k < 8; ++k) U8(static_cast<uint8_t>(v >> (8 * k)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void F64(double v) { U64(Bits(v)); }
  void Text(std::string_view t) {
    U32(static_cast<uint32_t>(t.size()));
    out_ += t;
  }
  void Raw(std::string_view t) { out_ += t; }
  std::string& Bytes() { return out_; }

 private:
  std::string out_;
};

// Reads from the front; once past the end every read gives 0 and ok() is false.
class Reader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader.
  explicit Reader(std::string_view bytes) : in_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t At() const { return at_; }
  uint8_t U8() {
    if (at_ >= in_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint8_t>(in_[at_++]);
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{U8()} << (8 * k);
    return v;
  }
  uint64_t U64() {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= uint64_t{U8()} << (8 * k);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  double F64() { return Double(U64()); }
  // A text of at most `most` bytes; false when longer or past the end.
  bool Text(std::size_t most, std::string* out) {
    const uint32_t n = U32();
    // n is compared with what is left rather than added to at_, so a huge length cannot wrap
    // around; at_ never passes the end, so the subtraction cannot either. ok_ comes first because
    // a length cut short reads as a smaller number.
    if (!ok_ || n > most || n > in_.size() - at_) return ok_ = false;
    out->assign(in_.substr(at_, n));
    at_ += n;
    return true;
  }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// For each byte value, the result of shifting its 8 bits through the reflected CRC-32 polynomial.
// The table is built at compile time and lets Crc32 do one lookup per byte.
constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = CrcTable();

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The register starts as all ones and is inverted at the end, so leading zero bytes change the
// result. Empty input gives 0, and "123456789" gives 0xCBF43926.
uint32_t Crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFU;
  for (const char b : bytes) c = kCrcTable[(c ^ static_cast<uint8_t>(b)) & 0xFFU] ^ (c >> 8U);
  return c ^ 0xFFFFFFFFU;
}

StateFile StateOf(const Simulation& sim, int64_t cyclesSinceLayout, std::string record) {
  StateFile f;
  f.record = std::move(record);
  f.state = sim.Save();
  const Parameters& p = f.state.parameters;
  // The decimals are exact and use "." because ReadState parses these texts again and refuses a
  // file whose texts give other bits than the stored values.
  f.texts = {std::to_string(p.FreeCount), std::to_string(p.FluxCount), ExactDecimal(p.Diameter, "."),
             ExactDecimal(p.Step, "."), std::to_string(p.TotalCount)};
  f.cyclesSinceLayout = cyclesSinceLayout;
  return f;
}

std::string StateBytes(const StateFile& f) {
  Writer w;
  w.Raw(kSignature);
  w.U32(kStateVersion);
  w.U64(0);  // the length, written below
  w.Text(f.record);
  // The total's text is not stored; ReadState makes it again from TotalCount.
  for (const std::string* t : {&f.texts.Free, &f.texts.Flux, &f.texts.Diameter, &f.texts.Step}) w.Text(*t);
  const SimulationState& s = f.state;
  w.F64(s.parameters.Diameter);
  w.F64(s.parameters.Step);
  w.I32(s.parameters.FreeCount);
  w.I32(s.parameters.FluxCount);
  w.I32(s.parameters.TotalCount);
  w.I32(NumberOf(s.distribution));
  w.I32(s.cycles);
  w.I64(s.collisions);
  w.I64(f.cyclesSinceLayout);
  w.U64(s.seed);
  w.U64(s.draws);
  // x sets the number of granules, and y must be at least as long. A shorter angle, hit or isFlux
  // is filled up with zeros, so each block keeps its 29 bytes.
  const std::size_t n = s.x.size();
  w.U32(static_cast<uint32_t>(n));
  for (std::size_t k = 0; k < n; ++k) {
    w.F64(s.x[k]);
    w.F64(s.y[k]);
    w.F64(k < s.angle.size() ? s.angle[k] : 0.0);
    w.I32(k < s.hit.size() ? s.hit[k] : 0);
    w.U8(k < s.isFlux.size() ? s.isFlux[k] : 0);
  }
  std::string& out = w.Bytes();
  // Adds the 4 bytes of the checksum still to come. The length replaces the zeros at bytes 23 to
  // 30 before the checksum is taken, since the checksum covers it too.
  const uint64_t length = out.size() + 4;
  for (int k = 0; k < 8; ++k) out[kSignature.size() + 4 + static_cast<std::size_t>(k)] = static_cast<char>(length >> (8 * k));
  w.U32(Crc32(out));
  return out;
}

std::optional<StateFile> ReadState(std::string_view bytes, std::string* why) {
  auto refuse = [&](std::string text) -> std::optional<StateFile> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  // Compares only as many bytes as there are, so a file cut within its signature is called
  // truncated below, while an empty one is no state file.
  const std::size_t have = std::min(bytes.size(), kSignature.size());
  if (bytes.substr(0, have) != kSignature.substr(0, have) || bytes.empty()) {
    return refuse("it is not a Veltrane state file");
  }
  if (bytes.size() < kHeadBytes) return refuse("it is truncated (" + Count(bytes.size(), "byte", "bytes") + ")");
  Reader head(bytes.substr(kSignature.size()));
  const uint32_t version = head.U32();
  const uint64_t length = head.U64();
  if (version == 0) return refuse("it is not a Veltrane state file (version 0)");
  // Comes before the length and the checksum, so that a newer file is reported as newer even if
  // its layout differs.
  if (version > kStateVersion) {
    return refuse("it was written by a newer Veltrane (state file version " + std::to_string(version) +
                  "; this one reads version " + std::to_string(kStateVersion) + ")");
  }
  if (length > bytes.size()) {
    return refuse("it is truncated (" + Count(bytes.size(), "byte", "bytes") + " of " + std::to_string(length) + ")");
  }
  if (length < bytes.size()) {
    return refuse("it has " + Count(bytes.size() - static_cast<std::size_t>(length), "byte", "bytes") + " after its end");
  }
  // The length equals the size by now. At least 31 bytes of head and 4 of checksum keep the substr
  // calls below within the bytes.
  if (length < kHeadBytes + 4) return refuse("it is damaged (a length of " + std::to_string(length) + " bytes)");
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader tail(bytes.substr(body.size()));
  if (tail.U32() != Crc32(body)) return refuse("it is damaged (its checksum does not match its contents)");

  // The checksum holds: what follows can be wrong only as written.
  Reader r(body.substr(kHeadBytes));
  StateFile f;
  bool texts = r.Text(kMostRecordBytes, &f.record);
  for (std::string* t : {&f.texts.Free, &f.texts.Flux, &f.texts.Diameter, &f.texts.Step}) texts = texts && r.Text(kMostTextBytes, t);
  if (!texts) return refuse("it is damaged (a text runs past its end)");
  SimulationState& s = f.state;
  s.parameters.Diameter = r.F64();
  s.parameters.Step = r.F64();
  s.parameters.FreeCount = r.I32();
  s.parameters.FluxCount = r.I32();
  s.parameters.TotalCount = r.I32();
  s.distribution = static_cast<Distribution>(r.I32());
  s.cycles = r.I32();
  s.collisions = r.I64();
  f.cyclesSinceLayout = r.I64();
  s.seed = r.U64();
  s.draws = r.U64();
  const uint32_t n = r.U32();
  // One test covers all the numbers above, because ok() stays false after the first read past the
  // end.
  if (!r.ok()) return refuse("it is damaged (it ends within its counts)");
  const std::size_t left = body.size() - kHeadBytes - r.At();
  // Settled before the vectors are resized, so a false count cannot claim memory the file does not
  // account for. The division keeps the product from overflowing where size_t has 32 bits; the
  // product then refuses left-over bytes: 2 granules need exactly 58.
  if (left / kGranuleBytes < n || left != std::size_t{n} * kGranuleBytes) {
    return refuse("the counts do not add up: it holds " + Count(left, "byte", "bytes") + " of granules, not the " +
                  std::to_string(n) + " it names");
  }
  s.x.resize(n);
  s.y.resize(n);
  s.angle.resize(n);
  s.hit.resize(n);
  s.isFlux.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    s.x[k] = r.F64();
    s.y[k] = r.F64();
    s.angle[k] = r.F64();
    s.hit[k] = r.I32();
    s.isFlux[k] = r.U8();
  }
  if (std::string bad = Simulation::CheckState(s); !bad.empty()) return refuse(bad);
  if (f.cyclesSinceLayout < 0) return refuse("the cycles since the layout, " + std::to_string(f.cyclesSinceLayout) + ", are negative");
  // The texts give the values in use.
  ParameterTexts read = f.texts;
  // Works on the copy, so f.texts keeps the texts as stored whatever the call does to its
  // argument.
  const Parameters p = ValidateParameterTexts(read, ".", ",");
  if (Bits(p.Diameter) != Bits(s.parameters.Diameter) || Bits(p.Step) != Bits(s.parameters.Step) ||
      p.FreeCount != s.parameters.FreeCount || p.FluxCount != s.parameters.FluxCount) {
    return refuse("its texts (" + f.texts.Free + ", " + f.texts.Flux + ", " + f.texts.Diameter + ", " + f.texts.Step +
                  ") do not give the values in use");
  }
  f.texts.Total = std::to_string(s.parameters.TotalCount);
  return f;
}

std::string StateRefusal(std::string_view name, std::string_view why) {
  return "Cannot open state file \"" + std::string(name) + "\": " + std::string(why);
}

}  // namespace veltrane::formats
