// The page's simulation, compiled to WebAssembly and run in the page's worker: the engine, the run loop
// of every front end (runs/run_loop.h: slices, pace, One cycle, the chart's samples, the statistics
// tick, the stop at the next strike), the description of a repeatable run (runs/run_description.h: the
// address read and written, the batch tool's command), the zoomed window, a granule followed or asked
// about, and the field's drawing (render/: the whole field and the zoomed one as the window shows them,
// the marks sized for the screen, the trail), behind a few C functions that web/worker.js calls. The
// page's own script keeps only its events, its painting and its storage.
//
// The same module runs twice: in the run's worker, with the simulation, and in the painter's, which
// draws the canvas's pixels from a frame the run's worker packs (FrameRecord: the counts and the
// columns a drawing reads, the marks' and the trail's state), so that the run never waits for them.
//
// Texts come in as UTF-8 C strings in the heap (any length) and go out as UTF-8 JSON; a text returned
// stays valid until the next call that returns one.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "charts/chart_numbers.h"
#include "formats/json_text.h"
#include "formats/series.h"
#include "formats/state_file.h"
#include "render/bmp_bytes.h"
#include "render/field_pixels.h"
#include "render/field_words.h"
#include "render/follow.h"
#include "render/pixel_reduce.h"
#include "render/strike_marks.h"
#include "render/zoom_pixels.h"
#include "runs/drift.h"
#include "runs/run_description.h"
#include "runs/run_loop.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
using formats::JsonString;

int64_t NowNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
int64_t NowMs() { return static_cast<int64_t>(emscripten_get_now()); }

// The frame the run's worker sends its painter: a header of doubles, then the columns a drawing reads,
// each of slots 1 to TotalCount (the flux granules' velocities of their slots only), the positions only
// where the view is zoomed, the marks' counts only in the teaching view, the trail's points where a
// granule is followed. Packed and unpacked by this one code, in both workers.
enum FrameHeader { kTotal, kFree, kCycles, kDiameter, kTeaching, kLarge, kCells, kZoomX, kZoomY, kZoom, kRinged,
                   kTrailSlot, kTrailKept, kTrailDrawn, kHeaderDoubles };

struct FrameColumns {
  std::vector<double> X, Y, VX, VY;
  std::vector<int32_t> DrawnX, DrawnY, Hit, seen;
  std::vector<uint8_t> IsFlux;
  std::vector<double> trailX, trailY;
  FrameColumns() {
    const auto n = static_cast<std::size_t>(MaxParticles) + 1;
    for (auto* v : {&X, &Y, &VX, &VY}) v->resize(n);
    for (auto* v : {&DrawnX, &DrawnY, &Hit, &seen}) v->resize(n);
    IsFlux.resize(n);
    trailX.resize(static_cast<std::size_t>(Trail::kCycles) + 1);
    trailY.resize(static_cast<std::size_t>(Trail::kCycles) + 1);
  }
};

// Bytes of a frame of these counts and parts.
std::size_t FrameBytes(std::size_t total, std::size_t flux, bool zoomed, bool teaching, std::size_t trail) {
  std::size_t doubles = kHeaderDoubles + (zoomed ? 2 * total + 2 * flux : 0) + 2 * trail;
  std::size_t ints = 3 * total + (teaching ? total : 0);
  return doubles * 8 + ints * 4 + ((total + 7) / 8) * 8;
}

struct Page {
  Simulation sim;
  runs::RunLoop loop{sim, NowNs};
  runs::ChartSamples samples;
  int samplesVersion = 0;  // moves on with every change of the chart's points
  FieldPainter painter;
  StrikeMarks marks;
  bool teaching = false;
  MarkSize markSize = MarkSize::Normal;
  bool cells = false;
  ZoomWindow zoom;
  Trail trail;
  int32_t inspected = 0;               // a free granule asked about (0: none)
  std::optional<Strike> shownStrike;   // the strike a run stopped at, ringed until the run goes on
  std::string strikeText;              // and said
  std::vector<uint8_t> frame;          // the frame packed for the painter
  FrameColumns columns;                // the painter's side: the frame unpacked
  Trail painterTrail;
  std::vector<uint32_t> picture = std::vector<uint32_t>(kFieldPixels);
  std::vector<uint32_t> field = std::vector<uint32_t>(kFieldPixels, RgbOf(kBackgroundValue));
  std::vector<uint32_t> view = std::vector<uint32_t>(kFieldPixels);
  std::vector<uint8_t> rgba = std::vector<uint8_t>(kFieldPixels * 4);
  std::vector<uint8_t> bmp;
  RunSetup setup;
  Distribution distribution = Distribution::Uniform;
  uint64_t seed = 0;
  uint64_t drawsBeforeLayout = 0;
  // The state file the run was opened from (empty: laid out), and its cycles since the layout then.
  std::string stateFile;
  int64_t openedAt = 0;
  std::string stateBytes;  // the last state saved
  std::string text;

  Page() {
    sim.SetThreads(1);  // a page opened as a file has no shared memory: one thread
    loop.SampleEvery(samples.Every(), [this] { Sample(); });
    loop.AfterEachCycle([this] { trail.AfterCycle(sim); });
  }
  void Sample() {
    if (samples.Add(sim.Cycles, sim.Collisions, loop.SecondsSinceStart(NowMs()), runs::FluxHeading(sim))) {
      loop.SampleEvery(samples.Every(), [this] { Sample(); });
    }
    ++samplesVersion;
  }
  // The drawing a cycle asked for: its pixels recorded, the picture painted from them when shown.
  void Record() {
    painter.Record(sim);
    trail.MarkDrawn();
    if (teaching) marks.Observe(sim);
  }
};

Page& The() {
  static auto* page = new Page;  // lives as long as the worker
  return *page;
}

const char* Say(std::string s) {
  The().text = std::move(s);
  return The().text.c_str();
}

std::string TextsJson(const ParameterTexts& t) {
  return "{\"free\":" + JsonString(t.Free) + ",\"flux\":" + JsonString(t.Flux) + ",\"diameter\":" + JsonString(t.Diameter) +
         ",\"step\":" + JsonString(t.Step) + ",\"total\":" + JsonString(t.Total) + "}";
}

// The layout's texts as the boxes then show them, each correction with its box and the window's words,
// and the boxes whose text was cut to what a box holds.
std::string SetupJson(const RunSetup& setup, Distribution distribution, const std::vector<int>& cut) {
  std::string out = "{\"shown\":" + TextsJson(setup.shown) + ",\"distribution\":" + std::to_string(NumberOf(distribution)) +
                    ",\"corrections\":[";
  for (std::size_t k = 0; k < setup.corrections.size(); ++k) {
    const Correction& c = setup.corrections[k];
    out += (k ? "," : "") + std::string("{\"box\":") + std::to_string(static_cast<int>(c.box)) + ",\"text\":" + JsonString(c.Text()) + "}";
  }
  out += "],\"cut\":[";
  for (std::size_t k = 0; k < cut.size(); ++k) out += (k ? "," : "") + std::to_string(cut[k]);
  return out + "]}";
}

// After a layout (or a state opened, that many cycles on from its layout): nothing run, the field drawn
// afresh, the chart empty.
void LaidOut(Page& p, int64_t cyclesSinceLayout = 0) {
  p.sim.Stop();
  p.loop.Restored(cyclesSinceLayout);
  if (cyclesSinceLayout == 0) p.stateFile.clear();
  p.loop.StopAtNextStrike(false);
  p.trail.Stop();
  p.inspected = 0;
  p.shownStrike.reset();
  p.strikeText.clear();
  p.samples.Clear(p.sim.Cycles);
  ++p.samplesVersion;
  FieldPainter::ClearField(p.field.data());
  p.marks.Clear();
  p.painter.DrawParticles(p.field.data(), p.sim);
  p.marks.Observe(p.sim);
}

// A number for a chart's tick: `decimals` places, the thousands grouped ("1,250,000", "2.5"); past
// what grouped digits read well, with an exponent (as the window's charts).
std::string TickText(double v, int decimals, double largest) {
  char text[64];
  if (InExponents(decimals, largest)) {
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
  }
  std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(v));
  std::string digits = text;
  const std::size_t point = std::min(digits.find('.'), digits.size());
  std::string out;
  for (std::size_t k = 0; k < point; ++k) {
    if (k > 0 && (point - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  out += digits.substr(point);
  return (v < 0 && out.find_first_not_of("0.,") != std::string::npos ? "-" : "") + out;
}

// The shortest text that reads back as the same double ("12.345", "1e-05"): the series' CSV numbers.
std::string ShortestText(double v) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

// An axis of the chart: its range widened to round ticks, at most `most` of them, each with its text.
std::string AxisJson(double low, double high, int most, const std::string& title) {
  const NiceScale scale = NiceScaleOf(low, high, most);
  const int decimals = DecimalsOf(scale.step);
  const double largest = std::max(std::abs(scale.low), std::abs(scale.high));
  std::string out = "{\"low\":" + ShortestText(scale.low) + ",\"high\":" + ShortestText(scale.high) + ",\"title\":" + JsonString(title) +
                    ",\"ticks\":[";
  for (int k = 0; k < scale.ticks; ++k) {
    const double v = scale.low + k * scale.step;
    out += (k ? "," : "") + std::string("[") + ShortestText(v) + "," + JsonString(TickText(v, decimals, largest)) + "]";
  }
  return out + "]}";
}

// The widest tick text of an axis at its natural ticks, in characters.
std::size_t WidestTick(double low, double high) {
  const NiceScale natural = NiceScaleOf(low, high);
  const int decimals = DecimalsOf(natural.step);
  return TickText(std::max(std::abs(natural.low), std::abs(natural.high)), decimals, std::max(std::abs(natural.low), std::abs(natural.high))).size();
}

// The granule lines, the caption's words and the strike stopped at, as JSON members.
std::string WordsJson(const Page& p) {
  std::string out = ",\"granule\":[";
  const std::vector<std::string> lines = GranuleLines(p.sim, p.trail, p.inspected);
  for (std::size_t k = 0; k < lines.size(); ++k) out += (k ? "," : "") + JsonString(lines[k]);
  const runs::RunLoop::Recent recent = p.loop.RecentStrikes();
  const CaptionWords w = Caption(p.sim.Cycles, p.sim.Collisions, recent.cycles, recent.strikes, runs::RunLoop::PaceText(p.loop.Pace()));
  out += "],\"caption\":{\"cycles\":" + JsonString(w.cycles) + ",\"collisions\":" + JsonString(w.collisions) + ",\"rate\":" + JsonString(w.rate) +
         ",\"over\":" + JsonString(w.over) + ",\"pace\":" + JsonString(w.pace) + "}";
  out += ",\"strikeText\":" + JsonString(p.strikeText);
  return out;
}

runs::RunDescription Described(const Page& p) {
  runs::RunDescription d;
  d.texts = {p.setup.shown.Free, p.setup.shown.Flux, ExactDecimal(p.setup.used.Diameter, "."), ExactDecimal(p.setup.used.Step, ".")};
  d.distribution = p.distribution;
  d.seed = p.seed;
  d.skip = p.drawsBeforeLayout;
  d.cycles = p.loop.CyclesSinceLayout();
  d.drawAfter = p.loop.DrawnOffCadence();
  if (!p.stateFile.empty()) {
    d.stateFile = p.stateFile;
    d.cycles -= p.openedAt;
  }
  return d;
}

}  // namespace

extern "C" {

// The boxes' texts at the start: "10000", "500", "0.01", "0.005" and the total.
EMSCRIPTEN_KEEPALIVE const char* vt_defaults() { return Say(TextsJson(DefaultParameterTexts("."))); }

// A box's rule in a sentence (its tooltip): 0 free, 1 flux, 2 diameter, 3 step (for the diameter in use).
EMSCRIPTEN_KEEPALIVE const char* vt_rule(int box) { return Say(RuleText(static_cast<ParameterBox>(box), ".", The().setup.used.Diameter)); }

// Seeds the generator (a decimal text, as --seed takes it). 0: not a seed.
EMSCRIPTEN_KEEPALIVE int vt_seed(const char* seed) {
  Page& p = The();
  uint64_t s = 0;
  if (!runs::ReadSeed(seed, &s).empty()) return 0;
  p.seed = s;
  p.sim.Rng.Seed(s);
  return 1;
}

// Reset: the four texts read and corrected as the window's boxes do (each cut to what a box holds
// first), and a new layout of `distribution`, the generator going on from where it stands.
EMSCRIPTEN_KEEPALIVE const char* vt_reset(const char* free, const char* flux, const char* diameter, const char* step, int distribution) {
  Page& p = The();
  std::string texts[] = {free, flux, diameter, step};
  std::vector<int> cut;
  for (int k = 0; k < 4; ++k) {
    if (runs::CutToBox(texts[k])) cut.push_back(k);
  }
  p.setup = SetUpParameters({texts[0], texts[1], texts[2], texts[3], ""}, ".", ",");
  // A number that is no distribution (a choice stored by hand, or by an older page) lays out the first,
  // as the settings file's fifth line does; the answer says which was laid out.
  const std::optional<Distribution> chosen = DistributionNumbered(distribution);
  p.distribution = chosen ? *chosen : Distribution::Uniform;
  p.drawsBeforeLayout = p.sim.Rng.Draws();
  p.sim.Layout({p.setup.used, p.distribution, std::nullopt});
  LaidOut(p);
  p.stateFile.clear();
  return Say(SetupJson(p.setup, p.distribution, cut));
}

// Save state: the state file's bytes of the run as it stands (vt_state_size of them).
EMSCRIPTEN_KEEPALIVE const uint8_t* vt_state_save() {
  Page& p = The();
  const std::string record = "{\"program\":\"veltrane.html\",\"run\":" + JsonString(runs::CommandLine(Described(p))) + "}";
  p.stateBytes = formats::StateBytes(formats::StateOf(p.sim, p.loop.CyclesSinceLayout(), record));
  return reinterpret_cast<const uint8_t*>(p.stateBytes.data());
}
EMSCRIPTEN_KEEPALIVE int vt_state_size() { return static_cast<int>(The().stateBytes.size()); }

// Open state: the state file's `size` bytes, named `name`, in place of the run (stopped). {"refusal":
// TEXT} where it is refused (nothing changed); otherwise the boxes' texts and the distribution.
EMSCRIPTEN_KEEPALIVE const char* vt_state_open(const uint8_t* bytes, int size, const char* name) {
  Page& p = The();
  std::string why;
  const std::optional<formats::StateFile> file =
      formats::ReadState(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)), &why);
  if (!file) return Say("{\"refusal\":" + JsonString(formats::StateRefusal(name, why)) + "}");
  if (const std::string bad = p.sim.Restore(file->state); !bad.empty()) {
    return Say("{\"refusal\":" + JsonString(formats::StateRefusal(name, bad)) + "}");
  }
  p.setup = SetUpParameters(file->texts, ".", ",");
  p.distribution = file->state.distribution;
  p.seed = file->state.seed;
  p.drawsBeforeLayout = 0;
  LaidOut(p, file->cyclesSinceLayout);
  p.stateFile = name;
  p.openedAt = file->cyclesSinceLayout;
  return Say("{\"setup\":" + SetupJson(p.setup, p.distribution, {}) + ",\"distribution\":" + std::to_string(NumberOf(p.distribution)) + "}");
}

// The run of an address's fragment, read by the batch tool's rules: laid out and started, to stop after
// its cycles. {"run": false} where the fragment names no run; {"run": true, "refusal": TEXT} where the
// batch tool would refuse it (nothing laid out); otherwise the layout's texts, the seed (`ownSeed`
// where the address names none) and the run's cycles.
EMSCRIPTEN_KEEPALIVE const char* vt_address(const char* fragment, const char* ownSeed) {
  Page& p = The();
  runs::AddressRun a = runs::ReadAddress(fragment);
  if (!a.isRun) return Say("{\"run\":false}");
  if (!a.refusal.empty()) return Say("{\"run\":true,\"refusal\":" + JsonString(a.refusal) + "}");
  if (!a.run.stateFile.empty()) {  // the page cannot open a file by its name: the user opens it
    return Say("{\"run\":true,\"refusal\":" +
               JsonString("this address continues the state file " + a.run.stateFile +
                          ": open it with Open state, or drop it onto the field") + "}");
  }
  if (!a.seedGiven && !runs::ReadSeed(ownSeed, &a.run.seed).empty()) return Say("{\"run\":true,\"refusal\":\"no seed\"}");
  p.setup = runs::LayOut(p.sim, a.run);
  p.distribution = a.run.distribution;
  p.seed = a.run.seed;
  p.drawsBeforeLayout = a.run.skip;
  LaidOut(p);
  p.loop.StopAfter(a.run.cycles);
  p.loop.DrawAfter(a.run.drawAfter);
  if (p.sim.Start() == StartOutcome::Started) p.loop.Started(NowMs());  // through the slices of Start
  const std::string setup = SetupJson(p.setup, p.distribution, a.cut);
  return Say("{\"run\":true,\"setup\":" + setup + ",\"distribution\":" + std::to_string(NumberOf(a.run.distribution)) + ",\"seed\":\"" +
             std::to_string(a.run.seed) + "\",\"seedGiven\":" + (a.seedGiven ? "true" : "false") +
             ",\"cycles\":" + std::to_string(a.run.cycles) + "}");
}

// Start, as the window's Start: 1 when started (0: nothing to run, or running already).
EMSCRIPTEN_KEEPALIVE int vt_start() {
  Page& p = The();
  if (p.loop.StopsAfter() && p.loop.CyclesSinceLayout() >= *p.loop.StopsAfter()) p.loop.StopAfter(std::nullopt);  // the address's run is done: on from here
  if (p.sim.Start() != StartOutcome::Started) return 0;
  p.loop.Started(NowMs());
  p.shownStrike.reset();  // the run goes on from the strike it stopped at
  return 1;
}

EMSCRIPTEN_KEEPALIVE void vt_stop() {
  The().sim.Stop();
  The().loop.StopAfter(std::nullopt);
}

// One turn of the run: a slice at full speed, the cycles due at a pace. Returns the milliseconds until
// the next turn is due (0: at once), -1 once the run has stopped by itself (after its cycles), -2 where
// it stopped after the cycle that struck (the field drawn after it, the strike ringed and said).
EMSCRIPTEN_KEEPALIVE double vt_turn() {
  Page& p = The();
  if (!p.sim.Running) return -1;
  const auto record = [&p] { p.Record(); };
  if (p.loop.Pace() == 0) {
    p.loop.Slice(record);
  } else {
    p.loop.PacedSlice(record);
  }
  if (!p.sim.Running && p.loop.StoppedAtStrike()) {
    p.Record();  // the field after the cycle that struck, wherever the count stands
    if (p.teaching) p.marks.Observe(p.sim);  // the strike seen now: fresh, its ring at its brightest
    const std::span<const Strike> strikes = p.sim.LastStrikes();
    if (!strikes.empty()) p.shownStrike = strikes.front();
    p.strikeText = StrikeStoppedText(p.sim.Cycles, strikes);
    return -2;
  }
  if (!p.sim.Running) return -1;
  return p.loop.Pace() == 0 ? 0.0 : static_cast<double>(p.loop.NsUntilDue()) / 1e6;
}

// Exactly one cycle while stopped, the field drawn after it (1); 0 while running.
EMSCRIPTEN_KEEPALIVE int vt_one_cycle() {
  Page& p = The();
  if (!p.loop.OneCycle([&p] { p.Record(); })) return 0;
  p.Record();  // the field shows the state after this cycle, whatever the cadence says
  p.shownStrike.reset();
  return 1;
}

// The pace: 0 full speed, or cycles a second (see RunLoop::SetPace); -1 and -2 the next slower and the
// next faster of the paces. Returns the pace in use.
EMSCRIPTEN_KEEPALIVE int vt_pace(int pace) {
  runs::RunLoop& loop = The().loop;
  if (pace == -1) pace = loop.SlowerPace();
  if (pace == -2) pace = loop.FasterPace();
  loop.SetPace(pace);
  return loop.Pace();
}

// The pace control's rule: the pace at a position, the position of a pace, the pace in words.
EMSCRIPTEN_KEEPALIVE int vt_pace_of_control(int position) { return runs::RunLoop::PaceOfControl(position); }
EMSCRIPTEN_KEEPALIVE int vt_control_of_pace(int pace) { return runs::RunLoop::ControlOfPace(pace); }
EMSCRIPTEN_KEEPALIVE const char* vt_pace_text(int pace) { return Say(runs::RunLoop::PaceText(pace)); }

// K of the chart: a point every `every` cycles of the run. Returns K in use.
EMSCRIPTEN_KEEPALIVE double vt_every(double every) {
  Page& p = The();
  if (p.samples.SetEvery(static_cast<int64_t>(every))) {
    p.loop.SampleEvery(p.samples.Every(), [&p] { p.Sample(); });
    ++p.samplesVersion;
  }
  return static_cast<double>(p.samples.Every());
}

// The statistics tick (once a second while running): the collisions, Speed and Time as the window's.
EMSCRIPTEN_KEEPALIVE const char* vt_tick() {
  const runs::RunLoop::Statistics s = The().loop.Tick(NowMs());
  return Say("{\"collisions\":" + std::to_string(s.collisions) + ",\"speed\":" + std::to_string(s.speed) + ",\"time\":" +
             JsonString(runs::ElapsedText(s.elapsedSeconds)) + "}");
}

// The run as it stands: its counts, whether it runs, and what repeats it (the page's address after
// `page`, and the batch tool's command, saving its picture in `shot` after One cycle or a slow pace).
EMSCRIPTEN_KEEPALIVE const char* vt_state(const char* page, const char* shot) {
  Page& p = The();
  runs::RunDescription d = Described(p);
  d.shot = shot;
  const runs::RunLoop::Recent recent = p.loop.RecentStrikes();
  return Say("{\"cycles\":" + std::to_string(p.sim.Cycles) + ",\"collisions\":" + std::to_string(p.sim.Collisions) +
             ",\"sinceLayout\":" + std::to_string(p.loop.CyclesSinceLayout()) + ",\"running\":" + (p.sim.Running ? "true" : "false") +
             ",\"pace\":" + std::to_string(p.loop.Pace()) + ",\"every\":" + std::to_string(p.samples.Every()) +
             ",\"samplesVersion\":" + std::to_string(p.samplesVersion) + ",\"recentCycles\":" + std::to_string(recent.cycles) +
             ",\"recentStrikes\":" + std::to_string(recent.strikes) + ",\"link\":" + JsonString(runs::Address(d, page)) +
             ",\"command\":" + JsonString(runs::CommandLine(d)) + ",\"zoom\":{\"x\":" + ShortestText(p.zoom.x) + ",\"y\":" +
             ShortestText(p.zoom.y) + ",\"zoom\":" + ShortestText(p.zoom.zoom) + "},\"cells\":" + (p.cells ? "true" : "false") +
             ",\"large\":" + (p.markSize == MarkSize::Large ? "true" : "false") + ",\"teaching\":" + (p.teaching ? "true" : "false") +
             ",\"following\":" + std::to_string(p.trail.Slot()) + ",\"inspected\":" + std::to_string(p.inspected) +
             ",\"nextStrike\":" + (p.loop.StopsAtNextStrike() ? "true" : "false") + ",\"free\":" + std::to_string(p.sim.FreeCount) +
             ",\"total\":" + std::to_string(p.sim.TotalCount) + WordsJson(p) + "}");
}

// The chart's points: [cycles since the layout, collisions, strikes since the point before] each.
EMSCRIPTEN_KEEPALIVE const char* vt_samples() {
  const Page& p = The();
  std::string out = "[";
  for (const SeriesRow& r : p.samples.Rows()) {
    if (out.size() > 1) out += ',';
    out += "[" + std::to_string(runs::CyclesBetween(static_cast<int32_t>(p.samples.Start()), static_cast<int32_t>(r.cycle))) + "," +
           std::to_string(r.collisions) + "," + std::to_string(r.strikes) + "]";
  }
  return Say(out + "]");
}

// The teaching view on or off; on, the strikes made unseen are not fresh.
EMSCRIPTEN_KEEPALIVE void vt_teaching(int on) {
  Page& p = The();
  p.teaching = on != 0;
  if (p.teaching) p.marks.Begin(p.sim);
}

// The marks' size (1: large, for a big room) and the grid's cells on the zoomed field.
EMSCRIPTEN_KEEPALIVE void vt_marks(int large) { The().markSize = large ? MarkSize::Large : MarkSize::Normal; }
EMSCRIPTEN_KEEPALIVE void vt_cells(int on) { The().cells = on != 0; }

// The part of the field shown: zoomed by `factor` about the point at fractions (fx, fy) of the view
// from its top left; moved by fractions of its side; the whole field again.
EMSCRIPTEN_KEEPALIVE void vt_zoom(double factor, double fx, double fy) {
  Page& p = The();
  p.zoom = p.zoom.ZoomedBy(factor, p.zoom.x + fx * p.zoom.Side(), p.zoom.y + fy * p.zoom.Side());
}
EMSCRIPTEN_KEEPALIVE void vt_pan(double right, double down) { The().zoom = The().zoom.Panned(right, down); }
EMSCRIPTEN_KEEPALIVE void vt_whole() { The().zoom = ZoomWindow{}; }

// A granule followed from where it stands (0: none); a click at fractions (fx, fy) of the view, within
// `reach` (a fraction of the view's side): a flux granule is followed, a free one asked about. Returns
// the granule's slot (0: none there).
EMSCRIPTEN_KEEPALIVE void vt_follow(int slot) {
  Page& p = The();
  if (slot < 1 || slot > p.sim.TotalCount) {
    p.trail.Stop();
    return;
  }
  p.trail.Follow(p.sim, slot);
  if (p.inspected == slot) p.inspected = 0;
}
EMSCRIPTEN_KEEPALIVE int vt_click(double fx, double fy, double reach) {
  Page& p = The();
  const double side = p.zoom.Side();
  const int32_t s = GranuleAt(p.sim, p.zoom.x + fx * side, p.zoom.y + fy * side, reach * side, p.zoom.zoom > 1.0);
  if (s > 0 && p.sim.Particles().IsFlux[static_cast<std::size_t>(s)] != 0) {
    vt_follow(s);
  } else {
    p.inspected = s;
  }
  return s;
}

// Stop at the next strike, or (asked again before it came) run on past it. Returns 1 when it now stops
// at the next strike.
EMSCRIPTEN_KEEPALIVE int vt_next_strike() {
  runs::RunLoop& loop = The().loop;
  loop.StopAtNextStrike(!loop.StopsAtNextStrike());
  return loop.StopsAtNextStrike() ? 1 : 0;
}

// The frame for the painter, packed (FrameBytes); vt_frame_bytes() says how many bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t* vt_frame() {
  Page& p = The();
  const ParticleTable& t = p.sim.Particles();
  const auto total = static_cast<std::size_t>(p.sim.TotalCount), free = static_cast<std::size_t>(p.sim.FreeCount);
  const bool zoomed = p.zoom.zoom > 1.0;
  const std::size_t kept = p.trail.Following() ? p.trail.Kept() : 0;
  p.frame.resize(FrameBytes(total, total - free, zoomed, p.teaching, kept));
  auto* header = reinterpret_cast<double*>(p.frame.data());
  header[kTotal] = static_cast<double>(total);
  header[kFree] = static_cast<double>(free);
  header[kCycles] = p.sim.Cycles;
  header[kDiameter] = p.sim.Diameter;
  header[kTeaching] = p.teaching ? 1 : 0;
  header[kLarge] = p.markSize == MarkSize::Large ? 1 : 0;
  header[kCells] = p.cells ? 1 : 0;
  header[kZoomX] = p.zoom.x;
  header[kZoomY] = p.zoom.y;
  header[kZoom] = p.zoom.zoom;
  header[kRinged] = p.shownStrike ? p.shownStrike->free : 0;
  header[kTrailSlot] = p.trail.Slot();
  header[kTrailKept] = static_cast<double>(kept);
  header[kTrailDrawn] = static_cast<double>(p.trail.Drawn());
  double* d = header + kHeaderDoubles;
  if (zoomed) {
    d = std::copy_n(t.X.data() + 1, total, d);
    d = std::copy_n(t.Y.data() + 1, total, d);
    d = std::copy_n(t.VX.data() + 1 + free, total - free, d);
    d = std::copy_n(t.VY.data() + 1 + free, total - free, d);
  }
  if (kept > 0) {
    p.trail.CopyPoints(d, d + kept);
    d += 2 * kept;
  }
  auto* i = reinterpret_cast<int32_t*>(d);
  i = std::copy_n(t.DrawnX.data() + 1, total, i);
  i = std::copy_n(t.DrawnY.data() + 1, total, i);
  i = std::copy_n(t.Hit.data() + 1, total, i);
  if (p.teaching) {
    p.marks.CopySeen(i, p.sim.TotalCount);
    i += total;
  }
  std::copy_n(t.IsFlux.data() + 1, total, reinterpret_cast<uint8_t*>(i));
  return p.frame.data();
}
EMSCRIPTEN_KEEPALIVE int vt_frame_bytes() { return static_cast<int>(The().frame.size()); }

// The painter's side (a second instance of this module, in a worker of its own, so that the run does
// not wait for the canvas): where a frame of `bytes` is put, and the canvas's `size` x `size` RGBA
// bytes drawn from it, rows from the top: the whole field (its picture painted from the frame, the
// trail on it, reduced to the canvas keeping the brightest pixels, the marks sized for the canvas), or
// the zoomed part of it.
EMSCRIPTEN_KEEPALIVE uint8_t* vt_painter_frame(int bytes) {
  Page& p = The();
  p.frame.resize(static_cast<std::size_t>(std::max(bytes, 0)));
  return p.frame.data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* vt_painter_rgba(int size) {
  Page& p = The();
  if (size < 1 || size > FieldWidthPx) size = FieldWidthPx;
  const auto* header = reinterpret_cast<const double*>(p.frame.data());
  FrameColumns& c = p.columns;
  FieldState state;
  state.TotalCount = static_cast<int32_t>(header[kTotal]);
  state.FreeCount = static_cast<int32_t>(header[kFree]);
  state.Cycles = static_cast<int32_t>(header[kCycles]);
  state.Diameter = header[kDiameter];
  const auto total = static_cast<std::size_t>(state.TotalCount), free = static_cast<std::size_t>(state.FreeCount);
  const bool teaching = header[kTeaching] != 0, zoomed = header[kZoom] > 1.0;
  const auto kept = static_cast<std::size_t>(header[kTrailKept]);
  const double* d = header + kHeaderDoubles;
  if (zoomed) {
    std::copy_n(d, total, c.X.data() + 1);
    d += total;
    std::copy_n(d, total, c.Y.data() + 1);
    d += total;
    std::copy_n(d, total - free, c.VX.data() + 1 + free);
    d += total - free;
    std::copy_n(d, total - free, c.VY.data() + 1 + free);
    d += total - free;
  }
  p.painterTrail.Assign(static_cast<int32_t>(header[kTrailSlot]), d, d + kept, kept, static_cast<std::size_t>(header[kTrailDrawn]), 0, 0);
  d += 2 * kept;
  const auto* i = reinterpret_cast<const int32_t*>(d);
  std::copy_n(i, total, c.DrawnX.data() + 1);
  std::copy_n(i + total, total, c.DrawnY.data() + 1);
  std::copy_n(i + 2 * total, total, c.Hit.data() + 1);
  i += 3 * total;
  if (teaching) {
    p.marks.AssignSeen(i, state.TotalCount);
    i += total;
  }
  std::copy_n(reinterpret_cast<const uint8_t*>(i), total, c.IsFlux.data() + 1);
  state.columns = {c.X.data(), c.Y.data(), c.VX.data(), c.VY.data(), nullptr, c.DrawnX.data(), c.DrawnY.data(), c.Hit.data(), c.IsFlux.data()};

  const MarkSize marks = header[kLarge] != 0 ? MarkSize::Large : MarkSize::Normal;
  const auto ringed = static_cast<int32_t>(header[kRinged]);
  const PixelTarget out{p.view.data(), size, size, size};
  if (zoomed) {
    const ZoomWindow window{header[kZoomX], header[kZoomY], header[kZoom]};
    const ZoomLook look{teaching, header[kCells] != 0, marks, p.painterTrail.Following() ? &p.painterTrail : nullptr, ringed};
    DrawZoomedPixels(state, teaching ? &p.marks : nullptr, window, look, out);
  } else {
    FieldPainter::ClearField(p.picture.data());
    p.painter.Paint(p.picture.data(), state);
    p.painterTrail.DrawPixels(p.picture.data());
    DrawWholePixels(p.picture.data(), state, teaching ? &p.marks : nullptr, marks, ringed, out);
  }
  const std::size_t n = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  uint8_t* rgba = p.rgba.data();
  for (std::size_t k = 0; k < n; ++k) {
    const uint32_t v = p.view[k];
    rgba[4 * k] = static_cast<uint8_t>(v >> 16U);
    rgba[4 * k + 1] = static_cast<uint8_t>(v >> 8U);
    rgba[4 * k + 2] = static_cast<uint8_t>(v);
    rgba[4 * k + 3] = 255;
  }
  return rgba;
}

// The strike chart drawn as the window's (charts/chart_numbers.h: its points, its ranges and its round
// ticks), for a plot `width` x `height` pixels whose tick text is `text` pixels high: the axes with
// their ticks' texts grouped in thousands, their titles, the lines' points, and the chart said in words.
EMSCRIPTEN_KEEPALIVE const char* vt_chart(double width, double height, double text) {
  const Page& p = The();
  const std::vector<SeriesRow>& rows = p.samples.Rows();
  const SeriesPoints points = SeriesPointsOf(rows, p.samples.Start());
  double xMax = 1, yMax = 1, y2Max = 1;
  for (const SeriesPoint& q : points.rate) xMax = std::max(xMax, q.x), yMax = std::max(yMax, q.y);
  for (const SeriesPoint& q : points.collisions) xMax = std::max(xMax, q.x), y2Max = std::max(y2Max, q.y);
  SeriesRanges r = SeriesRangesOf(points, xMax, yMax, y2Max);
  if (points.at.empty()) {
    r.xMin = static_cast<double>(p.samples.Start());
    r.xMax = r.xMin + static_cast<double>(p.samples.Every()) * 10;
  }
  // As many ticks as their texts have room for: side by side along x, one above another along y.
  const double glyph = 0.55 * text;
  const int mostX = std::max(3, static_cast<int>(width / (static_cast<double>(WidestTick(r.xMin, r.xMax)) * glyph * 1.6)));
  const int mostY = std::max(3, static_cast<int>(height / (text * 2.4)));
  std::string out = "{\"title\":\"Strikes since the last Reset\",\"subtitle\":" +
                    JsonString("a point every " + GroupedCount(p.samples.Every()) + " cycles of the run") +
                    ",\"x\":" + AxisJson(r.xMin, r.xMax, mostX, "cycle (the count after the cycle)") +
                    ",\"y\":" + AxisJson(0, r.yMax, mostY, "strikes per 1,000 cycles") +
                    ",\"y2\":" + AxisJson(0, r.y2Max, mostY, "collisions since the layout") + ",\"rate\":[";
  for (std::size_t k = 0; k < points.rate.size(); ++k) {
    out += (k ? "," : "") + std::string("[") + ShortestText(points.rate[k].x) + "," + ShortestText(points.rate[k].y) + "]";
  }
  out += "],\"collisions\":[";
  for (std::size_t k = 0; k < points.collisions.size(); ++k) {
    out += (k ? "," : "") + std::string("[") + ShortestText(points.collisions[k].x) + "," + ShortestText(points.collisions[k].y) + "]";
  }
  // In words, for a screen reader and for anyone: the span, the rate's range and its last value.
  std::string words;
  if (points.collisions.empty()) {
    words = "The strike chart has no points yet: a point comes every " + GroupedCount(p.samples.Every()) + " cycles of the run.";
  } else {
    words = "The strike chart: " + GroupedCount(static_cast<int64_t>(rows.size())) + (rows.size() == 1 ? " point" : " points") +
            " from cycle " + GroupedCount(points.at.front()) + " to " + GroupedCount(points.at.back()) + ", one every " +
            GroupedCount(p.samples.Every()) + " cycles; ";
    if (!points.rate.empty()) {
      double low = points.rate.front().y, high = low;
      for (const SeriesPoint& q : points.rate) low = std::min(low, q.y), high = std::max(high, q.y);
      words += "strikes per 1,000 cycles between points from " + GroupedCount(std::llround(low)) + " to " + GroupedCount(std::llround(high)) +
               ", the last " + GroupedCount(std::llround(points.rate.back().y)) + "; ";
    }
    words += GroupedCount(rows.back().collisions) + " collisions since the layout.";
  }
  return Say(out + "],\"words\":" + JsonString(words) + "}");
}

// The chart's points as the window's Save as CSV writes them (formats/series.h: its columns).
EMSCRIPTEN_KEEPALIVE const char* vt_csv() {
  std::string out = std::string(kSeriesHeader) + '\n';
  for (const SeriesRow& r : The().samples.Rows()) {
    out += std::to_string(r.cycle) + ',' + std::to_string(r.collisions) + ',' + std::to_string(r.strikes) + ',' + ShortestText(r.seconds) + ',' +
           (r.fluxHeading ? ShortestText(*r.fluxHeading) : std::string()) + ',' +
           (r.repeatStrikes ? std::to_string(*r.repeatStrikes) : std::string()) + '\n';
  }
  return Say(out);
}

// Shot: the plain field as the BMP file's bytes (the batch tool's --shot); vt_bmp_size() says how many.
EMSCRIPTEN_KEEPALIVE const uint8_t* vt_bmp() {
  Page& p = The();
  p.painter.Paint(p.field.data(), p.sim);
  p.bmp = BmpBytes(p.field.data(), FieldWidthPx, FieldHeightPx);
  return p.bmp.data();
}
EMSCRIPTEN_KEEPALIVE int vt_bmp_size() { return static_cast<int>(The().bmp.size()); }

}  // extern "C"
