#include <thread>

#include "internals.h"

namespace veltrane {

namespace {
constexpr auto kSlots = static_cast<std::size_t>(MaxParticles) + 1;
constexpr auto kFlux = static_cast<std::size_t>(MaxFluxCount);

template <class T>
std::size_t Bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}
}  // namespace

ParticleTable::ParticleTable()
    : X(kSlots), Y(kSlots), VX(kSlots), VY(kSlots), Angle(kSlots), DrawnX(kSlots), DrawnY(kSlots), Hit(kSlots),
      IsFlux(kSlots) {}

TParticle ParticleTable::Record(int32_t i) const {
  const auto s = static_cast<std::size_t>(i);
  return {X[s], Y[s], DrawnX[s], DrawnY[s], Angle[s], VX[s], VY[s], Hit[s], IsFlux[s]};
}

detail::Internals::Internals(Simulation& owner)
    : sim(owner), P(owner.particles_), gridEntry(static_cast<std::size_t>(MaxParticles)),
      gridEntryCell(static_cast<std::size_t>(MaxParticles)), cycleCodes(kSlots), fluxVelocityAngle(kFlux),
      fluxCell(kFlux), fluxOrder(kFlux), fluxByCell(kFlux), stretches(1), strikeWith(kSlots), parts(1) {
  // A wrapped granule's Hit is cleared wherever it lands; the cycle adds the tests where flux granules are.
  for (std::size_t code = detail::kWrappedFlag; code < attention.size(); ++code) attention[code] = detail::kClearHit;
}

std::size_t detail::Internals::Bytes() const {
  return sizeof(*this) + veltrane::Bytes(gridEntry) + veltrane::Bytes(gridEntryCell) + veltrane::Bytes(cycleCodes) +
         veltrane::Bytes(fluxVelocityAngle) + veltrane::Bytes(fluxCell) + veltrane::Bytes(fluxOrder) +
         veltrane::Bytes(fluxByCell) + veltrane::Bytes(strikeWith) + veltrane::Bytes(parts) + veltrane::Bytes(stretches);
}

Simulation::Simulation() : in_(std::make_unique<detail::Internals>(*this)) {}
Simulation::~Simulation() = default;

namespace {

void Size(detail::Internals& in, int32_t threads, bool adaptive) {
  if (threads <= 0) threads = Simulation::ProcessorCount();
  in.pool.Resize(threads);
  in.parts = std::vector<detail::Part>(static_cast<std::size_t>(in.pool.Threads()));
  in.stretches = std::vector<detail::Internals::Stretch>(static_cast<std::size_t>(in.pool.Threads() + 1) / 2);
  in.choice.Reset(in.pool.Threads(), adaptive);
}

}  // namespace

void Simulation::SetThreads(int32_t threads) { Size(*in_, threads, false); }
void Simulation::SetThreadsAuto(int32_t most) { Size(*in_, most, true); }

int32_t Simulation::Threads() const { return in_->pool.Threads(); }
const ThreadChoice& Simulation::Choice() const { return in_->choice; }

int32_t Simulation::ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(n);
}

std::size_t Simulation::MemoryBytes() const {
  const auto& P = particles_;
  return sizeof(*this) + Bytes(P.X) + Bytes(P.Y) + Bytes(P.VX) + Bytes(P.VY) + Bytes(P.Angle) + Bytes(P.DrawnX) +
         Bytes(P.DrawnY) + Bytes(P.Hit) + Bytes(P.IsFlux) + in_->Bytes();
}

}  // namespace veltrane
