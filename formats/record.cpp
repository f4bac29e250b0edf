/*
 * Builds the JSON record of how a file was made, and keeps it in a file beside the output.
 * Provenance gives the object, which WriteSidecar wraps under "provenance" and ReadSidecar
 * unwraps. Reading can end in three ways: the record, nothing with error untouched when no sidecar
 * exists, or nothing with a reason.
 */
#include "formats/record.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <string_view>

#include "formats/build_id.h"
#include "storage/file_writer.h"

namespace veltrane::formats {

QJsonObject Provenance(const std::vector<std::string>& args) {
  // Without args the name stays empty, as front() needs an element; "/usr/bin/tool" is recorded as
  // "tool".
  const QString program = args.empty() ? QString() : QFileInfo(QString::fromStdString(args.front())).fileName();
  return {{"$schema", kRecordSchemaName},
          {"program", program},
          {"version", VELTRANE_VERSION},
          {"build", BuildId()},
          {"command", QString::fromStdString(ShellQuoted(args))},
          {"date", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
          {"schema", kRecordSchema}};
}

std::optional<int64_t> RecordedWarmup(const QJsonObject& record) {
  // The top level comes first and wins when both places hold a number. A missing "plan" becomes an
  // empty object, whose value is not a number, so it needs no test of its own.
  for (const QJsonValue& v : {record.value("warmup"), record.value("plan").toObject().value("warmup")}) {
    if (v.isDouble()) return v.toInteger();
  }
  return std::nullopt;
}

QString SidecarPath(const QString& path) { return path + ".json"; }

QByteArray SidecarBytes(const QJsonObject& provenance) {
  return QJsonDocument(QJsonObject{{"$schema", kRecordFileSchemaName}, {"provenance", provenance}}).toJson(QJsonDocument::Indented);
}

bool WriteSidecar(const QString& path, const QJsonObject& provenance, QString* error, WriteOptions options) {
  const QFileInfo target(path);
  // A path that does not exist yet still gets its sidecar; an existing folder or device is
  // skipped, and that counts as success.
  if (target.exists() && !target.isFile()) return true;
  return WriteWholeFile(SidecarPath(path), SidecarBytes(provenance), error, options);
}

std::optional<QJsonObject> ReadSidecar(const QString& path, QString* error) {
  const QString name = SidecarPath(path);
  QFile file(name);
  if (!file.exists()) return std::nullopt;
  const QString shown = QDir::toNativeSeparators(name);
  constexpr qint64 kLargest = 1 << 20;
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  const QFileInfo info(name);
  if (info.isDir()) return fail(QStringLiteral("\"%1\" is a folder, not the record of how its table was made").arg(shown));
  // Tested before opening, since opening a FIFO can wait for a writer.
  if (!info.isFile()) return fail(QStringLiteral("\"%1\" is not a regular file: not the record of how its table was made").arg(shown));
  if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read \"%1\": %2").arg(shown, file.errorString()));
  // One byte past the limit tells a file of exactly 1 MiB, which passes, from a longer one.
  const QByteArray bytes = file.read(kLargest + 1);
  if (bytes.size() > kLargest) {
    return fail(QStringLiteral("\"%1\" is larger than 1 MiB: too large for the record of how its table was made").arg(shown));
  }
  QJsonParseError parsed{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
  if (parsed.error != QJsonParseError::NoError) {
    return fail(QStringLiteral("\"%1\" is not JSON (%2 at byte %3)").arg(shown, parsed.errorString()).arg(parsed.offset));
  }
  if (!doc.object().value("provenance").isObject()) {
    return fail(QStringLiteral("\"%1\" does not say how its table was made (no \"provenance\" object)").arg(shown));
  }
  return doc.object().value("provenance").toObject();
}

}  // namespace veltrane::formats
