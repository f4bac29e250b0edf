// The page's simulation: the engine and the field's drawing, compiled to WebAssembly, behind a few C
// functions that the page's script calls. One run at a time, as veltrane-batch runs it: the parameter
// texts read and corrected by the engine's own rules, the generator seeded and moved on by the draws
// asked, the layout drawn, then a drawing every tenth cycle (where the count before the cycle ends in
// 1), so that after N cycles the field is the batch tool's --shot after --cycles N.
//
// Texts come in and go out as UTF-8 C strings; a text returned stays valid until the next call that
// returns one.

#include <emscripten/emscripten.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "formats/json_text.h"
#include "formats/numbers.h"
#include "field_pixels.h"
#include "strike_marks.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/simulation.h"

namespace {

using namespace veltrane;

struct Page {
  Simulation sim;
  FieldPainter painter;
  StrikeMarks marks;
  std::vector<uint32_t> field = std::vector<uint32_t>(kFieldPixels, RgbOf(kBackgroundValue));
  std::vector<uint32_t> view = std::vector<uint32_t>(kFieldPixels);
  std::vector<uint8_t> rgba = std::vector<uint8_t>(kFieldPixels * 4);
  std::vector<uint8_t> bmp;
  Parameters used;
  uint64_t seed = 0;
  uint64_t drawsBeforeLayout = 0;
  int64_t cyclesSinceLayout = 0;
  int32_t drawnAfter = -1;  // the count after which One cycle drew the field off the cadence; -1: none
  std::string text;
};

Page& The() {
  static auto* page = new Page;  // lives as long as the page
  return *page;
}

std::string TextsJson(const ParameterTexts& t) {
  return "{\"free\":" + formats::JsonString(t.Free) + ",\"flux\":" + formats::JsonString(t.Flux) + ",\"diameter\":" + formats::JsonString(t.Diameter) +
         ",\"step\":" + formats::JsonString(t.Step) + ",\"total\":" + formats::JsonString(t.Total) + "}";
}

const char* Say(std::string s) {
  The().text = std::move(s);
  return The().text.c_str();
}

void Draw(Page& p) {
  p.painter.DrawParticles(p.field.data(), p.sim);
  p.marks.Observe(p.sim);
}

}  // namespace

extern "C" {

// The boxes' texts at the start: "10000", "500", "0.01", "0.005" and the total.
EMSCRIPTEN_KEEPALIVE const char* vt_defaults() { return Say(TextsJson(DefaultParameterTexts("."))); }

// A box's rule in a sentence (its tooltip): 0 free, 1 flux, 2 diameter, 3 step (for the diameter in use).
EMSCRIPTEN_KEEPALIVE const char* vt_rule(int box) {
  return Say(RuleText(static_cast<ParameterBox>(box), ".", The().used.Diameter));
}

// Reads and corrects the four texts as the window's boxes do (counts may be grouped with ","): the
// texts as the boxes then show them and the corrections, each with its box and the window's words.
EMSCRIPTEN_KEEPALIVE const char* vt_setup(const char* free, const char* flux, const char* diameter, const char* step) {
  const RunSetup setup = SetUpParameters({free, flux, diameter, step, ""}, ".", ",");
  The().used = setup.used;
  // The decimals as texts that read back as exactly the values in use, for the link and the command.
  std::string out = "{\"shown\":" + TextsJson(setup.shown) + ",\"exact\":{\"diameter\":" +
                    formats::JsonString(ExactDecimal(setup.used.Diameter, ".")) + ",\"step\":" + formats::JsonString(ExactDecimal(setup.used.Step, ".")) +
                    "},\"corrections\":[";
  for (std::size_t k = 0; k < setup.corrections.size(); ++k) {
    const Correction& c = setup.corrections[k];
    out += (k ? "," : "") + std::string("{\"box\":") + std::to_string(static_cast<int>(c.box)) + ",\"text\":" + formats::JsonString(c.Text()) + "}";
  }
  return Say(out + "]}");
}

// Seeds the generator (a decimal text, as --seed takes it) and moves it on by `skip` draws (--skip).
// 0: not a seed.
EMSCRIPTEN_KEEPALIVE int vt_seed(const char* seed, const char* skip) {
  uint64_t s = 0, k = 0;
  // Decimal digits, 0 to 2^64 - 1, as the batch tool reads --seed and --skip.
  if (seed == nullptr || skip == nullptr || !formats::ParseWhole(seed, s) || !formats::ParseWhole(skip, k)) return 0;
  Page& p = The();
  p.seed = s;
  p.sim.Rng.Seed(s);
  p.sim.Rng.Skip(k);
  return 1;
}

// A new layout from the parameters of the last vt_setup, the generator going on from where it stands,
// and the field drawn afresh.
EMSCRIPTEN_KEEPALIVE void vt_layout(int distribution) {
  Page& p = The();
  p.drawsBeforeLayout = p.sim.Rng.Draws();
  p.sim.Running = false;
  p.sim.Layout({p.used, DistributionNumbered(distribution).value_or(Distribution::Uniform), std::nullopt});
  p.sim.Start();
  p.cyclesSinceLayout = 0;
  p.drawnAfter = -1;
  FieldPainter::ClearField(p.field.data());
  p.marks.Clear();
  Draw(p);
}

// n cycles, each drawing the field where the cadence asks.
EMSCRIPTEN_KEEPALIVE void vt_run(int n) {
  Page& p = The();
  for (int k = 0; k < n; ++k) {
    if (p.sim.RunCycle().drawDue) {
      Draw(p);
      p.drawnAfter = -1;
    }
    ++p.cyclesSinceLayout;
  }
}

// The field drawn now, off the cadence (after One cycle): --draw-after of the count.
EMSCRIPTEN_KEEPALIVE void vt_draw_now() {
  Page& p = The();
  Draw(p);
  p.drawnAfter = p.sim.Cycles;
}

EMSCRIPTEN_KEEPALIVE double vt_cycles() { return The().sim.Cycles; }
EMSCRIPTEN_KEEPALIVE double vt_collisions() { return static_cast<double>(The().sim.Collisions); }
EMSCRIPTEN_KEEPALIVE double vt_cycles_since_layout() { return static_cast<double>(The().cyclesSinceLayout); }
EMSCRIPTEN_KEEPALIVE int vt_drawn_after() { return The().drawnAfter; }

// What repeats the run: the seed and the draws before the layout, as decimal texts.
EMSCRIPTEN_KEEPALIVE const char* vt_repeat() {
  const Page& p = The();
  char buf[64];
  std::snprintf(buf, sizeof buf, "{\"seed\":\"%" PRIu64 "\",\"skip\":\"%" PRIu64 "\"}", p.seed, p.drawsBeforeLayout);
  return Say(buf);
}

// The field (or its teaching view) as RGBA bytes for a canvas: FieldWidthPx x FieldHeightPx, rows
// from the top.
EMSCRIPTEN_KEEPALIVE const uint8_t* vt_rgba(int teaching) {
  Page& p = The();
  const uint32_t* shown = p.field.data();
  if (teaching != 0) {
    p.marks.DrawPixels(p.field.data(), p.sim, p.view.data());
    shown = p.view.data();
  }
  uint8_t* out = p.rgba.data();
  for (std::size_t k = 0; k < kFieldPixels; ++k) {
    const uint32_t c = shown[k];
    out[4 * k] = static_cast<uint8_t>(c >> 16U);
    out[4 * k + 1] = static_cast<uint8_t>(c >> 8U);
    out[4 * k + 2] = static_cast<uint8_t>(c);
    out[4 * k + 3] = 255;
  }
  return out;
}

// Shot: the plain field as the BMP file's bytes; vt_bmp_size() says how many.
EMSCRIPTEN_KEEPALIVE const uint8_t* vt_bmp() {
  Page& p = The();
  p.bmp = BmpBytes(p.field.data(), FieldWidthPx, FieldHeightPx);
  return p.bmp.data();
}
EMSCRIPTEN_KEEPALIVE int vt_bmp_size() { return static_cast<int>(The().bmp.size()); }

}  // extern "C"
