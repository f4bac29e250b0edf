#pragma once
// The state file on disk: read whole, every refusal naming the file; written through the file writer,
// so that it is replaced as every other output is, never left half-written.

#include <QString>

#include <optional>

#include "formats/state_file.h"
#include "storage/file_writer.h"

namespace veltrane::formats {

// The state in the file at `path`, or nothing and *error set to: Cannot open state file "FULL NAME":
// WHY. With regularOnly (the window, which must never wait on what it reads) anything but a regular
// file is refused without being opened.
std::optional<StateFile> LoadStateFile(const QString& path, QString* error, bool regularOnly);

// Writes the file whole (see WriteWholeFile); on failure *error names the file and the reason.
bool SaveStateFile(const QString& path, const StateFile& state, QString* error, WriteOptions options = {});

}  // namespace veltrane::formats
