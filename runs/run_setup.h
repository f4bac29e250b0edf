#pragma once
// What every front end does around a run, done once here: the threads a simulation shares its cycles
// among, the refusal of a strict run whose texts need correcting, and the parameters object of the
// record of how a run's files were made.

#include <QJsonObject>

#include <cstdint>
#include <string>
#include <vector>

#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {

// 0: auto (as many of the processors given as are measured to pay, see ThreadChoice); n: n threads.
void ChooseThreads(Simulation& sim, int32_t threads);

// Why a strict run is refused: how many corrections its texts need, and each in the window's words.
std::string StrictRefusal(const std::vector<std::string>& corrections);

// {"free", "flux", "diameter", "step" (the texts in use), "distribution", "seed" (a text: it may exceed
// 2^53), "cycles"}.
QJsonObject ParametersRecord(const ParameterTexts& texts, Distribution distribution, uint64_t seed, int64_t cycles);

}  // namespace veltrane::runs
