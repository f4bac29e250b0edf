#include "storage/settings_file.h"

#include <QBuffer>
#include <QStringDecoder>

#include "storage/file_writer.h"
#include "veltrane/number_text.h"

namespace veltrane {

QString SettingsPath(const QString& dataFolder) { return dataFolder + QLatin1String(kSettingsFileName); }

LoadedSettings LoadSettings(const QString& dataFolder) {
  std::optional<QByteArray> bytes = ReadRegularFile(SettingsPath(dataFolder), kSettingsReadLimit + 1);
  if (!bytes) return {};
  QBuffer file(&*bytes);
  file.open(QIODevice::ReadOnly);
  return ReadSettings(file);
}

LoadedSettings ReadSettings(QIODevice& file) {
  LoadedSettings loaded;
  std::optional<QString>* const boxes[] = {&loaded.free, &loaded.diameter, &loaded.step, &loaded.flux};
  std::optional<QString> fifth;
  std::optional<QString>* const lines[] = {boxes[0], boxes[1], boxes[2], boxes[3], &fifth};
  // At most kSettingsReadLimit bytes are read; a line that the limit cuts short ends the reading and is
  // marked so that it cannot convert.
  QByteArray all = file.read(kSettingsReadLimit + 1);
  const bool cut = all.size() > kSettingsReadLimit;
  if (cut) all.truncate(kSettingsReadLimit);
  qsizetype at = 0;
  for (std::optional<QString>* line : lines) {
    if (at >= all.size()) break;  // the end of the file, or a read error
    const qsizetype newline = all.indexOf('\n', at);
    const bool complete = newline >= 0;
    QByteArray bytes = all.mid(at, complete ? newline - at : -1);
    at = complete ? newline + 1 : all.size();
    bytes.replace('\r', QByteArray());
    // A byte-order mark stays part of the text, as any other bytes would. Stateless: a sequence cut
    // off at the end of the line is decoded as a replacement character rather than kept back, so such
    // a line does not convert, like any other line that cannot be decoded.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    *line = decoder.decode(bytes);
    if (!complete && cut) {
      line->value() += QChar(0x2026);  // "…": cut short here
      break;
    }
  }
  if (fifth) {
    // Only a number written as this file writes it ("2", never "02"); anything else there is the first.
    const std::optional<Distribution> named = ParseDistribution(fifth->toStdString());
    const bool asWritten = named && *fifth == QString::number(NumberOf(*named));
    loaded.distribution = asWritten ? *named : Distribution::Uniform;
  }
  return loaded;
}

void ReadDecimalsInEitherSeparator(LoadedSettings& loaded, const std::string& separator) {
  const std::string other = separator == "," ? "." : ",";
  for (std::optional<QString>* text : {&loaded.diameter, &loaded.step}) {
    if (!*text) continue;
    const std::string typed = (*text)->toStdString();
    if (ParseDecimal(typed, separator) || !ParseDecimal(typed, other)) continue;
    QString adapted = **text;
    adapted.replace(QString::fromStdString(other), QString::fromStdString(separator));
    **text = adapted;
  }
}

bool SaveSettings(const QString& dataFolder, const StoredSettings& settings, QString* error) {
  QByteArray bytes;
  for (const QString& line : {settings.free, settings.diameter, settings.step, settings.flux,
                              QString::number(NumberOf(settings.distribution))}) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  // The program's own file: never through a link, never into a FIFO or a device. A folder that allows
  // no new file while the settings file may be written: written in place.
  return WriteWholeFile(SettingsPath(dataFolder), bytes, error, {.inPlaceWhereFolderRefuses = true, .accept = Accept::OwnFiles});
}

void ApplySettings(const LoadedSettings& loaded, ParameterTexts& texts, Distribution& distribution) {
  if (loaded.free) texts.Free = loaded.free->toStdString();
  if (loaded.diameter) texts.Diameter = loaded.diameter->toStdString();
  if (loaded.step) texts.Step = loaded.step->toStdString();
  if (loaded.flux) texts.Flux = loaded.flux->toStdString();
  if (loaded.distribution) distribution = *loaded.distribution;
}

}  // namespace veltrane
