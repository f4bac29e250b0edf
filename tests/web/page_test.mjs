// The page for browsers in headless Chromium (playwright-core), opened as a file with no server and
// no network: a run in the address gives the batch tool's Cycles, Collisions and Shot bytes, through the
// slices of Start (a run of 10^12 cycles answers and stops; a second address in the same tab runs); each
// address value the batch tool refuses is said in its words, and nothing is run in its place; the
// boxes correct a bad text with the window's words and take a text of 1,500,000 characters (typed or
// stored); a pace of 1 runs its first cycle at once; the chart's points of a paced run are those of
// the run loop in a native program; Tab reaches every control in order and Space starts and stops; the
// link of a run as it stands repeats it; settings come back after a reload; a page without WebAssembly
// says so; and what the window does, the page does (page_parity.mjs: keys, zoom and touch, a granule
// followed, the presentation, the chart, small screens, accessibility, the link; screenshots saved for a
// person to look at). Every wait is for a condition, with a generous limit.
//
//   node page_test.mjs PAGE BATCH LOOP OUT_DIR     (NODE_PATH: where playwright-core is; LOOP: run_loop_samples)
// Prints a line for each check and "N passed, N failed"; exits 1 on any failure.

import { createRequire } from "module";
import { execFileSync } from "child_process";
import fs from "fs";
import path from "path";

const [pagePath, batch, loop, outDir] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(process.env.NODE_PATH || "."), "x.js"));
const { chromium } = require("playwright-core");

let passed = 0, failed = 0;
function check(ok, what, detail = "") {
  if (ok) {
    passed += 1;
    console.log("ok   " + what);
  } else {
    failed += 1;
    console.log("FAIL " + what + (detail ? ": " + detail : ""));
  }
}

// What the batch tool says on stderr of a command line it refuses (exit status 2).
function batchRefusal(args) {
  try {
    execFileSync(batch, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  } catch (e) {
    if (e.status === 2) return e.stderr.trim().replace(/^veltrane-batch: /, "");
  }
  return "(not refused)";
}

// The batch tool's run: its JSON, its Shot's bytes and what it said on stderr.
function batchRun(args) {
  const shot = path.join(outDir, "batch-" + passed + "-" + failed + ".bmp");
  const out = execFileSync(batch, [...args, "--shot", shot, "--json", "--threads", "1"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  return { json: JSON.parse(out), bmp: fs.readFileSync(shot) };
}

const fileUrl = "file://" + path.resolve(pagePath);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });
const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, acceptDownloads: true });
// No network: a page that asked for anything but itself would fail here.
const asked = [];
await context.route("**/*", (route) => {
  const url = route.request().url();
  if (!url.startsWith("file://") && !url.startsWith("data:") && !url.startsWith("blob:")) asked.push(url);
  return url.startsWith("file://") || url.startsWith("data:") || url.startsWith("blob:") ? route.continue() : route.abort();
});

const limit = { timeout: 120000 };
// Until the run has stopped (an address's run after its cycles) and the page has every answer.
async function settled(page) {
  await page.waitForFunction(() => !Veltrane.state().running, null, limit);
  await page.evaluate(() => Veltrane.settled());
}

// A page of the run in `hash`, that run done; with `fresh`, nothing kept from the pages before it.
async function open(hash = "", fresh = false) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(fileUrl + hash);
  await page.waitForSelector('body[data-ready="true"]', limit);
  if (fresh) {
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', limit);
  }
  await settled(page);
  page.errors = errors;
  return page;
}
const valueOf = (page, label) => page.getByLabel(label, { exact: true }).evaluate((e) => e.value);

async function shotBytes(page) {
  await page.evaluate(() => Veltrane.settled());
  const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Shot", exact: true }).click()]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

try {
  // ---- Runs in the address against the batch tool ----
  const runs = [
    { hash: "#free=10000&flux=500&diameter=0.01&step=0.005&distribution=2&seed=7&cycles=2000", args: ["--free", "10000", "--flux", "500", "--diameter", "0.01", "--step", "0.005", "--distribution", "2", "--seed", "7", "--cycles", "2000"] },
    { hash: "#free=20000&flux=300&diameter=0.02&step=0.004&distribution=4&seed=18446744073709551615&skip=41&cycles=1234", args: ["--free", "20000", "--flux", "300", "--diameter", "0.02", "--step", "0.004", "--distribution", "4", "--seed", "18446744073709551615", "--skip", "41", "--cycles", "1234"] },
    { hash: "#free=4000&flux=200&diameter=0.0123456789012345678&step=0.00111111111111111111&distribution=2&seed=9&cycles=800",
      args: ["--free", "4000", "--flux", "200", "--diameter", "0.0123456789012345678", "--step", "0.00111111111111111111", "--distribution", "2", "--seed", "9", "--cycles", "800"], relink: true },
    { hash: "#free=3000&flux=100&diameter=0.05&step=0.02&distribution=3&seed=3&cycles=57&draw-after=57", args: ["--free", "3000", "--flux", "100", "--diameter", "0.05", "--step", "0.02", "--distribution", "3", "--seed", "3", "--cycles", "57", "--draw-after", "57"] },
  ];
  for (const run of runs) {
    const page = await open(run.hash);
    const b = batchRun(run.args);
    check(await valueOf(page, "Cycles") === String(b.json.count), "address " + run.hash + ": Cycles " + b.json.count, await valueOf(page, "Cycles"));
    check(await valueOf(page, "Collisions") === String(b.json.collisions), "address " + run.hash + ": Collisions " + b.json.collisions, await valueOf(page, "Collisions"));
    const shot = await shotBytes(page);
    check(shot.bytes.equals(b.bmp), "address " + run.hash + ": Shot is the batch tool's --shot, byte for byte");
    check(/^veltrane-\d{4}-\d\d-\d\d-\d{6}\.bmp$/.test(shot.name), "Shot offers a dated name", shot.name);
    // Shot PNG: the same pixels (its bytes are the browser's encoder's, and carry no record of the run).
    const [png] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Shot PNG", exact: true }).click()]);
    const pngBytes = fs.readFileSync(await png.path());
    const samePixels = await page.evaluate(async ([pngB64, bmpB64]) => {
      const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes(pngB64)], { type: "image/png" }));
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = c.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      const rgba = ctx.getImageData(0, 0, c.width, c.height).data;
      const bmp = bytes(bmpB64);
      if (c.width !== 1000 || c.height !== 1000) return false;
      for (let y = 0; y < 1000; ++y) {
        for (let x = 0; x < 1000; ++x) {
          const b = 54 + ((999 - y) * 1000 + x) * 3, p = (y * 1000 + x) * 4;
          if (rgba[p] !== bmp[b + 2] || rgba[p + 1] !== bmp[b + 1] || rgba[p + 2] !== bmp[b]) return false;
        }
      }
      return true;
    }, [pngBytes.toString("base64"), b.bmp.toString("base64")]);
    check(png.suggestedFilename().endsWith(".png") && samePixels, "Shot PNG holds the batch tool's pixels");
    // Its record: a tEXt chunk whose CRC holds (a reader may drop a chunk that fails it), naming the run.
    const textAt = pngBytes.indexOf("tEXtprovenance\0");
    const length = textAt > 4 ? pngBytes.readUInt32BE(textAt - 4) : 0;
    let crc = 0xffffffff;
    for (const byte of pngBytes.subarray(textAt, textAt + 4 + length)) {
      crc ^= byte;
      for (let k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
    }
    const crcHolds = textAt > 0 && ((crc ^ 0xffffffff) >>> 0) === pngBytes.readUInt32BE(textAt + 4 + length);
    const record = textAt > 0 ? JSON.parse(pngBytes.subarray(textAt + 15, textAt + 4 + length).toString("latin1")) : {};
    const state = await page.evaluate(() => Veltrane.state());
    const undated = (c) => String(c).replace(/ --shot \S+/, "");  // a dated name, of the second it was asked
    check(crcHolds && record.link === state.link && undated(record.run) === undated(state.command) && record.collisions === b.json.collisions,
          "Shot PNG says how it was made", JSON.stringify(record));
    // Under the JSON Schema it names (docs/schema/validate.py, with Debian's python3-jsonschema).
    const shotFile = path.join(outDir, "page-shot.png");
    fs.writeFileSync(shotFile, pngBytes);
    const validator = new URL("../../docs/schema/validate.py", import.meta.url).pathname;
    let valid = "";
    try {
      valid = execFileSync("/usr/bin/python3", [validator, shotFile], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (e) {
      valid = String(e.stderr || e);
    }
    check(valid.includes("valid under https://oxvelda.com/veltrane/schema/2/page-picture.json") && !valid.includes("not valid"),
          "Shot PNG's record is valid under its schema", valid);
    if (run.relink) {
      // More digits than a box shows: the link still names exactly the values in use.
      const link = await page.evaluate(() => Veltrane.state().link);
      const again = await open(link.slice(link.indexOf("#")));
      check((await shotBytes(again)).bytes.equals(b.bmp), "a link of values with more than 15 digits repeats the run", link);
      await again.close();
    }
    check(page.errors.length === 0, "no error in the page", page.errors.join("; "));
    await page.close();
  }

  // ---- A bad text, corrected with the window's notice ----
  {
    const page = await open("", true);
    const free = page.getByLabel("Free", { exact: true });
    await free.fill("250");
    await free.press("Enter");
    await page.evaluate(() => Veltrane.settled());
    const said = batchRun(["--free", "250", "--cycles", "0", "--seed", "1"]).json.corrections[0];
    const notice = page.locator("#noticeFree");
    check(await notice.isVisible() && (await notice.textContent()) === said, "Free 250 is corrected with the window's words: " + said, await notice.textContent());
    check(await free.inputValue() === "1000", "the box shows the value in use");
    check(await free.getAttribute("aria-describedby") === "noticeFree", "screen readers find the correction in the box's description");
    check((await free.getAttribute("title")).startsWith("Free granules"), "the box's tooltip is its rule", await free.getAttribute("title"));
    check(await valueOf(page, "Total") === "1500", "Total follows the layout");
    const described = await page.evaluate(() => document.getElementById(document.getElementById("field").getAttribute("aria-describedby")).textContent);
    check(described === "1000 free granules and 500 flux granules, 1500 in all", "the field is described by its counts", described);
    await page.close();
  }

  // ---- Tab order, Space, the link of a run as it stands, and the settings after a reload ----
  {
    const page = await open("", true);
    await page.getByRole("button", { name: "Start", exact: true }).focus();
    const names = [];
    for (let k = 0; k < 28; ++k) {
      if (k > 0) await page.keyboard.press("Tab");
      names.push(await page.evaluate(() => {
        const e = document.activeElement;
        return e.getAttribute("aria-label") || (e.labels && e.labels.length ? e.labels[0].textContent.trim() : e.textContent.trim());
      }));
    }
    // The bar, the field, its tools, the chart's controls where shown, then the panel; every one named.
    const expected = ["Start", "Stop", "One cycle", "Reset", "Slower", "Pace", "Faster", "Simulation field", "Zoom in",
                      "Grid cells", "Stop at the next strike", "Large marks", "Presentation", "Say the counts", "Shot", "Shot PNG",
                      "Copy link", "Save state", "Open state", "Help", "Uniform space", "Free", "Flux", "Diameter", "Step", "Teaching view",
                      "Strike chart", "Veltrane"];
    check(JSON.stringify(names) === JSON.stringify(expected), "Tab goes through every control in order, each with its name", JSON.stringify(names));
    await page.mouse.click(900, 650);  // beside the field, on nothing that takes the focus
    await page.keyboard.press("Space");
    const start = page.getByRole("button", { name: "Start", exact: true });
    await page.waitForFunction(() => Veltrane.state().running && Veltrane.state().cycles > 200, null, { timeout: 60000 });
    check(await start.getAttribute("aria-pressed") === "true", "Space starts: Start is pressed while running");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => !Veltrane.state().running, null, { timeout: 60000 });
    check(await start.getAttribute("aria-pressed") === "false", "Space stops");
    // After a click on Start, Space stops the run (as in the window), rather than pressing Start again.
    await start.click();
    await page.waitForFunction(() => Veltrane.state().running, null, limit);
    await page.keyboard.press("Space");
    await page.waitForFunction(() => !Veltrane.state().running, null, limit).then(() => true, () => false)
      .then((ok) => check(ok, "after a click on Start, Space stops"));
    await page.keyboard.press("n");
    await page.evaluate(() => Veltrane.settled());
    const state = await page.evaluate(() => Veltrane.state());
    check(state.link.includes("&draw-after=" + state.cycles), "after One cycle the link draws the field after it", state.link);
    check(state.samples.every((c, k) => c === 100 * (k + 1)), "the strike chart's points are 100 cycles apart", JSON.stringify(state.samples.slice(0, 5)));
    const shown = await shotBytes(page);
    const again = await open(state.link.slice(state.link.indexOf("#")));
    check(await valueOf(again, "Collisions") === String(state.collisions), "the link repeats the run: Collisions " + state.collisions);
    check((await shotBytes(again)).bytes.equals(shown.bytes), "the link repeats the run: the same Shot");
    const cmd = state.command.split(" ").slice(1);
    const b = batchRun(cmd.filter((w, k) => w !== "--shot" && cmd[k - 1] !== "--shot"));
    check(b.bmp.equals(shown.bytes), "the command beside the link gives the same picture", state.command);
    await again.close();

    await page.getByLabel("Free", { exact: true }).fill("2000");
    await page.getByLabel("Vertical gradient - liniar").check();
    await page.getByRole("button", { name: "Reset", exact: true }).click();
    await page.evaluate(() => Veltrane.settled());
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', limit);
    check(await page.getByLabel("Free", { exact: true }).inputValue() === "2000", "the boxes are kept in the browser");
    check(await page.getByLabel("Vertical gradient - liniar").isChecked(), "and the distribution");
    // What was stored is the engine's to read: a number that is no distribution lays out the first.
    for (const [kept, label] of [[4, "Vertical gradient - random2"], [7, "Uniform space"], ["x", "Uniform space"]]) {
      await page.evaluate((d) => localStorage.setItem("veltrane-settings", JSON.stringify({ texts: ["2000", "500", "0.01", "0.005"], distribution: d })), kept);
      await page.reload();
      await page.waitForSelector('body[data-ready="true"]', limit);
      check(await page.getByLabel(label).isChecked(), "a stored distribution " + JSON.stringify(kept) + " lays out and ticks " + label);
    }
    await page.evaluate(() => localStorage.clear());
    await page.close();
  }

  // ---- A run of 10^12 cycles answers and stops; a second address in the same tab runs ----
  {
    const page = await context.newPage();
    await page.goto(fileUrl + "#seed=1&cycles=1000000000000");
    await page.waitForSelector('body[data-ready="true"]', limit);
    await page.waitForFunction(() => Veltrane.state().running && Veltrane.state().sinceLayout > 100, null, limit);
    const first = await valueOf(page, "Cycles");
    await page.waitForFunction((c) => document.getElementById("cycles").value !== c, first, limit);
    check(true, "a run of 10^12 cycles in the address: the counts move while it runs (" + first + ", then " + await valueOf(page, "Cycles") + ")");
    await page.getByRole("button", { name: "Stop", exact: true }).click();
    await page.waitForFunction(() => !Veltrane.state().running, null, limit);
    const stopped = await page.evaluate(() => Veltrane.state());
    check(stopped.sinceLayout < 1e12, "and Stop stops it", String(stopped.sinceLayout));
    const b = batchRun(["--free", "3000", "--flux", "300", "--diameter", "0.02", "--step", "0.004", "--distribution", "2", "--seed", "3", "--cycles", "700"]);
    await page.evaluate(() => { location.hash = "#free=3000&flux=300&diameter=0.02&step=0.004&distribution=2&seed=3&cycles=700"; });
    await page.waitForFunction(() => Veltrane.state().sinceLayout === 700 && !Veltrane.state().running, null, limit);
    await page.evaluate(() => Veltrane.settled());
    check(await valueOf(page, "Collisions") === String(b.json.collisions) && await valueOf(page, "Free") === "3000",
          "a second address in the same tab runs: Collisions " + b.json.collisions, await valueOf(page, "Collisions"));
    check((await shotBytes(page)).bytes.equals(b.bmp), "and its Shot is the batch tool's");
    await page.close();
  }

  // ---- Each address value the batch tool refuses: its words in the page, nothing run instead ----
  {
    const refused = [
      ["seed=-1&cycles=100", ["--seed", "-1"]],
      ["seed=18446744073709551616&cycles=100", ["--seed", "18446744073709551616"]],
      ["seed=1&distribution=5", ["--distribution", "5"]],
      ["seed=1&cycles=-100", ["--cycles", "-100"]],
      ["seed=1&cycles=abc", ["--cycles", "abc"]],
      ["seed=1&cycles=0x10", ["--cycles", "0x10"]],
      ["seed=1&cycles=1e9", ["--cycles", "1e9"]],
      ["seed=1&skip=x", ["--skip", "x"]],
      ["seed=1&cycles=10&draw-after=20", ["--cycles", "10", "--draw-after", "20", "--shot", path.join(outDir, "never.bmp")]],
    ];
    const page = await open("", true);
    for (const [hash, args] of refused) {
      await page.evaluate((h) => { location.hash = h; }, "#" + hash);
      const words = batchRefusal(args);
      await page.waitForFunction((w) => document.getElementById("status").textContent.endsWith(w), words, limit).catch(() => {});
      const status = await page.locator("#status").textContent();
      const state = await page.evaluate(() => Veltrane.state());
      check(status === "The address is not run; veltrane-batch would refuse it: " + words && !state.running && state.sinceLayout === 0,
            "#" + hash + " is refused in the batch tool's words: " + words, status);
    }
    // A refused address while a run goes on: said, and the run goes on as it was.
    await page.getByRole("button", { name: "Start", exact: true }).click();
    await page.waitForFunction(() => Veltrane.state().running && Veltrane.state().sinceLayout > 50, null, limit);
    await page.evaluate(() => { location.hash = "#seed=1&distribution=9"; });
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("not \"9\""), null, limit).catch(() => {});
    const going = await page.evaluate(() => Veltrane.state());
    await page.waitForFunction((n) => Veltrane.state().sinceLayout > n, going.sinceLayout, limit).catch(() => {});
    check(going.running && (await page.evaluate(() => Veltrane.state())).sinceLayout > going.sinceLayout &&
          (await page.locator("#status").textContent()).endsWith("not \"9\""), "a refused address while running is said, and the run goes on");
    await page.getByRole("button", { name: "Stop", exact: true }).click();
    await page.waitForFunction(() => !Veltrane.state().running, null, limit);
    // Corrected texts: each beside its box in the batch tool's (the window's) words; a text longer than
    // a box holds is cut to it, and says so; an address without a seed says which it took.
    const said = batchRun(["--flux", "250", "--diameter", "abc", "--cycles", "0", "--seed", "1"]).json.corrections;
    await page.evaluate(() => { location.hash = "#flux=250&diameter=abc&free=" + "9".repeat(5000) + "&cycles=30"; });
    await page.waitForFunction(() => Veltrane.state().sinceLayout === 30 && !Veltrane.state().running, null, limit);
    await page.evaluate(() => Veltrane.settled());
    const notices = await page.evaluate(() => ["noticeFree", "noticeFlux", "noticeDiameter"].map((id) => document.getElementById(id).textContent));
    check(notices[1] === said[0] && notices[2] === said[1], "corrected address texts are said beside their boxes: " + said.join("; "), JSON.stringify(notices));
    check(notices[0].startsWith("cut to its first 1,000 characters"), "a free text of 5,000 characters is cut to what a box holds", notices[0]);
    check(/names no seed/.test(await page.locator("#status").textContent()), "an address without a seed says so",
          await page.locator("#status").textContent());
    check(page.errors.length === 0, "no error in the page", page.errors.join("; "));
    await page.close();
  }

  // ---- A text of 1,500,000 characters, typed or stored ----
  {
    const page = await open("", true);
    const free = page.getByLabel("Free", { exact: true });
    await free.evaluate((e) => { e.value = "7".repeat(1500000); });
    await free.press("Enter");
    await page.evaluate(() => Veltrane.settled());
    const notice = await page.locator("#noticeFree").textContent();
    check(notice.startsWith("cut to its first 1,000 characters") && (await free.inputValue()).length <= 1000,
          "a box text of 1,500,000 characters is cut, corrected and said", notice.slice(0, 200));
    await page.getByRole("button", { name: "One cycle", exact: true }).click();
    await page.waitForFunction(() => Veltrane.state().sinceLayout === 1, null, limit);
    check(true, "and the page still runs");
    await page.evaluate(() => localStorage.setItem("veltrane-settings", JSON.stringify({ texts: ["1".repeat(1500000), "500", "0.01", "0.005"], distribution: 2 })));
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', limit);
    await page.evaluate(() => Veltrane.settled());
    check((await page.locator("#noticeFree").textContent()).startsWith("cut to its first"), "stored settings of 1,500,000 characters: a plain visit becomes ready");
    check(page.errors.length === 0, "no error in the page", page.errors.join("; "));
    await page.evaluate(() => localStorage.clear());
    await page.close();
  }

  // ---- A pace of 1: the first cycle at once; the chart's points of a paced run are the run loop's ----
  {
    const page = await open("", true);
    for (let k = 0; k < 4; ++k) await page.keyboard.press("[");  // full speed, 1,000, 100, 10, 1
    await page.waitForFunction(() => document.getElementById("paceText").textContent === "1 cycle a second", null, limit);
    const firstAfter = await page.evaluate(() => new Promise((resolve) => {
      const began = performance.now();
      const look = () => (Veltrane.state().sinceLayout >= 1 ? resolve(performance.now() - began) : requestAnimationFrame(look));
      document.getElementById("start").click();
      look();
    }));
    // The window runs it at once; the next is due a second later. Half a period is the bound.
    check(firstAfter < 500, "at a pace of 1 the first cycle comes at once (" + Math.round(firstAfter) + " ms after Start)");
    await page.getByRole("button", { name: "Stop", exact: true }).click();
    await page.evaluate(() => Veltrane.settled());

    // The pace control, by the run loop's rule: position 150 is 32 cycles a second, and stays put.
    await page.locator("#pace").fill("150");
    await page.waitForFunction(() => document.getElementById("paceText").textContent === "32 cycles a second", null, limit).catch(() => {});
    check(await page.locator("#paceText").textContent() === "32 cycles a second" && await page.locator("#pace").inputValue() === "150",
          "the pace control's position 150 is 32 cycles a second", await page.locator("#paceText").textContent());
    await page.keyboard.press("[");  // 10 cycles a second
    await page.keyboard.press("]");  // 100 cycles a second
    await page.waitForFunction(() => document.getElementById("paceText").textContent === "100 cycles a second", null, limit);
    await page.getByRole("checkbox", { name: "Strike chart" }).check();
    await page.getByLabel("A point every").selectOption("10");
    const fragment = "free=2000&flux=200&diameter=0.02&step=0.005&distribution=2&seed=5&cycles=260";
    await page.evaluate((h) => { location.hash = h; }, "#" + fragment);
    await page.waitForFunction(() => Veltrane.state().sinceLayout === 260 && !Veltrane.state().running, null, limit);
    await page.evaluate(() => Veltrane.settled());
    const points = await page.evaluate(() => Veltrane.samples());
    const native = execFileSync(loop, [fragment, "100", "10"], { encoding: "utf8" }).trim().split("\n").map((l) => l.split(",").map(Number));
    check(points.length === 26 && JSON.stringify(points) === JSON.stringify(native),
          "a paced run's chart points in the page are the run loop's in a native program (" + points.length + " points)",
          JSON.stringify(points.slice(0, 4)) + " / " + JSON.stringify(native.slice(0, 4)));
    await page.evaluate(() => localStorage.clear());
    await page.close();
  }

  // ---- Without WebAssembly: said in the page ----
  {
    const page = await context.newPage();
    await page.addInitScript(() => { delete globalThis.WebAssembly; });
    await page.goto(fileUrl);
    await page.waitForSelector('body[data-failed="true"]', limit);
    const said = await page.locator("#failure").textContent();
    check(/no WebAssembly/.test(said) && await page.getByRole("button", { name: "Start", exact: true }).isDisabled(),
          "a browser without WebAssembly is told so, and the controls are off", said);
    await page.close();
  }

  // ---- A WebAssembly that fails to start in the worker: said in the page ----
  {
    const page = await context.newPage();
    // The worker's script, as the page makes its blob, with a WebAssembly that refuses every module.
    await page.addInitScript(() => {
      const Original = Blob;
      globalThis.Blob = function (parts, options) {
        if (options && options.type === "text/javascript") {
          parts = ["WebAssembly.instantiate = () => Promise.reject(new Error('no module here'));\n", ...parts];
        }
        return new Original(parts, options);
      };
    });
    await page.goto(fileUrl);
    await page.waitForSelector('body[data-failed="true"]', limit);
    const said = await page.locator("#failure").textContent();
    check(/^The simulation stopped: .*no module here/.test(said), "a WebAssembly that fails to start is said in the page", said);
    await page.close();
  }

  // ---- State files: saved by the batch tool, opened by the file chooser and by a drop, continued to the
  // end; saved by the page and continued by the batch tool; a damaged file refused with the run kept ----
  {
    // The state file's part after its record and texts: the values, the counts, the generator and every
    // granule, bit for bit (what two writers of the same run must agree on).
    const stateTail = (buf) => {
      let at = 31;
      for (let k = 0; k < 5; ++k) at += 4 + buf.readUInt32LE(at);
      return buf.subarray(at, buf.length - 4);
    };
    const run = ["--free", "1000", "--flux", "500", "--diameter", "0.05", "--step", "0.025", "--distribution", "1", "--seed", "2"];
    const first = path.join(outDir, "first.veltrane-state"), last = path.join(outDir, "last.veltrane-state");
    execFileSync(batch, [...run, "--cycles", "150", "--state-out", first]);
    execFileSync(batch, ["--state-in", first, "--cycles", "250", "--state-out", last]);
    const atFirst = JSON.parse(execFileSync(batch, ["--state-in", first, "--cycles", "0", "--json"], { encoding: "utf8" }));
    const page = await open("", true);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: "Open state", exact: true }).click()]);
    await chooser.setFiles(first);
    await page.waitForFunction(() => Veltrane.state().cycles === 150, null, limit);
    await page.evaluate(() => Veltrane.settled());
    check(await valueOf(page, "Cycles") === "150" && await valueOf(page, "Collisions") === String(atFirst.collisions),
          "a state file opened by the file chooser shows its count and collisions", await valueOf(page, "Collisions"));
    const command = await page.evaluate(() => Veltrane.state().command);
    check(command === "veltrane-batch --state-in first.veltrane-state --cycles 0", "the command of an opened state names its file", command);
    for (let k = 150; k < 400; ++k) await page.getByRole("button", { name: "One cycle", exact: true }).click();
    await page.waitForFunction(() => Veltrane.state().cycles === 400, null, limit);
    await page.evaluate(() => Veltrane.settled());
    check(await valueOf(page, "Collisions") === "604", "continued in the page, the pinned run's collisions", await valueOf(page, "Collisions"));
    const [saved] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Save state", exact: true }).click()]);
    const savedPath = path.join(outDir, "page.veltrane-state");
    fs.copyFileSync(await saved.path(), savedPath);
    check(/^veltrane-\d{4}-\d\d-\d\d-\d{6}\.veltrane-state$/.test(saved.suggestedFilename()), "Save state offers a dated name", saved.suggestedFilename());
    check(stateTail(fs.readFileSync(savedPath)).equals(stateTail(fs.readFileSync(last))),
          "the page's state after 150 + 250 cycles is the batch tool's, bit for bit");
    const again = JSON.parse(execFileSync(batch, ["--state-in", savedPath, "--cycles", "0", "--json"], { encoding: "utf8" }));
    check(again.count === 400 && again.collisions === 604, "the batch tool continues the page's state file", JSON.stringify([again.count, again.collisions]));

    // Damaged: refused, said with its name and what is wrong, the run left as it was.
    const bytes = fs.readFileSync(first);
    bytes[bytes.length >> 1] ^= 2;
    const damaged = path.join(outDir, "damaged.veltrane-state");
    fs.writeFileSync(damaged, bytes);
    await page.setInputFiles("#stateFile", damaged);
    await page.waitForFunction(() => /Cannot open state file/.test(document.getElementById("status").textContent), null, limit);
    const said = await page.locator("#status").textContent();
    check(said === 'Cannot open state file "damaged.veltrane-state": it is damaged (its checksum does not match its contents)' &&
          await valueOf(page, "Cycles") === "400" && await valueOf(page, "Collisions") === "604",
          "a damaged state file is refused, named, and the run stays as it was", said);

    // Dropped onto the field.
    await page.evaluate(async (b64) => {
      const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], "dropped.veltrane-state"));
      const box = document.getElementById("fieldBox");
      box.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      box.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, fs.readFileSync(first).toString("base64"));
    await page.waitForFunction(() => Veltrane.state().cycles === 150, null, limit);
    check(await valueOf(page, "Collisions") === String(atFirst.collisions), "a state file dropped onto the field opens it");
    check(page.errors.length === 0, "state files: no script error", page.errors.join("; "));
    await page.close();
  }

  // ---- The rest: keys, zoom, presentation, the chart, small screens and touch, accessibility, the link ----
  await import("./page_parity.mjs").then((m) => m.run({ browser, context, fileUrl, pagePath, batch, outDir, check, open, settled, limit, batchRun }));

  check(asked.length === 0, "the page asks the network for nothing", asked.join(" "));
} finally {
  await browser.close();
}
console.log(passed + " passed, " + failed + " failed");
process.exit(failed === 0 ? 0 : 1);
