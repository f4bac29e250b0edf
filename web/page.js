// The page's side of Veltrane in a browser: the panel, the run in slices between the browser's frames,
// the field on its canvas, the address of a run, Shot, the strike chart, settings kept in the
// browser. Every rule of the simulation (the boxes' corrections and their words included) is the
// engine's, called through the functions of web/veltrane_web.cpp.
"use strict";

var Module = {
  onRuntimeInitialized: function () { Veltrane.start(); },
};

var Veltrane = (function () {
  const $ = (id) => document.getElementById(id);
  const kField = 1000;
  const kSliceMs = 12;           // a slice of cycles, then the browser's turn
  const kEveryCyclePace = 100;   // at this pace or slower the field is drawn after every cycle
  const kPaceFull = 301;         // the pace control's right end
  const kMostPoints = 2000;
  const kStored = "veltrane-settings";

  let api = null;
  const state = {
    running: false, pace: 0, teaching: false, startMs: 0, lastTickCycles: 0, lastTickMs: 0,
    pacedFrom: 0, pacedDone: 0, textsInUse: null, exactTexts: null, distributionInUse: 1, every: 100, samples: [],
    chartDue: false, drawDue: true,
  };

  function bind() {
    const c = (name, ret, args) => Module.cwrap(name, ret, args);
    api = {
      defaults: () => JSON.parse(c("vt_defaults", "string", [])()),
      rule: c("vt_rule", "string", ["number"]),
      setup: (f, x, d, s) => JSON.parse(c("vt_setup", "string", ["string", "string", "string", "string"])(f, x, d, s)),
      seed: c("vt_seed", "number", ["string", "string"]),
      layout: c("vt_layout", null, ["number"]),
      run: c("vt_run", null, ["number"]),
      drawNow: c("vt_draw_now", null, []),
      cycles: c("vt_cycles", "number", []),
      collisions: c("vt_collisions", "number", []),
      sinceLayout: c("vt_cycles_since_layout", "number", []),
      drawnAfter: c("vt_drawn_after", "number", []),
      repeat: () => JSON.parse(c("vt_repeat", "string", [])()),
      rgba: c("vt_rgba", "number", ["number"]),
      bmp: c("vt_bmp", "number", []),
      bmpSize: c("vt_bmp_size", "number", []),
    };
  }

  // ---- The boxes and the layout ----

  const boxes = () => [$("free"), $("flux"), $("diameter"), $("step")];
  const notices = () => [$("noticeFree"), $("noticeFlux"), $("noticeDiameter"), $("noticeStep")];
  const distribution = () => Number(document.querySelector('input[name="distribution"]:checked').value);
  function setDistribution(k) {
    for (const r of document.querySelectorAll('input[name="distribution"]')) r.checked = Number(r.value) === k;
    showPending();
  }

  function showPending() {
    const texts = state.textsInUse || [];
    boxes().forEach((b, k) => b.classList.toggle("pending", texts.length > 0 && b.value !== texts[k]));
  }

  // Reads the boxes as the window's Reset does: corrected, the texts in use written back, each
  // correction said beside its box.
  function setUp() {
    const [f, x, d, s] = boxes().map((b) => b.value);
    const r = api.setup(f, x, d, s);
    $("free").value = r.shown.free;
    $("flux").value = r.shown.flux;
    $("diameter").value = r.shown.diameter;
    $("step").value = r.shown.step;
    $("total").value = r.shown.total;
    state.textsInUse = [r.shown.free, r.shown.flux, r.shown.diameter, r.shown.step];
    state.exactTexts = [r.shown.free, r.shown.flux, r.exact.diameter, r.exact.step];
    $("fieldDescription").textContent = r.shown.free + " free granules and " + r.shown.flux + " flux granules, " + r.shown.total + " in all";
    notices().forEach((n, k) => {
      n.classList.remove("shown");
      n.textContent = "";
      boxes()[k].removeAttribute("aria-describedby");
    });
    for (const c of r.corrections) {
      const n = notices()[c.box];
      n.textContent = c.text;
      n.classList.add("shown");
      boxes()[c.box].setAttribute("aria-describedby", n.id);
      setTimeout(() => { if (n.textContent === c.text) n.classList.remove("shown"); }, 8000);
    }
    boxes().forEach((b, k) => { b.title = capitalised(api.rule(k)) + " (Return: Reset)"; });
    return r;
  }
  const capitalised = (s) => s.charAt(0).toUpperCase() + s.slice(1);

  function layOut() {
    setUp();
    state.distributionInUse = distribution();
    api.layout(state.distributionInUse);
    state.samples = [];
    state.chartDue = true;
    showPending();
    showCounts();
    state.drawDue = true;
    requestFrame();
    save();
  }

  // ---- Running ----

  function start() {
    if (state.running) return;
    state.running = true;
    state.startMs = performance.now();
    state.lastTickMs = state.startMs;
    state.lastTickCycles = api.sinceLayout();
    state.pacedFrom = state.startMs;
    state.pacedDone = 0;
    $("start").setAttribute("aria-pressed", "true");
    schedule();
  }

  function stop() {
    state.running = false;
    $("start").setAttribute("aria-pressed", "false");
    showCounts();
    state.drawDue = true;
    requestFrame();
  }

  // Cycles up to `target` (since the layout), in runs that end at the chart's points.
  function runTo(target) {
    let now = api.sinceLayout();
    while (now < target) {
      const nextPoint = (Math.floor(now / state.every) + 1) * state.every;
      const upTo = Math.min(target, nextPoint);
      api.run(upTo - now);
      now = upTo;
      if (now === nextPoint) sample();
    }
  }

  function oneCycle() {
    if (state.running) return;
    runTo(api.sinceLayout() + 1);
    api.drawNow();  // the field shows the state after this cycle
    showCounts();
    state.drawDue = true;
    requestFrame();
  }

  const channel = new MessageChannel();  // a turn as soon as the browser has had its own
  channel.port1.onmessage = () => slice();
  function schedule() {
    if (!state.running) return;
    if (state.pace === 0) {
      channel.port2.postMessage(0);
    } else {
      const due = state.pacedFrom + (state.pacedDone + 1) * 1000 / state.pace;
      setTimeout(slice, Math.max(0, due - performance.now()));
    }
  }

  function slice() {
    if (!state.running) return;
    const began = performance.now();
    if (state.pace === 0) {
      // Runs of growing length until the slice's time is up: a run of a few cycles costs little more
      // than its cycles at 50,000 granules, and many at 1,000.
      let n = 1;
      while (performance.now() - began < kSliceMs) {
        runTo(api.sinceLayout() + n);
        n = Math.min(n * 2, 64);
      }
    } else {
      // The cycles due by now, at most a tenth of a second's worth (a run that fell behind does not rush).
      let due = Math.floor((began - state.pacedFrom) * state.pace / 1000) - state.pacedDone;
      const most = Math.max(1, Math.floor(state.pace / 10));
      if (due > most) {
        state.pacedDone += due - most;
        due = most;
      }
      for (let k = 0; k < due; ++k) {
        runTo(api.sinceLayout() + 1);
        if (state.pace <= kEveryCyclePace) api.drawNow();
        state.pacedDone += 1;
      }
    }
    tick();
    state.drawDue = true;
    requestFrame();
    schedule();
  }

  // Once a second while running: Speed, Collisions and Time, as the window's statistics tick.
  function tick() {
    const now = performance.now();
    if (now - state.lastTickMs < 1000) return;
    const cycles = api.sinceLayout();
    $("speed").value = String(Math.round((cycles - state.lastTickCycles) * 1000 / (now - state.lastTickMs)));
    $("collisions").value = String(api.collisions());
    $("time").value = elapsedText(Math.floor((now - state.startMs) / 1000));
    state.lastTickMs = now;
    state.lastTickCycles = cycles;
  }

  function elapsedText(s) {
    if (s < 60) return String(s);
    const m = Math.floor(s / 60), r = s % 60;
    return m + (r < 10 ? " : 0" : " : ") + r;
  }

  function showCounts() {
    $("cycles").value = String(api.cycles());
    $("collisions").value = String(api.collisions());
  }

  // ---- The field ----

  // At most one picture every 33 ms while running, as the window paints (a picture costs the run more
  // than its cycles at the default parameters); at once when stopped.
  let framePending = false, paintedAt = -1e9;
  function requestFrame() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(frame);
  }

  function frame(now) {
    framePending = false;
    if (state.drawDue && state.running && now - paintedAt < 33) {
      requestFrame();
      return;
    }
    if (state.drawDue) {
      paintedAt = now;
      state.drawDue = false;
      paintField();
      if (state.running) $("cycles").value = String(api.cycles());
    }
    if (state.chartDue && $("chartShown").checked) {
      state.chartDue = false;
      drawChart();
    }
  }

  // The canvas: 1:1 where the page holds the field, else reduced, every device pixel the brightest
  // of the field's pixels it covers, so that no granule vanishes (as the window reduces it).
  function fitField() {
    const canvas = $("field");
    const beside = $("panel").getBoundingClientRect().right;
    const narrow = beside + 100 > document.documentElement.clientWidth;  // the panel above the field
    const width = document.documentElement.clientWidth - (narrow ? 0 : beside);
    const height = narrow ? width : window.innerHeight - $("fieldBox").getBoundingClientRect().top - window.scrollY;
    const css = Math.max(100, Math.min(kField, Math.floor(Math.min(width, height))));
    const device = Math.min(kField, Math.round(css * (window.devicePixelRatio || 1)));
    canvas.style.width = css + "px";
    canvas.style.height = css + "px";
    if (canvas.width !== device) {
      canvas.width = device;
      canvas.height = device;
    }
    state.drawDue = true;
    requestFrame();
  }

  function paintField() {
    const canvas = $("field");
    const ctx = canvas.getContext("2d");
    const ptr = api.rgba(state.teaching ? 1 : 0);
    const src = Module.HEAPU8.subarray(ptr, ptr + kField * kField * 4);
    const n = canvas.width;
    if (n === kField) {
      ctx.putImageData(new ImageData(new Uint8ClampedArray(src), kField, kField), 0, 0);
      return;
    }
    const out = new Uint8ClampedArray(n * n * 4);
    for (let ty = 0; ty < n; ++ty) {
      const y0 = Math.floor(ty * kField / n), y1 = Math.max(y0 + 1, Math.floor((ty + 1) * kField / n));
      for (let tx = 0; tx < n; ++tx) {
        const x0 = Math.floor(tx * kField / n), x1 = Math.max(x0 + 1, Math.floor((tx + 1) * kField / n));
        let best = -1, at = 0;
        for (let y = y0; y < y1; ++y) {
          for (let x = x0; x < x1; ++x) {
            const i = (y * kField + x) * 4;
            const v = src[i] + src[i + 1] + src[i + 2];
            if (v > best) { best = v; at = i; }
          }
        }
        const o = (ty * n + tx) * 4;
        out[o] = src[at]; out[o + 1] = src[at + 1]; out[o + 2] = src[at + 2]; out[o + 3] = 255;
      }
    }
    ctx.putImageData(new ImageData(out, n, n), 0, 0);
  }

  // ---- Shot ----

  function datedName(suffix) {
    const d = new Date(), p = (v) => String(v).padStart(2, "0");
    return "veltrane-" + d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate()) + "-" + p(d.getHours()) +
           p(d.getMinutes()) + p(d.getSeconds()) + "." + suffix;
  }

  function download(blob, name) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  function shot() {
    const ptr = api.bmp();
    const bytes = Module.HEAPU8.slice(ptr, ptr + api.bmpSize());
    download(new Blob([bytes], { type: "image/bmp" }), datedName("bmp"));
    say("Saved " + datedName("bmp") + ": the field as veltrane-batch --shot saves it");
  }

  // A PNG chunk's CRC (ISO 3309, as PNG defines it).
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // The PNG holds how it was made, as the batch tool's and the window's do: a text chunk "provenance"
  // after the header chunk, with the page, the link and the command of the run.
  function withProvenance(png) {
    const record = JSON.stringify({ $schema: "https://oxvelda.com/veltrane/schema/2/page-picture.json", program: "veltrane.html",
                                    link: link(), run: command(), cycles: api.cycles(), collisions: api.collisions() });
    const text = new TextEncoder().encode("provenance\0" + record.replace(/[^\x20-\x7e]/g, "?"));
    const chunk = new Uint8Array(12 + text.length);
    const view = new DataView(chunk.buffer);
    view.setUint32(0, text.length);
    chunk.set([116, 69, 88, 116], 4);  // tEXt
    chunk.set(text, 8);
    view.setUint32(8 + text.length, crc32(chunk.subarray(4, 8 + text.length)));
    const afterHeader = 8 + 25;  // the signature and IHDR
    const out = new Uint8Array(png.length + chunk.length);
    out.set(png.subarray(0, afterHeader), 0);
    out.set(chunk, afterHeader);
    out.set(png.subarray(afterHeader), afterHeader + chunk.length);
    return out;
  }

  function shotPng() {
    const canvas = document.createElement("canvas");
    canvas.width = kField;
    canvas.height = kField;
    const ptr = api.rgba(0);
    canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.subarray(ptr, ptr + kField * kField * 4)), kField, kField), 0, 0);
    const name = datedName("png");
    canvas.toBlob((blob) => blob.arrayBuffer().then((bytes) => {
      download(new Blob([withProvenance(new Uint8Array(bytes))], { type: "image/png" }), name);
      say("Saved " + name + ": the same pixels, and how they were made inside");
    }), "image/png");
  }

  // ---- The run as an address and as a command ----

  function runWords() {
    const texts = state.exactTexts;
    const r = api.repeat();
    const words = [["free", texts[0]], ["flux", texts[1]], ["diameter", texts[2]], ["step", texts[3]],
                   ["distribution", String(state.distributionInUse)], ["seed", r.seed]];
    if (r.skip !== "0") words.push(["skip", r.skip]);
    words.push(["cycles", String(api.sinceLayout())]);
    if (api.drawnAfter() >= 0) words.push(["draw-after", String(api.drawnAfter())]);
    return words;
  }

  function link() {
    const base = location.href.split("#")[0];
    return base + "#" + runWords().map(([k, v]) => k + "=" + encodeURIComponent(v)).join("&");
  }

  const quoted = (w) => /^[A-Za-z0-9._+\-=\/,]+$/.test(w) ? w : "'" + w.replace(/'/g, "'\\''") + "'";
  function command() {
    const words = ["veltrane-batch"];
    for (const [k, v] of runWords()) words.push("--" + k, quoted(v));
    if (api.drawnAfter() >= 0) words.splice(words.length - 2, 0, "--shot", datedName("bmp"));
    return words.join(" ");
  }

  function copyLink() {
    const address = link();
    $("command").textContent = "The same run: " + command();
    const done = () => say("Copied: " + address);
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(address).then(done, () => say("The address of this run: " + address));
    } else {
      say("The address of this run: " + address);
    }
    return address;
  }

  function say(text) {
    $("status").textContent = text;
  }

  // A run in the address: its texts, distribution, seed and draws, then its cycles, and stopped.
  function runFromAddress() {
    const hash = location.hash.replace(/^#/, "");
    if (!hash) return false;
    const q = new URLSearchParams(hash);
    if (![...q.keys()].some((k) => ["free", "flux", "diameter", "step", "distribution", "seed", "cycles"].includes(k))) return false;
    const d = api.defaults();
    $("free").value = q.get("free") ?? d.free;
    $("flux").value = q.get("flux") ?? d.flux;
    $("diameter").value = q.get("diameter") ?? d.diameter;
    $("step").value = q.get("step") ?? d.step;
    const k = Number(q.get("distribution") ?? "1");
    setDistribution([1, 2, 3, 4].includes(k) ? k : 1);
    const seed = q.get("seed") ?? randomSeed();
    const skip = q.get("skip") ?? "0";
    if (!api.seed(seed, skip)) {
      say("The address's seed " + JSON.stringify(seed) + " or skip " + JSON.stringify(skip) +
          " is not a whole number from 0 to 18446744073709551615: a seed of this page's own is used");
      api.seed(randomSeed(), "0");
    }
    layOut();
    const cycles = Math.max(0, Math.floor(Number(q.get("cycles") ?? "0")) || 0);
    const drawAfter = q.has("draw-after") ? Number(q.get("draw-after")) : -1;
    if (drawAfter >= 0 && drawAfter <= cycles) {
      runTo(drawAfter);
      api.drawNow();
    }
    runTo(cycles);
    showCounts();
    state.drawDue = true;
    requestFrame();
    say("The run of the address: " + cycles + " cycles");
    return true;
  }

  function randomSeed() {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return (BigInt(words[0]) * 4294967296n + BigInt(words[1])).toString();
  }

  // ---- Pace ----

  const paceOfSlider = (v) => v >= kPaceFull ? 0 : Math.round(Math.pow(10, Math.max(0, v) / 100));
  const sliderOfPace = (p) => p <= 0 ? kPaceFull : Math.round(100 * Math.log10(p));
  const paceText = (p) => p === 0 ? "Full speed" : p.toLocaleString("en") + (p === 1 ? " cycle a second" : " cycles a second");
  const kSteps = [0, 1000, 100, 10, 1];
  function setPace(p) {
    state.pace = p <= 0 ? 0 : Math.min(1000, Math.round(p));
    const slider = $("pace");
    if (paceOfSlider(Number(slider.value)) !== state.pace) slider.value = String(sliderOfPace(state.pace));
    slider.setAttribute("aria-valuetext", paceText(state.pace));
    $("paceText").textContent = paceText(state.pace);
    state.pacedFrom = performance.now();
    state.pacedDone = 0;
    save();
  }
  const slower = () => setPace(state.pace === 0 ? 1000 : (kSteps.find((s) => s !== 0 && s < state.pace) ?? 1));
  const faster = () => setPace(state.pace === 0 ? 0 : ([...kSteps].reverse().find((s) => s > state.pace) ?? 0));

  // ---- The strike chart: a point every K cycles of the run ----

  function sample() {
    if (state.samples.length >= kMostPoints) {
      state.every *= 2;
      state.samples = state.samples.filter((s) => s.cycle % state.every === 0);
      showEvery();
    }
    const cycle = api.sinceLayout();
    if (cycle % state.every === 0) state.samples.push({ cycle, collisions: api.collisions() });
    state.chartDue = true;
  }

  function showEvery() {
    const select = $("every");
    if (![...select.options].some((o) => Number(o.value) === state.every)) {
      const o = document.createElement("option");
      o.value = String(state.every);
      o.textContent = state.every.toLocaleString("en") + " cycles";
      select.appendChild(o);
    }
    select.value = String(state.every);
    $("chartNote").textContent = " (a point every " + state.every.toLocaleString("en") + " cycles of the run)";
  }

  function drawChart() {
    const canvas = $("chart");
    const w = canvas.width = Math.max(300, canvas.clientWidth * (window.devicePixelRatio || 1));
    const h = canvas.height = 240 * (window.devicePixelRatio || 1);
    const ctx = canvas.getContext("2d");
    const s = w / 960;
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, w, h);
    const left = 60 * s, right = w - 70 * s, top = 24 * s, bottom = h - 36 * s;
    ctx.strokeStyle = "#888";
    ctx.strokeRect(left, top, right - left, bottom - top);
    ctx.fillStyle = "#000";
    ctx.font = Math.round(13 * s) + "px sans-serif";
    ctx.fillText("strikes per 1,000 cycles (blue) and collisions since the last Reset (red), against the cycle", left, 16 * s);
    const pts = state.samples;
    if (pts.length === 0) return;
    const rates = pts.map((p, k) => 1000 * (p.collisions - (k ? pts[k - 1].collisions : 0)) / (p.cycle - (k ? pts[k - 1].cycle : 0)));
    const maxX = pts[pts.length - 1].cycle, maxRate = Math.max(1, ...rates), maxCol = Math.max(1, pts[pts.length - 1].collisions);
    const X = (c) => left + (right - left) * c / maxX;
    const line = (ys, max, colour) => {
      ctx.strokeStyle = colour;
      ctx.lineWidth = 2 * s;
      ctx.beginPath();
      pts.forEach((p, k) => { const y = bottom - (bottom - top) * ys[k] / max; k ? ctx.lineTo(X(p.cycle), y) : ctx.moveTo(X(p.cycle), y); });
      ctx.stroke();
    };
    line(rates, maxRate, "#0072b2");  // the charts' palette (charts/chart_style.h): blue, vermilion
    line(pts.map((p) => p.collisions), maxCol, "#d55e00");
    ctx.fillStyle = "#000";
    ctx.fillText(String(Math.round(maxRate)), 4 * s, top + 10 * s);
    ctx.fillText("0", 4 * s, bottom);
    ctx.fillText(String(maxCol), right + 6 * s, top + 10 * s);
    ctx.fillText(String(maxX), right - 40 * s, bottom + 20 * s);
  }

  // ---- Settings, kept in the browser ----

  function save() {
    try {
      const texts = state.textsInUse || boxes().map((b) => b.value);
      localStorage.setItem(kStored, JSON.stringify({ texts, distribution: state.distributionInUse, pace: state.pace, teaching: state.teaching }));
    } catch (e) { /* storage may be refused (a private window, a file page in some browsers): nothing kept */ }
  }

  function load() {
    try {
      const s = JSON.parse(localStorage.getItem(kStored) || "null");
      if (!s) return;
      if (Array.isArray(s.texts) && s.texts.length === 4) boxes().forEach((b, k) => { b.value = String(s.texts[k]); });
      if ([1, 2, 3, 4].includes(s.distribution)) setDistribution(s.distribution);
      if (typeof s.pace === "number") setPace(s.pace);
      if (s.teaching === true) setTeaching(true);
    } catch (e) { /* a stored text that is not ours: the defaults */ }
  }

  function setTeaching(on) {
    state.teaching = on;
    $("teaching").checked = on;
    $("legend").classList.toggle("shown", on);
    state.drawDue = true;
    requestFrame();
    save();
  }

  // Reset by the user: a new layout from the boxes; the address no longer names the run shown.
  function userReset() {
    stop();
    layOut();
    say("");
    if (location.hash) history.replaceState(null, "", location.href.split("#")[0]);
  }

  function toggleHelp() {
    const shown = $("help").classList.toggle("shown");
    $("helpButton").setAttribute("aria-expanded", String(shown));
    if (shown) $("help").scrollIntoView();
  }

  // ---- Keys and controls ----

  function wire() {
    $("start").onclick = start;
    $("stop").onclick = stop;
    $("oneCycle").onclick = oneCycle;
    $("reset").onclick = userReset;
    $("shot").onclick = shot;
    $("shotPng").onclick = shotPng;
    $("copyLink").onclick = copyLink;
    $("helpButton").onclick = toggleHelp;
    $("aboutLink").onclick = (e) => { e.preventDefault(); toggleHelp(); };
    $("teaching").onchange = () => setTeaching($("teaching").checked);
    $("chartShown").onchange = () => { $("chartBox").classList.toggle("shown", $("chartShown").checked); state.chartDue = true; requestFrame(); };
    $("every").onchange = () => {
      const k = Number($("every").value);
      if (k > state.every) state.samples = state.samples.filter((s) => s.cycle % k === 0);
      state.every = k;
      showEvery();
      state.chartDue = true;
      requestFrame();
    };
    $("pace").oninput = () => setPace(paceOfSlider(Number($("pace").value)));
    for (const r of document.querySelectorAll('input[name="distribution"]')) r.onchange = showPending;
    boxes().forEach((b) => {
      b.oninput = showPending;
      b.onkeydown = (e) => { if (e.key === "Enter") { e.preventDefault(); userReset(); } };
    });
    document.addEventListener("keydown", (e) => {
      const inBox = e.target instanceof HTMLInputElement && (e.target.type === "text" || e.target.inputMode);
      if (e.ctrlKey && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
        e.preventDefault();
        (e.key === "ArrowDown" ? slower : faster)();
        return;
      }
      if (e.key === "F1") { e.preventDefault(); toggleHelp(); return; }
      if (inBox || e.ctrlKey || e.altKey || e.metaKey) return;
      const onButton = e.target instanceof HTMLButtonElement || e.target instanceof HTMLSelectElement ||
                       (e.target instanceof HTMLInputElement && (e.target.type === "checkbox" || e.target.type === "radio"));
      if (e.key === " " && !onButton) { e.preventDefault(); state.running ? stop() : start(); }
      else if (e.key === "n" || e.key === "N") oneCycle();
      else if (e.key === "v" || e.key === "V") setTeaching(!state.teaching);
      else if (e.key === "[") slower();
      else if (e.key === "]") faster();
      else if (e.key === "\\") setPace(0);
    });
    window.addEventListener("resize", fitField);
  }

  return {
    start: function () {
      bind();
      wire();
      showEvery();
      if (!runFromAddress()) {
        load();
        const d = api.defaults();
        if (!state.textsInUse && boxes().every((b) => b.value === "")) {
          [d.free, d.flux, d.diameter, d.step].forEach((v, k) => { boxes()[k].value = v; });
        }
        api.seed(randomSeed(), "0");
        layOut();
      }
      fitField();
      document.body.dataset.ready = "true";
    },
    // For the page's tests and for a person at the console: the run as it stands.
    state: () => ({ cycles: api.cycles(), collisions: api.collisions(), sinceLayout: api.sinceLayout(), running: state.running,
                    pace: state.pace, every: state.every, samples: state.samples.map((s) => s.cycle), link: link(), command: command() }),
    bmp: () => { const p = api.bmp(); return Array.from(Module.HEAPU8.subarray(p, p + api.bmpSize())); },
  };
})();
