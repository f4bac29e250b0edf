#include "veltrane/simulation.h"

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

Simulation::Simulation()
    : gridEntry_(static_cast<std::size_t>(MaxParticles)), gridEntryCell_(static_cast<std::size_t>(MaxParticles)),
      cycleCodes_(kSlots),
      fluxVelocityAngle_(kFlux), fluxCell_(kFlux), fluxByCell_(kFlux) {}

std::size_t Simulation::MemoryBytes() const {
  const auto& P = Particles;
  return sizeof(*this) + Bytes(P.X) + Bytes(P.Y) + Bytes(P.VX) + Bytes(P.VY) + Bytes(P.Angle) + Bytes(P.DrawnX) +
         Bytes(P.DrawnY) + Bytes(P.Hit) + Bytes(P.IsFlux) + Bytes(gridEntry_) + Bytes(gridEntryCell_) + Bytes(cycleCodes_) +
         Bytes(fluxVelocityAngle_) + Bytes(fluxCell_) + Bytes(fluxByCell_);
}

}  // namespace veltrane
