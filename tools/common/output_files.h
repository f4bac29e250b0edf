#pragma once
// The files one command writes, compared as files: two outputs of one command (a table and its record,
// a summary, a dump, a picture, a movie, a series) must never land on one file, however the paths are
// spelt ("a.csv", "./a.csv", "../d/a.csv", a link to it, a second hard link). A clash is found before
// anything is written, so that the command can refuse it.

#include <string>
#include <vector>

namespace veltrane::tools {

struct Output {
  std::string what;  // how the command names it: "--out", "the record of --shot"
  std::string path;  // as given
};

// The path made absolute, with ".", ".." and every symbolic link resolved as far as the file system
// has them (a link that leads nowhere yet is followed to where it leads).
std::string ResolvedPath(const std::string& path);

// Whether two paths name one file: the same inode where both exist; the same resolved path otherwise.
// A device, a FIFO or a socket is a stream, which several outputs may share.
bool SameFile(const std::string& a, const std::string& b);

// A message naming the first two outputs that land in one file; empty when there is none. Outputs
// with an empty path are not written and never clash.
std::string OutputClash(const std::vector<Output>& outputs);

// The record written beside an output (PATH.json), as an output of its own; none where the output is
// a device or a FIFO, which has nothing beside it.
void AddWithRecord(std::vector<Output>& outputs, const std::string& what, const std::string& path, bool hasRecord = true);

}  // namespace veltrane::tools
