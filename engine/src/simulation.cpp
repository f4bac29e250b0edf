/*
 * Sizes a simulation's particle storage and threads, and adds up the memory it holds. Both thread
 * setters go through SizeFor, which resizes the pool first and then fits the per-thread parts, the
 * scheduler and the thread choice to it.
 */
#include "veltrane/processors.h"

#include "internals.h"

namespace veltrane {

namespace {
// Granules are numbered from 1, so slot 0 is spare and index MaxParticles is still in range.
constexpr auto kSlots = static_cast<std::size_t>(MaxParticles) + 1;

// Counts capacity, not size, because reserved room is held too; the vector object itself falls
// under its owner's sizeof.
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

detail::Internals::Internals(Simulation& owner) : sim(owner), P(owner.particles_), noted(kSlots), parts(1),
      rowWord(kSlots) {
  scheduler.Resize(1);
}

std::size_t detail::Internals::Bytes() const {
  std::size_t copies = 0;
  for (const Part& part : parts) copies += part.marks.Bytes();
  return sizeof(*this) + grid.Bytes() + flux.Bytes() + veltrane::Bytes(noted) + veltrane::Bytes(parts) + copies +
         veltrane::Bytes(rowWord) + scheduler.Bytes();
}

// Zero or less asks for as many threads as ProcessorCount gives.
void detail::Internals::SizeFor(int32_t threads, bool adaptive) {
  if (threads <= 0) threads = Simulation::ProcessorCount();
  // A choice among the ladder's numbers makes no more threads than it can use.
  if (adaptive) threads = ThreadChoice::MostOnLadder(threads);
  // The pool clamps the request to its own limits, so the steps below must read pool.Threads(),
  // not threads.
  pool.Resize(threads);
  parts = std::vector<Part>(static_cast<std::size_t>(pool.Threads()));
  scheduler.Resize(pool.Threads());
  choice.Reset(pool.Threads(), adaptive);
}

Simulation::Simulation() : in_(std::make_unique<detail::Internals>(*this)) {}
Simulation::~Simulation() = default;

void Simulation::SetThreads(int32_t threads) { in_->SizeFor(threads, false); }
void Simulation::SetThreadsAuto(int32_t most) { in_->SizeFor(most, true); }

int32_t Simulation::Threads() const { return in_->pool.Threads(); }
const ThreadChoice& Simulation::Choice() const { return in_->choice; }

int32_t Simulation::ProcessorCount() { return ProcessorsGiven(); }

std::size_t Simulation::MemoryBytes() const {
  const auto& P = particles_;
  return sizeof(*this) + Bytes(P.X) + Bytes(P.Y) + Bytes(P.VX) + Bytes(P.VY) + Bytes(P.Angle) + Bytes(P.DrawnX) +
         Bytes(P.DrawnY) + Bytes(P.Hit) + Bytes(P.IsFlux) + in_->Bytes();
}

}  // namespace veltrane
