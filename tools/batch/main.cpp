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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch_options.h"
#include "batch_report.h"
#include "formats/numbers.h"
#include "formats/record.h"
#include "formats/series_file.h"
#include "formats/state_file_io.h"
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

// Whatever would make the run useless is tried before it: the movie's options and its encoder, and
// the text drawing of a run that draws text. A status when the run cannot start.
int CheckBeforeRunning(const batch::Options& o, const MovieOptions& movieOptions, batch::TextLoader& text) {
  if (QString error; !o.movieFile.empty() && !MovieEncoder::CheckOptions(movieOptions, &error)) {
    return tools::Fail(kProgram, tools::kRefused, "--movie: " + error);
  }
  if (QString error; !o.movieFile.empty() && !MovieEncoder::Check(movieOptions, &error)) {
    return tools::Fail(kProgram, tools::kWriteFailed, "--movie: " + error + "; nothing is run");
  }
  // The legend's and the caption's text: Qt Gui and fonts, loaded only for a run that draws text.
  if (std::string error; (o.strikesView || o.caption) && !text.Load(&error)) {
    return tools::Fail(kProgram, tools::kWriteFailed, (o.caption ? "--caption: " : "--view strikes: ") + error + "; nothing is run");
  }
  return 0;
}

// A run continued from a state file (--state-in): its texts (with "."), distribution, generator and
// count in place of the starting texts'. A status when the run cannot start.
int OpenState(batch::Options& o, Start& start, std::optional<formats::StateFile>& opened) {
  if (o.stateIn.empty()) return 0;
  QString error;
  opened = formats::LoadStateFile(QString::fromStdString(o.stateIn), &error, false);
  if (!opened) return tools::Fail(kProgram, tools::kRefused, error.toStdString());
  start.texts = opened->texts;
  start.separator = ".";
  start.groupSeparator = ",";
  start.distribution = opened->state.distribution;
  o.countFrom = opened->state.cycles;
  if (o.drawAfter) {
    if (const std::string refusal = runs::DrawAfterRefusal(o.countFrom, o.cycles, *o.drawAfter); !refusal.empty()) {
      return tools::Fail(kProgram, tools::kRefused, refusal);
    }
  }
  return 0;
}

// The run's parameters from its starting texts. No silent corrections: each is said in the window's
// words; --strict refuses them. A status when the run cannot start.
int SetUp(const batch::Options& o, const Start& start, RunSetup& setup) {
  setup = SetUpParameters(start.texts, start.separator, start.groupSeparator);
  std::vector<std::string> said;
  for (const Correction& c : setup.corrections) said.push_back(c.Text());
  for (const std::string& c : said) tools::Say(kProgram, c);
  if (o.strict && !said.empty()) return tools::Fail(kProgram, tools::kRefused, "--strict: " + runs::StrictRefusal(said));
  return 0;
}

// How every file of this run was made.
QJsonObject RunRecord(int argc, char** argv, const batch::Options& o, const RunSetup& setup, Distribution distribution,
                      uint64_t seed) {
  QJsonObject provenance = runs::MeasuredRecord(std::vector<std::string>(argv, argv + argc), {o.cycles, o.warmup, o.blocks});
  provenance.insert("seed", QString::number(seed));
  provenance.insert("parameters", runs::ParametersRecord(setup.shown, distribution, seed, o.cycles));
  if (o.caption) provenance.insert("caption", true);
  if (o.strikesView) provenance.insert("view", QStringLiteral("strikes"));
  if (o.largeMarks) provenance.insert("marks", QStringLiteral("large"));
  if (o.follow) provenance.insert("follow", *o.follow);
  return provenance;
}

// The picture as the window keeps it: drawn after the layout, then once in ten cycles; and what a shot
// and a frame show: the field, with the trail, or its teaching view with its legend, as the window
// shows it, with its caption (as the run stands) where asked. The pictures: 0xAARRGGBB, FieldWidthPx x FieldHeightPx, rows
// from the top (field_pixels.h).
class Pictures {
 public:
  Pictures(const batch::Options& o, Simulation& sim, const batch::TextLoader& text, std::function<std::string()> caption)
      : o_(o), sim_(sim), text_(text), caption_(std::move(caption)), drawing_(!o.shotFile.empty() || !o.movieFile.empty()) {
    if (o.follow) trail_.Follow(sim, *o.follow);
    if (drawing_) {
      field_.assign(kFieldPixels, RgbOf(kBackgroundValue));
      Draw();
    }
  }

  // After each cycle: the trail goes on, and the field is drawn where the window would draw it.
  void AfterCycle(const CycleResult& cycle) {
    trail_.AfterCycle(sim_);
    if (drawing_ && cycle.drawDue) Draw();
    if (drawing_ && o_.drawAfter == sim_.Cycles) Draw();
  }

  const uint32_t* Shown() {
    const std::vector<uint32_t>* picture = &field_;
    if (trail_.Following()) {
      followed_ = field_;
      trail_.DrawPixels(followed_.data());
      picture = &followed_;
    }
    if (o_.strikesView) {
      view_.resize(kFieldPixels);
      marks_.DrawPixels(picture->data(), sim_, view_.data(), o_.largeMarks ? MarkSize::Large : MarkSize::Normal);
      text_.Legend(view_.data(), FieldWidthPx, FieldHeightPx);
      picture = &view_;
    }
    if (!o_.caption) return picture->data();
    captioned_ = *picture;
    text_.Caption(captioned_.data(), FieldWidthPx, FieldHeightPx, caption_().c_str());
    return captioned_.data();
  }

 private:
  void Draw() {
    painter_.DrawParticles(field_.data(), sim_);
    if (o_.strikesView) marks_.Observe(sim_);
    trail_.MarkDrawn();
  }

  const batch::Options& o_;
  Simulation& sim_;  // the painter records where each granule was drawn
  const batch::TextLoader& text_;
  std::function<std::string()> caption_;  // the caption as the run stands
  bool drawing_;
  std::vector<uint32_t> field_, followed_, view_, captioned_;
  FieldPainter painter_;
  StrikeMarks marks_;
  Trail trail_;
};

// The files written after the run: the state (after `cyclesSinceLayout` cycles since the layout), the dump
// and the shot (a PNG holds how it was made in a text chunk; a BMP has no place for it and gets the file
// beside it). Each failure goes to `report`.
void WriteAfterTheRun(const batch::Options& o, const Simulation& sim, int64_t cyclesSinceLayout, Pictures& pictures,
                      const QJsonObject& provenance, const std::function<void(const QString&)>& report) {
  if (QString error; !o.stateOut.empty()) {
    const formats::StateFile state =
        formats::StateOf(sim, cyclesSinceLayout, QJsonDocument(provenance).toJson(QJsonDocument::Compact).toStdString());
    if (!formats::SaveStateFile(QString::fromStdString(o.stateOut), state, &error)) report(error);
  }
  if (QString error; !o.dumpFile.empty() && (!WriteDump(o.dumpFile, sim, &error) ||
                                             !formats::WriteSidecar(QString::fromStdString(o.dumpFile), provenance, &error))) {
    report(error);
  }
  const QString shot = QString::fromStdString(o.shotFile);
  const QString madeBy = QString::fromUtf8(QJsonDocument(provenance).toJson(QJsonDocument::Compact));
  if (QString error; !o.shotFile.empty() && (!SaveSnapshot(pictures.Shown(), FieldWidthPx, FieldHeightPx, shot, &error, madeBy) ||
                                             (!SavesAsPng(shot) && !formats::WriteSidecar(shot, provenance, &error)))) {
    report(error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const batch::ParseResult parsed = batch::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) return tools::Fail(kProgram, tools::kRefused, parsed.error);
  batch::Options o = parsed.options;  // from a state file, the count before the run is the file's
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
  batch::TextLoader text;
  if (const int status = CheckBeforeRunning(o, movieOptions, text); status != 0) return status;

  for (const std::string& note : o.notes) tools::Say(kProgram, note);
  Start start;
  if (const int status = StartingTexts(o, start); status != 0) return status;
  std::optional<formats::StateFile> opened;
  if (const int status = OpenState(o, start, opened); status != 0) return status;
  const Distribution distribution = start.distribution;
  RunSetup setup;
  if (const int status = SetUp(o, start, setup); status != 0) return status;

  auto sim = std::make_unique<Simulation>();
  const uint64_t seed = opened ? opened->state.seed : o.seed.value_or(ClockSeed());
  runs::ChooseThreads(*sim, o.threads);
  if (opened) {
    if (const std::string refusal = sim->Restore(opened->state); !refusal.empty()) {
      return tools::Fail(kProgram, tools::kRefused, formats::StateRefusal(o.stateIn, refusal));
    }
  } else {
    runs::LayOut(*sim, setup.used, distribution, seed, o.skip);  // the generator moved on by the draws before, as in the window
  }
  if (o.follow && *o.follow > sim->TotalCount) {
    return tools::Fail(kProgram, tools::kRefused,
                       "--follow " + std::to_string(*o.follow) + ": there is no such granule (the run has " +
                           std::to_string(sim->TotalCount) + ")");
  }
  QJsonObject provenance = RunRecord(argc, argv, o, setup, distribution, seed);
  if (opened) {
    provenance.insert("state_in", QString::fromStdString(o.stateIn));
    provenance.insert("start_cycle", o.countFrom);
    provenance.insert("cycles_since_layout_before", static_cast<qint64>(opened->cyclesSinceLayout));
  }
  Pictures pictures(o, *sim, text, [&] { return CaptionText(*sim, setup.shown, distribution, seed).toUtf8().toStdString(); });
  sim->CountFrom(o.countFrom);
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
  if (o.strikesView || o.caption) {
    // The legend's and the caption's text needs fonts: a GUI application, offscreen (no display).
    headless.emplace();
    app.reset(text.Application(argc, argv));
    std::setlocale(LC_NUMERIC, "C");
  }
  if (!o.movieFile.empty()) {
    if (!app) app = std::make_unique<QCoreApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // the application takes the user's locale; printed numbers keep "."
    tools::CatchInterruptions();
    if (QString error; !movie.Start(movieOptions, &error) || !movie.AddFrame(pictures.Shown(), &error)) report(error);
  }

  runs::RunOutcome run;
  {
    tools::ProgressBar progress(std::chrono::milliseconds(500));
    runs::RunHooks hooks;
    hooks.afterCycle = [&](const CycleResult& cycle, int64_t done) {
      pictures.AfterCycle(cycle);
      if (movie.Running() && (done % o.every == 0 || done == o.cycles)) {
        // A failure is reported; the movie is abandoned and the run goes on.
        if (QString error; !movie.AddFrame(pictures.Shown(), &error)) report(error);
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
  WriteAfterTheRun(o, *sim, (opened ? opened->cyclesSinceLayout : 0) + run.done, pictures, provenance, report);
  const batch::Report r{setup, distribution, seed, run, *sim, provenance};
  if (o.json) {
    batch::PrintJson(o, r);
  } else {
    batch::PrintSummary(o, r, start.separator);
  }
  return status;
}
