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
#include <optional>
#include <string>
#include <vector>

#include "batch_options.h"
#include "batch_report.h"
#include "formats/numbers.h"
#include "formats/record.h"
#include "formats/series_file.h"
#include "render/caption_text.h"
#include "render/field_pixels.h"
#include "render/follow.h"
#include "render/movie_encoder.h"
#include "render/snapshot.h"
#include "render/strike_marks.h"
#include "runs/measured_run.h"
#include "runs/measured_window.h"
#include "runs/run_description.h"
#include "runs/run_setup.h"
#include "storage/data_folder.h"
#include "storage/file_writer.h"
#include "storage/settings_file.h"
#include "text_loader.h"
#include "tools/common/failure.h"
#include "tools/common/headless.h"
#include "tools/common/progress.h"
#include "veltrane/measures.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
constexpr char kProgram[] = "veltrane-batch";


bool WriteDump(const std::string& fileName, const Simulation& sim, QString* error) {
  std::string out = "index,X,Y,Angle,Hit,IsFlux,DrawnX,DrawnY\n";
  for (int32_t i = 1; i <= sim.TotalCount; ++i) {
    const TParticle p = sim.Particles().Record(i);
    out += std::to_string(i) + ',' + formats::ShortestNumber(p.X) + ',' + formats::ShortestNumber(p.Y) + ',' + formats::ShortestNumber(p.Angle) + ',' +
           std::to_string(p.Hit) + ',' + std::to_string(p.IsFlux) + ',' + std::to_string(p.DrawnX) + ',' +
           std::to_string(p.DrawnY) + '\n';
  }
  return WriteWholeFile(QString::fromStdString(fileName), QByteArray::fromStdString(out), error);
}

// The texts the run starts from: the defaults, the settings file's with --settings, then the options.
struct Start {
  ParameterTexts texts;
  Distribution distribution = Distribution::Uniform;
  std::string separator, groupSeparator;
};

// Numbers typed on the command line are read with "."; the settings file holds them as the window
// wrote them, in the user's own format, and is read in it, as the window reads it. A status when the
// run cannot start.
int StartingTexts(const batch::Options& o, Start& start) {
  start.separator = o.settings ? QLocale().decimalPoint().toStdString() : std::string(".");
  start.groupSeparator = o.settings ? QLocale().groupSeparator().toStdString() : std::string(",");
  if (!o.locale.empty()) {
    const QLocale locale(QString::fromStdString(o.locale));
    if (locale.language() == QLocale::C && o.locale != "C" && o.locale != "POSIX") {
      return tools::Fail(kProgram, tools::kRefused, "unknown locale \"" + o.locale + "\"");
    }
    start.separator = locale.decimalPoint().toStdString();
    start.groupSeparator = locale.groupSeparator().toStdString();
  }
  start.texts = DefaultParameterTexts(start.separator);
  if (o.settings) {
    const std::optional<QString> folder = DataFolderPath(DocumentsFolder());
    if (!folder) return tools::Fail(kProgram, tools::kWriteFailed, "--settings: the system reports no Documents folder");
    if (!QFileInfo(SettingsPath(*folder)).exists()) {
      tools::Say(kProgram, "--settings: there is no settings file " +
                               QDir::toNativeSeparators(SettingsPath(*folder)).toLocal8Bit().toStdString() +
                               "; the defaults are used");
    }
    LoadedSettings loaded = LoadSettings(*folder);
    ReadDecimalsInEitherSeparator(loaded, start.separator);
    ApplySettings(loaded, start.texts, start.distribution);
  }
  if (o.free) start.texts.Free = *o.free;
  if (o.flux) start.texts.Flux = *o.flux;
  if (o.diameter) start.texts.Diameter = *o.diameter;
  if (o.step) start.texts.Step = *o.step;
  if (o.distribution) start.distribution = *o.distribution;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const batch::ParseResult parsed = batch::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) return tools::Fail(kProgram, tools::kRefused, parsed.error);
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
    return tools::Fail(kProgram, tools::kRefused, "--movie: " + error);
  }
  if (QString error; !o.movieFile.empty() && !MovieEncoder::Check(movieOptions, &error)) {
    return tools::Fail(kProgram, tools::kWriteFailed, "--movie: " + error + "; nothing is run");
  }
  // The legend's and the caption's text: Qt Gui and fonts, loaded only for a run that draws text.
  const bool drawsText = o.strikesView || o.caption;
  batch::TextLoader text;
  if (std::string error; drawsText && !text.Load(&error)) {
    return tools::Fail(kProgram, tools::kWriteFailed, (o.caption ? "--caption: " : "--view strikes: ") + error + "; nothing is run");
  }

  for (const std::string& note : o.notes) tools::Say(kProgram, note);
  Start start;
  if (const int status = StartingTexts(o, start); status != 0) return status;
  const Distribution distribution = start.distribution;
  // No silent corrections: each is said in the window's words; --strict refuses them.
  const RunSetup setup = SetUpParameters(start.texts, start.separator, start.groupSeparator);
  std::vector<std::string> said;
  for (const Correction& c : setup.corrections) said.push_back(c.Text());
  for (const std::string& c : said) tools::Say(kProgram, c);
  if (o.strict && !said.empty()) return tools::Fail(kProgram, tools::kRefused, "--strict: " + runs::StrictRefusal(said));

  auto sim = std::make_unique<Simulation>();
  const uint64_t seed = o.seed.value_or(ClockSeed());
  runs::ChooseThreads(*sim, o.threads);
  runs::LayOut(*sim, setup.used, distribution, seed, o.skip);  // the generator moved on by the draws before, as in the window
  if (o.follow && *o.follow > sim->TotalCount) {
    return tools::Fail(kProgram, tools::kRefused,
                       "--follow " + std::to_string(*o.follow) + ": there is no such granule (the run has " +
                           std::to_string(sim->TotalCount) + ")");
  }

  // How every file of this run was made.
  QJsonObject provenance = runs::MeasuredRecord(std::vector<std::string>(argv, argv + argc), {o.cycles, o.warmup, o.blocks});
  provenance.insert("seed", QString::number(seed));
  provenance.insert("parameters", runs::ParametersRecord(setup.shown, distribution, seed, o.cycles));

  // The picture as the window keeps it: drawn after the layout, then once in ten cycles.
  const bool drawing = !o.shotFile.empty() || !o.movieFile.empty();
  // The pictures: 0xAARRGGBB, FieldWidthPx x FieldHeightPx, rows from the top (field_pixels.h).
  std::vector<uint32_t> field, followed, view, captioned;
  FieldPainter painter;
  StrikeMarks marks;
  Trail trail;
  if (o.follow) trail.Follow(*sim, *o.follow);
  auto draw = [&] {
    painter.DrawParticles(field.data(), *sim);
    if (o.strikesView) marks.Observe(*sim);
    trail.MarkDrawn();
  };
  // What a shot and a frame show: the field, with the trail, or its teaching view with its legend, as
  // the window shows it.
  auto shown = [&]() -> const uint32_t* {
    const std::vector<uint32_t>* picture = &field;
    if (trail.Following()) {
      followed = field;
      trail.DrawPixels(followed.data());
      picture = &followed;
    }
    if (o.strikesView) {
      view.resize(kFieldPixels);
      marks.DrawPixels(picture->data(), *sim, view.data(), o.largeMarks ? MarkSize::Large : MarkSize::Normal);
      text.Legend(view.data(), FieldWidthPx, FieldHeightPx);
      picture = &view;
    }
    if (!o.caption) return picture->data();
    captioned = *picture;
    text.Caption(captioned.data(), FieldWidthPx, FieldHeightPx,
                 CaptionText(*sim, setup.shown, distribution, seed).toUtf8().constData());
    return captioned.data();
  };
  if (o.caption) provenance.insert("caption", true);
  if (o.strikesView) provenance.insert("view", QStringLiteral("strikes"));
  if (o.largeMarks) provenance.insert("marks", QStringLiteral("large"));
  if (o.follow) provenance.insert("follow", *o.follow);
  if (drawing) {
    field.assign(kFieldPixels, RgbOf(kBackgroundValue));
    draw();
  }
  sim->Cycles = o.countFrom;
  sim->Start();

  // Every output file is tried; a failure is reported and the summary is still printed.
  int status = 0;
  auto report = [&](const QString& error) { status = tools::Fail(kProgram, tools::kWriteFailed, error); };

  // The series: a row every `every` cycles and one after the last, each written as it comes.
  formats::SeriesFile series;
  QJsonObject seriesProvenance = provenance;
  seriesProvenance.insert("start_cycle", o.countFrom);  // the count the first row's strikes are counted from
  if (QString error; !o.seriesFile.empty() && (!series.Open(QString::fromStdString(o.seriesFile), &error) ||
                                               !formats::WriteSidecar(QString::fromStdString(o.seriesFile), seriesProvenance, &error))) {
    report(error);
  }

  // The movie: the field after the layout, then every `every` cycles and after the last. Ctrl+C
  // abandons it and removes its file.
  std::optional<tools::HeadlessGui> headless;  // outlives the application
  std::unique_ptr<QCoreApplication> app;  // ffmpeg runs as a QProcess, which wants one
  MovieEncoder movie;
  if (drawsText) {
    // The legend's and the caption's text needs fonts: a GUI application, offscreen (no display).
    headless.emplace();
    app.reset(text.Application(argc, argv));
    std::setlocale(LC_NUMERIC, "C");
  }
  if (!o.movieFile.empty()) {
    if (!app) app = std::make_unique<QCoreApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // the application takes the user's locale; printed numbers keep "."
    tools::CatchInterruptions();
    if (QString error; !movie.Start(movieOptions, &error) || !movie.AddFrame(shown(), &error)) report(error);
  }

  runs::RunOutcome run;
  {
    tools::ProgressBar progress(std::chrono::milliseconds(500));
    runs::RunHooks hooks;
    hooks.afterCycle = [&](const CycleResult& cycle, int64_t done) {
      trail.AfterCycle(*sim);
      if (drawing && cycle.drawDue) draw();
      if (drawing && o.drawAfter == sim->Cycles) draw();
      if (movie.Running() && (done % o.every == 0 || done == o.cycles)) {
        // A failure is reported; the movie is abandoned and the run goes on.
        if (QString error; !movie.AddFrame(shown(), &error)) report(error);
      }
      if (tools::Interrupted()) {
        movie.Abandon();
        tools::EndAsInterrupted();
      }
      if ((done & 255) == 0) progress.Show(done, o.cycles, std::to_string(done) + "/" + std::to_string(o.cycles) + " cycles");
    };
    if (series.Writing()) {
      // A failure is reported once; the run goes on and its summary still comes.
      hooks.row = [&](const SeriesRow& row) {
        if (QString error; series.Writing() && !series.Write(row, &error)) report(error);
      };
    }
    run = runs::RunMeasured(*sim, {o.cycles, o.warmup, series.Writing() ? o.every : 0, o.blocks}, hooks);
  }
  if (QString error; movie.Running() && !movie.Finish(&error, formats::SidecarBytes(provenance))) report(error);

  if (QString error; !o.dumpFile.empty() && (!WriteDump(o.dumpFile, *sim, &error) ||
                                             !formats::WriteSidecar(QString::fromStdString(o.dumpFile), provenance, &error))) {
    report(error);
  }
  // A PNG holds how it was made in a text chunk; a BMP has no place for it and gets the file beside it.
  const QString shot = QString::fromStdString(o.shotFile);
  const QString madeBy = QString::fromUtf8(QJsonDocument(provenance).toJson(QJsonDocument::Compact));
  if (QString error; !o.shotFile.empty() && (!SaveSnapshot(shown(), FieldWidthPx, FieldHeightPx, shot, &error, madeBy) ||
                                             (!SavesAsPng(shot) && !formats::WriteSidecar(shot, provenance, &error)))) {
    report(error);
  }
  const batch::Report r{setup, distribution, seed, run, *sim, provenance};
  if (o.json) {
    batch::PrintJson(o, r);
  } else {
    batch::PrintSummary(o, r, start.separator);
  }
  return status;
}
