#pragma once
// The processors a run may use: the ones the system gives this process, not every processor of the
// machine. Every part of the program that chooses a number of threads (the engine, the tools, the
// window, Python) asks here.

#include <cstdint>
#include <optional>
#include <string>

namespace veltrane {

// The processors this process may run on: those of its affinity mask (what taskset, a batch system or
// the system itself gives it), and no more than the CPU quota of its control group allows (as Slurm
// and containers set: cgroup v2 cpu.max, or v1 cpu.cfs_quota_us over cpu.cfs_period_us, in its group or
// any above it, the least of them), rounded up to whole processors. At least 1.
int32_t ProcessorsGiven();

// The CPU quota, in processors (not rounded), read from the files under `root`, which stands for "/":
// its proc/self/cgroup, proc/self/mountinfo and the control groups' files where the mounts put them.
// Nothing where no quota limits (or the files do not say). For tests, and for ProcessorsGiven with "".
std::optional<double> CpuQuotaUnder(const std::string& root);

}  // namespace veltrane
