#pragma once
// The settings file "veltrane2.txt" in the data folder: five lines holding the texts of the free,
// diameter, step and flux boxes, and the distribution code.
//
// Written as UTF-8 without a byte-order mark, every line ending in CR LF. Read leniently: a line ends at
// LF, with or without CR before it, and any other CR is dropped; missing lines leave their values
// alone; line 5 selects distribution 2, 3 or 4 only when it is exactly "2", "3" or "4", and anything
// else present there means 1; whatever follows line 5 is ignored. A file that cannot be opened or read
// counts as ending where the reading stopped.

#include <QIODevice>
#include <QString>

#include <optional>
#include <string>

#include "veltrane/distribution.h"
#include "veltrane/parameters.h"

namespace veltrane {

inline constexpr char kSettingsFileName[] = "veltrane2.txt";
// The most that is read of the file: five lines of any sensible length fit many times over.
inline constexpr qsizetype kSettingsReadLimit = 64 * 1024;

struct StoredSettings {
  QString free;
  QString diameter;
  QString step;
  QString flux;
  Distribution distribution = Distribution::Uniform;
};

// What the file gave: each value it held a line for.
struct LoadedSettings {
  std::optional<QString> free, diameter, step, flux;
  std::optional<Distribution> distribution;
};

QString SettingsPath(const QString& dataFolder);
// Reads the file when it is a regular file, or a link to one (never a FIFO or a device, and never
// waiting to open).
LoadedSettings LoadSettings(const QString& dataFolder);
// The reading itself, from any open device: at most kSettingsReadLimit bytes; a line cut short by the
// limit ends with "…" and so never converts.
LoadedSettings ReadSettings(QIODevice& device);

// A file written under a locale with the other decimal separator: a diameter or step that does not
// convert with this separator but does with the other one ("." or ",") is given this one. Group
// separators never convert, so the other separator can only have been a decimal one.
void ReadDecimalsInEitherSeparator(LoadedSettings& loaded, const std::string& separator);

// The texts and the distribution the file held, over the given ones: what it lacks keeps the given.
void ApplySettings(const LoadedSettings& loaded, ParameterTexts& texts, Distribution& distribution);

// Replaces the file as a whole, or leaves it as it was: on failure returns false and sets error to a
// message that names the full file name and the system's reason. Where the folder allows no new file
// but the settings file is there, the file is written in place instead (as a plain write would). Only
// a regular file is replaced: a symbolic link, a FIFO or a device at its name is refused and left as
// it is (Accept::OwnFiles).
bool SaveSettings(const QString& dataFolder, const StoredSettings& settings, QString* error);

}  // namespace veltrane
