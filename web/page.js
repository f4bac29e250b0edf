// The page's side of Veltrane in a browser: its events, its painting and its storage. The simulation,
// the run loop, the address and the command of a run are the C++'s (web/veltrane_web.cpp), in a worker
// made from the engine's script inlined in this page (so that it works opened as a file); this script
// sends it what the user does and paints what it answers.
"use strict";

var Veltrane = (function () {
  const $ = (id) => document.getElementById(id);
  const kField = 1000;
  const kStored = "veltrane-settings";
  const kMostText = 1000;  // what a box holds (runs::kMostTextCharacters)

  let worker = null;
  let last = { cycles: 0, collisions: 0, sinceLayout: 0, running: false, pace: 0, every: 100, link: "", command: "" };
  let samples = [];  // the chart's points: [cycles since the layout, collisions, strikes since the point before]
  let textsInUse = null, distributionInUse = 1, teaching = false, pace = 0;
  let ownHash = null;  // the address the page wrote itself (no run to start)
  const waiting = new Map();  // answers awaited: id -> resolve
  let nextId = 1;

  function send(message, transfer) { worker.postMessage(message, transfer || []); }
  // Resolves once the worker has answered everything sent before (it answers in order).
  function settled() {
    const id = nextId++;
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      send({ do: "state", why: "settled:" + id });
    });
  }

  // ---- A failed start: said in the page, every control disabled ----

  function failed(text) {
    const box = $("failure");
    box.textContent = text;
    box.classList.add("shown");
    for (const c of document.querySelectorAll("#panel button, #panel input, #panel select")) c.disabled = true;
    document.body.dataset.failed = "true";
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
    const texts = textsInUse || [];
    boxes().forEach((b, k) => b.classList.toggle("pending", texts.length > 0 && b.value !== texts[k]));
  }

  // The layout's texts written back into the boxes, each correction said beside its box in the
  // window's words (and each text cut to what a box holds).
  function showSetup(setup, rules) {
    const s = setup.shown;
    [s.free, s.flux, s.diameter, s.step].forEach((v, k) => { boxes()[k].value = v; });
    $("total").value = s.total;
    textsInUse = [s.free, s.flux, s.diameter, s.step];
    $("fieldDescription").textContent = s.free + " free granules and " + s.flux + " flux granules, " + s.total + " in all";
    const said = [[], [], [], []];
    for (const k of setup.cut) said[k].push("cut to its first " + kMostText.toLocaleString("en") + " characters, as a box holds");
    for (const c of setup.corrections) said[c.box].push(c.text);
    notices().forEach((n, k) => {
      n.textContent = said[k].join("; ");
      n.classList.toggle("shown", said[k].length > 0);
      if (said[k].length) boxes()[k].setAttribute("aria-describedby", n.id); else boxes()[k].removeAttribute("aria-describedby");
      if (said[k].length) {
        const text = n.textContent;
        setTimeout(() => { if (n.textContent === text) n.classList.remove("shown"); }, 8000);
      }
    });
    if (rules) boxes().forEach((b, k) => { b.title = capitalised(rules[k]) + " (Return: Reset)"; });
    showPending();
    save();
  }
  const capitalised = (s) => s.charAt(0).toUpperCase() + s.slice(1);

  // Reset by the user: a new layout from the boxes; the address no longer names the run shown.
  function userReset() {
    distributionInUse = distribution();
    send({ do: "reset", texts: boxes().map((b) => b.value), distribution: distributionInUse });
    say("");
    if (location.hash) {
      history.replaceState(null, "", location.href.split("#")[0]);
      ownHash = "";
    }
  }

  // ---- What the worker says ----

  let samplesVersion = -1;
  function showState(s) {
    if (s.samples && s.samplesVersion > samplesVersion) {
      samples = s.samples;
      samplesVersion = s.samplesVersion;
      chartDue = true;
      requestFrame();
    }
    if (s.seq < (last.seq || 0)) return;  // a frame's state, overtaken by a later one
    const wasRunning = last.running;
    last = s;
    $("start").setAttribute("aria-pressed", String(s.running));
    if (!s.running || !wasRunning) {
      $("cycles").value = String(s.cycles);
      $("collisions").value = String(s.collisions);
    }
    if (s.every !== shownEvery) showEvery(s.every);
    fieldDue = true;
    requestFrame();
  }

  function onMessage(e) {
    const m = e.data;
    switch (m.is) {
      case "ready": return opened(m);
      case "abort": return failed("The simulation stopped: " + m.what + ". Reload the page to start again.");
      case "address": return addressRun(m);
      case "reset":
        showSetup(m.setup, m.rules);
        showState(m.state);
        return;
      case "state": {
        showState(m.state);
        if (m.rules) boxes().forEach((b, k) => { b.title = capitalised(m.rules[k]) + " (Return: Reset)"; });
        if (m.why === "stopped" && addressCycles !== null && m.state.sinceLayout === addressCycles) {
          say(addressSaid + ": done");
          addressCycles = null;
        }
        if (m.why.startsWith("settled:")) {
          const id = Number(m.why.slice(8));
          waiting.get(id)?.();
          waiting.delete(id);
        }
        if (m.why === "copy") copied(m.state);
        return;
      }
      case "tick":
        $("speed").value = String(m.tick.speed);
        $("collisions").value = String(m.tick.collisions);
        $("time").value = m.tick.time;
        return;
      case "pace": return showPace(m);
      case "frame": return painted(m);
      case "shot": return shotBytes(m);
    }
  }

  let addressCycles = null, addressSaid = "";
  // The run of an address: its texts in the boxes, running through the slices of Start, stopped after
  // its cycles; or, where the batch tool would refuse it, the refusal in its words and the boxes' layout.
  function addressRun(m) {
    const a = m.address;
    if (a.run && a.refusal) {
      say("The address is not run; veltrane-batch would refuse it: " + a.refusal);
    } else if (a.run) {
      setDistribution(a.distribution);
      distributionInUse = a.distribution;
      addressCycles = a.cycles;
      addressSaid = "The run of the address: " + a.cycles.toLocaleString("en") + " cycles, seed " + a.seed +
                    (a.seedGiven ? "" : " (the address names no seed: one of the page's own)");
      say(addressSaid);
    }
    const setup = a.run && !a.refusal ? a.setup : m.setup;
    if (setup) showSetup(setup, m.rules);
    showState(m.state);
    document.body.dataset.ready = "true";
  }

  // The status line above the field; the field fits what is left (the line may wrap on a narrow screen).
  function say(text) {
    $("status").textContent = text;
    if (worker) fitField();
  }

  // ---- The field ----

  // At most one picture every 33 ms while running, as the window paints; at once when stopped. The
  // worker draws it at the canvas's size into a buffer that goes back and forth.
  let framePending = false, paintedAt = -1e9, fieldDue = true, chartDue = true, frameAsked = false, spare = null;
  function requestFrame() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(frame);
  }

  function frame(now) {
    framePending = false;
    if (fieldDue && !frameAsked) {
      if (last.running && now - paintedAt < 33) {
        requestFrame();
      } else {
        paintedAt = now;
        fieldDue = false;
        frameAsked = true;
        const buffer = spare;
        spare = null;
        send({ do: "frame", size: $("field").width, buffer }, buffer ? [buffer] : []);
      }
    }
    if (chartDue && $("chartShown").checked) {
      chartDue = false;
      drawChart();
    }
  }

  let context = null;
  function painted(m) {
    frameAsked = false;
    const canvas = $("field");
    if (m.size === canvas.width) {
      context = context || canvas.getContext("2d");
      context.putImageData(new ImageData(new Uint8ClampedArray(m.buffer), m.size, m.size), 0, 0);
    } else {
      fieldDue = true;  // the canvas changed size meanwhile
    }
    spare = m.buffer;
    showState(m.state);
    if (last === m.state && m.state.running) $("cycles").value = String(m.state.cycles);
    if (!fieldDue) return;
    requestFrame();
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
      context = null;
    }
    fieldDue = true;
    requestFrame();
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

  function shotBytes(m) {
    showState(m.state);
    const bytes = new Uint8Array(m.bytes);
    if (m.kind === "bmp") {
      download(new Blob([bytes], { type: "image/bmp" }), m.name);
      say("Saved " + m.name + ": the field as veltrane-batch --shot saves it");
      return;
    }
    // PNG: the BMP's pixels (rows from the bottom, blue, green, red) on a canvas of their own.
    const canvas = document.createElement("canvas");
    canvas.width = kField;
    canvas.height = kField;
    const image = new ImageData(kField, kField);
    for (let y = 0; y < kField; ++y) {
      for (let x = 0; x < kField; ++x) {
        const b = 54 + ((kField - 1 - y) * kField + x) * 3, p = (y * kField + x) * 4;
        image.data[p] = bytes[b + 2];
        image.data[p + 1] = bytes[b + 1];
        image.data[p + 2] = bytes[b];
        image.data[p + 3] = 255;
      }
    }
    canvas.getContext("2d").putImageData(image, 0, 0);
    canvas.toBlob((blob) => blob.arrayBuffer().then((png) => {
      download(new Blob([withProvenance(new Uint8Array(png), m.state)], { type: "image/png" }), m.name);
      say("Saved " + m.name + ": the same pixels, and how they were made inside");
    }), "image/png");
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
  function withProvenance(png, s) {
    const record = JSON.stringify({ $schema: "https://oxvelda.com/veltrane/schema/2/page-picture.json", program: "veltrane.html", link: s.link, run: s.command, cycles: s.cycles, collisions: s.collisions });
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

  // ---- The run as an address and as a command (both made by the C++) ----

  function copyLink() { send({ do: "state", why: "copy", shot: datedName("bmp") }); }
  function copied(s) {
    $("command").textContent = "The same run: " + s.command;
    const done = () => say("Copied: " + s.link);
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(s.link).then(done, () => say("The address of this run: " + s.link));
    } else {
      say("The address of this run: " + s.link);
    }
  }

  function randomSeed() {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return (BigInt(words[0]) * 4294967296n + BigInt(words[1])).toString();
  }

  // A new address in the same tab (a second shared link): its run starts.
  function hashChanged() {
    if (location.hash === ownHash) return;
    ownHash = null;
    send({ do: "address", change: true, hash: location.hash, texts: boxes().map((b) => b.value), distribution: distribution(), seed: randomSeed() });
  }

  // ---- Pace ----

  // A pace (-1: the next slower, -2: the next faster of the run loop's paces); the control's positions
  // and the words are the run loop's too.
  function setPace(p) { send({ do: "pace", pace: p }); }
  function showPace(m) {
    pace = m.pace;
    const slider = $("pace");
    slider.value = String(m.control);
    slider.setAttribute("aria-valuetext", m.text);
    $("paceText").textContent = m.text;
    save();
  }

  // ---- The strike chart: a point every K cycles of the run ----

  let shownEvery = null;
  function showEvery(every) {
    shownEvery = every;
    const select = $("every");
    if (![...select.options].some((o) => Number(o.value) === every)) {
      const o = document.createElement("option");
      o.value = String(every);
      o.textContent = every.toLocaleString("en") + " cycles";
      select.appendChild(o);
    }
    select.value = String(every);
    $("chartNote").textContent = " (a point every " + every.toLocaleString("en") + " cycles of the run)";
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
    const pts = samples;
    if (pts.length === 0) return;
    const rates = pts.map((p, k) => 1000 * p[2] / (p[0] - (k ? pts[k - 1][0] : 0)));
    const maxX = pts[pts.length - 1][0], maxRate = Math.max(1, ...rates), maxCol = Math.max(1, pts[pts.length - 1][1]);
    const X = (c) => left + (right - left) * c / maxX;
    const line = (ys, max, colour) => {
      ctx.strokeStyle = colour;
      ctx.lineWidth = 2 * s;
      ctx.beginPath();
      pts.forEach((p, k) => { const y = bottom - (bottom - top) * ys[k] / max; k ? ctx.lineTo(X(p[0]), y) : ctx.moveTo(X(p[0]), y); });
      ctx.stroke();
    };
    line(rates, maxRate, "#0072b2");  // the charts' palette (charts/chart_style.h): blue, vermilion
    line(pts.map((p) => p[1]), maxCol, "#d55e00");
    ctx.fillStyle = "#000";
    ctx.fillText(String(Math.round(maxRate)), 4 * s, top + 10 * s);
    ctx.fillText("0", 4 * s, bottom);
    ctx.fillText(String(maxCol), right + 6 * s, top + 10 * s);
    ctx.fillText(String(maxX), right - 40 * s, bottom + 20 * s);
  }

  // ---- Settings, kept in the browser ----

  function save() {
    try {
      const texts = textsInUse || boxes().map((b) => b.value);
      localStorage.setItem(kStored, JSON.stringify({ texts, distribution: distributionInUse, pace, teaching }));
    } catch (e) { /* storage may be refused (a private window, a file page in some browsers): nothing kept */ }
  }

  function stored() {
    try {
      const s = JSON.parse(localStorage.getItem(kStored) || "null");
      return s && typeof s === "object" ? s : {};
    } catch (e) { return {}; }  // a stored text that is not ours: the defaults
  }

  function setTeaching(on) {
    teaching = on;
    $("teaching").checked = on;
    $("legend").classList.toggle("shown", on);
    send({ do: "teaching", on });
    save();
  }

  function toggleHelp() {
    const shown = $("help").classList.toggle("shown");
    $("helpButton").setAttribute("aria-expanded", String(shown));
    if (shown) $("help").scrollIntoView();
  }

  // ---- Keys and controls ----

  const start = () => send({ do: "start" });
  const stop = () => send({ do: "stop" });
  const oneCycle = () => send({ do: "one" });
  const shot = (kind) => send({ do: "shot", kind, name: datedName(kind) });

  function wire() {
    $("start").onclick = start;
    $("stop").onclick = stop;
    $("oneCycle").onclick = oneCycle;
    $("reset").onclick = userReset;
    $("shot").onclick = () => shot("bmp");
    $("shotPng").onclick = () => shot("png");
    $("copyLink").onclick = copyLink;
    $("helpButton").onclick = toggleHelp;
    $("aboutLink").onclick = (e) => { e.preventDefault(); toggleHelp(); };
    $("teaching").onchange = () => setTeaching($("teaching").checked);
    $("chartShown").onchange = () => { $("chartBox").classList.toggle("shown", $("chartShown").checked); chartDue = true; requestFrame(); };
    $("every").onchange = () => send({ do: "every", every: Number($("every").value) });
    $("pace").oninput = () => send({ do: "pace", control: Number($("pace").value) });
    for (const r of document.querySelectorAll('input[name="distribution"]')) r.onchange = showPending;
    boxes().forEach((b) => {
      b.oninput = showPending;
      b.onkeydown = (e) => { if (e.key === "Enter") { e.preventDefault(); userReset(); } };
    });
    document.addEventListener("keydown", (e) => {
      if (document.body.dataset.failed) return;
      const inBox = e.target instanceof HTMLInputElement && (e.target.type === "text" || e.target.inputMode);
      if (e.ctrlKey && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
        e.preventDefault();
        setPace(e.key === "ArrowDown" ? -1 : -2);
        return;
      }
      if (e.key === "F1") { e.preventDefault(); toggleHelp(); return; }
      if (inBox || e.ctrlKey || e.altKey || e.metaKey) return;
      // Space starts and stops wherever it is not typed or ticking a choice, on a button too (as in the
      // window: Return presses the focused button).
      const choosing = e.target instanceof HTMLSelectElement ||
                       (e.target instanceof HTMLInputElement && (e.target.type === "checkbox" || e.target.type === "radio"));
      if (e.key === " " && !choosing) { e.preventDefault(); last.running ? stop() : start(); }
      else if (e.key === "n" || e.key === "N") oneCycle();
      else if (e.key === "v" || e.key === "V") setTeaching(!teaching);
      else if (e.key === "[") setPace(-1);
      else if (e.key === "]") setPace(-2);
      else if (e.key === "\\") setPace(0);
    });
    // A button is pressed by Space on its release: not here, where Space starts and stops.
    document.addEventListener("keyup", (e) => { if (e.key === " " && e.target instanceof HTMLButtonElement) e.preventDefault(); });
    window.addEventListener("resize", fitField);
    window.addEventListener("hashchange", hashChanged);
  }

  // The worker is ready: the first layout, from the address or the stored boxes.
  function opened(m) {
    const s = stored();
    const d = m.defaults;
    const texts = Array.isArray(s.texts) && s.texts.length === 4 ? s.texts.map((t) => String(t)) : [d.free, d.flux, d.diameter, d.step];
    distributionInUse = [1, 2, 3, 4].includes(s.distribution) ? s.distribution : 1;
    setDistribution(distributionInUse);
    if (s.teaching === true) {
      teaching = true;
      $("teaching").checked = true;
      $("legend").classList.add("shown");
    }
    send({ do: "open", page: location.href.split("#")[0], hash: location.hash, texts, distribution: distributionInUse,
           pace: typeof s.pace === "number" ? s.pace : 0, teaching, every: 100, seed: randomSeed() });
    fitField();
  }

  function begin() {
    if (typeof WebAssembly !== "object" || typeof Worker !== "function") {
      failed("This browser cannot run the simulation: it has no " + (typeof WebAssembly !== "object" ? "WebAssembly" : "web workers") +
             ". Any current Chrome, Edge, Firefox or Safari has.");
      return;
    }
    wire();
    showEvery(100);
    let painter = null;
    try {
      const url = URL.createObjectURL(new Blob([$("engine").textContent], { type: "text/javascript" }));
      worker = new Worker(url);
      painter = new Worker(url);  // the canvas's pixels, beside the run
    } catch (e) {
      failed("The simulation could not start in this browser: " + e.message);
      return;
    }
    const channel = new MessageChannel();
    worker.postMessage({ do: "painterPort", port: channel.port1 }, [channel.port1]);
    painter.postMessage({ do: "painter", port: channel.port2 }, [channel.port2]);
    worker.onmessage = onMessage;
    painter.onmessage = (e) => { if (e.data.is === "frame" || e.data.is === "abort") onMessage(e); };  // its pixels, or its failure
    for (const w of [worker, painter]) {
      w.onerror = (e) => failed("The simulation could not start: " + (e.message || "an error in its worker") + ".");
    }
  }

  document.addEventListener("DOMContentLoaded", begin);

  return {
    // For the page's tests and for a person at the console: the run as it stands (as last told).
    state: () => ({ cycles: last.cycles, collisions: last.collisions, sinceLayout: last.sinceLayout, running: last.running,
                    pace: last.pace, every: last.every, samples: samples.map((s) => s[0]), link: last.link, command: last.command }),
    samples: () => samples.map((s) => s.slice()),
    settled,
  };
})();
