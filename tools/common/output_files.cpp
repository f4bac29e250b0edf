/*
 * Finds out whether two outputs of one command would land in the same file, looking at the file
 * system without writing to it. AddWithRecord builds the list of outputs, and OutputClash compares
 * them in pairs through SameFile. That asks for inodes first and falls back on ResolvedPath when a
 * file does not exist yet.
 */
#include "tools/common/output_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace veltrane::tools {
namespace fs = std::filesystem;

std::string ResolvedPath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) p = fs::path(path);
  // A link whose target does not exist yet is written through to that target: follow it by hand
  // (a bounded number of times, as the system does).
  for (int hops = 0; hops < 40; ++hops) {
    // The folder is resolved apart from the last name, so that this name can still be tested as a
    // link.
    const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    const fs::path here = (ec ? p.parent_path() : parent) / p.filename();
    if (!fs::is_symlink(fs::symlink_status(here, ec))) {
      const fs::path whole = fs::weakly_canonical(here, ec);
      return (ec ? here.lexically_normal() : whole).string();
    }
    fs::path target = fs::read_symlink(here, ec);
    if (ec) return here.lexically_normal().string();
    // A relative target counts from the link's own folder: /d/a.csv linked to new.csv continues as
    // /d/new.csv.
    p = target.is_absolute() ? target : here.parent_path() / target;
  }
  return p.lexically_normal().string();
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {}, sb {};
  const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
  const bool streamA = hasA && !S_ISREG(sa.st_mode) && !S_ISDIR(sa.st_mode);
  const bool streamB = hasB && !S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode);
  // Decided before the inodes are compared, or /dev/null given twice would count as a clash.
  if (streamA || streamB) return false;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedPath(a) == ResolvedPath(b);
}

std::string OutputClash(const std::vector<Output>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (SameFile(outputs[i].path, outputs[j].path)) {
        const bool spelt = outputs[i].path == outputs[j].path;
        return outputs[i].what + " and " + outputs[j].what + " name the same file \"" + outputs[j].path + "\"" +
               (spelt ? std::string() : " (as \"" + outputs[i].path + "\")") + ": one would replace the other";
      }
    }
  }
  return {};
}

void AddWithRecord(std::vector<Output>& outputs, const std::string& what, const std::string& path, bool hasRecord) {
  if (path.empty()) return;
  outputs.push_back({what, path});
  struct stat s {};
  // A path that does not exist yet is taken for a future regular file, so "a.csv" also adds
  // "a.csv.json".
  const bool stream = ::stat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode);
  if (hasRecord && !stream) outputs.push_back({"the record of " + what, path + ".json"});
}

}  // namespace veltrane::tools
