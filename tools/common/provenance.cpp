/*
 * Builds the record of how an output was made and keeps it as JSON in a file named after that
 * output. The writer nests the record under one "provenance" key; the reader looks for that key
 * and hands back only the object inside it.
 */
#include "provenance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include "arguments.h"
#include "file_writer.h"

namespace veltrane::tools {

QJsonObject Provenance(const std::vector<std::string>& args) {
  const QString program = args.empty() ? QString() : QFileInfo(QString::fromStdString(args.front())).fileName();
  return {{"program", program},
          {"version", VELTRANE_VERSION},
          {"command", QString::fromStdString(ShellQuoted(args))},
          {"date", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
}

QString SidecarPath(const QString& path) { return path + ".json"; }

bool WriteSidecar(const QString& path, const QJsonObject& provenance, QString* error) {
  const QFileInfo target(path);
  // Counts as success and leaves error alone. A path that does not exist yet goes on and gets its
  // record.
  if (target.exists() && !target.isFile()) return true;
  const QJsonObject whole{{"provenance", provenance}};
  return WriteWholeFile(SidecarPath(path), QJsonDocument(whole).toJson(QJsonDocument::Indented), error);
}

std::optional<QJsonObject> ReadSidecar(const QString& path, QString* error) {
  const QString name = SidecarPath(path);
  QFile file(name);
  if (!file.exists()) return std::nullopt;
  const QString shown = QDir::toNativeSeparators(name);
  constexpr qint64 kLargest = 1 << 20;
  if (!QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read \"%1\": %2").arg(shown, file.errorString());
    return std::nullopt;
  }
  // Asks for one byte more than the limit of 1048576: a file of exactly that size passes, and a
  // longer one shows by its size without being read whole.
  const QByteArray bytes = file.read(kLargest + 1);
  QJsonParseError parsed{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
  if (bytes.size() > kLargest || parsed.error != QJsonParseError::NoError || !doc.object().value("provenance").isObject()) {
    if (error) *error = QStringLiteral("\"%1\" does not say how its table was made (no \"provenance\" object)").arg(shown);
    return std::nullopt;
  }
  return doc.object().value("provenance").toObject();
}

}  // namespace veltrane::tools
