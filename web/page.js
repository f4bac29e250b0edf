// The page's side of Veltrane in a browser: its events, its painting and its storage. The simulation,
// the run loop, the address and the command of a run, the drawing of the field (zoomed or whole, the
// marks, the trail), the words said of it and the chart's numbers are the C++'s (web/veltrane_web.cpp),
// in workers made from the engine's script inlined in this page (so that it works opened as a file);
// this script sends them what the user does and paints what they answer.
"use strict";

var Veltrane = (function () {
  const $ = (id) => document.getElementById(id);
  const kField = 1000;
  const kStored = "veltrane-settings";
  const kMostText = 1000;  // what a box holds (runs::kMostTextCharacters)
  const kZoomStep = 1.5;   // + and -, as the window's
  const kPanStep = 0.125;  // an arrow key: an eighth of the part shown
  const kReachPixels = 8;  // screen pixels around the pointer that a click means
  const kBandLeast = 300;  // the presentation's band beside the field, where it has this much room

  let worker = null;
  let last = { cycles: 0, collisions: 0, sinceLayout: 0, running: false, pace: 0, every: 100, link: "", command: "",
               zoom: { x: 0, y: 0, zoom: 1 }, granule: [], caption: null };
  let samples = [];  // the chart's points: [cycles since the layout, collisions, strikes since the point before]
  let textsInUse = null, distributionInUse = 1, teaching = false, large = false, pace = 0;
  let presenting = false, panelShown = false;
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
    for (const c of document.querySelectorAll("main button, main input, main select")) c.disabled = true;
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
  // window's words (and each text cut to what a box holds), and the distribution it laid out ticked.
  function showSetup(setup, rules) {
    distributionInUse = setup.distribution;
    setDistribution(distributionInUse);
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
    if (rules) showRules(rules);
    showPending();
    save();
  }
  const capitalised = (s) => s.charAt(0).toUpperCase() + s.slice(1);
  function showRules(rules) {
    boxes().forEach((b, k) => {
      b.title = capitalised(rules[k]) + " (Return: Reset)";
      b.dataset.tip = b.title;
    });
  }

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
    showLook(s);
    showWords(s);
    fieldDue = true;
    requestFrame();
  }

  // The field's look as the worker holds it: zoomed or whole, the cells, the marks, the strike awaited.
  function showLook(s) {
    const zoomed = s.zoom.zoom > 1;
    $("field").classList.toggle("zoomed", zoomed);
    $("field").setAttribute("aria-label", zoomed ? "Simulation field, zoomed " + s.zoom.zoom.toFixed(1) + " times" : "Simulation field");
    $("cells").setAttribute("aria-pressed", String(s.cells));
    $("large").setAttribute("aria-pressed", String(s.large));
    $("nextStrike").setAttribute("aria-pressed", String(s.nextStrike));
    $("zoomOut").disabled = $("wholeField").disabled = !zoomed;
    $("zoomIn").disabled = s.zoom.zoom >= 20;
  }

  // The granule pointed at, the presentation's counts and the chart's rate, in the C++'s words.
  function showWords(s) {
    const lines = s.granule || [];
    const granule = $("granule");
    granule.classList.toggle("shown", lines.length > 0 && !(presenting && !overField()));
    setLines(granule, lines);
    const c = s.caption;
    if (!c) return;
    $("chartRate").textContent = c.rate + (c.over ? " " + c.over : "");
    if (!presenting) return;
    // The strike a run stopped at is said with the counts (the status line is folded away).
    const strike = s.strikeText && !s.running ? [s.strikeText] : [];
    if (overField()) {
      setLines($("caption"), [c.cycles + "     " + c.collisions, c.rate + (c.over ? " " + c.over : ""), c.pace, ...strike]);
    } else {
      setLines($("band"), [c.cycles, c.collisions, c.rate, c.over, c.pace, ...strike, "", ...lines]);
    }
  }
  function setLines(box, lines) {
    const text = lines.join("\n");
    if (box.dataset.text === text) return;
    box.dataset.text = text;
    box.replaceChildren(...lines.map((l) => {
      const d = document.createElement("div");
      d.textContent = l || "\u00a0";
      return d;
    }));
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
        if (m.rules) showRules(m.rules);
        if (m.why === "stopped" && addressCycles !== null && m.state.sinceLayout === addressCycles) {
          say(addressSaid + ": done");
          addressCycles = null;
        }
        if (m.why === "strike") {
          say(m.state.strikeText);
        } else if (m.why === "next strike") {
          say("Stops at the next strike (" + m.state.caption.pace.replace(/^Pace: /, "").toLowerCase() + ")");
        } else if (m.why === "past strike") {
          say("The run goes on past the next strike");
        } else if (m.why === "stopped" && wasAsked.stop) {
          announce(countsSaid(m.state));
        } else if (m.why === "granule" && m.state.granule.length) {
          announce(m.state.granule.join("; "));
        }
        if (m.why === "stopped") wasAsked.stop = false;
        if (m.why.startsWith("settled:")) {
          const id = Number(m.why.slice(8));
          waiting.get(id)?.();
          waiting.delete(id);
        }
        if (m.why === "copy") copied(m.state);
        if (m.why === "counts") announce(countsSaid(m.state));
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
      case "savedState": return savedState(m);
      case "openedState": return openedState(m);
      case "chart": return paintChart(m.chart);
      case "csv": return download(new Blob([m.csv], { type: "text/csv" }), m.name);
    }
  }

  // Said once to a screen reader (a polite region that changes only when asked, never per frame).
  function announce(text) {
    const said = $("said");
    said.textContent = "";
    requestAnimationFrame(() => { said.textContent = text; });
  }
  const wasAsked = { stop: false };
  function countsSaid(s) {
    const c = s.caption;
    return c.cycles + ", " + c.collisions + ", " + c.rate + (c.over ? " " + c.over : "") + ", " + (s.running ? "running" : "stopped");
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
    } else if (!m.change) {
      say(kFirstStep);
    }
    const setup = a.run && !a.refusal ? a.setup : m.setup;
    if (setup) showSetup(setup, m.rules);
    showState(m.state);
    document.body.dataset.ready = "true";
  }
  const kFirstStep = "First step: Start (or Space) runs the field; a tap or click on a flux granule follows it, and Help says the rest.";

  // The status line beside the field.
  function say(text) {
    $("status").textContent = text;
    if (worker) fitField();
  }

  // ---- The field ----

  // At most one picture every 33 ms while running, as the window paints; at once when stopped. The
  // painter draws it at the canvas's size into a buffer that goes back and forth.
  let framePending = false, paintedAt = -1e9, fieldDue = true, chartDue = true, frameAsked = false, spare = null, chartAsked = false;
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
    if (chartDue && !chartAsked && $("chartShown").checked) {
      chartDue = false;
      askChart();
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
    if (last === m.state && m.state.running) {
      $("cycles").value = String(m.state.cycles);
      // In a presentation the boxes show the caption's counts, of the same cycle (the tick's once a
      // second would disagree with it).
      if (presenting) $("collisions").value = String(m.state.collisions);
    }
    if (!fieldDue) return;
    requestFrame();
  }

  // The presentation's counts go over the field's bottom where no band beside it has room.
  const overField = () => document.body.classList.contains("overField");

  // The canvas: as large as the page holds it beside the panel and a column for the tools and the
  // chart (below them on a narrow screen, and in a presentation as large as the screen holds, the
  // band beside it where there is room); 1:1 where it is 1,000 across, else reduced (every device
  // pixel the brightest of the field's pixels it covers, so that no granule vanishes, as the window
  // reduces it).
  function fitField() {
    const canvas = $("field");
    const vw = document.documentElement.clientWidth, vh = window.innerHeight;
    const bar = $("bar").getBoundingClientRect().height;
    let css;
    if (presenting) {
      const width = vw - (panelShown ? $("panel").getBoundingClientRect().width || 260 : 0);
      const height = vh - bar;
      const beside = width - height >= kBandLeast;
      document.body.classList.toggle("overField", !beside);
      css = Math.min(height, beside ? width - kBandLeast : width);
    } else {
      // The panel and the column beside the field where the field keeps most of its size; else the
      // column beside it and the panel below; else everything below the field (a phone upright).
      const height = vh - bar - 4;
      const wide = Math.min(height, vw - 260 - kBandLeast), side = Math.min(height, vw - kBandLeast), stacked = Math.min(height, vw);
      const layout = wide >= 0.9 * side ? "wide" : side >= 0.9 * stacked ? "side" : "stacked";
      for (const l of ["wide", "side", "stacked"]) document.body.classList.toggle("layout-" + l, l === layout);
      css = { wide, side, stacked }[layout];
    }
    css = Math.max(100, Math.min(kField, Math.floor(css)));
    const device = Math.min(kField, Math.round(css * (window.devicePixelRatio || 1)));
    canvas.style.width = css + "px";
    canvas.style.height = css + "px";
    $("stage").style.width = css + "px";
    if (canvas.width !== device) {
      canvas.width = device;
      canvas.height = device;
      context = null;
    }
    showWords(last);
    fieldDue = true;
    chartDue = true;
    requestFrame();
  }

  // ---- The presentation: the page full screen for a room ----

  let fullScreenEntered = false;
  function setPresenting(on) {
    if (on === presenting) return;
    presenting = on;
    document.body.classList.toggle("presenting", on);
    if (!on) document.body.classList.remove("overField", "panelShown");
    panelShown = false;
    $("present").setAttribute("aria-pressed", String(on));
    if (on && document.fullscreenEnabled && !document.fullscreenElement) {
      document.documentElement.requestFullscreen().catch(() => {});  // refused: the page is laid out for a room all the same
    } else if (!on && document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    }
    setLines($("band"), []);
    setLines($("caption"), []);
    fitField();
    if (on) window.scrollTo(0, 0);
  }
  // Leaving the browser's full screen (Esc, or its own key) leaves the presentation too.
  function fullScreenChanged() {
    if (document.fullscreenElement) fullScreenEntered = true;
    else if (fullScreenEntered && presenting) {
      fullScreenEntered = false;
      setPresenting(false);
    }
    fitField();
  }
  function togglePanel() {
    if (!presenting) return;
    panelShown = !panelShown;
    document.body.classList.toggle("panelShown", panelShown);
    fitField();
  }
  // ---- State files: the engine's reader and writer, in the worker ----

  function saveState() { send({ do: "saveState", name: datedName("veltrane-state") }); }
  function savedState(m) {
    showState(m.state);
    download(new Blob([new Uint8Array(m.bytes)], { type: "application/octet-stream" }), m.name);
    say("Saved " + m.name + ": the run as it stands, to be continued here, in the window, by veltrane-batch --state-in or in Python");
  }
  // A file chosen or dropped: its bytes to the worker, which reads them or says why not.
  async function openStateFile(file) {
    if (!file) return;
    const bytes = await file.arrayBuffer();
    send({ do: "openState", name: file.name, bytes }, [bytes]);
  }
  function openedState(m) {
    if (m.opened.refusal) {
      say(m.opened.refusal);
      announce(m.opened.refusal);
      showState(m.state);
      return;
    }
    setDistribution(m.opened.distribution);
    distributionInUse = m.opened.distribution;
    addressCycles = null;
    showSetup(m.opened.setup, m.rules);
    showState(m.state);
    if (location.hash) history.replaceState(null, "", location.pathname + location.search);
    say("Opened " + m.name + ": " + m.state.cycles.toLocaleString("en") + " cycles, " + m.state.collisions.toLocaleString("en") +
        " collisions; Start continues it");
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
  // Opened from a file, the address works where the page is (this computer, this shared folder); the
  // part after # repeats the run after the address of any copy of the page. Served, it is the page's
  // own address.
  function copied(s) {
    const served = location.protocol === "http:" || location.protocol === "https:";
    const fragment = s.link.slice(s.link.indexOf("#"));
    const where = served ? "" : " (it opens the page where it is, on this computer or this shared folder; after any other copy of the page, add " +
                                fragment + ")";
    $("command").textContent = "The same run: " + s.command + (served ? "" : "\nAfter the address of any copy of the page: " + fragment);
    const done = () => say("Copied: " + s.link + where);
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(s.link).then(done, () => say("The address of this run: " + s.link + where));
    } else {
      say("The address of this run: " + s.link + where);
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

  // ---- The strike chart: a point every K cycles of the run, drawn as the window's ----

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
  }

  // The chart's text: 14 pixels, 18 in a presentation.
  const chartText = () => (presenting ? Math.max(18, Math.round(window.innerHeight / 40)) : 14);
  let chartMargins = { left: 70, right: 80, top: 12, bottom: 56 };
  function askChart() {
    const canvas = $("chart");
    const text = chartText();
    // In a presentation as tall as the screen leaves below the counts (its rate and words below it).
    const room = window.innerHeight - canvas.getBoundingClientRect().top - 4 * text;
    canvas.style.height = (presenting ? Math.max(180, Math.min(room, 480)) : Math.max(220, Math.min(360, Math.round(canvas.clientWidth * 0.6)))) + "px";
    chartMargins = { left: text * 5, right: text * 5.6, top: text, bottom: text * 3.8 };
    chartAsked = true;
    send({ do: "chart", width: canvas.clientWidth - chartMargins.left - chartMargins.right,
           height: canvas.clientHeight - chartMargins.top - chartMargins.bottom, text });
  }

  // The C++'s chart painted: the axes with their ticks' numbers (grouped thousands) and titles, the
  // strikes per 1,000 cycles (blue, left axis) and the collisions (vermilion, right axis).
  let lastChart = null;
  function paintChart(c) {
    chartAsked = false;
    lastChart = { plan: c, text: chartText() };
    const canvas = $("chart");
    const ratio = window.devicePixelRatio || 1;
    const w = canvas.clientWidth, h = canvas.clientHeight;
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
    const ctx = canvas.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, w, h);
    const text = chartText();
    const m = chartMargins;
    const left = m.left, right = w - m.right, top = m.top, bottom = h - m.bottom;
    const X = (v) => left + (right - left) * (v - c.x.low) / (c.x.high - c.x.low);
    const Y = (v, a) => bottom - (bottom - top) * (v - a.low) / (a.high - a.low);
    ctx.font = text + "px Calibri, Carlito, sans-serif";
    ctx.lineWidth = 1;
    ctx.strokeStyle = "#e1e1e1";
    ctx.fillStyle = "#000";
    ctx.textBaseline = "middle";
    for (const [v, label] of c.y.ticks) {
      const y = Y(v, c.y);
      ctx.beginPath(); ctx.moveTo(left, y); ctx.lineTo(right, y); ctx.stroke();
      ctx.textAlign = "right";
      ctx.fillText(label, left - 6, y);
    }
    for (const [v, label] of c.y2.ticks) {
      ctx.textAlign = "left";
      ctx.fillText(label, right + 6, Y(v, c.y2));
    }
    ctx.textBaseline = "top";
    ctx.textAlign = "center";
    for (const [v, label] of c.x.ticks) {
      const x = X(v);
      ctx.beginPath(); ctx.moveTo(x, top); ctx.lineTo(x, bottom); ctx.stroke();
      ctx.fillText(label, x, bottom + 6);
    }
    ctx.strokeStyle = "#888";
    ctx.strokeRect(left, top, right - left, bottom - top);
    // The axes' titles: below the x axis, along the y axes.
    ctx.fillText(c.x.title, (left + right) / 2, bottom + text * 2.2);
    const along = (title, x, colour, turn) => {
      ctx.save();
      ctx.translate(x, (top + bottom) / 2);
      ctx.rotate(turn);
      ctx.fillStyle = colour;
      ctx.textBaseline = "middle";
      ctx.fillText(title, 0, 0);
      ctx.restore();
    };
    along(c.y.title, text * 0.7, "#0072b2", -Math.PI / 2);
    along(c.y2.title, w - text * 0.7, "#d55e00", Math.PI / 2);
    const line = (points, axis, colour) => {
      ctx.strokeStyle = colour;  // the charts' palette (charts/chart_style.h): blue, vermilion
      ctx.lineWidth = 2;
      ctx.beginPath();
      points.forEach(([x, y], k) => (k ? ctx.lineTo(X(x), Y(y, axis)) : ctx.moveTo(X(x), Y(y, axis))));
      ctx.stroke();
    };
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, right - left, bottom - top);
    ctx.clip();
    line(c.rate, c.y, "#0072b2");
    line(c.collisions, c.y2, "#d55e00");
    ctx.restore();
    $("chartTitle").textContent = c.title + " (" + c.subtitle + ")";
    $("chartWords").textContent = c.words;
    canvas.setAttribute("aria-label", "Strike chart: strikes per 1,000 cycles (blue, left) and collisions since the layout (vermilion, right) against the cycle");
    if (chartDue) requestFrame();
  }

  function showChart(on) {
    $("chartShown").checked = on;
    $("chartBox").classList.toggle("shown", on);
    chartDue = true;
    requestFrame();
    if (on) requestAnimationFrame(() => $("chartBox").scrollIntoView({ block: "nearest" }));
  }

  function saveChartPng() {
    $("chart").toBlob((blob) => {
      const name = datedName("png");
      download(blob, name);
      say("Saved " + name + ": the strike chart as shown");
    }, "image/png");
  }
  function saveChartCsv() {
    const name = datedName("csv");
    send({ do: "csv", name });
    say("Saved " + name + ": the chart's points, the columns of veltrane-batch --series");
  }

  // ---- Settings, kept in the browser ----

  function save() {
    try {
      const texts = textsInUse || boxes().map((b) => b.value);
      localStorage.setItem(kStored, JSON.stringify({ texts, distribution: distributionInUse, pace, teaching, large }));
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
  function setLarge(on) {
    large = on;
    send({ do: "marks", large: on });
    save();
  }

  function toggleHelp() {
    const shown = $("help").classList.toggle("shown");
    $("helpButton").setAttribute("aria-expanded", String(shown));
    if (shown) $("help").scrollIntoView();
  }

  // ---- Commands (the buttons, the keys and the touch gestures share them) ----

  const start = () => send({ do: "start" });
  const stop = () => { wasAsked.stop = true; send({ do: "stop" }); };
  const startOrStop = () => (last.running ? stop() : start());
  const oneCycle = () => send({ do: "one" });
  const shot = (kind) => send({ do: "shot", kind, name: datedName(kind) });
  // The pointer's place over the field, as fractions of its side; none: the middle.
  let pointerAt = null;
  const zoomBy = (factor, at) => send({ do: "zoom", factor, x: (at || pointerAt || [0.5, 0.5])[0], y: (at || pointerAt || [0.5, 0.5])[1] });
  const pan = (right, down) => send({ do: "pan", right, down });
  function followByNumber() {
    const answer = window.prompt("Follow granule number (free granules 1 to " + (last.free || 0).toLocaleString("en") + ", flux granules " +
                                 ((last.free || 0) + 1).toLocaleString("en") + " to " + (last.total || 0).toLocaleString("en") + "):",
                                 String(last.following || (last.free || 0) + 1));
    if (answer === null) return;
    const slot = Number(answer.replace(/,/g, "").trim());
    if (Number.isInteger(slot) && slot >= 1 && slot <= last.total) send({ do: "follow", slot });
    else say("No granule " + answer + ": the granules are numbered 1 to " + (last.total || 0).toLocaleString("en"));
  }

  // ---- The field by the pointer: the wheel and + - zoom about it, a drag pans, a click points at a
  // granule; on touch, a pinch zooms about its middle and two fingers pan (one, once zoomed) ----

  function wirePointer() {
    const canvas = $("field");
    const fractions = (e) => {
      const r = canvas.getBoundingClientRect();
      return [(e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height];
    };
    const touches = new Map();  // pointer id -> [x, y] in CSS pixels
    let pressed = null, pinch = null;
    const middle = () => {
      const [a, b] = [...touches.values()];
      return { x: (a[0] + b[0]) / 2, y: (a[1] + b[1]) / 2, d: Math.hypot(a[0] - b[0], a[1] - b[1]) };
    };
    canvas.addEventListener("wheel", (e) => {
      e.preventDefault();
      const lines = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1;  // a notch of 100 pixels zooms by a quarter
      zoomBy(Math.pow(1.25, -e.deltaY * lines / 100), fractions(e));
    }, { passive: false });
    canvas.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      try { canvas.setPointerCapture(e.pointerId); } catch (x) { /* a pointer the browser no longer knows */ }
      touches.set(e.pointerId, [e.clientX, e.clientY]);
      if (touches.size === 1) pressed = { x: e.clientX, y: e.clientY, moved: false };
      if (touches.size === 2) {
        pinch = middle();
        pressed = null;  // two fingers: no click
      }
    });
    // The fingers' and the pointer's moves are taken once a frame, together: two fingers that move
    // alike pan without a zoom, whichever of their moves comes first.
    let moveDue = false, dragFrom = null;
    const gesture = () => {
      moveDue = false;
      const side = canvas.getBoundingClientRect().width;
      if (touches.size >= 2 && pinch) {
        const now = middle();
        const r = canvas.getBoundingClientRect();
        if (pinch.d > 0 && now.d > 0 && Math.abs(now.d / pinch.d - 1) > 0.01) {
          zoomBy(now.d / pinch.d, [(now.x - r.left) / r.width, (now.y - r.top) / r.height]);
        }
        if (now.x !== pinch.x || now.y !== pinch.y) pan(-(now.x - pinch.x) / side, -(now.y - pinch.y) / side);
        pinch = now;
        return;
      }
      if (touches.size === 1 && pressed && pressed.moved && last.zoom.zoom > 1) {
        // The field follows the pointer: dragging right shows what lies to the left.
        const [x, y] = [...touches.values()][0];
        if (dragFrom) pan(-(x - dragFrom[0]) / side, -(y - dragFrom[1]) / side);
        dragFrom = [x, y];
      }
    };
    canvas.addEventListener("pointermove", (e) => {
      if (!touches.has(e.pointerId)) {
        if (e.pointerType === "mouse") pointerAt = fractions(e);
        return;
      }
      touches.set(e.pointerId, [e.clientX, e.clientY]);
      if (pressed && !pressed.moved && Math.abs(e.clientX - pressed.x) + Math.abs(e.clientY - pressed.y) > 4) {
        pressed.moved = true;
        dragFrom = [pressed.x, pressed.y];
      }
      if (!moveDue) {
        moveDue = true;
        requestAnimationFrame(gesture);
      }
    });
    const up = (e) => {
      if (!touches.has(e.pointerId)) return;
      touches.delete(e.pointerId);
      if (touches.size < 2) pinch = null;
      if (e.type === "pointerup" && pressed && !pressed.moved && touches.size === 0) {
        const [x, y] = fractions(e);
        send({ do: "click", x, y, reach: kReachPixels / canvas.getBoundingClientRect().width });
        canvas.focus({ preventScroll: true });
      }
      if (touches.size === 0) pressed = dragFrom = null;
    };
    canvas.addEventListener("pointerup", up);
    canvas.addEventListener("pointercancel", up);
    canvas.addEventListener("pointerleave", (e) => { if (e.pointerType === "mouse") pointerAt = null; });
  }

  // ---- Help texts: a tooltip on hover (the title), and the same text shown on a tap or on reaching
  // a control by the keyboard, where no hover comes ----

  let tipTimer = null, tipByFocus = false;
  function showTip(element, forMs) {
    const text = element && element.dataset.tip;
    const tip = $("tip");
    if (!text) return;
    tip.textContent = text;
    tip.classList.add("shown");
    const r = element.getBoundingClientRect();
    const width = tip.getBoundingClientRect().width;
    const below = r.bottom + 6 + tip.getBoundingClientRect().height < window.innerHeight;
    tip.style.left = Math.max(4, Math.min(window.innerWidth - width - 4, r.left)) + "px";
    tip.style.top = (below ? r.bottom + 6 : Math.max(4, r.top - 6 - tip.getBoundingClientRect().height)) + "px";
    clearTimeout(tipTimer);
    tipByFocus = !forMs;
    if (forMs) tipTimer = setTimeout(hideTip, forMs);
  }
  function hideTip() {
    clearTimeout(tipTimer);
    tipByFocus = false;
    $("tip").classList.remove("shown");
  }
  function wireTips() {
    for (const e of document.querySelectorAll("[data-tip]")) e.title = e.dataset.tip;
    document.addEventListener("pointerdown", (e) => {
      const owner = e.target.closest && e.target.closest("[data-tip], label");
      const element = owner && owner.tagName === "LABEL" ? owner.querySelector("[data-tip]") || owner.control : owner;
      if (e.pointerType !== "mouse" && element && element.dataset && element.dataset.tip) showTip(element, 5000);
      else hideTip();
    }, true);
    document.addEventListener("focusin", (e) => {
      if (e.target.matches && e.target.matches(":focus-visible") && e.target.dataset.tip) showTip(e.target, 0);
    });
    document.addEventListener("focusout", () => { if (tipByFocus) hideTip(); });
  }

  // ---- Keys and controls ----

  function wire() {
    $("start").onclick = start;
    $("stop").onclick = stop;
    $("oneCycle").onclick = oneCycle;
    $("reset").onclick = userReset;
    $("slower").onclick = () => setPace(-1);
    $("faster").onclick = () => setPace(-2);
    $("zoomIn").onclick = () => zoomBy(kZoomStep, [0.5, 0.5]);
    $("zoomOut").onclick = () => zoomBy(1 / kZoomStep, [0.5, 0.5]);
    $("wholeField").onclick = () => send({ do: "whole" });
    $("cells").onclick = () => send({ do: "cells", on: !last.cells });
    $("nextStrike").onclick = () => send({ do: "nextStrike" });
    $("large").onclick = () => setLarge(!last.large);
    $("present").onclick = () => setPresenting(!presenting);
    $("sayCounts").onclick = () => send({ do: "state", why: "counts" });
    $("shot").onclick = () => shot("bmp");
    $("shotPng").onclick = () => shot("png");
    $("copyLink").onclick = copyLink;
    $("saveState").onclick = saveState;
    $("openState").onclick = () => $("stateFile").click();
    $("stateFile").onchange = () => {
      openStateFile($("stateFile").files[0]);
      $("stateFile").value = "";  // the same file may be opened again
    };
    // A state file dropped onto the field opens it.
    $("fieldBox").addEventListener("dragover", (e) => {
      if (e.dataTransfer && [...e.dataTransfer.types].includes("Files")) e.preventDefault();
    });
    $("fieldBox").addEventListener("drop", (e) => {
      e.preventDefault();
      openStateFile(e.dataTransfer && e.dataTransfer.files[0]);
    });
    $("helpButton").onclick = toggleHelp;
    $("aboutLink").onclick = (e) => { e.preventDefault(); toggleHelp(); };
    $("teaching").onchange = () => setTeaching($("teaching").checked);
    $("chartShown").onchange = () => showChart($("chartShown").checked);
    $("every").onchange = () => send({ do: "every", every: Number($("every").value) });
    $("pace").oninput = () => send({ do: "pace", control: Number($("pace").value) });
    $("chartPng").onclick = saveChartPng;
    $("chartCsv").onclick = saveChartCsv;
    for (const r of document.querySelectorAll('input[name="distribution"]')) r.onchange = showPending;
    boxes().forEach((b) => {
      b.oninput = showPending;
      // Return in a box: Reset with the boxes' values, and the keys go back to the field, so that
      // Space then starts and N steps (as in the window).
      b.onkeydown = (e) => {
        if (e.key !== "Enter") return;
        e.preventDefault();
        userReset();
        $("field").focus({ preventScroll: true });
      };
    });
    document.addEventListener("keydown", keyDown);
    // A button, a tick box or a choice is pressed by Space on its release: not here, where Space
    // starts and stops.
    document.addEventListener("keyup", (e) => { if (e.key === " " && choosesBySpace(e.target)) e.preventDefault(); });
    wirePointer();
    wireTips();
    window.addEventListener("resize", fitField);
    window.addEventListener("hashchange", hashChanged);
    document.addEventListener("fullscreenchange", fullScreenChanged);
  }

  const isBox = (t) => t instanceof HTMLInputElement && !t.readOnly && (t.type === "text" || t.type === "number" || t.type === "search");
  const choosesBySpace = (t) => t instanceof HTMLButtonElement ||
                                (t instanceof HTMLInputElement && (t.type === "checkbox" || t.type === "radio"));

  function keyDown(e) {
    if (document.body.dataset.failed) return;
    const t = e.target;
    if (e.ctrlKey && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
      e.preventDefault();
      setPace(e.key === "ArrowDown" ? -1 : -2);
      return;
    }
    if (e.key === "F1") { e.preventDefault(); toggleHelp(); return; }
    if (e.ctrlKey && !e.altKey && (e.key === "S" || e.key === "s") && e.shiftKey) { e.preventDefault(); saveState(); return; }
    if (e.ctrlKey && !e.altKey && !e.shiftKey && (e.key === "o" || e.key === "O")) { e.preventDefault(); $("stateFile").click(); return; }
    if (e.key === "F11") { e.preventDefault(); setPresenting(!presenting); return; }
    if (e.key === "Escape") {
      hideTip();
      if (presenting) { e.preventDefault(); setPresenting(false); }
      return;
    }
    if (isBox(t) || e.ctrlKey || e.altKey || e.metaKey) return;
    // Space starts and stops wherever it is not typed: on a button, a tick box or the pace too (as in
    // the window); a list opens with it.
    if (e.key === " ") {
      if (t instanceof HTMLSelectElement) return;
      e.preventDefault();
      startOrStop();
      return;
    }
    if (e.key === "Enter" && t instanceof HTMLInputElement && (t.type === "checkbox" || t.type === "radio")) {
      e.preventDefault();  // Return ticks what Space would have
      t.click();
      return;
    }
    const zoomed = last.zoom.zoom > 1;
    const panSteps = { ArrowLeft: [-kPanStep, 0], ArrowUp: [0, -kPanStep], ArrowRight: [kPanStep, 0], ArrowDown: [0, kPanStep] };
    if (panSteps[e.key]) {
      // The arrows pan a zoomed field where nothing else takes them (a choice, the pace).
      if (!zoomed || t instanceof HTMLSelectElement || (t instanceof HTMLInputElement && (t.type === "radio" || t.type === "range"))) return;
      e.preventDefault();
      pan(...panSteps[e.key]);
      return;
    }
    const key = e.key;
    const command = {
      n: oneCycle, N: oneCycle, v: () => setTeaching(!teaching), V: () => setTeaching(!teaching),
      g: () => send({ do: "cells", on: !last.cells }), G: () => send({ do: "cells", on: !last.cells }),
      m: () => setLarge(!last.large), M: () => setLarge(!last.large),
      s: () => send({ do: "nextStrike" }), S: () => send({ do: "nextStrike" }),
      h: togglePanel, H: togglePanel, c: () => send({ do: "state", why: "counts" }), C: () => send({ do: "state", why: "counts" }),
      f: followByNumber, F: () => send({ do: "follow", slot: 0 }),
      "+": () => zoomBy(kZoomStep), "=": () => zoomBy(kZoomStep), "-": () => zoomBy(1 / kZoomStep), _: () => zoomBy(1 / kZoomStep),
      0: () => send({ do: "whole" }), "[": () => setPace(-1), "]": () => setPace(-2), "\\": () => setPace(0),
    }[key];
    if (!command) return;
    e.preventDefault();
    command();
  }

  // The worker is ready: the first layout, from the address or the stored boxes.
  function opened(m) {
    const s = stored();
    const d = m.defaults;
    const texts = Array.isArray(s.texts) && s.texts.length === 4 ? s.texts.map((t) => String(t)) : [d.free, d.flux, d.diameter, d.step];
    if (s.teaching === true) {
      teaching = true;
      $("teaching").checked = true;
      $("legend").classList.add("shown");
    }
    large = s.large === true;
    send({ do: "open", page: location.href.split("#")[0], hash: location.hash, texts, distribution: s.distribution,
           pace: typeof s.pace === "number" ? s.pace : 0, teaching, large, every: 100, seed: randomSeed() });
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
                    pace: last.pace, every: last.every, samples: samples.map((s) => s[0]), link: last.link, command: last.command,
                    zoom: last.zoom, cells: last.cells, large: last.large, following: last.following, inspected: last.inspected,
                    nextStrike: last.nextStrike, granule: last.granule, caption: last.caption, strikeText: last.strikeText,
                    presenting }),
    samples: () => samples.map((s) => s.slice()),
    chart: () => lastChart,
    settled,
  };
})();
