#pragma once
// The record of how a file was made: the program and its version, the command line, the date and time,
// the record's schema, and what the front end adds (the run's parameters and warm-up, the plan of a
// sweep). Tables and series keep it in a file beside them, FILE.csv.json, so that the CSV stays plain for
// its readers; pictures hold it inside.
//
// Schema 2 (this one): "schema": 2, and the warm-up in one place, top level "warmup" (a sweep's plan
// keeps it too, as part of the plan as typed). Records without "schema" (version 1) are read as well:
// the batch tool's had "warmup" at the top, a sweep's only under "plan".

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/shell_words.h"  // ShellQuoted: the command line as a shell takes it back
#include "storage/file_writer.h"

namespace veltrane::formats {

inline constexpr int kRecordSchema = 2;

// The JSON Schemas that describe what the program writes (docs/schema/, installed in
// share/veltrane/schema/), by the names each document gives in "$schema": the record itself, the file
// beside a file, veltrane-batch --json. A name, not an address to fetch: the schemas come with the
// program.
inline constexpr char kRecordSchemaName[] = "https://oxvelda.com/veltrane/schema/2/record.json";
inline constexpr char kRecordFileSchemaName[] = "https://oxvelda.com/veltrane/schema/2/record-file.json";
inline constexpr char kBatchRunSchemaName[] = "https://oxvelda.com/veltrane/schema/2/batch-run.json";

// {"$schema", "program", "version", "build" (formats/build_id.h), "command" (shell-quoted), "date" (UTC, ISO 8601), "schema"}; args are the
// program's own argv, its name first.
QJsonObject Provenance(const std::vector<std::string>& args);
// The warm-up a record names, wherever its schema keeps it; nothing where it names none.
std::optional<int64_t> RecordedWarmup(const QJsonObject& record);


// The file beside a table or series: PATH.json.
QString SidecarPath(const QString& path);
// The record's text: {"$schema", "provenance": provenance}, indented.
QByteArray SidecarBytes(const QJsonObject& provenance);
// Writes {"provenance": provenance} beside path, by the rules of every file the program writes. A path
// that is not a regular file (a device, a FIFO) has nothing beside it: nothing is written. `options` as
// WriteWholeFile takes them.
bool WriteSidecar(const QString& path, const QJsonObject& provenance, QString* error, WriteOptions options = {});
// The provenance beside path; nothing when there is no such file (error stays empty) or it does not
// read (error says why).
std::optional<QJsonObject> ReadSidecar(const QString& path, QString* error);

}  // namespace veltrane::formats
