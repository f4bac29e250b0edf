#pragma once
// How a file was made: the program and its version, the command line, the date and time, and what the
// tool adds (the plan of a sweep, the warm-up). Tables and series keep it in a file beside them,
// FILE.csv.json, so that the CSV stays plain for its readers.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace veltrane::tools {

// {"program", "version", "command" (shell-quoted), "date" (UTC, ISO 8601)}; args are the program's
// own argv, its name first.
QJsonObject Provenance(const std::vector<std::string>& args);

// The file beside a table or series: PATH.json.
QString SidecarPath(const QString& path);
// The record's text: {"provenance": provenance}, indented.
QByteArray SidecarBytes(const QJsonObject& provenance);
// Writes {"provenance": provenance} beside path, by the rules of every file the program writes. A path
// that is not a regular file (a device, a FIFO) has nothing beside it: nothing is written.
bool WriteSidecar(const QString& path, const QJsonObject& provenance, QString* error);
// The provenance beside path; nothing when there is no such file (error stays empty) or it does not
// read (error says why).
std::optional<QJsonObject> ReadSidecar(const QString& path, QString* error);

}  // namespace veltrane::tools
