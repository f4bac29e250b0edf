// The processors given: a control group's CPU quota read from files laid out as the system lays them
// out (here under a folder of the test's own), and the affinity mask, set on this thread.

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "veltrane/processors.h"
#include "veltrane/simulation.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// A folder standing for "/", removed at the end.
class FakeRoot {
 public:
  // The process id keeps test programs running at the same time apart, and clearing first drops
  // what an earlier process with the same id may have left. Within one process each FakeRoot has
  // the same path, so two must not live at once: the second would delete the first's files.
  FakeRoot() : path_(fs::temp_directory_path() / ("veltrane-cgroups-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~FakeRoot() { fs::remove_all(path_); }
  // Give `file` without a leading slash: joining an absolute path to path_ would discard path_ and
  // write to the real system folder. The temporary stream closes at the end of its statement, so
  // the text can be read as soon as this returns.
  void Write(const std::string& file, const std::string& text) const {
    fs::create_directories((path_ / file).parent_path());
    std::ofstream(path_ / file) << text;
  }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
};

// In a mountinfo line the fourth field is the folder of the hierarchy that is mounted, the fifth
// the place where it appears, and the file system type follows the lone dash. With "/" mounted, a
// group's path is simply appended to /sys/fs/cgroup.
constexpr const char* kV2Mount = "30 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev - cgroup2 cgroup2 rw,nsdelegate\n";
// Version 1 mounts controllers separately, so the quota has to be found through the line that
// names cpu, past the tmpfs and memory lines.
constexpr const char* kV1Mounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

// A quota is the time allowed divided by the period: 150000 / 100000 gives 1.5 processors. Groups
// above limit it too: with "max" in the task's own group, 2 in job_7 and 8 in slurm, the answer is
// 2. Where the mount already starts at /docker/abc, that part of the group's path is dropped and
// cpu.max is read at the mount itself. With both versions present, 4 and 3 give 3.
TEST(Processors, AQuotaFromTheControlGroupFiles) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    // Empty stands for no limit found, whether the files say "max" or -1, are absent or cannot be
    // understood.
    std::optional<double> quota;
  } cases[] = {
      {"v2, a quota of one and a half",
       {{"proc/self/mountinfo", kV2Mount},
        {"proc/self/cgroup", "0::/slurm/job_7/task_0\n"},
        {"sys/fs/cgroup/slurm/job_7/task_0/cpu.max", "150000 100000\n"}},
       1.5},
      {"v2, no quota in the group, two above it",
       {{"proc/self/mountinfo", kV2Mount},
        {"proc/self/cgroup", "0::/slurm/job_7/task_0\n"},
        {"sys/fs/cgroup/slurm/job_7/task_0/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/slurm/job_7/cpu.max", "200000 100000\n"},
        {"sys/fs/cgroup/slurm/cpu.max", "800000 100000\n"}},
       2.0},
      {"v2, unlimited", {{"proc/self/mountinfo", kV2Mount}, {"proc/self/cgroup", "0::/user.slice\n"}, {"sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}}, std::nullopt},
      {"v2, a container at the top of its own group",
       {{"proc/self/mountinfo", "30 24 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"proc/self/cgroup", "0::/docker/abc\n"},
        {"sys/fs/cgroup/cpu.max", "300000 100000\n"}},
       3.0},
      {"v1, a quota of a quarter",
       {{"proc/self/mountinfo", kV1Mounts},
        {"proc/self/cgroup", "4:memory:/job\n3:cpu,cpuacct:/job\n0::/\n"},
        {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "25000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       0.25},
      {"v1, none (-1)",
       {{"proc/self/mountinfo", kV1Mounts},
        {"proc/self/cgroup", "3:cpu,cpuacct:/job\n"},
        {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"both, the least of them",
       {{"proc/self/mountinfo", std::string(kV2Mount) + "37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
        {"proc/self/cgroup", "1:cpu:/a\n0::/b\n"},
        {"sys/fs/cgroup/b/cpu.max", "400000 100000\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "300000\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"}},
       3.0},
      {"no files", {}, std::nullopt},
      {"a file that does not say", {{"proc/self/mountinfo", kV2Mount}, {"proc/self/cgroup", "0::/x\n"}, {"sys/fs/cgroup/x/cpu.max", "lots\n"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so its folder is gone before the next case starts; a leftover cpu.max
    // could otherwise supply a quota to a case that expects none.
    FakeRoot root;
    for (const auto& [file, text] : c.files) root.Write(file, text);
    const std::optional<double> quota = CpuQuotaUnder(root.Path());
    EXPECT_EQ(quota.has_value(), c.quota.has_value()) << c.name;
    if (quota && c.quota) {
      EXPECT_DOUBLE_EQ(*quota, *c.quota) << c.name;
    }
  }
}

// The processors given follow the affinity mask of the thread that asks: here this thread's, set to
// one processor and then to two (as taskset -c would).
TEST(Processors, TheAffinityMaskCountsNotTheMachine) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  // The processor numbers allowed are collected because they need not start at 0 or be
  // consecutive: with 4 and 6 allowed, the first pass sets 4 and the second sets both.
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &original)) cpus.push_back(c);
  }
  // The second pass reads cpus[1], so two entries are needed.
  if (cpus.size() < 2) GTEST_SKIP() << "this process has a single processor";
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t k = 0; k < n; ++k) CPU_SET(cpus[k], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(ProcessorsGiven(), static_cast<int32_t>(n));
    // The passes expect 1 and then 2 in the same process, so neither count may be kept from an
    // earlier call.
    EXPECT_EQ(Simulation::ProcessorCount(), static_cast<int32_t>(n));
    // "One per processor" and "auto" take no more threads than that.
    Simulation sim;
    sim.SetThreads(0);
    EXPECT_EQ(sim.Threads(), static_cast<int32_t>(n));
    sim.SetThreadsAuto();
    EXPECT_EQ(sim.Threads(), static_cast<int32_t>(n));
  }
  // The mask outlives the test on this thread; without this, tests run later on it would be
  // confined to two processors.
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
  // Only an upper bound under the full mask: a count below the mask's size is accepted, one above
  // it is not.
  EXPECT_LE(ProcessorsGiven(), static_cast<int32_t>(cpus.size()));
}

}  // namespace
}  // namespace veltrane
