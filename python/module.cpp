// The Python module veltrane (its compiled part, veltrane._veltrane): a simulation laid out and run as
// veltrane-batch runs it, its tables as numpy arrays without copies, its picture, and sweeps run as
// veltrane-sweep runs them, on C++ threads. The run setup, the runs and the measures are the tools' own.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/blocks_table.h"
#include "formats/numbers.h"
#include "formats/record.h"
#include "formats/state_file_io.h"
#include "render/field_pixels.h"
#include "runs/drift.h"
#include "runs/measured_run.h"
#include "runs/run_description.h"
#include "runs/run_setup.h"
#include "runs/summary.h"
#include "runs/sweep_blocks.h"
#include "runs/sweep_merge.h"
#include "runs/sweep_plan.h"
#include "runs/sweep_run.h"
#include "veltrane/measures.h"
#include "veltrane/number_text.h"
#include "veltrane/parameters.h"
#include "veltrane/random.h"
#include "veltrane/simulation.h"

namespace py = pybind11;

namespace veltrane::python {

// A row of Simulation.dump(): the columns of veltrane-batch --dump.
struct DumpRow {
  // The slot number, counted from 1 as Dump walks the table. These member names become the numpy
  // field names through PYBIND11_NUMPY_DTYPE in the module's body, so a member added, renamed or
  // removed here has to change there too. The offsets are registered with the names, so padding
  // between members does no harm.
  int32_t index;
  double X, Y, Angle;
  int32_t Hit, IsFlux, DrawnX, DrawnY;
};
// A row of a run's series: the columns of veltrane-batch --series.
struct SeriesPoint {
  int64_t cycle, collisions, strikes;
  double seconds;
  double flux_heading;  // NaN without flux granules
  int64_t repeat_strikes;
};

}  // namespace veltrane::python

namespace veltrane::python {
namespace {

using Clock = std::chrono::steady_clock;

SeriesPoint PointOf(const SeriesRow& row) {
  return {row.cycle, row.collisions, row.strikes, row.seconds, row.fluxHeading.value_or(std::nan("")),
          row.repeatStrikes.value_or(0)};
}
// A run without the GIL looks for Ctrl+C (and lets other Python threads' signals be seen) this often.
constexpr auto kSignalCheck = std::chrono::milliseconds(50);

std::string TypeName(const py::handle& v) { return py::str(py::type::of(v).attr("__name__")).cast<std::string>(); }

// Python's bool and numpy's: a whole number to Python (True == 1), never a count or a seed here.
// numpy.bool_, looked up when the module is made and kept for the interpreter's life.
PyTypeObject* numpyBool = nullptr;

bool IsBool(const py::handle& v) { return PyBool_Check(v.ptr()) || PyObject_TypeCheck(v.ptr(), numpyBool); }

// A whole number as Python takes an index: an int, numpy's integers, a 0-d integer array, anything
// with __index__; a bool or a float (even 3.0) is not one. Nothing when `v` is none of them.
std::optional<py::int_> IndexOf(const py::handle& v) {
  if (IsBool(v) || PyFloat_Check(v.ptr()) || !PyIndex_Check(v.ptr())) return std::nullopt;
  PyObject* index = PyNumber_Index(v.ptr());
  if (index == nullptr) {
    PyErr_Clear();  // a numpy array of more than one value has __index__ and refuses it
    return std::nullopt;
  }
  return py::reinterpret_steal<py::int_>(index);
}

// A whole number from `low` to `high`: a TypeError for anything that is not a whole number, a
// ValueError saying `range` for one out of it.
int64_t WholeOf(const py::handle& v, const std::string& name, int64_t low, int64_t high, const std::string& range) {
  const std::optional<py::int_> index = IndexOf(v);
  if (!index) {
    throw py::type_error(name + " takes a whole number, not " + (IsBool(v) ? std::string("a bool") : TypeName(v) + " " +
                         py::repr(v).cast<std::string>()));
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(index->ptr(), &overflow);
  if (overflow != 0 || n < low || n > high) {
    throw py::value_error(name + " takes " + range + ", not " + py::str(py::handle(*index)).cast<std::string>());
  }
  return n;
}

// One value, or an iterable of them: a text is one value, and so is anything that cannot be iterated
// (a number, a 0-d numpy array).
std::vector<py::object> ValuesOf(const py::object& values) {
  std::vector<py::object> out;
  if (py::isinstance<py::str>(values) || py::isinstance<py::bytes>(values)) return {values};
  PyObject* iterator = PyObject_GetIter(values.ptr());
  if (iterator == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    return {values};
  }
  for (const py::handle v : py::reinterpret_steal<py::iterator>(iterator)) {
    out.push_back(py::reinterpret_borrow<py::object>(v));
  }
  return out;
}

// A parameter as a box's text: a text as it stands, a whole number in decimal, a float in the shortest
// fixed-point text that reads back as the same double (never an exponent, which no box takes).
std::string ParameterText(const py::handle& v, const char* name) {
  if (IsBool(v)) throw py::type_error(std::string(name) + " takes a number or a text, not a bool");
  if (py::isinstance<py::str>(v)) {
    // A text that has no UTF-8 form (a lone surrogate) is not a box's text.
    Py_ssize_t size = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(v.ptr(), &size);
    if (bytes == nullptr) {
      PyErr_Clear();
      throw py::value_error(std::string(name) + " takes a text that has a UTF-8 form, and " +
                            py::repr(v).cast<std::string>() + " has none (a lone surrogate)");
    }
    return std::string(bytes, static_cast<std::size_t>(size));
  }
  if (py::isinstance<py::float_>(v)) {
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.cast<double>(), std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
  }
  if (const std::optional<py::int_> index = IndexOf(v)) return py::str(py::handle(*index)).cast<std::string>();
  throw py::type_error(std::string(name) + " takes a number or a text, not " + TypeName(v));
}

Distribution DistributionOf(const py::handle& v) {
  constexpr char kTakes[] = "1, 2, 3 or 4";
  const int64_t k = WholeOf(v, "distribution", INT64_MIN, INT64_MAX, kTakes);
  const std::optional<Distribution> d = DistributionNumbered(k);
  if (!d) throw py::value_error(std::string("distribution takes ") + kTakes + ", not " + std::to_string(k));
  return *d;
}

// The measured window of run() and sweep() (blocks: None, ten blocks), refused as runs::CheckWindow
// refuses it, in these arguments' words; the warm-up is refused before the blocks are read.
runs::MeasuredWindow WindowOf(int64_t cycles, const py::object& warmupValue, const py::object& blocksValue) {
  const std::string warmupTakes = "a whole number of cycles from 0 to the cycles";
  runs::MeasuredWindow window{cycles, WholeOf(warmupValue, "warmup", 0, INT64_MAX, warmupTakes), 0};
  if (runs::CheckWindow(window)) throw py::value_error("warmup takes " + warmupTakes + ", not " + std::to_string(window.warmup));
  if (blocksValue.is_none()) return window;
  const std::string blocksTake = "a whole number of cycles from 1 that cuts the measured window into at most " +
                                 formats::Grouped(runs::kMostBlocks) + " blocks, or None (ten blocks)";
  window.blocks = WholeOf(blocksValue, "blocks", 1, INT64_MAX, blocksTake);
  if (runs::CheckWindow(window)) throw py::value_error("blocks takes " + blocksTake + ", not " + std::to_string(window.blocks));
  return window;
}

// "auto", or a whole number of threads from 1 to 32.
int32_t ThreadsOf(const py::handle& threads) {
  const std::string takes = "\"auto\" or a whole number from 1 to 32";
  if (py::isinstance<py::str>(threads)) {
    if (threads.cast<std::string>() == "auto") return 0;
    throw py::value_error("threads takes " + takes + ", not " + py::repr(threads).cast<std::string>());
  }
  return static_cast<int32_t>(WholeOf(threads, "threads", 1, 32, takes));
}

// A seed: a whole number from 0 to 2^64 - 1 (`name` says whose).
uint64_t SeedOf(const py::handle& s, const char* name) {
  const std::string takes = std::string(name) + " takes whole numbers from 0 to 18446744073709551615";
  const std::optional<py::int_> index = IndexOf(s);
  if (!index) {
    throw py::type_error(takes + ", not " + (IsBool(s) ? std::string("a bool") : py::repr(s).cast<std::string>()));
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(index->ptr());
  if (PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    throw py::value_error(takes + ", not " + py::str(py::handle(*index)).cast<std::string>());
  }
  return v;
}

std::optional<uint64_t> OptionalSeed(const py::object& seed) {
  if (seed.is_none()) return std::nullopt;
  return SeedOf(seed, "seed");
}

// A UserWarning of the whole text: a control character (a NUL) in what was typed is shown escaped,
// as are bytes that are not UTF-8, never the end of the message.
void Warn(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // The cast matters where char is signed: the bytes of a UTF-8 sequence would be negative
    // there, pass as below 0x20 and be escaped one by one. Line ends and tabs are below 0x20 too,
    // so the message stays on one line.
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      shown += buf;
    } else {
      shown += c;
    }
  }
  // Decoding with backslashreplace turns bytes that are not UTF-8 into escapes instead of failing,
  // so a null result is left for other errors, such as no memory.
  const py::object message = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(shown.data(), static_cast<Py_ssize_t>(shown.size()), "backslashreplace"));
  if (!message) throw py::error_already_set();
  // The text goes in as an argument of %U, so a percent sign in it is not read as a format. Stack
  // level 2 names the caller of the Python function that called in here. A nonzero result means
  // the user's warning filter turned the warning into an exception, which is passed on.
  if (PyErr_WarnFormat(PyExc_UserWarning, 2, "%U", message.ptr()) != 0) throw py::error_already_set();
}

// The corrections of a setup: refused with strict, each a UserWarning otherwise.
void Say(const std::vector<std::string>& corrections, bool strict) {
  if (corrections.empty()) return;
  // Throws before the first warning is given, so a strict call either goes on silently or fails
  // with the corrections in one message.
  if (strict) throw py::value_error("strict: " + runs::StrictRefusal(corrections));
  for (const std::string& c : corrections) Warn(c);
}

// Both branches are wrapped as py::object because the conditional operator needs one common type,
// and float_ and none are different ones.
py::object Rate(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::object(py::none()); }

// A drift field's value (formats/time_blocks.h): an int, a float, the verdict's name, or None.
py::object DriftValue(const std::optional<Drift>& drift, std::size_t field) {
  if (!drift) return py::none();
  const DriftField& f = kDriftFields[field];
  const std::optional<double> v = f.value(*drift);
  if (!v) return py::none();
  switch (f.kind) {
    case DriftField::Kind::Whole: return py::int_(static_cast<int64_t>(*v));
    case DriftField::Kind::Verdict: return py::str(DriftText(f, *v));
    case DriftField::Kind::Number: break;
  }
  return py::float_(*v);
}

// The drift of a run's window, by the fields' names, and why it could not tell.
py::dict DriftDict(const Drift& drift) {
  py::dict d;
  for (std::size_t f = 0; f < drift_field::kCount; ++f) d[kDriftFields[f].name] = DriftValue(drift, f);
  d["too_short"] = drift.tooShort ? py::object(py::str(drift.tooShort)) : py::object(py::none());
  return d;
}

// The measures, from the one table of them: counts as ints, rates as floats, None where undefined.
py::dict MeasuresDict(const Measures& m) {
  py::dict d;
  for (const MeasureInfo& info : kMeasures) {
    const std::optional<double> v = info.value(m);
    // Each measure arrives as an optional double. A whole one is cast back to an integer, which is
    // exact up to 2^53, so Python shows 345 and not 345.0.
    d[info.name] = !v ? py::object(py::none()) : info.whole ? py::object(py::int_(static_cast<int64_t>(*v))) : py::object(py::float_(*v));
  }
  return d;
}

class PySimulation {
 public:
  PySimulation(const py::object& free, const py::object& flux, const py::object& diameter, const py::object& step,
               const py::object& distribution, const py::object& seed, const py::object& threads, bool strict)
      : sim_(std::make_unique<Simulation>()), distribution_(DistributionOf(distribution)) {
    typed_ = {ParameterText(free, "free"), ParameterText(flux, "flux"), ParameterText(diameter, "diameter"),
              ParameterText(step, "step"), ""};
    setup_ = SetUpParameters(typed_, ".", ",");
    std::vector<std::string> said;
    for (const Correction& c : setup_.corrections) said.push_back(c.Text());
    Say(said, strict);
    const std::optional<uint64_t> first = OptionalSeed(seed);
    runs::ChooseThreads(*sim_, ThreadsOf(threads));
    Layout(first);
  }

  // A saved run, picked up: from the file `name` (empty: from bytes).
  PySimulation(const formats::StateFile& file, std::string name, const py::object& threads)
      : sim_(std::make_unique<Simulation>()), distribution_(file.state.distribution) {
    typed_ = file.texts;
    setup_ = SetUpParameters(typed_, ".", ",");
    runs::ChooseThreads(*sim_, ThreadsOf(threads));
    if (const std::string why = sim_->Restore(file.state); !why.empty()) {
      throw py::value_error(formats::StateRefusal(name.empty() ? "(bytes)" : name, why));
    }
    seed_ = file.state.seed;
    field_.assign(kFieldPixels, RgbOf(kBackgroundValue));
    renderer_.DrawParticles(field_.data(), *sim_);
    sim_->Start();
    cyclesSinceLayout_ = file.cyclesSinceLayout;
    stateFile_ = std::move(name);
    fromState_ = true;
    openedAt_ = cyclesSinceLayout_;
  }

  // The state as it stands, as a state file holds it.
  std::string StateBytesNow() const {
    QJsonObject record = formats::Provenance({"veltrane (Python)"});
    record.insert("parameters", runs::ParametersRecord(setup_.shown, distribution_, seed_, cyclesSinceLayout_));
    return formats::StateBytes(
        formats::StateOf(*sim_, cyclesSinceLayout_, QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString()));
  }

  // A new layout of the same parameters and distribution; the counters start again.
  void Layout(std::optional<uint64_t> seed) {
    Guard guard(*this);
    fromState_ = false;
    stateFile_.clear();
    seed_ = seed.value_or(ClockSeed());
    sim_->Rng.Seed(seed_);
    sim_->Layout({setup_.used, distribution_, std::nullopt});
    renderer_ = FieldPainter();
    field_.assign(kFieldPixels, RgbOf(kBackgroundValue));
    renderer_.DrawParticles(field_.data(), *sim_);  // the picture as the window keeps it: drawn after the layout
    sim_->Start();
    measures_.reset();
    cyclesSinceLayout_ = 0;
  }

  py::object Run(const py::object& cyclesValue, const py::object& everyValue, const py::object& warmupValue) {
    const int64_t cycles = WholeOf(cyclesValue, "cycles", 0, INT64_MAX, "a whole number from 0");
    const int64_t warmup = WindowOf(cycles, warmupValue, py::none()).warmup;
    const std::optional<int64_t> every =
        everyValue.is_none() ? std::nullopt
                             : std::optional(WholeOf(everyValue, "every", 1, INT64_MAX, "a whole number of cycles from 1"));
    Guard guard(*this);
    std::vector<SeriesPoint> series;
    measures_.reset();
    runs::RunOutcome run;
    {
      py::gil_scoped_release release;
      auto lastCheck = Clock::now();
      runs::RunHooks hooks;
      hooks.afterCycle = [&](const CycleResult& cycle, int64_t) {
        if (cycle.drawDue) renderer_.Record(*sim_);
      };
      hooks.row = [&](const SeriesRow& row) { series.push_back(PointOf(row)); };
      // Ctrl+C between two cycles, looked for this often: the GIL is taken only to ask.
      hooks.cancelled = [&] {
        const auto now = Clock::now();
        if (now - lastCheck < kSignalCheck) return false;
        lastCheck = now;
        py::gil_scoped_acquire acquire;
        return PyErr_CheckSignals() != 0;
      };
      run = runs::RunMeasured(*sim_, {cycles, warmup, every.value_or(0)}, hooks);
    }
    cyclesSinceLayout_ += run.done;
    const bool interrupted = run.cancelled;
    // Interrupted between two cycles: the state is that of the cycles done; the run has no measures.
    if (interrupted) throw py::error_already_set();
    measures_ = run.measures;
    drift_ = run.drift;
    if (!every) return py::none();
    py::array_t<SeriesPoint> out(static_cast<py::ssize_t>(series.size()));
    std::copy(series.begin(), series.end(), out.mutable_data());
    return out;
  }

  int32_t StepOnce() {
    Guard guard(*this);
    const CycleResult r = sim_->RunCycle();
    if (r.drawDue) renderer_.Record(*sim_);
    measures_.reset();
    ++cyclesSinceLayout_;
    return r.strikes;
  }

  py::array_t<DumpRow> Dump() {
    Guard guard(*this);
    const ParticleTable& p = sim_->Particles();
    py::array_t<DumpRow> out(sim_->TotalCount);
    DumpRow* row = out.mutable_data();
    // Slot 0 of the engine's tables is not a granule: slots run from 1 to TotalCount, while the
    // output row pointer starts at the array's first element.
    for (int32_t i = 1; i <= sim_->TotalCount; ++i, ++row) {
      const auto s = static_cast<std::size_t>(i);
      *row = {i, p.X[s], p.Y[s], p.Angle[s], p.Hit[s], p.IsFlux[s], p.DrawnX[s], p.DrawnY[s]};
    }
    return out;
  }

  // The field as --shot saves it: rows from the top, columns from the left, red, green, blue.
  py::array_t<uint8_t> Picture() {
    Guard guard(*this);
    renderer_.Paint(field_.data(), *sim_);
    py::array_t<uint8_t> out({FieldHeightPx, FieldWidthPx, 3});
    uint8_t* to = out.mutable_data();
    for (const uint32_t pixel : field_) {  // 0xAARRGGBB, rows from the top
      *to++ = static_cast<uint8_t>(pixel >> 16U);
      *to++ = static_cast<uint8_t>(pixel >> 8U);
      *to++ = static_cast<uint8_t>(pixel);
    }
    return out;
  }

  // A read-only view of one of the engine's tables, slots 1 to TotalCount (free granules, then flux).
  // The tables are made once, at their full size, for the simulation's life: a view never points at
  // freed memory; after a new layout it shows that layout (its length stays the count it was made with).
  template <class T>
  static py::array View(const py::object& self, const std::vector<T>& table) {
    const auto& s = self.cast<const PySimulation&>();
    // Passing self as the array's base does two things: pybind11 then wraps the memory instead of
    // copying it, and the view holds a reference that keeps the simulation alive after the user
    // drops it. The + 1 skips the unused slot 0.
    py::array_t<T> view({static_cast<py::ssize_t>(s.sim_->TotalCount)}, {static_cast<py::ssize_t>(sizeof(T))},
                        table.data() + 1, self);
    // The memory is the engine's own, so a write through the view would move granules behind its
    // back.
    view.attr("setflags")(py::arg("write") = false);
    return view;
  }

  py::dict Parameters() const {
    const auto& u = setup_.used;
    py::dict d, typed, shown;
    d["free"] = u.FreeCount;
    d["flux"] = u.FluxCount;
    d["total"] = u.TotalCount;
    d["diameter"] = u.Diameter;
    d["step"] = u.Step;
    d["distribution"] = NumberOf(distribution_);
    // The pairs hold pointers because the loop variable is a copy: filling dicts held by value
    // would be lost. The total is left out here, since typed_ has none, and is added to the shown
    // texts alone.
    for (auto [dict, texts] : {std::pair{&typed, &typed_}, std::pair{&shown, &setup_.shown}}) {
      (*dict)["free"] = texts->Free;
      (*dict)["flux"] = texts->Flux;
      (*dict)["diameter"] = texts->Diameter;
      (*dict)["step"] = texts->Step;
    }
    shown["total"] = setup_.shown.Total;
    d["typed"] = typed;
    d["shown"] = shown;
    py::list corrections;
    for (const Correction& c : setup_.corrections) corrections.append(c.Text());
    d["corrections"] = corrections;
    return d;
  }

  py::object MeasuresOrNone() const { return measures_ ? py::object(MeasuresDict(*measures_)) : py::object(py::none()); }
  py::object DriftOrNone() const { return measures_ && drift_ ? py::object(DriftDict(*drift_)) : py::object(py::none()); }

  const Simulation& Sim() const { return *sim_; }
  uint64_t Seed() const { return seed_; }

  // The run as it stands, for veltrane-batch and the page for browsers (runs/run_description.h): the
  // texts in use, the decimals as texts that read back as exactly the values in use.
  runs::RunDescription Described() const {
    runs::RunDescription d;
    d.texts = {setup_.shown.Free, setup_.shown.Flux, ExactDecimal(setup_.used.Diameter, "."), ExactDecimal(setup_.used.Step, ".")};
    d.distribution = distribution_;
    d.seed = seed_;
    d.cycles = cyclesSinceLayout_;
    if (fromState_) {
      if (stateFile_.empty()) {
        throw py::value_error("this run was opened from bytes: save() it to a file, and load() that, to have a command for it");
      }
      d.stateFile = stateFile_;
      d.cycles = cyclesSinceLayout_ - openedAt_;
    }
    return d;
  }

 private:
  // One call at a time: a run without the GIL would otherwise meet another thread's call.
  class Guard {
   public:
    // The exchange tests and sets the flag in one atomic step, so of two threads arriving together
    // one gets through. When it throws, the destructor does not run and the other call's flag
    // stays set. The Guard does not nest: a guarded method that called another would be refused as
    // busy.
    explicit Guard(PySimulation& s) : s_(s) {
      if (s_.busy_.exchange(true)) throw std::runtime_error("this Simulation is busy with a call from another thread");
    }
    // Also runs when the guarded call throws, so an interrupted run does not leave the object
    // busy.
    ~Guard() { s_.busy_ = false; }
    // A copy would clear the flag at its own end while the first call was still running.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    PySimulation& s_;
  };

  std::unique_ptr<Simulation> sim_;
  Distribution distribution_;
  ParameterTexts typed_;
  RunSetup setup_;
  uint64_t seed_ = 0;
  FieldPainter renderer_;
  std::vector<uint32_t> field_;  // the field as the window keeps it (field_pixels.h)
  std::optional<Measures> measures_;
  int64_t cyclesSinceLayout_ = 0;
  // Opened from a state file (its name; empty from bytes), at that many cycles since the layout.
  bool fromState_ = false;
  std::string stateFile_;
  int64_t openedAt_ = 0;
  std::optional<Drift> drift_;  // of the last run, beside its measures
  std::atomic<bool> busy_{false};
};

// A list parameter of sweep(): one value or an iterable of them, as texts.
std::vector<std::string> Texts(const py::object& values, const char* name) {
  std::vector<std::string> out;
  for (const py::object& v : ValuesOf(values)) out.push_back(ParameterText(v, name));
  if (out.empty()) throw py::value_error(std::string(name) + " takes at least one value");
  return out;
}

// The seeds as the sweep's list reads them: numbers, and runs of consecutive numbers as ranges. A
// range() is read by its ends, and any list is refused as soon as it holds more seeds than a sweep runs.
std::string SeedText(const py::object& seeds) {
  const std::string tooMany = "seeds: more than " + formats::Grouped(sweep::kMostRuns) + " seeds (a sweep runs at most " +
                              formats::Grouped(sweep::kMostRuns) + " runs)";
  if (py::isinstance(seeds, py::module_::import("builtins").attr("range"))) {
    const py::ssize_t count = py::len(seeds);
    if (count == 0) throw py::value_error("seeds takes at least one seed");
    if (static_cast<uint64_t>(count) > sweep::kMostRuns) throw py::value_error(tooMany);
    const py::object step = seeds.attr("step");
    if (step.equal(py::int_(1))) {  // first..last, read by its ends
      const uint64_t first = SeedOf(seeds.attr("start"), "seeds"), last = SeedOf(seeds.attr("__getitem__")(-1), "seeds");
      return std::to_string(first) + (last > first ? ".." + std::to_string(last) : "");
    }
  }
  std::vector<uint64_t> all;
  PyObject* iterator = py::isinstance<py::str>(seeds) ? nullptr : PyObject_GetIter(seeds.ptr());
  if (iterator == nullptr) {  // one seed (or what is no seed, said as such)
    if (PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    all.push_back(SeedOf(seeds, "seeds"));
  } else {
    for (const py::handle s : py::reinterpret_steal<py::iterator>(iterator)) {
      all.push_back(SeedOf(s, "seeds"));
      if (all.size() > sweep::kMostRuns) throw py::value_error(tooMany);
    }
  }
  if (all.empty()) throw py::value_error("seeds takes at least one seed");
  std::string text;
  for (std::size_t k = 0; k < all.size();) {
    std::size_t end = k;
    while (end + 1 < all.size() && all[end] != UINT64_MAX && all[end + 1] == all[end] + 1) ++end;
    text += (text.empty() ? "" : ",") + std::to_string(all[k]) + (end > k ? ".." + std::to_string(all[end]) : "");
    k = end + 1;
  }
  return text;
}

// A text that does not read as a decimal is handed over as it stands, so a row is not lost over
// one value.
py::object Number(const std::string& text) {
  const std::optional<double> v = ParseDecimal(text, ".");
  return v ? py::object(py::float_(*v)) : py::object(py::str(text));
}

// The text must be plain digits without grouping: std::stoll stops at the first other character,
// so "49,500" would read as 49, and it throws where no number begins.
py::object Whole(const std::string& text) { return py::int_(std::stoll(text)); }

py::dict RowDict(const sweep::Row& row) {
  const Measures m = sweep::MeasuresOf(row);
  const sweep::PlannedRun& j = row.job;
  namespace c = sweep::column;
  const auto& k = sweep::kColumns;
  py::dict d;
  d[k[c::kRun]] = j.run;
  d[k[c::kFree]] = Whole(j.free);
  d[k[c::kFlux]] = Whole(j.flux);
  d[k[c::kDiameter]] = Number(j.diameter);
  d[k[c::kStep]] = Number(j.step);
  d[k[c::kTotal]] = Whole(j.total);
  d[k[c::kDistribution]] = NumberOf(j.distribution);
  d[k[c::kSeed]] = j.seed;
  d[k[c::kCycles]] = j.cycles;
  d[k[c::kCollisions]] = row.collisions;
  d[k[c::kPer1000Cycles]] = Rate(m.strikesPer1000Cycles);
  d[k[c::kSeconds]] = row.seconds;
  d[k[c::kWarmup]] = j.warmup;
  d[k[c::kMeasuredCycles]] = m.measuredCycles;
  d[k[c::kMeasuredStrikes]] = m.measuredStrikes;
  d[k[c::kPerFluxPerCycle]] = Rate(m.strikesPerFluxPerCycle);
  // The drift's columns from their table: counts as ints, numbers as floats, the verdict as its name,
  // None where undefined (or the row is of a table written before them).
  for (std::size_t f = 0; f < drift_field::kCount; ++f) d[k[c::Drift(f)]] = DriftValue(row.drift, f);
  return d;
}

// A row's value as a sweep table's field: None and NaN (pandas' missing values too) empty, a bool as
// the table writes it, a whole number in decimal, a float in its shortest text, a text as it stands.
// Nothing for anything else.
std::optional<std::string> FieldText(const py::handle& v) {
  if (v.is_none()) return std::string();
  if (IsBool(v)) return std::string(PyObject_IsTrue(v.ptr()) == 1 ? "true" : "false");
  if (PyFloat_Check(v.ptr())) {
    const double x = PyFloat_AsDouble(v.ptr());
    return std::isnan(x) ? std::string() : std::isinf(x) ? std::string(x > 0 ? "inf" : "-inf") : formats::ShortestNumber(x);
  }
  if (PyUnicode_Check(v.ptr())) {
    Py_ssize_t size = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(v.ptr(), &size);
    if (bytes != nullptr) return std::string(bytes, static_cast<std::size_t>(size));
    PyErr_Clear();
    return std::nullopt;
  }
  if (const std::optional<py::int_> index = IndexOf(v)) return py::str(py::handle(*index)).cast<std::string>();
  const std::string type = TypeName(v);
  if (type == "NAType" || type == "NaTType") return std::string();
  return std::nullopt;
}

// Rows back from their dicts (as RowDict gives them, or as a caller kept them, a DataFrame's records),
// each checked as veltrane-sweep checks a table's line: the fields of its columns, read by value.
class RowReader {
 public:
  RowReader() {
    for (const char* name : sweep::kColumns) keys_.emplace_back(name);
  }

  // `where` names the row in a refusal.
  sweep::Row Read(const py::handle& item, const std::string& where) {
    const std::string refused = where + " is not a row of a sweep: ";
    if (!PyDict_Check(item.ptr())) throw py::value_error(refused + "a dict of its columns, not " + TypeName(item));
    std::string header, line;
    for (std::size_t c = 0; c < keys_.size(); ++c) {
      PyObject* value = PyDict_GetItemWithError(item.ptr(), keys_[c].ptr());  // borrowed
      if (value == nullptr) {
        if (PyErr_Occurred() != nullptr) throw py::error_already_set();
        continue;
      }
      const py::handle v(value);
      const std::optional<std::string> text = FieldText(v);
      // No field of a sweep's row holds a separator: one that does is refused here, before it can be
      // read as two.
      if (!text || text->find_first_of(",\"\r\n") != std::string::npos) {
        throw py::value_error(refused + "column \"" + sweep::kColumns[c] + "\" holds " +
                              (text ? "\"" + *text + "\"" : TypeName(v) + " " + py::repr(v).cast<std::string>()));
      }
      const char* separator = header.empty() ? "" : ",";
      header += separator;
      header += sweep::kColumns[c];
      line += separator + *text;
    }
    std::string why;
    if (!columns_ || header != header_) {  // rows mostly have the same columns: read once
      columns_ = sweep::TableColumns::FromHeader(header, &why, true);
      header_ = header;
    }
    if (!columns_) throw py::value_error(refused + why);
    std::optional<sweep::Row> row = sweep::ParseRow(line, *columns_, &why);
    if (!row) throw py::value_error(refused + why);
    return std::move(*row);
  }

 private:
  std::vector<py::str> keys_;
  std::optional<sweep::TableColumns> columns_;  // those of the row before
  std::string header_;                          // the header they were read from
};

// The summary's columns and rows, as veltrane-sweep --summary writes them.
// `rows` names the rows in a refusal: rows[2], or rows.iloc[2] for a DataFrame's.
py::tuple Summary(const py::iterable& rows, const std::vector<std::string>& by, const std::string& named) {
  if (const std::string error = sweep::CheckGroups(by); !error.empty()) throw py::value_error("by: " + error);
  std::vector<sweep::Row> read;
  RowReader reader;
  for (const py::handle item : rows) read.push_back(reader.Read(item, named + "[" + std::to_string(read.size()) + "]"));
  const QByteArray text = sweep::SummaryText(read, by);
  const QList<QByteArray> lines = text.split('\n');
  py::list header, out;
  for (const QByteArray& name : lines.front().split(',')) header.append(py::str(name.toStdString()));
  for (qsizetype l = 1; l < lines.size(); ++l) {
    if (lines[l].isEmpty()) continue;
    py::list values;
    for (const QByteArray& field : lines[l].split(',')) values.append(py::str(field.toStdString()));
    out.append(values);
  }
  return py::make_tuple(header, out);
}

// The columns of a sweep's blocks, those of NAME.blocks.csv.
py::tuple BlockColumns() {
  py::list names;
  for (const QByteArray& name : QByteArray(blocks_table::kHeader).split(',')) names.append(py::str(name.toStdString()));
  return py::tuple(names);
}

// A block as NAME.blocks.csv has it: the run's parameters as its row (`runRow`) has them, then the block's.
py::dict BlockDict(const py::tuple& columns, const py::dict& runRow, const Block& block, std::size_t b) {
  py::dict own;
  own["block"] = b + 1;
  for (const BlockField& f : kBlockFields) {  // the block's fields from their table
    const std::optional<double> v = f.value(block);
    own[f.name] = !v ? py::object(py::none()) : f.whole ? py::object(py::int_(static_cast<int64_t>(*v))) : py::object(py::float_(*v));
  }
  py::dict d;
  for (const py::handle name : columns) d[name] = own.contains(name) ? own[name] : runRow[name];
  return d;
}

py::tuple RowsOut(const std::vector<sweep::Row>& rows, bool withSeries, const QJsonObject& record);

// The shard (k, n) of sweep(): the runs r with (r - 1) mod n = k - 1, as veltrane-sweep --shard k/n;
// None: every run, (1, 1).
std::pair<int64_t, int64_t> ShardOf(const py::object& shard) {
  if (shard.is_none()) return {1, 1};
  const char* takes = "shard takes (k, n), two whole numbers with 1 <= k <= n, or None";
  if (py::isinstance<py::str>(shard) || !py::isinstance<py::sequence>(shard) || py::len(shard) != 2) {
    throw py::type_error(std::string(takes) + ", not " + TypeName(shard) + " " + py::repr(shard).cast<std::string>());
  }
  const py::sequence pair = shard;
  const int64_t count = WholeOf(pair[1], "shard's n", 1, INT64_MAX, "a whole number from 1");
  const int64_t index = WholeOf(pair[0], "shard's k", 1, count, "a whole number from 1 to n (" + std::to_string(count) + ")");
  return {index, count};
}

py::tuple Sweep(const py::object& free, const py::object& flux, const py::object& diameter, const py::object& step,
               const py::object& distribution, const py::object& seeds, const py::object& cyclesValue,
               const py::object& warmupValue, const py::object& jobsValue, const py::object& progress, bool strict,
               const py::object& blocksValue, bool withSeries, const py::object& shardValue) {
  const auto [shardIndex, shardCount] = ShardOf(shardValue);
  const int64_t cycles = WholeOf(cyclesValue, "cycles", 0, INT64_MAX, "a whole number from 0");
  const runs::MeasuredWindow window = WindowOf(cycles, warmupValue, blocksValue);
  // 0: one per processor given
  const int jobs = jobsValue.is_none() ? 0
                                       : static_cast<int>(WholeOf(jobsValue, "jobs", 1, INT32_MAX,
                                                                  "a whole number from 1, or None (one per processor given)"));
  sweep::Plan plan;
  plan.free = Texts(free, "free");
  plan.flux = Texts(flux, "flux");
  plan.diameter = Texts(diameter, "diameter");
  plan.step = Texts(step, "step");
  plan.distribution.clear();
  for (const py::object& d : ValuesOf(distribution)) plan.distribution.push_back(DistributionOf(d));
  if (plan.distribution.empty()) throw py::value_error("distribution takes at least one of 1, 2, 3 and 4");
  if (std::string error = plan.seeds.Parse(SeedText(seeds), runs::kArgumentNames); !error.empty()) throw py::value_error(error);
  plan.cycles = window.cycles;
  plan.warmup = window.warmup;
  plan.blocks = window.blocks;
  if (!plan.TypedRuns()) throw py::value_error("the sweep has more than " + formats::Grouped(sweep::kMostRuns) + " runs");
  Say(sweep::Corrections(plan), strict);
  const sweep::PlanRuns planRuns(plan, runs::kArgumentNames);
  for (const std::string& m : planRuns.Merged()) Warn(m);
  const std::optional<uint64_t> runs = planRuns.Count();

  std::vector<int64_t> all;  // this shard's runs, as veltrane-sweep --shard I/N takes them
  for (uint64_t r = static_cast<uint64_t>(shardIndex); r <= *runs; r += static_cast<uint64_t>(shardCount)) {
    all.push_back(static_cast<int64_t>(r));
  }
  std::vector<sweep::Row> rows;
  rows.reserve(all.size());
  // The processors given, shared as veltrane-sweep shares them: one thread a run when several go at once.
  const sweep::ProcessorShare share = sweep::ShareProcessors(Simulation::ProcessorCount(), jobs, 0, all.size(), runs::kArgumentNames);
  if (!share.lowered.empty()) Warn(share.lowered);
  {
    sweep::PlanRunner runner(planRuns, all, share, {}, {}, withSeries);
    try {
      for (bool more = true; more;) {
        std::vector<sweep::Row> batch;
        std::vector<QString> problems;
        {
          py::gil_scoped_release release;
          more = runner.Collect(batch, problems, std::chrono::milliseconds(kSignalCheck));
        }
        const bool news = !batch.empty();
        for (sweep::Row& r : batch) rows.push_back(std::move(r));
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();  // Ctrl+C
        if (news && !progress.is_none()) progress(rows.size(), all.size());
      }
    } catch (...) {
      // Ctrl+C, or whatever `progress` raised: no run begins, those begun end after the cycle they
      // are in (the runner waits for that), then it is raised.
      runner.Cancel();
      {
        py::gil_scoped_release release;
        std::vector<sweep::Row> rest;
        std::vector<QString> problems;
        while (runner.Collect(rest, problems, std::chrono::milliseconds(1000))) {
        }
      }
      throw;
    }
  }
  std::sort(rows.begin(), rows.end(), [](const sweep::Row& a, const sweep::Row& b) { return a.job.run < b.job.run; });
  QJsonObject record = sweep::SweepRecord({"veltrane.sweep"}, plan, planRuns);
  record.insert("shard", QStringLiteral("%1/%2").arg(shardIndex).arg(shardCount));
  return RowsOut(rows, withSeries, record);
}

// The rows of a sweep, its blocks, its series (None unless kept) and its record, for veltrane.SweepRows.
py::tuple RowsOut(const std::vector<sweep::Row>& rows, bool withSeries, const QJsonObject& record) {
  py::list out, blockList;
  py::dict series;
  const py::tuple blockColumns = BlockColumns();
  for (const sweep::Row& r : rows) {
    const py::dict row = RowDict(r);
    out.append(row);
    for (std::size_t b = 0; b < r.blocks.size(); ++b) blockList.append(BlockDict(blockColumns, row, r.blocks[b], b));
    if (withSeries) {
      py::array_t<SeriesPoint> points(static_cast<py::ssize_t>(r.series.size()));
      SeriesPoint* at = points.mutable_data();
      for (const SeriesRow& p : r.series) *at++ = PointOf(p);
      series[py::int_(r.job.run)] = points;
    }
  }
  const std::string json = QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
  return py::make_tuple(out, blockList, withSeries ? py::object(series) : py::object(py::none()), json);
}

// A block back from its dict (as BlockDict gives it, or a DataFrame's record), read as veltrane-sweep
// reads a line of NAME.blocks.csv, by value.
std::optional<blocks_table::Line> BlockLineOf(const py::handle& item, const std::string& where, std::string* why) {
  if (!PyDict_Check(item.ptr())) {
    *why = where + " is not a block of a sweep: a dict of its columns, not " + TypeName(item);
    return std::nullopt;
  }
  static const std::optional<blocks_table::Columns> byValue = blocks_table::Columns::FromHeader(blocks_table::kHeader, nullptr, true);
  std::string line;
  for (const py::handle name : BlockColumns()) {
    PyObject* value = PyDict_GetItemWithError(item.ptr(), name.ptr());  // borrowed
    if (value == nullptr) {
      if (PyErr_Occurred() != nullptr) throw py::error_already_set();
      *why = where + " is not a block of a sweep: it has no column \"" + name.cast<std::string>() + "\"";
      return std::nullopt;
    }
    const std::optional<std::string> text = FieldText(py::handle(value));
    if (!text || text->find_first_of(",\"\r\n") != std::string::npos) {
      *why = where + " is not a block of a sweep: column \"" + name.cast<std::string>() + "\" holds " +
             (text ? "\"" + *text + "\"" : TypeName(value) + " " + py::repr(value).cast<std::string>());
      return std::nullopt;
    }
    line += (line.empty() ? "" : ",") + *text;
  }
  std::string wrong;
  std::optional<blocks_table::Line> read = blocks_table::ParseLine(line, *byValue, &wrong);
  if (!read) *why = where + " is not a block of a sweep: " + wrong;
  return read;
}

// veltrane-sweep --merge of the parts' rows: `rows[k]` the rows of part k, `blocks[k]` its blocks (None:
// it has none), `records[k]` the JSON of its record, which holds its plan.
py::tuple Merge(const std::vector<py::list>& rows, const std::vector<py::object>& blocks, const std::vector<std::string>& records) {
  std::vector<sweep::MergePart> parts;
  QJsonArray shards;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string name = "parts[" + std::to_string(k) + "]";
    QJsonParseError parsed{};
    const QJsonDocument record = QJsonDocument::fromJson(QByteArray::fromStdString(records[k]), &parsed);
    QString why;
    const std::optional<sweep::Plan> plan = record.isObject() ? sweep::PlanOfRecord(record.object(), &why) : std::nullopt;
    if (!plan) {
      throw py::value_error(name + " is not a sweep's rows: its record holds no plan" +
                            (why.isEmpty() ? std::string() : " (" + why.toStdString() + ")"));
    }
    shards.append(record.object().value("shard").toString(QString::fromStdString(name)));
    sweep::MergePart part{name, *plan, {}, {}, name + ".blocks"};
    RowReader reader;
    for (const py::handle item : rows[k]) part.rows.push_back(reader.Read(item, name + "[" + std::to_string(part.rows.size()) + "]"));
    if (!blocks[k].is_none()) {
      // Read here, with the GIL; checked by the merge against the plan and the rows.
      auto lines = std::make_shared<std::vector<blocks_table::Line>>();
      std::size_t b = 0;
      for (const py::handle item : py::reinterpret_borrow<py::iterable>(blocks[k])) {
        std::string wrong;
        std::optional<blocks_table::Line> line = BlockLineOf(item, name + ".blocks[" + std::to_string(b++) + "]", &wrong);
        if (!line) throw py::value_error(wrong);
        lines->push_back(*line);
      }
      part.blocks = [lines, name](const sweep::Plan& p, const sweep::PlanRuns& planRuns, const std::vector<sweep::Row>& partRows,
                                  sweep::RunBlocks& out) {
        sweep::RowBlocks kept(p, planRuns, partRows);
        for (std::size_t at = 0; at < lines->size(); ++at) {
          if (std::string wrong = kept.Add((*lines)[at], name + ".blocks[" + std::to_string(at) + "]"); !wrong.empty()) return wrong;
        }
        return kept.Finish(name + ".blocks", out);
      };
    }
    parts.push_back(std::move(part));
  }
  sweep::MergedParts merged;
  if (const std::string why = sweep::MergeParts(parts, merged); !why.empty()) throw py::value_error(why);
  if (merged.blocksMissing) {
    Warn("the plan cut its runs into blocks of " + std::to_string(merged.plan.blocks) +
         " cycles, but no part has its blocks: only the rows are merged");
  }
  // The blocks go with their rows, in plan order.
  for (sweep::Row& row : merged.rows) {
    row.blocks.clear();
    if (const auto at = merged.blocks.find(row.job.run); at != merged.blocks.end()) {
      for (const blocks_table::Line& line : at->second) row.blocks.push_back(line.values);
    }
  }
  const sweep::PlanRuns planRuns(merged.plan);
  QJsonObject record = sweep::SweepRecord({"veltrane.merge"}, merged.plan, planRuns);
  record.insert("parts", shards);
  return RowsOut(merged.rows, false, record);
}

}  // namespace
}  // namespace veltrane::python

PYBIND11_MODULE(_veltrane, m) {
  using namespace veltrane;
  using namespace veltrane::python;
  m.doc() = "The compiled part of veltrane: see help(veltrane).";
  numpyBool = reinterpret_cast<PyTypeObject*>(py::object(py::module_::import("numpy").attr("bool_")).release().ptr());
  PYBIND11_NUMPY_DTYPE(DumpRow, index, X, Y, Angle, Hit, IsFlux, DrawnX, DrawnY);
  PYBIND11_NUMPY_DTYPE(SeriesPoint, cycle, collisions, strikes, seconds, flux_heading, repeat_strikes);
  m.attr("__version__") = VELTRANE_VERSION;
  py::list columns;
  for (std::size_t c = 0; c < sweep::column::kCount; ++c) columns.append(sweep::kColumns[c]);
  m.attr("COLUMNS") = py::tuple(columns);
  m.attr("BLOCK_COLUMNS") = BlockColumns();
  py::list verdicts;
  for (const char* v : kVerdictNames) verdicts.append(v);
  m.attr("VERDICTS") = py::tuple(verdicts);
  m.attr("MAX_GRANULES") = MaxParticles;

  py::class_<PySimulation>(m, "Simulation", R"(A Veltrane simulation, laid out and run as veltrane-batch runs it.

Simulation(free=10000, flux=500, diameter=0.01, step=0.005, distribution=1, seed=None,
           threads="auto", strict=False)

free, flux       granule counts; diameter and step in world units (the world is 10 x 10). Each may be a
                 number or a text as typed into the window's boxes ("49,500"); what the boxes would
                 correct is corrected the same way, with a UserWarning for each correction, or, with
                 strict=True, a ValueError that names the rule.
distribution     1 uniform space, 2 vertical gradient - random, 3 vertical gradient - linear,
                 4 vertical gradient - random2.
seed             seeds the layout's generator; None takes one from the clock (see .seed).
distribution, seed, threads and run()'s cycles, every and warmup are whole numbers: int, numpy's
integers, anything with __index__; a bool or a float is a TypeError.
threads          "auto" (as many of the processors given to the process as are measured to pay) or 1 to 32;
                 every choice gives the same results, bit for bit.

The views .x, .y, .angle and .hit are read-only numpy arrays over the engine's own tables (no copy):
a run's changes show in them at once. The tables are made once, at full size, for the object's life,
so a view never reads freed memory; after a new layout an old view shows the new layout (its length
stays the granule count it was made with). .dump() and .picture() return copies.
)")
      .def(py::init<py::object, py::object, py::object, py::object, py::object, py::object, py::object, bool>(),
           py::arg("free") = 10000, py::arg("flux") = 500, py::arg("diameter") = 0.01, py::arg("step") = 0.005,
           py::arg("distribution") = 1, py::arg("seed") = py::none(), py::arg("threads") = "auto",
           py::arg("strict") = false)
      .def("layout", [](PySimulation& s, const py::object& seed) { s.Layout(OptionalSeed(seed)); },
           py::arg("seed") = py::none(),
           "A new layout of the same parameters and distribution, from `seed` (None: the clock); the cycle\n"
           "count and the collisions start again from 0.")
      .def("run", &PySimulation::Run, py::arg("cycles"), py::arg("every") = py::none(), py::arg("warmup") = 0,
           "Runs `cycles` cycles (the GIL released: other Python threads run meanwhile). The measures of the\n"
           "run (.measures) count the strikes after the first `warmup` cycles. With `every`, returns the run's\n"
           "series as a numpy structured array, a row every `every` cycles and one after the last: cycle (the\n"
           "count after the cycle), collisions (so far), strikes (since the row before, in this run), seconds\n"
           "(since the run began), flux_heading, repeat_strikes (since the row before); otherwise None. Ctrl+C stops it between two cycles with KeyboardInterrupt,\n"
           "the state that of the cycles done.")
      .def("step_once", &PySimulation::StepOnce, "Exactly one cycle; returns the strikes it counted.")
      .def("save",
           [](const PySimulation& s, const py::object& path) {
             const std::string name = py::str(py::module_::import("os").attr("fspath")(path));
             const std::string bytes = s.StateBytesNow();
             QString error;
             if (!WriteWholeFile(QString::fromStdString(name), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error)) {
               PyErr_SetString(PyExc_OSError, error.toUtf8().constData());
               throw py::error_already_set();
             }
           },
           py::arg("path"),
           "Saves the run as it stands in a state file (.veltrane-state): Simulation.load(), veltrane-batch\n"
           "--state-in, the window and the page continue it bit for bit. The file is replaced whole, as\n"
           "veltrane-batch replaces its outputs.")
      .def("to_bytes", [](const PySimulation& s) { const std::string b = s.StateBytesNow(); return py::bytes(b); },
           "The state file's bytes of the run as it stands (see save()).")
      .def_static("load",
                  [](const py::object& path, const py::object& threads) {
                    const std::string name = py::str(py::module_::import("os").attr("fspath")(path));
                    QString error;
                    const std::optional<formats::StateFile> file = formats::LoadStateFile(QString::fromStdString(name), &error, false);
                    if (!file) throw py::value_error(error.toStdString());
                    return std::make_unique<PySimulation>(*file, name, threads);
                  },
                  py::arg("path"), py::arg("threads") = "auto",
                  "The run saved in the state file at `path`, picked up where it stood: the parameters, the\n"
                  "distribution, the generator, every granule and the counts. Continued, it ends bit for bit where\n"
                  "the saved run would have. A damaged, foreign or newer file, or a state no run can be in, is a\n"
                  "ValueError naming the file and what is wrong.")
      .def_static("from_bytes",
                  [](const py::bytes& data, const py::object& threads) {
                    const std::string bytes = data;
                    std::string why;
                    const std::optional<formats::StateFile> file = formats::ReadState(bytes, &why);
                    if (!file) throw py::value_error("Cannot read the state given: " + why);
                    return std::make_unique<PySimulation>(*file, std::string(), threads);
                  },
                  py::arg("data"), py::arg("threads") = "auto", "The run in a state file's bytes (see load() and to_bytes()).")
      .def("command", [](const PySimulation& s) { return runs::CommandLine(s.Described()); },
           "The veltrane-batch command that repeats this run as it stands (add --shot FILE for its picture,\n"
           "--dump FILE for its table).")
      .def("link", [](const PySimulation& s, const std::string& page) { return runs::Address(s.Described(), page); },
           py::arg("page") = "veltrane.html",
           "The address of the page for browsers that repeats this run as it stands: `page` (its address)\n"
           "and the run after \"#\".")
      .def("dump", &PySimulation::Dump,
           "A copy of the particle table as veltrane-batch --dump writes it (with --shot): index, X, Y (world\n"
           "units), Angle (radians), Hit (0, or -1 once struck), IsFlux (0 or 1), DrawnX, DrawnY (the pixel\n"
           "where the field last drew the granule: after the layout, then once in ten cycles).")
      .def("picture", &PySimulation::Picture,
           "The field, 1000 x 1000 pixels, as veltrane-batch --shot saves it: a (1000, 1000, 3) uint8 array,\n"
           "rows from the top, red, green, blue.")
      .def_property_readonly("x", [](py::object self) { return PySimulation::View(self, self.cast<PySimulation&>().Sim().Particles().X); },
                             "Read-only view: x of every granule, world units (free granules first, then flux).")
      .def_property_readonly("y", [](py::object self) { return PySimulation::View(self, self.cast<PySimulation&>().Sim().Particles().Y); },
                             "Read-only view: y of every granule, world units.")
      .def_property_readonly("angle", [](py::object self) { return PySimulation::View(self, self.cast<PySimulation&>().Sim().Particles().Angle); },
                             "Read-only view: heading of every granule, radians (0 along +x).")
      .def_property_readonly("hit", [](py::object self) { return PySimulation::View(self, self.cast<PySimulation&>().Sim().Particles().Hit); },
                             "Read-only view: 0, or -1 for a free granule struck since it last wrapped around.")
      .def_property_readonly("cycles", [](const PySimulation& s) { return s.Sim().Cycles; },
                             "The cycle count since the layout (it goes on from 2147483647 to 0).")
      .def_property_readonly("collisions", [](const PySimulation& s) { return s.Sim().Collisions; },
                             "Strikes counted since the layout.")
      .def_property_readonly("seed", &PySimulation::Seed, "The seed of the layout.")
      .def_property_readonly("threads", [](const PySimulation& s) { return s.Sim().Threads(); },
                             "The most threads that may share a cycle.")
      .def_property_readonly("parameters", &PySimulation::Parameters,
                             "The values in use (free, flux, total, diameter, step, distribution), the texts as typed\n"
                             "and as the boxes show them, and the corrections made.")
      .def_property_readonly("measures", &PySimulation::MeasuresOrNone,
                             "The last run's measures, as veltrane-batch reports them: warmup, measured_cycles,\n"
                             "measured_strikes, strikes_per_1000_cycles, strikes_per_flux_per_cycle (None where there\n"
                             "is no denominator); None before a run, or after step_once or an interrupted run.")
      .def_property_readonly("drift", &PySimulation::DriftOrNone,
                             "What the last run's window says of its rate, as veltrane-batch --json's \"drift\": the\n"
                             "verdict (drift, no drift detected or too short to tell) and why it could not tell, its\n"
                             "drift_p_value, the fitted trend_change with its interval, the wrap-period batches and their\n"
                             "autocorrelation_time, the halves, the batch-means errors and the repeat strikes; None where\n"
                             ".measures is.");

  m.def("_sweep", &Sweep, py::arg("free"), py::arg("flux"), py::arg("diameter"), py::arg("step"), py::arg("distribution"),
        py::arg("seeds"), py::arg("cycles"), py::arg("warmup"), py::arg("jobs"), py::arg("progress"), py::arg("strict"),
        py::arg("blocks"), py::arg("series"), py::arg("shard"));
  m.def("_merge", &Merge, py::arg("rows"), py::arg("blocks"), py::arg("records"));
  m.def("_summary", &Summary, py::arg("rows"), py::arg("by"), py::arg("named"));
  py::list groups;
  for (const std::string& g : sweep::DefaultGroups()) groups.append(g);
  m.attr("_DEFAULT_GROUPS") = py::tuple(groups);
}
