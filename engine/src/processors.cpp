// The processors given: the affinity mask, and the control group's quota, read from the system's own
// files (/proc/self/cgroup names the process's groups, /proc/self/mountinfo where their hierarchies
// are mounted).

#include "veltrane/processors.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#define VELTRANE_LINUX 1
#else
#define VELTRANE_LINUX 0
#endif

namespace veltrane {
namespace {

std::optional<std::string> Read(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

bool Has(const std::string& list, const std::string& name) {
  const std::vector<std::string> names = Split(list, ',');
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A mounted hierarchy of control groups: where it is mounted, the group at its top, and whether it is
// version 2 (otherwise version 1 with the cpu controller).
struct Hierarchy {
  std::string point, top;
  bool v2 = false;
};

std::vector<Hierarchy> Hierarchies(const std::string& root) {
  std::vector<Hierarchy> found;
  const std::optional<std::string> mounts = Read(root + "/proc/self/mountinfo");
  if (!mounts) return found;
  for (const std::string& line : Split(*mounts, '\n')) {
    // ID parent major:minor top point options [optional fields] - type source super-options
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
    const std::string& type = *(dash + 1);
    const std::string super = dash + 3 < fields.end() ? *(dash + 3) : std::string();
    if (type == "cgroup2") found.push_back({fields[4], fields[3], true});
    if (type == "cgroup" && Has(super, "cpu")) found.push_back({fields[4], fields[3], false});
  }
  return found;
}

// The quota of one group's folder, in processors; nothing when it has none.
std::optional<double> QuotaOf(const std::string& folder, bool v2) {
  auto number = [](const std::string& text) -> std::optional<double> {
    std::istringstream in(text);
    double v = 0;
    if (!(in >> v)) return std::nullopt;
    return v;
  };
  if (v2) {
    const std::optional<std::string> max = Read(folder + "/cpu.max");
    if (!max) return std::nullopt;
    std::istringstream in(*max);
    std::string quota, period;
    in >> quota >> period;
    const std::optional<double> q = number(quota), p = number(period);
    if (quota == "max" || !q || !p || *q <= 0 || *p <= 0) return std::nullopt;
    return *q / *p;
  }
  const std::optional<std::string> quota = Read(folder + "/cpu.cfs_quota_us");
  const std::optional<std::string> period = Read(folder + "/cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  const std::optional<double> q = number(*quota), p = number(*period);
  if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;  // -1: no quota
  return *q / *p;
}

}  // namespace

std::optional<double> CpuQuotaUnder(const std::string& root) {
  const std::optional<std::string> groups = Read(root + "/proc/self/cgroup");
  if (!groups) return std::nullopt;
  std::optional<double> least;
  for (const Hierarchy& h : Hierarchies(root)) {
    // The process's group in this hierarchy: "0::/path" in version 2, "N:cpu,...:/path" in version 1.
    std::optional<std::string> group;
    for (const std::string& line : Split(*groups, '\n')) {
      const auto first = line.find(':');
      const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string controllers = line.substr(first + 1, second - first - 1);
      if (h.v2 ? line.substr(0, first) == "0" && controllers.empty() : Has(controllers, "cpu")) group = line.substr(second + 1);
    }
    if (!group) continue;
    // Below the hierarchy's top as mounted (a container sees its own group at the top).
    std::string path = *group;
    if (h.top != "/" && path.compare(0, h.top.size(), h.top) == 0) path = path.substr(h.top.size());
    // From the group up to the top of the mount: the least quota on the way.
    for (;;) {
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      const std::string folder = root + h.point + (path == "/" ? "" : path);
      if (const std::optional<double> q = QuotaOf(folder, h.v2)) least = least ? std::min(*least, *q) : *q;
      if (path.empty() || path == "/") break;
      const auto slash = path.rfind('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  }
  return least;
}

int32_t ProcessorsGiven() {
  int32_t count = 0;
#if VELTRANE_LINUX
  // Masks for up to 4096 processors.
  constexpr int kMost = 4096;
  cpu_set_t* const set = CPU_ALLOC(kMost);
  const std::size_t size = CPU_ALLOC_SIZE(kMost);
  if (set != nullptr && sched_getaffinity(0, size, set) == 0) count = CPU_COUNT_S(size, set);
  if (set != nullptr) CPU_FREE(set);
#endif
  if (count <= 0) count = static_cast<int32_t>(std::thread::hardware_concurrency());
  if (count <= 0) count = 1;
#if VELTRANE_LINUX
  if (const std::optional<double> quota = CpuQuotaUnder("")) {
    count = std::min(count, std::max(1, static_cast<int32_t>(std::ceil(*quota - 1e-9))));
  }
#endif
  return count;
}

}  // namespace veltrane
