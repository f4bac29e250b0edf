// veltrane-batch: lays out, runs the simulation without a window and reports what happened.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch_options.h"
#include "data_folder.h"
#include "field_render.h"
#include "file_writer.h"
#include "movie_encoder.h"
#include "numbers.h"
#include "progress.h"
#include "provenance.h"
#include "series_file.h"
#include "settings_file.h"
#include "snapshot.h"
#include "veltrane/measures.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
using Clock = std::chrono::steady_clock;

const char* const kDistributionNames[] = {"", "Uniform space", "Vertical gradient - random",
                                          "Vertical gradient - liniar", "Vertical gradient - random2"};

// A figure for people, fixed decimals, with the run's decimal separator.
std::string Fixed(double v, int decimals, const std::string& separator) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (const auto dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, separator);
  return out;
}

bool IsPngName(const QString& name) { return name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive); }

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// "2 threads, auto: 930 of 1000 cycles shared"
std::string ThreadsText(const Simulation& sim, int64_t cycles) {
  std::string text = std::to_string(sim.Threads()) + (sim.Threads() == 1 ? " thread" : " threads");
  if (sim.Threads() > 1) {
    text += std::string(sim.Choice().Adaptive() ? ", auto: " : ", fixed: ") + std::to_string(sim.Choice().CyclesShared()) +
            " of " + std::to_string(cycles) + " cycles shared";
  }
  return text;
}

std::string JsonList(const std::vector<Correction>& corrections) {
  std::string out = "[";
  for (const Correction& c : corrections) out += (out.size() > 1 ? ", " : "") + JsonString(c.Text());
  return out + "]";
}

bool WriteDump(const std::string& fileName, const Simulation& sim, QString* error) {
  std::string out = "index,X,Y,Angle,Hit,IsFlux,DrawnX,DrawnY\n";
  for (int32_t i = 1; i <= sim.TotalCount; ++i) {
    const TParticle p = sim.Particles().Record(i);
    out += std::to_string(i) + ',' + tools::ShortestNumber(p.X) + ',' + tools::ShortestNumber(p.Y) + ',' + tools::ShortestNumber(p.Angle) + ',' +
           std::to_string(p.Hit) + ',' + std::to_string(p.IsFlux) + ',' + std::to_string(p.DrawnX) + ',' +
           std::to_string(p.DrawnY) + '\n';
  }
  return WriteWholeFile(QString::fromStdString(fileName), QByteArray::fromStdString(out), error);
}

}  // namespace

int main(int argc, char** argv) {
  const batch::ParseResult parsed = batch::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "veltrane-batch: %s\n", parsed.error.c_str());
    return 2;
  }
  const batch::Options& o = parsed.options;
  if (o.help) {
    std::fputs(batch::UsageText().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("veltrane-batch %s\n", VELTRANE_VERSION);
    return 0;
  }
  MovieOptions movieOptions;
  movieOptions.path = QString::fromStdString(o.movieFile);
  movieOptions.fps = o.fps.value_or(30.0);
  movieOptions.lossless = o.lossless;
  if (QString error; !o.movieFile.empty() && !MovieEncoder::CheckOptions(movieOptions, &error)) {
    std::fprintf(stderr, "veltrane-batch: --movie: %s\n", error.toLocal8Bit().constData());
    return 2;
  }
  if (QString error; !o.movieFile.empty() && !MovieEncoder::Check(movieOptions, &error)) {
    std::fprintf(stderr, "veltrane-batch: --movie: %s; nothing is run\n", error.toLocal8Bit().constData());
    return 1;
  }

  // Numbers typed on the command line are read with "."; the settings file holds them as the window
  // wrote them, in the user's own format, and is read in it, as the window reads it.
  std::string separator = o.settings ? QLocale().decimalPoint().toStdString() : std::string(".");
  std::string groupSeparator = o.settings ? QLocale().groupSeparator().toStdString() : std::string(",");
  if (!o.locale.empty()) {
    const QLocale locale(QString::fromStdString(o.locale));
    if (locale.language() == QLocale::C && o.locale != "C" && o.locale != "POSIX") {
      std::fprintf(stderr, "veltrane-batch: unknown locale \"%s\"\n", o.locale.c_str());
      return 2;
    }
    separator = locale.decimalPoint().toStdString();
    groupSeparator = locale.groupSeparator().toStdString();
  }

  ParameterTexts texts = DefaultParameterTexts(separator);
  int32_t distribution = 1;
  if (o.settings) {
    const std::optional<QString> folder = DataFolderPath(DocumentsFolder());
    if (!folder) {
      std::fprintf(stderr, "veltrane-batch: --settings: the system reports no Documents folder\n");
      return 1;
    }
    if (!QFileInfo(SettingsPath(*folder)).exists()) {
      std::fprintf(stderr, "veltrane-batch: --settings: there is no settings file %s; the defaults are used\n",
                   QDir::toNativeSeparators(SettingsPath(*folder)).toLocal8Bit().constData());
    }
    LoadedSettings loaded = LoadSettings(*folder);
    ReadDecimalsInEitherSeparator(loaded, separator);
    ApplySettings(loaded, texts, distribution);
  }
  if (o.free) texts.Free = *o.free;
  if (o.flux) texts.Flux = *o.flux;
  if (o.diameter) texts.Diameter = *o.diameter;
  if (o.step) texts.Step = *o.step;
  if (o.distribution) distribution = *o.distribution;

  // No silent corrections: each is said in the window's words; --strict refuses them.
  const RunSetup setup = SetUpParameters(texts, separator, groupSeparator);
  const ParameterTexts& typed = setup.typed;
  const Parameters& used = setup.used;
  const std::vector<Correction>& corrections = setup.corrections;
  texts = setup.shown;
  for (const Correction& c : corrections) std::fprintf(stderr, "veltrane-batch: %s\n", c.Text().c_str());
  if (o.strict && !corrections.empty()) {
    std::fprintf(stderr, "veltrane-batch: --strict: %zu correction%s of the texts; nothing is run\n", corrections.size(),
                 corrections.size() == 1 ? "" : "s");
    return 2;
  }

  auto sim = std::make_unique<Simulation>();
  const uint64_t seed = o.seed.value_or(ClockSeed());
  if (o.threads == 0) {
    sim->SetThreadsAuto();
  } else {
    sim->SetThreads(o.threads);
  }
  sim->Rng.Seed(seed);
  sim->Rng.Skip(o.skip);  // then the layout goes on from there, as the window's did
  sim->Layout({used, DistributionNumbered(distribution).value_or(Distribution::Uniform), std::nullopt});

  // How every file of this run was made.
  QJsonObject provenance = tools::Provenance(std::vector<std::string>(argv, argv + argc));
  provenance.insert("warmup", static_cast<qint64>(o.warmup));
  provenance.insert("seed", QString::number(seed));
  provenance.insert("parameters", QJsonObject{{"free", QString::fromStdString(texts.Free)},
                                              {"flux", QString::fromStdString(texts.Flux)},
                                              {"diameter", QString::fromStdString(texts.Diameter)},
                                              {"step", QString::fromStdString(texts.Step)},
                                              {"distribution", distribution},
                                              {"seed", QString::number(seed)},
                                              {"cycles", static_cast<qint64>(o.cycles)}});

  // The picture as the window keeps it: drawn after the layout, then once in ten cycles.
  const bool drawing = !o.shotFile.empty() || !o.movieFile.empty();
  QImage field;
  FieldRenderer renderer;
  if (drawing) {
    field = NewField();
    renderer.DrawParticles(field, *sim);
  }
  sim->Cycles = o.countFrom;
  sim->Start(0.0);

  // Every output file is tried; a failure is reported and the summary is still printed.
  int status = 0;
  auto report = [&](const QString& error) {
    std::fprintf(stderr, "veltrane-batch: %s\n", error.toLocal8Bit().constData());
    status = 1;
  };

  // The series: a row every `every` cycles and one after the last, each written as it comes.
  tools::SeriesFile series;
  QJsonObject seriesProvenance = provenance;
  seriesProvenance.insert("start_cycle", o.countFrom);  // the count the first row's strikes are counted from
  if (QString error; !o.seriesFile.empty() && (!series.Open(QString::fromStdString(o.seriesFile), &error) ||
                                               !tools::WriteSidecar(QString::fromStdString(o.seriesFile), seriesProvenance, &error))) {
    report(error);
  }

  // The movie: the field after the layout, then every `every` cycles and after the last. Ctrl+C
  // abandons it and removes its file.
  std::unique_ptr<QCoreApplication> app;  // ffmpeg runs as a QProcess, which wants one
  MovieEncoder movie;
  if (!o.movieFile.empty()) {
    app = std::make_unique<QCoreApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // the application takes the user's locale; printed numbers keep "."
    tools::CatchInterruptions();
    if (QString error; !movie.Start(movieOptions, &error) || !movie.AddFrame(field, &error)) report(error);
  }

  const auto begin = Clock::now();
  int64_t collisionsAfterWarmup = 0;  // the layout counts none
  {
    tools::ProgressBar progress(std::chrono::milliseconds(500));
    for (int64_t done = 1; done <= o.cycles; ++done) {
      const CycleResult cycle = sim->RunCycle();
      if (done == o.warmup) collisionsAfterWarmup = sim->Collisions;
      if (drawing && cycle.drawDue) renderer.DrawParticles(field, *sim);
      if (drawing && o.drawAfter == sim->Cycles) renderer.DrawParticles(field, *sim);
      if (movie.Running() && (done % o.every == 0 || done == o.cycles)) {
        // A failure is reported; the movie is abandoned and the run goes on.
        if (QString error; !movie.AddFrame(field, &error)) report(error);
      }
      if (tools::Interrupted()) {
        movie.Abandon();
        tools::EndAsInterrupted();
      }
      if ((done & 255) == 0) {
        progress.Show(done, o.cycles, std::to_string(done) + "/" + std::to_string(o.cycles) + " cycles");
      }
      if (series.Writing() && (done % o.every == 0 || done == o.cycles)) {
        const double now = std::chrono::duration<double>(Clock::now() - begin).count();
        // A failure is reported once; the run goes on and its summary still comes.
        if (QString error; !series.Row(sim->Cycles, sim->Collisions, now, &error)) report(error);
      }
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  if (QString error; movie.Running() && !movie.Finish(&error, tools::SidecarBytes(provenance))) {
    report(error);
  }
  const double rate = seconds > 0 ? static_cast<double>(o.cycles) / seconds : 0.0;

  const Measures m = MeasuresOf(o.cycles, o.warmup, collisionsAfterWarmup, sim->Collisions, used.FluxCount);
  if (QString error; !o.dumpFile.empty() && (!WriteDump(o.dumpFile, *sim, &error) ||
                                             !tools::WriteSidecar(QString::fromStdString(o.dumpFile), provenance, &error))) {
    report(error);
  }
  // A PNG holds how it was made in a text chunk; a BMP has no place for it and gets the file beside it.
  const QString shot = QString::fromStdString(o.shotFile);
  const QString madeBy = QString::fromUtf8(QJsonDocument(provenance).toJson(QJsonDocument::Compact));
  if (QString error; !o.shotFile.empty() && (!SaveSnapshot(field, shot, &error, madeBy) ||
                                             (!IsPngName(shot) && !tools::WriteSidecar(shot, provenance, &error)))) {
    report(error);
  }
  auto jsonRate = [](const std::optional<double>& v) { return v ? tools::ShortestNumber(*v) : std::string("null"); };
  auto textRate = [&](const std::optional<double>& v, int decimals, const char* unit) {
    if (v) return Fixed(*v, decimals, separator) + unit;
    return std::string(m.measuredCycles == 0 ? "undefined: no measured cycle" : "undefined: no flux granules");
  };

  if (o.json) {
    // Seeds drawn from the clock stay below 2^53, so that JSON readers that take numbers as doubles
    // read them exactly; a larger seed given by the user is written as a string.
    const std::string seedText =
        seed < (uint64_t{1} << 53U) ? std::to_string(seed) : JsonString(std::to_string(seed));
    std::printf(
        "{\"free\": %s, \"flux\": %s, \"diameter\": %s, \"step\": %s, \"total\": %s, "
        "\"values\": {\"free\": %d, \"flux\": %d, \"total\": %d, \"diameter\": %s, \"step\": %s}, "
        "\"distribution\": %d, \"seed\": %s, \"cycles\": %lld, \"collisions\": %lld, \"seconds\": %s, "
        "\"cycles_per_second\": %s, \"count\": %d, \"threads\": %d, \"thread_choice\": \"%s\", "
        "\"cycles_shared\": %lld, \"cycle_cost_ns\": {\"alone\": %s, \"shared\": %s}, "
        "\"typed\": {\"free\": %s, \"flux\": %s, \"diameter\": %s, \"step\": %s}, \"corrections\": %s, "
        "\"warmup\": %lld, \"measured_cycles\": %lld, \"measured_strikes\": %lld, \"strikes_per_1000_cycles\": %s, "
        "\"strikes_per_flux_per_cycle\": %s, \"provenance\": %s}\n",
        JsonString(texts.Free).c_str(), JsonString(texts.Flux).c_str(), JsonString(texts.Diameter).c_str(),
        JsonString(texts.Step).c_str(), JsonString(texts.Total).c_str(), used.FreeCount, used.FluxCount,
        used.TotalCount, tools::ShortestNumber(used.Diameter).c_str(), tools::ShortestNumber(used.Step).c_str(), distribution,
        seedText.c_str(), static_cast<long long>(o.cycles), static_cast<long long>(sim->Collisions),
        tools::ShortestNumber(seconds).c_str(), tools::ShortestNumber(rate).c_str(), sim->Cycles, sim->Threads(),
        sim->Choice().Adaptive() ? "auto" : "fixed", static_cast<long long>(sim->Choice().CyclesShared()),
        tools::ShortestNumber(sim->Choice().CostAlone()).c_str(), tools::ShortestNumber(sim->Choice().CostShared()).c_str(),
        JsonString(typed.Free).c_str(), JsonString(typed.Flux).c_str(), JsonString(typed.Diameter).c_str(),
        JsonString(typed.Step).c_str(), JsonList(corrections).c_str(), static_cast<long long>(m.warmup),
        static_cast<long long>(m.measuredCycles), static_cast<long long>(m.measuredStrikes),
        jsonRate(m.strikesPer1000Cycles).c_str(), jsonRate(m.strikesPerFluxPerCycle).c_str(),
        QJsonDocument(provenance).toJson(QJsonDocument::Compact).constData());
  } else {
    std::printf("Veltrane batch run\n");
    std::printf("  free granules  %s\n  flux granules  %s\n  total          %s\n", texts.Free.c_str(),
                texts.Flux.c_str(), texts.Total.c_str());
    std::printf("  diameter       %s\n  step           %s\n", texts.Diameter.c_str(), texts.Step.c_str());
    std::printf("  distribution   %d (%s)\n", distribution, kDistributionNames[distribution]);
    std::printf("  seed           %llu\n", static_cast<unsigned long long>(seed));
    std::printf("  cycles         %lld (the count went from %d to %d)\n", static_cast<long long>(o.cycles),
                o.countFrom, sim->Cycles);
    std::printf("  collisions     %lld\n", static_cast<long long>(sim->Collisions));
    std::printf("  measured       the last %lld cycles (after a warm-up of %lld): %lld strikes\n",
                static_cast<long long>(m.measuredCycles), static_cast<long long>(m.warmup),
                static_cast<long long>(m.measuredStrikes));
    std::printf("  per 1,000      %s\n", textRate(m.strikesPer1000Cycles, 3, " strikes per 1,000 cycles").c_str());
    std::printf("  per flux       %s\n", textRate(m.strikesPerFluxPerCycle, 8, " strikes per flux granule per cycle").c_str());
    std::printf("  time           %s s, %s cycles per second, %s\n", Fixed(seconds, 3, separator).c_str(),
                Fixed(rate, 0, separator).c_str(), ThreadsText(*sim, o.cycles).c_str());
  }
  return status;
}
