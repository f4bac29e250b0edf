/*
 * Hands a thread setting to the simulation, words the refusal of a strict run and packs a run's
 * parameters into JSON; the three functions share no state.
 */
#include "runs/run_setup.h"

#include <QString>

namespace veltrane::runs {

void ChooseThreads(Simulation& sim, int32_t threads) {
  if (threads == 0) {
    sim.SetThreadsAuto();
  } else {
    sim.SetThreads(threads);
  }
}

std::string StrictRefusal(const std::vector<std::string>& corrections) {
  std::string all;
  // The separator goes before each correction but the first: "a" and "b" give "2 corrections of
  // the texts; nothing is run: a; b".
  for (const std::string& c : corrections) all += (all.empty() ? "" : "; ") + c;
  return std::to_string(corrections.size()) + " correction" + (corrections.size() == 1 ? "" : "s") +
         " of the texts; nothing is run: " + all;
}

QJsonObject ParametersRecord(const ParameterTexts& texts, Distribution distribution, uint64_t seed, int64_t cycles) {
  // The four parameters stay texts, so no digit is lost to a conversion to double.
  return {{"free", QString::fromStdString(texts.Free)},
          {"flux", QString::fromStdString(texts.Flux)},
          {"diameter", QString::fromStdString(texts.Diameter)},
          {"step", QString::fromStdString(texts.Step)},
          {"distribution", NumberOf(distribution)},
          {"seed", QString::number(seed)},
          {"cycles", static_cast<qint64>(cycles)}};
}

}  // namespace veltrane::runs
