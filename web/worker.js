// The page's workers, two of this script: the run's, with the simulation (web/veltrane_web.cpp) between
// the page's messages, which runs the run loop's turns back to back at full speed, or when the next
// cycle is due at a pace, and answers the page between two turns; and the painter's, which draws the
// canvas's pixels of each frame the run's worker packs for it (the counts and the columns a drawing
// reads, a few hundred kilobytes), so that the run does not wait for them. Every rule of the run and of
// the drawing is the C++'s; this script only passes messages and buffers.
"use strict";

let api = null;
const queued = [];  // messages that came before the WebAssembly was ready
let running = false, turnPending = false, timer = null, lastTick = 0, lastState = 0, samplesSent = -1;
let painter = null;  // the run's worker: its channel to the painter
const frames = [];   // frame buffers back from the painter, for the next frames
let page = "veltrane.html", shotName = "veltrane-shot.bmp", pace = 0;

// Texts into the heap, whatever their length (the stack holds far less than a pasted text).
function withTexts(texts, use) {
  const pointers = texts.map((t) => {
    const s = String(t ?? "");
    const size = lengthBytesUTF8(s) + 1;
    const p = _malloc(size);
    stringToUTF8(s, p, size);
    return p;
  });
  try { return use(...pointers); } finally { pointers.forEach((p) => _free(p)); }
}
const json = (p) => JSON.parse(UTF8ToString(p));

function bind() {
  api = {
    defaults: () => json(_vt_defaults()),
    rule: (k) => UTF8ToString(_vt_rule(k)),
    seed: (s) => withTexts([s], (p) => _vt_seed(p)),
    reset: (t, d) => withTexts(t, (a, b, c, e) => json(_vt_reset(a, b, c, e, d))),
    address: (hash, seed) => withTexts([hash, seed], (a, b) => json(_vt_address(a, b))),
    state: () => withTexts([page, shotName], (a, b) => json(_vt_state(a, b))),
    samples: () => json(_vt_samples()),
    tick: () => json(_vt_tick()),
    chart: (w, h, t) => json(_vt_chart(w, h, t)),
    csv: () => UTF8ToString(_vt_csv()),
  };
}

function post(message, transfer) { postMessage(message, transfer || []); }

// The run as it stands, with the chart's points where they changed since they were last sent (while
// running at most four times a second, as the window redraws its chart).
let samplesAt = 0, stateSeq = 0;
function state(running) {
  const s = api.state();
  const now = performance.now();
  if (s.samplesVersion !== samplesSent && (!running || now - samplesAt >= 250)) {
    samplesSent = s.samplesVersion;
    samplesAt = now;
    s.samples = api.samples();
  }
  lastState = now;
  s.seq = ++stateSeq;  // the frames' states come through the painter, later than the run's own
  return s;
}
function sendState(why) {
  const running = why === "running";
  post({ is: "state", why, state: state(running), rules: running ? undefined : [0, 1, 2, 3].map(api.rule) });
}

function postPace(control) {
  if (control === undefined || _vt_pace_of_control(control) !== pace) control = _vt_control_of_pace(pace);
  post({ is: "pace", pace, control, text: UTF8ToString(_vt_pace_text(pace)) });
}

const channel = new MessageChannel();  // a turn as soon as the messages before it are answered
channel.port1.onmessage = () => turn();
function schedule(ms) {
  if (turnPending || !running) return;
  turnPending = true;
  if (ms <= 0) channel.port2.postMessage(0); else timer = setTimeout(() => { timer = null; turn(); }, ms);
}

function turn() {
  turnPending = false;
  if (!running) return;
  const next = _vt_turn();
  const now = performance.now();
  if (now - lastTick >= 1000) {
    lastTick = now;
    post({ is: "tick", tick: api.tick() });
  }
  if (next < 0) {  // the run stopped by itself: the address's cycles are done, or a strike came
    running = false;
    sendState(next === -2 ? "strike" : "stopped");
    return;
  }
  // At 100 cycles a second or slower every cycle is shown; faster, at most a state every 33 ms.
  if (now - lastState >= 33 || (pace > 0 && pace <= 100)) sendState("running");
  schedule(next);
}

function start() {
  if (!_vt_start()) { sendState("not started"); return; }
  running = true;
  lastTick = performance.now();
  sendState("started");
  schedule(0);
}

const handlers = {
  // The first visit's layout: the address's run, or (none, or refused) the stored boxes.
  open(m) {
    page = m.page;
    pace = _vt_pace(m.pace);
    postPace();
    _vt_every(m.every);
    _vt_teaching(m.teaching ? 1 : 0);
    _vt_marks(m.large ? 1 : 0);
    handlers.address(m);
  },
  address(m) {
    const a = m.hash ? api.address(m.hash, m.seed) : { run: false };
    // A new address that names no run changes nothing; one the batch tool would refuse is said, and the
    // run shown goes on as it was.
    if (m.change && (!a.run || a.refusal)) {
      if (a.run) post({ is: "address", address: a, state: state() });
      return;
    }
    running = false;
    if (a.run && !a.refusal) {
      running = true;
      lastTick = performance.now();
      post({ is: "address", address: a, state: state(), rules: [0, 1, 2, 3].map(api.rule) });
      schedule(0);
      return;
    }
    // No run in the address, or one the batch tool would refuse: the boxes' layout, said why.
    if (!api.seed(m.seed)) api.seed("0");
    const setup = api.reset(m.texts, m.distribution);
    post({ is: "address", address: a, setup, state: state(), rules: [0, 1, 2, 3].map(api.rule) });
  },
  reset(m) {
    running = false;
    _vt_stop();
    const setup = api.reset(m.texts, m.distribution);
    post({ is: "reset", setup, state: state(), rules: [0, 1, 2, 3].map(api.rule) });
  },
  start() { start(); },
  stop() {
    running = false;
    _vt_stop();
    sendState("stopped");
  },
  one() {
    if (_vt_one_cycle()) sendState("one cycle");
  },
  // A pace, or the pace control's position (m.control); the control stays where it was put when that
  // is the pace's position by the rule.
  pace(m) {
    pace = _vt_pace(m.control !== undefined ? _vt_pace_of_control(m.control) : m.pace);
    postPace(m.control);
    if (running && timer !== null) {  // the next turn follows the new pace at once
      clearTimeout(timer);
      timer = null;
      turnPending = false;
      schedule(0);
    }
  },
  every(m) {
    _vt_every(m.every);
    sendState("every");
  },
  teaching(m) {
    _vt_teaching(m.on ? 1 : 0);
    sendState("teaching");
  },
  // The look of the field: the marks' size, the grid's cells, the part shown (zoomed about a point
  // given as fractions of the view, moved by fractions of its side, or the whole field).
  marks(m) { _vt_marks(m.large ? 1 : 0); sendState("look"); },
  cells(m) { _vt_cells(m.on ? 1 : 0); sendState("look"); },
  zoom(m) { _vt_zoom(m.factor, m.x, m.y); sendState("look"); },
  pan(m) { _vt_pan(m.right, m.down); sendState("look"); },
  whole() { _vt_whole(); sendState("look"); },
  // A granule pointed at (a click: followed or asked about), one followed by its number (0: none).
  click(m) { sendState(_vt_click(m.x, m.y, m.reach) > 0 ? "granule" : "look"); },
  follow(m) { _vt_follow(m.slot); sendState("granule"); },
  // Stop at the next strike: runs on at the pace until a cycle strikes (asked again, on past it).
  nextStrike() {
    const on = _vt_next_strike() === 1;
    if (on && !running) start();
    if (on && !running) _vt_next_strike();  // nothing to run
    sendState(on ? "next strike" : "past strike");
  },
  // The strike chart, drawn as the window's, for a plot of this size; its points as the window's CSV.
  chart(m) { post({ is: "chart", chart: api.chart(m.width, m.height, m.text) }); },
  csv(m) { post({ is: "csv", csv: api.csv(), name: m.name }); },
  // The frame for the canvas, to the painter, with the canvas's buffer the page sent back.
  frame(m) {
    const p = _vt_frame(), bytes = _vt_frame_bytes();
    let frame = frames.pop();
    if (!frame || frame.byteLength < bytes) frame = new ArrayBuffer(Math.max(bytes, 1 << 16) * 1.25 & ~7);
    new Uint8Array(frame, 0, bytes).set(HEAPU8.subarray(p, p + bytes));
    const transfer = m.buffer ? [frame, m.buffer] : [frame];
    painter.postMessage({ frame, bytes, size: m.size, buffer: m.buffer, state: state(running) }, transfer);
  },
  // The run's worker: the painter's end of their channel; the frames come back through it.
  painterPort(m) {
    painter = m.port;
    painter.onmessage = (e) => frames.push(e.data.frame);
  },
  // The painter: frames from the run's worker, pixels to the page.
  painter(m) {
    m.port.onmessage = (e) => {
      const f = e.data;
      HEAPU8.set(new Uint8Array(f.frame, 0, f.bytes), _vt_painter_frame(f.bytes));
      m.port.postMessage({ frame: f.frame }, [f.frame]);
      const bytes = f.size * f.size * 4;
      const p = _vt_painter_rgba(f.size);
      let buffer = f.buffer;
      if (!buffer || buffer.byteLength !== bytes) buffer = new ArrayBuffer(bytes);
      new Uint8Array(buffer).set(HEAPU8.subarray(p, p + bytes));
      post({ is: "frame", size: f.size, buffer, state: f.state }, [buffer]);
    };
  },
  shot(m) {
    shotName = m.name;
    const p = _vt_bmp();
    const bytes = HEAPU8.slice(p, p + _vt_bmp_size());
    post({ is: "shot", kind: m.kind, name: m.name, bytes: bytes.buffer, state: state() }, [bytes.buffer]);
  },
  // Save state: the run's state file, as the window and the batch tool write it.
  saveState(m) {
    const p = _vt_state_save();
    const bytes = HEAPU8.slice(p, p + _vt_state_size());
    post({ is: "savedState", name: m.name, bytes: bytes.buffer, state: state() }, [bytes.buffer]);
  },
  // Open state: a state file's bytes in place of the run, read by the engine's own reader.
  openState(m) {
    running = false;
    _vt_stop();
    const bytes = new Uint8Array(m.bytes);
    const p = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, p);
    let opened;
    try { opened = withTexts([m.name], (n) => json(_vt_state_open(p, bytes.length, n))); } finally { _free(p); }
    post({ is: "openedState", name: m.name, opened, state: state(), rules: [0, 1, 2, 3].map(api.rule) });
  },
  state(m) {
    if (m.shot) shotName = m.shot;
    sendState(m.why || "asked");
  },
};

function handle(m) {
  const h = handlers[m.do];
  if (h) h(m);
}

onmessage = (e) => {
  if (!api) queued.push(e.data); else handle(e.data);
};

Module.onRuntimeInitialized = () => {
  bind();
  post({ is: "ready", defaults: api.defaults() });
  while (queued.length) handle(queued.shift());
};
Module.onAbort = (what) => post({ is: "abort", what: String(what) });
