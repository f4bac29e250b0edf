// The page's simulation, compiled to WebAssembly and run in the page's worker: the engine, the run loop
// of every front end (runs/run_loop.h: slices, pace, One cycle, the chart's samples, the statistics
// tick), the description of a repeatable run (runs/run_description.h: the address read and written, the
// batch tool's command) and the field's drawing, behind a few C functions that web/worker.js calls. The
// page's own script keeps only its events, its painting and its storage.
//
// Texts come in as UTF-8 C strings in the heap (any length) and go out as UTF-8 JSON; a text returned
// stays valid until the next call that returns one.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "field_pixels.h"
#include "formats/json_text.h"
#include "pixel_reduce.h"
#include "runs/run_description.h"
#include "runs/run_loop.h"
#include "strike_marks.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;
using formats::JsonString;

int64_t NowNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
int64_t NowMs() { return static_cast<int64_t>(emscripten_get_now()); }

struct Page {
  Simulation sim;
  runs::RunLoop loop{sim, NowNs};
  runs::ChartSamples samples;
  int samplesVersion = 0;  // moves on with every change of the chart's points
  FieldPainter painter;
  StrikeMarks marks;
  bool teaching = false;
  std::vector<uint32_t> field = std::vector<uint32_t>(kFieldPixels, RgbOf(kBackgroundValue));
  std::vector<uint32_t> view = std::vector<uint32_t>(kFieldPixels);
  std::vector<uint32_t> reduced = std::vector<uint32_t>(kFieldPixels);
  std::vector<uint8_t> rgba = std::vector<uint8_t>(kFieldPixels * 4);
  std::vector<uint8_t> bmp;
  RunSetup setup;
  int32_t distribution = 1;
  uint64_t seed = 0;
  uint64_t drawsBeforeLayout = 0;
  std::string text;

  Page() {
    sim.SetThreads(1);  // a page opened as a file has no shared memory: one thread
    loop.SampleEvery(samples.Every(), [this] { Sample(); });
  }
  void Sample() {
    if (samples.Add(sim.Cycles, sim.Collisions, loop.SecondsSinceStart(NowMs()))) loop.SampleEvery(samples.Every(), [this] { Sample(); });
    ++samplesVersion;
  }
  // The drawing a cycle asked for: its pixels recorded, the picture painted from them when shown.
  void Record() {
    painter.Record(sim);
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
std::string SetupJson(const RunSetup& setup, const std::vector<int>& cut) {
  std::string out = "{\"shown\":" + TextsJson(setup.shown) + ",\"corrections\":[";
  for (std::size_t k = 0; k < setup.corrections.size(); ++k) {
    const Correction& c = setup.corrections[k];
    out += (k ? "," : "") + std::string("{\"box\":") + std::to_string(static_cast<int>(c.box)) + ",\"text\":" + JsonString(c.Text()) + "}";
  }
  out += "],\"cut\":[";
  for (std::size_t k = 0; k < cut.size(); ++k) out += (k ? "," : "") + std::to_string(cut[k]);
  return out + "]}";
}

// After a layout: nothing run, the field drawn afresh, the chart empty.
void LaidOut(Page& p) {
  p.sim.Stop();
  p.loop.LaidOut();
  p.samples.Clear(p.sim.Cycles);
  ++p.samplesVersion;
  FieldPainter::ClearField(p.field.data());
  p.marks.Clear();
  p.painter.DrawParticles(p.field.data(), p.sim);
  p.marks.Observe(p.sim);
}

runs::RunDescription Described(const Page& p) {
  runs::RunDescription d;
  d.texts = {p.setup.shown.Free, p.setup.shown.Flux, ExactDecimal(p.setup.used.Diameter, "."), ExactDecimal(p.setup.used.Step, ".")};
  d.distribution = p.distribution;
  d.seed = p.seed;
  d.skip = p.drawsBeforeLayout;
  d.cycles = p.loop.CyclesSinceLayout();
  d.drawAfter = p.loop.DrawnOffCadence();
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
  p.distribution = DistributionNumbered(distribution) ? distribution : 1;
  p.drawsBeforeLayout = p.sim.Rng.Draws();
  p.sim.Layout({p.setup.used, DistributionNumbered(p.distribution).value_or(Distribution::Uniform), std::nullopt});
  LaidOut(p);
  return Say(SetupJson(p.setup, cut));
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
  if (!a.seedGiven && !runs::ReadSeed(ownSeed, &a.run.seed).empty()) return Say("{\"run\":true,\"refusal\":\"no seed\"}");
  p.setup = runs::LayOut(p.sim, a.run);
  p.distribution = a.run.distribution;
  p.seed = a.run.seed;
  p.drawsBeforeLayout = a.run.skip;
  LaidOut(p);
  p.loop.StopAfter(a.run.cycles);
  p.loop.DrawAfter(a.run.drawAfter);
  if (p.sim.Start() == StartOutcome::Started) p.loop.Started(NowMs());  // through the slices of Start
  const std::string setup = SetupJson(p.setup, a.cut);
  return Say("{\"run\":true,\"setup\":" + setup + ",\"distribution\":" + std::to_string(a.run.distribution) + ",\"seed\":\"" +
             std::to_string(a.run.seed) + "\",\"seedGiven\":" + (a.seedGiven ? "true" : "false") +
             ",\"cycles\":" + std::to_string(a.run.cycles) + "}");
}

// Start, as the window's Start: 1 when started (0: nothing to run, or running already).
EMSCRIPTEN_KEEPALIVE int vt_start() {
  Page& p = The();
  if (p.loop.StopsAfter() && p.loop.CyclesSinceLayout() >= *p.loop.StopsAfter()) p.loop.StopAfter(std::nullopt);  // the address's run is done: on from here
  if (p.sim.Start() != StartOutcome::Started) return 0;
  p.loop.Started(NowMs());
  return 1;
}

EMSCRIPTEN_KEEPALIVE void vt_stop() {
  The().sim.Stop();
  The().loop.StopAfter(std::nullopt);
}

// One turn of the run: a slice at full speed, the cycles due at a pace. Returns the milliseconds until
// the next turn is due (0: at once), or -1 once the run has stopped (by itself, after its cycles).
EMSCRIPTEN_KEEPALIVE double vt_turn() {
  Page& p = The();
  if (!p.sim.Running) return -1;
  const auto record = [&p] { p.Record(); };
  if (p.loop.Pace() == 0) {
    p.loop.Slice(record);
  } else {
    p.loop.PacedSlice(record);
  }
  if (!p.sim.Running) return -1;
  return p.loop.Pace() == 0 ? 0.0 : static_cast<double>(p.loop.NsUntilDue()) / 1e6;
}

// Exactly one cycle while stopped, the field drawn after it (1); 0 while running.
EMSCRIPTEN_KEEPALIVE int vt_one_cycle() {
  Page& p = The();
  if (!p.loop.OneCycle([&p] { p.Record(); })) return 0;
  p.Record();  // the field shows the state after this cycle, whatever the cadence says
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
             ",\"command\":" + JsonString(runs::CommandLine(d)) + "}");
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

// The field as it is shown (the plain field, or its teaching view), painted from the last drawing: the
// 1000 x 1000 pixels 0xAARRGGBB, rows from the top, for the painter.
EMSCRIPTEN_KEEPALIVE const uint32_t* vt_shown() {
  Page& p = The();
  p.painter.Paint(p.field.data(), p.sim);
  if (!p.teaching) return p.field.data();
  p.marks.DrawPixels(p.field.data(), p.sim, p.view.data());
  return p.view.data();
}

// The painter's side (a second instance of this module, in a worker of its own, so that the run does
// not wait for the canvas): where the shown field is put, and the canvas's `size` x `size` RGBA bytes
// made of it, rows from the top; reduced from the 1000 x 1000 picture (every pixel the brightest it
// covers) where `size` is smaller.
EMSCRIPTEN_KEEPALIVE uint32_t* vt_painter_field() { return The().view.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* vt_painter_rgba(int size) {
  Page& p = The();
  const uint32_t* shown = p.view.data();
  if (size < 1 || size > FieldWidthPx) size = FieldWidthPx;
  if (size < FieldWidthPx) {
    ReduceKeepingBrightest(shown, FieldWidthPx, FieldHeightPx, p.reduced.data(), size, size);
    shown = p.reduced.data();
  }
  const std::size_t n = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  uint8_t* out = p.rgba.data();
  for (std::size_t k = 0; k < n; ++k) {
    const uint32_t c = shown[k];
    out[4 * k] = static_cast<uint8_t>(c >> 16U);
    out[4 * k + 1] = static_cast<uint8_t>(c >> 8U);
    out[4 * k + 2] = static_cast<uint8_t>(c);
    out[4 * k + 3] = 255;
  }
  return out;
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
