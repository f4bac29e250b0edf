// The page against the window's behaviour, in headless Chromium (with touch where it applies): the
// keys; zoom and pan by the wheel, the keys, the buttons, a pinch and two fingers, the granules drawn as
// discs of their true diameter and the grid's cells; a granule followed by a tap or a click, its trail
// on the canvas pixel for pixel as veltrane-batch --follow draws it; the presentation at 1366 x 768
// with its counts beside the field, a strike's ring measured on the canvas after stopping at the next
// strike, the struck granules 3 pixels or more, large marks larger; the strike chart in view with
// grouped tick numbers, titles, its rate and its words, saved as PNG and as the CSV of veltrane-batch
// --series; phones upright and on their side, 1280 x 800 and 200 % with the field and the bar on the
// first screen (screenshots saved); help texts on a tap; no live region changed per frame; the link
// of a file page and of a served one. Called by page_test.mjs with its browser and checks.

import { execFileSync } from "child_process";
import fs from "fs";
import http from "http";
import path from "path";

// The canvas's pixels analysed in the page (4 MB do not cross to node): runs of a colour, components.
const analyse = (page, what, arg) => page.evaluate(([what, arg]) => {
  const c = document.getElementById("field");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  const w = c.width, h = c.height;
  const is = (p, rgb) => d[p] === rgb[0] && d[p + 1] === rgb[1] && d[p + 2] === rgb[2];
  const at = (x, y) => (y * w + x) * 4;
  if (what === "count") {
    let n = 0;
    for (let p = 0; p < d.length; p += 4) n += is(p, arg);
    return n;
  }
  if (what === "find") {  // the first pixel of the colour, scanning from a start row
    for (let y = arg.from || 0; y < h; ++y) for (let x = 0; x < w; ++x) if (is(at(x, y), arg.rgb)) return { x, y, w, h };
    return null;
  }
  if (what === "runs") {  // every maximal horizontal run of the colour: [x, y, length]
    const runs = [];
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w;) {
        if (!is(at(x, y), arg)) { ++x; continue; }
        let e = x;
        while (e < w && is(at(e, y), arg)) ++e;
        runs.push([x, y, e - x]);
        x = e;
      }
    }
    return { runs, w, h };
  }
  if (what === "components") {  // the colour's 8-connected components' boxes, largest first
    const seen = new Uint8Array(w * h), boxes = [];
    for (let s = 0; s < w * h; ++s) {
      if (seen[s] || !is(s * 4, arg)) continue;
      const stack = [s];
      seen[s] = 1;
      let x0 = w, x1 = -1, y0 = h, y1 = -1, n = 0;
      while (stack.length) {
        const q = stack.pop(), x = q % w, y = (q - x) / w;
        ++n;
        x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
        for (let dy = -1; dy <= 1; ++dy) for (let dx = -1; dx <= 1; ++dx) {
          const nx = x + dx, ny = y + dy, r = ny * w + nx;
          if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[r] && is(r * 4, arg)) { seen[r] = 1; stack.push(r); }
        }
      }
      boxes.push({ width: x1 - x0 + 1, height: y1 - y0 + 1, n });
    }
    return { boxes: boxes.sort((a, b) => b.width - a.width), h };
  }
  if (what === "greys") {  // the grey levels of the fresh strikes' rings (r = g = b from 96 to 255)
    const levels = new Set();
    for (let p = 0; p < d.length; p += 4) if (d[p] === d[p + 1] && d[p] === d[p + 2] && d[p] >= 96) levels.add(d[p]);
    return [...levels];
  }
  if (what === "bmp") {  // pixels equal to a BMP's (rows from the bottom, blue, green, red)
    const b = Uint8Array.from(atob(arg), (ch) => ch.charCodeAt(0));
    let differ = 0;
    for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) {
      const q = 54 + ((h - 1 - y) * w + x) * 3, p = at(x, y);
      differ += d[p] !== b[q + 2] || d[p + 1] !== b[q + 1] || d[p + 2] !== b[q];
    }
    return differ;
  }
  return null;
}, [what, arg]);

const kFree = [155, 155, 188], kFlux = [223, 223, 64], kStruck = [213, 94, 0], kWhite = [255, 255, 255], kCell = [110, 110, 150];
const kTrail = [86, 180, 233];

export async function run({ browser, context, fileUrl, pagePath, batch, outDir, check, open, settled, limit, batchRun }) {
  // True once the condition holds, false if it did not within the limit.
  const until = (page, fn, arg) => page.waitForFunction(fn, arg, limit).then(() => true, () => false);
  const state = (page) => page.evaluate(() => Veltrane.state());
  async function openIn(ctx, hash = "", fresh = false) {
    const page = await ctx.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.goto(fileUrl + hash);
    await page.waitForSelector('body[data-ready="true"]', limit);
    if (fresh) {
      await page.evaluate(() => localStorage.clear());
      await page.reload();
      await page.waitForSelector('body[data-ready="true"]', limit);
    }
    await settled(page);
    return page;
  }
  const visible = async (page, locator, h) => {
    const b = await locator.boundingBox();
    return b !== null && b.y >= 0 && b.y + b.height <= h + 1;
  };

  // ---- Keys as in the window ----
  {
    const page = await open("", true);
    const field = page.locator("#field");
    const chartBox = page.getByRole("checkbox", { name: "Strike chart" });
    await chartBox.focus();
    await page.keyboard.press("Space");
    const started = await until(page, () => Veltrane.state().running);
    await page.keyboard.press("Space");
    const stopped = await until(page, () => !Veltrane.state().running);
    check(started && stopped && !(await chartBox.isChecked()), "Space on a tick box starts and stops the run, the box left as it was");
    await page.keyboard.press("Enter");
    check(await until(page, () => document.getElementById("chartShown").checked), "Return on a tick box ticks it");
    await page.keyboard.press("Enter");

    const free = page.getByLabel("Free", { exact: true });
    await free.fill("3000");
    await free.press("Enter");
    const reset = await until(page, () => document.getElementById("total").value === "3500" && Veltrane.state().sinceLayout === 0);
    const focused = await page.evaluate(() => document.activeElement.id);
    check(reset && focused === "field", "Return in a box resets and hands the focus back to the field", focused);
    await page.keyboard.press("Space");
    const ran = await until(page, () => Veltrane.state().running);
    await page.keyboard.press("Space");
    check(ran && await until(page, () => !Veltrane.state().running), "after Return in a box, Space starts and stops");
    await free.focus();
    await page.keyboard.press("End");
    await page.keyboard.press("Space");
    await page.evaluate(() => Veltrane.settled());
    check(await free.inputValue() === "3000 " && !(await state(page)).running, "in a box Space is a space");
    await free.fill("3000");

    await field.focus();
    const box = await field.boundingBox();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.6);
    const ran0 = (await state(page)).sinceLayout;
    const keys = [
      ["n", (from) => Veltrane.state().sinceLayout === from + 1, "N runs one cycle", ran0],
      ["v", () => document.getElementById("teaching").checked && getComputedStyle(document.getElementById("legend")).display !== "none", "V shows the teaching view and its legend"],
      ["g", () => Veltrane.state().cells, "G draws the grid's cells"],
      ["m", () => Veltrane.state().large, "M gives large marks"],
      ["+", () => Math.abs(Veltrane.state().zoom.zoom - 1.5) < 1e-9, "+ zooms in by half"],
      ["+", () => Math.abs(Veltrane.state().zoom.zoom - 2.25) < 1e-9, "+ again"],
      ["-", () => Math.abs(Veltrane.state().zoom.zoom - 1.5) < 1e-9, "- zooms out"],
      ["ArrowRight", () => Veltrane.state().zoom.x > 0, "an arrow pans the zoomed field"],
      ["0", () => Veltrane.state().zoom.zoom === 1, "0 shows the whole field"],
      ["[", () => document.getElementById("paceText").textContent === "1,000 cycles a second", "[ is the next slower pace"],
      ["]", () => document.getElementById("paceText").textContent === "Full speed", "] the next faster"],
      ["F11", () => document.body.classList.contains("presenting"), "F11 presents the page"],
      ["Escape", () => !document.body.classList.contains("presenting"), "Esc leaves the presentation"],
      ["v", () => !document.getElementById("teaching").checked, "V again: the plain field"],
      ["g", () => !Veltrane.state().cells, "G again: no cells"],
      ["m", () => !Veltrane.state().large, "M again: normal marks"],
    ];
    const zoomBefore = await state(page);
    for (const [key, done, what, arg] of keys) {
      await page.keyboard.press(key);
      check(await until(page, done, arg), what + " (" + key + ")");
    }
    // + about the pointer: the picture point under it stays where it is.
    await page.keyboard.press("+");
    await until(page, () => Veltrane.state().zoom.zoom > 1);
    const z = (await state(page)).zoom, side = (zoom) => 1000 / zoom;
    check(Math.abs((zoomBefore.zoom.x + 0.3 * side(1)) - (z.x + 0.3 * side(z.zoom))) < 1.5 && Math.abs(600 - (z.y + 0.6 * side(z.zoom))) < 1.5,
          "+ zooms about the pointer", JSON.stringify(z));
    await page.keyboard.press("0");
    check(page.errors.length === 0, "no error in the page", page.errors.join("; "));
    await page.evaluate(() => localStorage.clear());
    await page.close();
  }

  // ---- Zoom: the wheel about the pointer, up to 20 times, discs of the true diameter, the cells ----
  {
    const page = await open("#free=2000&flux=100&diameter=0.02&step=0.005&distribution=1&seed=4&cycles=20", true);
    const field = page.locator("#field");
    const box = await field.boundingBox();
    const names = [];
    for (const name of ["Zoom in", "Zoom out", "Whole field", "Grid cells"]) names.push(await page.getByRole("button", { name, exact: true }).count());
    check(names.every((n) => n === 1), "the field's controls are named Zoom in, Zoom out, Whole field and Grid cells", JSON.stringify(names));
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.4);
    await page.mouse.wheel(0, -300);
    await until(page, () => Veltrane.state().zoom.zoom > 1.5);
    await page.evaluate(() => Veltrane.settled());
    const z = (await state(page)).zoom;
    const side = 1000 / z.zoom;
    check(Math.abs(z.zoom - Math.pow(1.25, 3)) < 1e-6 && Math.abs(z.x + 0.3 * side - 300) < 1 && Math.abs(z.y + 0.4 * side - 400) < 1,
          "the wheel zooms about the pointer (three notches: 1.25 cubed)", JSON.stringify(z));
    // A drag pans: the field follows the pointer.
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.4, { steps: 4 });
    await page.mouse.up();
    check(await until(page, (x) => Veltrane.state().zoom.x < x - 10, z.x), "a drag pans the zoomed field");
    await page.getByRole("button", { name: "Zoom in", exact: true }).click();
    await until(page, (from) => Veltrane.state().zoom.zoom > from, z.zoom);
    await page.locator("#field").focus();
    for (let k = 0; k < 3; ++k) await page.keyboard.press("+");  // about ten times: a disc of 14 pixels
    await until(page, () => Veltrane.state().zoom.zoom > 9);
    await page.evaluate(() => Veltrane.settled());
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await until(page, () => true);
    const zoom = (await state(page)).zoom.zoom;
    // Discs of their true diameter: rows through a disc's middle are its diameter across, and rows 0.4
    // of it above are a chord of 0.6 of it (an enlarged picture would give squares).
    await page.waitForFunction(() => document.getElementById("field").classList.contains("zoomed"), null, limit);
    await page.evaluate(() => Veltrane.settled());
    const discs = await analyse(page, "runs", kFree);
    const diameter = 99.9 * 0.02 * zoom * discs.w / 1000;
    const byRow = new Map();
    for (const [x, y, n] of discs.runs) byRow.set(y, [...(byRow.get(y) || []), [x, n]]);
    let middles = 0, round = 0;
    for (const [x, y, n] of discs.runs) {
      if (Math.abs(n - diameter) > 1.5) continue;
      const above = (byRow.get(y - Math.round(0.4 * diameter)) || []).find(([ax, an]) => ax <= x + n / 2 && ax + an >= x + n / 2);
      ++middles;
      if (above && above[1] < 0.8 * diameter && above[1] > 0.35 * diameter) ++round;
    }
    check(middles > 0 && round >= middles / 3, "zoomed, granules are discs of their true diameter (" + diameter.toFixed(1) + " pixels; " + round +
          " round of " + middles + ")");
    const cellsBefore = await analyse(page, "count", kCell);
    await page.keyboard.press("g");
    await until(page, () => Veltrane.state().cells);
    await page.evaluate(() => Veltrane.settled());
    const cellsAfter = await until(page, () => {
      const c = document.getElementById("field");
      const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      for (let p = 0; p < d.length; p += 4) if (d[p] === 110 && d[p + 1] === 110 && d[p + 2] === 150) return true;
      return false;
    });
    check(cellsBefore === 0 && cellsAfter, "G draws the grid's cells on the zoomed field");
    for (let k = 0; k < 12; ++k) await page.keyboard.press("+");
    check(await until(page, () => Veltrane.state().zoom.zoom === 20 && document.getElementById("zoomIn").disabled),
          "zoom goes up to 20 times, no further");
    await page.getByRole("button", { name: "Whole field", exact: true }).click();
    check(await until(page, () => Veltrane.state().zoom.zoom === 1), "Whole field shows the whole field again");
    await page.evaluate(() => localStorage.clear());
    await page.close();
  }

  // ---- A granule followed: its trail on the canvas as veltrane-batch --follow draws it, pixel for pixel ----
  {
    const big = await browser.newContext({ viewport: { width: 1800, height: 1200 }, deviceScaleFactor: 1 });
    const page = await openIn(big, "#free=4000&flux=200&diameter=0.02&step=0.004&distribution=2&seed=9&cycles=0", true);
    const slot = 4000 + 1 + 17;
    page.once("dialog", (d) => d.accept(String(slot)));
    await page.locator("#field").focus();
    await page.keyboard.press("f");
    const following = await until(page, (s) => Veltrane.state().following === s, slot);
    for (let k = 0; k < 60; ++k) await page.keyboard.press("n");
    await until(page, () => Veltrane.state().sinceLayout === 60);
    await page.evaluate(() => Veltrane.settled());
    const s = await state(page);
    check(following && s.granule[0] === "Flux granule " + slot.toLocaleString("en") + ", followed" && /^heading \d+°, \d+ strikes? in 60 cycles$/.test(s.granule[1]) &&
          await page.locator("#granule").isVisible(), "F follows a granule by its number: its number, heading and strikes beside the field", JSON.stringify(s.granule));
    const shot = path.join(outDir, "follow.bmp");
    const words = s.command.split(" ").slice(1);
    const args = words.filter((w, k) => w !== "--shot" && words[k - 1] !== "--shot");
    execFileSync(batch, [...args, "--follow", String(slot), "--shot", shot], { stdio: "ignore" });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const width = await page.evaluate(() => document.getElementById("field").width);
    const differ = width === 1000 ? await analyse(page, "bmp", fs.readFileSync(shot).toString("base64")) : -1;
    check(differ === 0 && (await analyse(page, "count", kTrail)) > 50,
          "the canvas shows the field and the trail as veltrane-batch --follow draws them, pixel for pixel", "differ " + differ + ", width " + width);
    // A click on a free granule tells it; Shift+F stops following.
    const spot = await analyse(page, "find", { rgb: kFree, from: 100 });
    await page.mouse.click((await page.locator("#field").boundingBox()).x + spot.x + 0.5, (await page.locator("#field").boundingBox()).y + spot.y + 0.5);
    check(await until(page, () => Veltrane.state().inspected > 0 && Veltrane.state().granule.some((l) => /^Free granule [\d,]+$/.test(l))),
          "a click on a free granule says its number, position and whether it is struck", JSON.stringify((await state(page)).granule));
    await page.keyboard.press("Shift+F");
    check(await until(page, () => Veltrane.state().following === 0), "Shift+F stops following");
    await page.evaluate(() => localStorage.clear());
    await big.close();
  }

  // ---- The presentation at 1366 x 768: the back row sees a strike ----
  {
    const page = await open("#seed=11&distribution=2&cycles=1500", true);
    await page.keyboard.press("v");
    await page.locator("#field").focus();
    await page.keyboard.press("F11");
    await until(page, () => document.body.classList.contains("presenting"));
    await page.keyboard.press("s");
    const stoppedAtStrike = await until(page, () => !Veltrane.state().running && Veltrane.state().strikeText.startsWith("Strike at cycle"));
    await page.evaluate(() => Veltrane.settled());
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const s = await state(page);
    check(stoppedAtStrike && /^Strike at cycle [\d,]+: free granule [\d,]+ struck by flux granule [\d,]+/.test(s.strikeText) &&
          (await page.locator("#band").textContent()).includes(s.strikeText), "S stops at the next strike, ringed and named", s.strikeText);
    // The cycle it stopped after is the first whose collisions rose, as veltrane-batch runs it.
    const run = ["--free", "10000", "--flux", "500", "--diameter", "0.01", "--step", "0.005", "--distribution", "2", "--seed", "11"];
    const at = batchRun([...run, "--cycles", String(s.sinceLayout)]).json.collisions;
    const before = batchRun([...run, "--cycles", String(s.sinceLayout - 1)]).json.collisions;
    const fromAddress = batchRun([...run, "--cycles", "1500"]).json.collisions;
    check(at === s.collisions && before < at && before === fromAddress,
          "it stops after the first cycle whose collisions rose (cycle " + s.sinceLayout + ": " + before + " to " + at + ")");
    const fieldBox = await page.locator("#field").boundingBox();
    check(fieldBox.height >= 700 && fieldBox.x === 0, "presenting, the field takes the screen's height below the bar (" + fieldBox.height + " pixels)");
    const bar = [];
    for (const name of ["Start", "Stop", "One cycle", "Reset", "Pace"]) {
      bar.push(await visible(page, name === "Pace" ? page.getByRole("slider", { name }) : page.getByRole("button", { name, exact: true }), 768));
    }
    check(bar.every(Boolean) && !(await page.locator("#panel").isVisible()), "the panel folds to the bar: Start, Stop, One cycle, Reset and the pace on screen");
    const sizes = await page.evaluate(() => ["band", "legend"].map((id) => parseFloat(getComputedStyle(document.getElementById(id)).fontSize)));
    const band = await page.locator("#band").textContent();
    check(sizes[0] >= 24 && sizes[1] >= 18 && await page.locator("#legend").isVisible() && /Cycles [\d,]+/.test(band) && /Collisions [\d,]+/.test(band) &&
          /Rate [\d,]+ per 1,000 cycles/.test(band) && /over the last [\d,]+ cycles/.test(band) && band.includes("Pace: Full speed"),
          "the counts, the rate over the last 1,000 cycles and the pace beside the field at " + sizes[0] + " pixels, the legend at " + sizes[1], band);
    const rings = await analyse(page, "components", kWhite);
    const ring = rings.boxes[0] || { width: 0 };
    check(ring.width >= 0.015 * rings.h, "a fresh strike's ring is " + ring.width + " pixels across, 1.5 % of the field's " + rings.h + " or more");
    const struck = await analyse(page, "runs", kStruck);
    const narrow = struck.runs.filter(([x, y, n]) => n < 3 && x > 0 && x + n < struck.w).length;
    check(struck.runs.length > 50 && narrow <= struck.runs.length * 0.05, "struck granules are 3 pixels or more (" + narrow + " narrower of " + struck.runs.length + ")");
    await page.screenshot({ path: path.join(outDir, "presentation-1366x768.png") });
    await page.keyboard.press("m");
    await until(page, () => Veltrane.state().large);
    await page.evaluate(() => Veltrane.settled());
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const larger = (await analyse(page, "components", kWhite)).boxes[0] || { width: 0 };
    check(larger.width > ring.width, "large marks ring the strike larger (" + larger.width + " against " + ring.width + " pixels)");
    await page.screenshot({ path: path.join(outDir, "presentation-large-1366x768.png") });
    // The rings fade over their 40 cycles: several greys after a run at 100 cycles a second (every
    // cycle shown) stopped in its stride.
    await page.keyboard.press("m");
    await page.keyboard.press("[");
    await page.keyboard.press("[");
    await until(page, () => document.getElementById("paceText").textContent === "100 cycles a second");
    await page.keyboard.press("Space");
    await until(page, (c) => Veltrane.state().cycles > c + 60, s.cycles);
    await page.keyboard.press("Space");
    await until(page, () => !Veltrane.state().running);
    await page.evaluate(() => Veltrane.settled());
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const greys = await analyse(page, "greys");
    check(greys.length >= 3, "the rings fade from white to grey over their cycles (" + greys.length + " greys)");
    await page.keyboard.press("Escape");
    check(await until(page, () => !document.body.classList.contains("presenting")) && await page.locator("#panel").isVisible(),
          "Esc leaves the presentation, the panel back");
    await page.evaluate(() => localStorage.clear());
    await page.close();
  }

  // ---- The strike chart: in view, its axes' numbers grouped, its rate, its words, saved as PNG and CSV ----
  for (const [w, h] of [[1366, 768], [1280, 800]]) {
    const ctx = await browser.newContext({ viewport: { width: w, height: h }, acceptDownloads: true });
    const run = "#free=10000&flux=500&diameter=0.01&step=0.005&distribution=2&seed=7&cycles=2000";
    const page = await openIn(ctx, run, true);
    await page.getByRole("checkbox", { name: "Strike chart" }).check();
    await until(page, () => Veltrane.chart() !== null && Veltrane.chart().plan.collisions.length === 20);
    const chart = page.locator("#chartBox");
    check(await visible(page, chart, h), w + " x " + h + ": the strike chart comes into view beside the field");
    const c = (await page.evaluate(() => Veltrane.chart())).plan;
    const grouped = (t) => /^\d{1,3}(,\d{3})*(\.\d+)?$/.test(t);
    const labels = [...c.x.ticks, ...c.y.ticks, ...c.y2.ticks].map((t) => t[1]);
    check(labels.every(grouped) && c.x.ticks.some((t) => t[1] === "1,000") && c.y2.ticks.length >= 3,
          w + " x " + h + ": the axes' tick numbers are grouped in thousands", labels.join(" "));
    check(c.x.title === "cycle (the count after the cycle)" && c.y.title === "strikes per 1,000 cycles" && c.y2.title === "collisions since the layout",
          "the axes' titles are the window's");
    const caption = (await state(page)).caption;
    check(await page.locator("#chartRate").textContent() === caption.rate + " " + caption.over, "the current rate as text beside the chart",
          await page.locator("#chartRate").textContent());
    const words = await page.locator("#chartWords").textContent();
    check(/^The strike chart: 20 points from cycle 100 to 2,000/.test(words) &&
          await page.locator("#chart").getAttribute("aria-describedby") === "chartWords", "the chart is described in words", words);
    if (w === 1366) {
      const [csv] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Save chart as CSV" }).click()]);
      const series = path.join(outDir, "series.csv");
      execFileSync(batch, ["--free", "10000", "--flux", "500", "--diameter", "0.01", "--step", "0.005", "--distribution", "2", "--seed", "7",
                           "--cycles", "2000", "--series", series, "--threads", "1"], { stdio: "ignore" });
      // The chart counts no repeat strikes (the window's neither): its column stays empty.
      const noSeconds = (text) => text.trim().split("\n").map((l, n) => l.split(",").filter((_, k) => k !== 3 && (n === 0 || k !== 5)).join(","));
      const repeatsEmpty = fs.readFileSync(await csv.path(), "utf8").trim().split("\n").slice(1).every((l) => l.split(",")[5] === "");
      const mine = fs.readFileSync(await csv.path(), "utf8"), theirs = fs.readFileSync(series, "utf8");
      check(mine.split("\n")[0] === "cycle,collisions,strikes,seconds,flux_heading,repeat_strikes" && repeatsEmpty &&
            JSON.stringify(noSeconds(mine)) === JSON.stringify(noSeconds(theirs)),
            "Save chart as CSV: the columns and rows of veltrane-batch --series (but the seconds)", mine.split("\n").slice(0, 3).join(" | "));
      const [png] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Save chart as PNG" }).click()]);
      const bytes = fs.readFileSync(await png.path());
      const canvas = await page.evaluate(() => [document.getElementById("chart").width, document.getElementById("chart").height]);
      check(bytes.subarray(1, 4).toString() === "PNG" && bytes.readUInt32BE(16) === canvas[0] && bytes.readUInt32BE(20) === canvas[1],
            "Save chart as PNG: the chart as drawn (" + canvas.join(" x ") + ")");
    }
    await page.screenshot({ path: path.join(outDir, "chart-" + w + "x" + h + ".png") });
    check(page.errors.length === 0, "no error in the page", page.errors.join("; "));
    await ctx.close();
  }

  // ---- Small screens and touch: the field first with the bar on it, landscape, 200 %, a tap's help ----
  const screens = [
    { w: 390, h: 844, scale: 3, touch: true, name: "phone-390x844" },
    { w: 844, h: 390, scale: 3, touch: true, name: "phone-844x390" },
    { w: 1280, h: 800, scale: 1, touch: false, name: "laptop-1280x800" },
    { w: 1366, h: 768, scale: 1, touch: false, name: "laptop-1366x768" },
    { w: 683, h: 384, scale: 2, touch: false, name: "zoom200-1366x768" },
  ];
  for (const sc of screens) {
    const ctx = await browser.newContext({ viewport: { width: sc.w, height: sc.h }, deviceScaleFactor: sc.scale, hasTouch: sc.touch, isMobile: sc.touch });
    const page = await openIn(ctx, "", true);
    const tag = sc.name + ": ";
    check((await page.locator("#status").textContent()).startsWith("First step: "), tag + "a first step in the status at load",
          await page.locator("#status").textContent());
    const field = await page.locator("#field").boundingBox();
    const bar = [];
    for (const name of ["Start", "Stop", "One cycle", "Reset"]) bar.push(await visible(page, page.getByRole("button", { name, exact: true }), sc.h));
    bar.push(await visible(page, page.getByRole("slider", { name: "Pace" }), sc.h));
    const scroll = await page.evaluate(() => document.documentElement.scrollWidth);
    check(scroll <= sc.w && field.y >= 0 && field.y + field.height <= sc.h + 1 && bar.every(Boolean),
          tag + "the whole field (" + Math.round(field.width) + " pixels) and the bar on the first screen, nothing wider than it");
    if (sc.w < 700 && sc.h > sc.w) check(field.x === 0 && field.width >= sc.w - 1, tag + "the field first, as wide as the screen");
    const slider = await page.getByRole("slider", { name: "Pace" }).boundingBox();
    check(slider.width >= 160, tag + "the pace control is " + Math.round(slider.width) + " pixels wide");
    await page.screenshot({ path: path.join(outDir, sc.name + ".png") });
    if (sc.touch) {
      // The bar stays on screen while the field is in view.
      await page.evaluate(() => window.scrollBy(0, 250));
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
      const still = await page.locator("#field").boundingBox();
      check(still.y + still.height > 0 && await visible(page, page.getByRole("button", { name: "Start", exact: true }), sc.h),
            tag + "scrolled down with the field in view, Start is still on screen");
      await page.evaluate(() => window.scrollTo(0, 0));
      // A tap shows a control's help; the pace steps by taps, as the window's ([ and ]).
      await page.getByRole("button", { name: "Large marks" }).tap();
      check(await until(page, () => document.getElementById("tip").classList.contains("shown") &&
                                    document.getElementById("tip").textContent.startsWith("Large marks")), tag + "a tap shows a control's help text");
      await page.getByRole("button", { name: "Large marks" }).tap();
      for (let k = 0; k < 3; ++k) await page.getByRole("button", { name: "Slower" }).tap();
      check(await until(page, () => document.getElementById("paceText").textContent === "10 cycles a second"), tag + "three taps on Slower pick 10 cycles a second");
      await page.getByRole("button", { name: "Faster" }).tap();
      await page.getByRole("button", { name: "Faster" }).tap();
      await page.getByRole("button", { name: "Faster" }).tap();
      // A pinch zooms about its middle; two fingers pan; a tap on a flux granule follows it.
      const cdp = await ctx.newCDPSession(page);
      const f = await page.locator("#field").boundingBox();
      const cx = f.x + f.width * 0.4, cy = f.y + f.height * 0.5;
      const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
      // The fingers lifted one after the other, as a hand does.
      const lift = async (points) => {
        await touch("touchMove", points.slice(0, 1));
        await touch("touchEnd", []);
      };
      await touch("touchStart", [[cx - 20, cy], [cx + 20, cy]]);
      for (let k = 1; k <= 6; ++k) await touch("touchMove", [[cx - 20 - 10 * k, cy], [cx + 20 + 10 * k, cy]]);
      await lift([[cx - 80, cy], [cx + 80, cy]]);
      check(await until(page, () => Veltrane.state().zoom.zoom > 2), tag + "a pinch zooms the field", JSON.stringify((await state(page)).zoom));
      await page.evaluate(() => Veltrane.settled());
      const before = (await state(page)).zoom;
      await touch("touchStart", [[cx - 20, cy], [cx + 20, cy]]);
      for (let k = 1; k <= 5; ++k) await touch("touchMove", [[cx - 20 + 8 * k, cy], [cx + 20 + 8 * k, cy]]);
      await lift([[cx + 20, cy], [cx + 60, cy]]);
      const panned = await until(page, (x) => Veltrane.state().zoom.x < x - 1, before.x);
      const after = (await state(page)).zoom;
      check(panned && Math.abs(after.zoom / before.zoom - 1) < 0.05, tag + "two fingers pan the zoomed field", JSON.stringify([before, after]));
      await page.evaluate(() => Veltrane.settled());
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      // A tap that comes within the browser's double-tap time of the fingers' gesture may be taken for
      // part of it (as on a phone): tapped again until the field is whole.
      let whole = false;
      for (let k = 0; k < 10 && !whole; ++k) {
        await page.getByRole("button", { name: "Whole field" }).tap();
        whole = await page.waitForFunction(() => Veltrane.state().zoom.zoom === 1, null, { timeout: 1000 }).then(() => true, () => false);
      }
      check(whole, tag + "a tap on Whole field shows the whole field");
      await page.evaluate(() => Veltrane.settled());
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const flux = await analyse(page, "find", { rgb: kFlux, from: 0 });
      const k = f.width / flux.w;
      if (flux) await page.touchscreen.tap(f.x + (flux.x + 2) * k, f.y + (flux.y + 0.5) * k);
      check(flux !== null && await until(page, () => Veltrane.state().following > 0 && Veltrane.state().granule[0].startsWith("Flux granule")) &&
            await page.locator("#granule").isVisible(), tag + "a tap on a flux granule follows it", JSON.stringify((await state(page)).granule));
      const chartText = await (async () => {
        await page.getByRole("checkbox", { name: "Strike chart" }).tap();
        await until(page, () => Veltrane.chart() !== null);
        return (await page.evaluate(() => Veltrane.chart())).text;
      })();
      check(chartText >= 14, tag + "the chart's text is " + chartText + " pixels");
      await page.screenshot({ path: path.join(outDir, sc.name + "-zoom-follow.png"), fullPage: true });
    }
    check(page.errors.length === 0, tag + "no error in the page", page.errors.join("; "));
    await ctx.close();
  }

  // ---- Accessibility: no live region per frame, main and h1, the counts on request ----
  {
    const page = await open("", true);
    const landmarks = await page.evaluate(() => [document.querySelectorAll("main").length, document.querySelectorAll("h1").length,
                                                 document.querySelectorAll("output").length]);
    check(landmarks[0] === 1 && landmarks[1] === 1 && landmarks[2] === 0, "one main landmark, one h1, no output box announcing itself", JSON.stringify(landmarks));
    await page.evaluate(() => {
      window.liveChanges = 0;
      window.cyclesShown = 0;
      const observer = new MutationObserver((records) => { window.liveChanges += records.length; });
      for (const e of document.querySelectorAll("[aria-live], [role=status], [role=alert], [role=log], [role=timer], [role=marquee]")) {
        observer.observe(e, { childList: true, characterData: true, subtree: true });
      }
      let last = "";
      (function look() {
        const v = document.getElementById("cycles").value;
        if (v !== last) { last = v; ++window.cyclesShown; }
        requestAnimationFrame(look);
      })();
    });
    await page.getByRole("button", { name: "Start", exact: true }).click();
    await until(page, () => window.cyclesShown > 40);
    const during = await page.evaluate(() => window.liveChanges);
    await page.getByRole("button", { name: "Stop", exact: true }).click();
    await until(page, () => !Veltrane.state().running);
    const shown = await page.evaluate(() => window.cyclesShown);
    check(shown > 40 && during <= 2, "while the count changed " + shown + " times, live regions changed " + during + " times");
    check(await until(page, () => /^Cycles [\d,]+, Collisions [\d,]+, .*stopped$/.test(document.getElementById("said").textContent)),
          "Stop says the counts once", await page.locator("#said").textContent());
    await page.getByRole("button", { name: "Say the counts" }).click();
    check(await until(page, () => document.getElementById("said").textContent.startsWith("Cycles ")), "Say the counts says them on request");
    await page.close();
  }

  // ---- Copy link: opened from a file, and served ----
  {
    const page = await open("#seed=3&cycles=100");
    await page.getByRole("button", { name: "Copy link", exact: true }).click();
    await until(page, () => /#free=/.test(document.getElementById("status").textContent));
    const said = await page.locator("#status").textContent(), command = await page.locator("#command").textContent();
    const fragment = (await state(page)).link.replace(/^[^#]*/, "");
    check(said.includes("where it is") && said.includes("after any other copy of the page, add " + fragment) &&
          command.includes("After the address of any copy of the page: " + fragment),
          "opened from a file, Copy link says where the link works and gives the part after # for any copy", said);
    await page.close();
    const server = http.createServer((q, r) => {
      r.writeHead(200, { "Content-Type": "text/html" });
      r.end(fs.readFileSync(pagePath));
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const served = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const address = "http://127.0.0.1:" + server.address().port + "/veltrane.html";
    const p = await served.newPage();
    await p.goto(address + "#seed=3&cycles=100");
    await p.waitForSelector('body[data-ready="true"]', limit);
    await settled(p);
    await p.getByRole("button", { name: "Copy link", exact: true }).click();
    await until(p, () => /#free=/.test(document.getElementById("status").textContent));
    const link = await p.locator("#status").textContent();
    check(/^(Copied|The address of this run): http:\/\/127\.0\.0\.1:\d+\/veltrane\.html#free=/.test(link) && !link.includes("copy of the page"),
          "served, Copy link gives the http address", link);
    await served.close();
    server.close();
  }
}
