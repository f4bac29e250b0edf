// The page's speed against the batch tool's, as ratios in one run: the page at the window's default
// parameters running at full speed in headless Chromium (its slices, drawings and canvas included),
// and the batch tool on one thread over the same cycles of the same layout with --shot (so that it
// draws the field every tenth cycle as the page does) and without it. Rounds take turns, so that all
// see the same minutes of the machine.
//   node web_speed.mjs BATCH SECONDS PAGE...   (NODE_PATH: where playwright-core is)
import { createRequire } from "module";
import { execFileSync } from "child_process";
import os from "os";
import path from "path";

const [batch, secondsText, ...pages] = process.argv.slice(2);
const seconds = Number(secondsText) || 10;
const require = createRequire(path.join(path.resolve(process.env.NODE_PATH || "."), "x.js"));
const { chromium } = require("playwright-core");
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });

async function pageRate(file) {
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto("file://" + path.resolve(file) + "#seed=1&cycles=0");
  await page.waitForSelector('body[data-ready="true"]');
  await page.getByRole("button", { name: "Start", exact: true }).click();
  await page.waitForTimeout(1000);  // settled
  const from = await page.evaluate(() => [Veltrane.state().sinceLayout, performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const to = await page.evaluate(() => [Veltrane.state().sinceLayout, performance.now()]);
  await page.getByRole("button", { name: "Stop", exact: true }).click();
  await page.close();
  return { rate: (to[0] - from[0]) * 1000 / (to[1] - from[1]), cycles: to[0] };
}

// The batch tool on one thread, with the widest vector code this processor runs. (Its narrower paths,
// forced by VELTRANE_VECTORS, pay for the C library's AVX-512 copies when they draw on some processors:
// not a measure of the code.)
function batchRate(cycles, shot) {
  const args = ["--seed", "1", "--cycles", String(cycles), "--threads", "1", "--json"];
  if (shot) args.push("--shot", path.join(os.tmpdir(), "veltrane-web-speed.bmp"));
  return JSON.parse(execFileSync(batch, args, { encoding: "utf8" })).cycles_per_second;
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ratios = pages.map(() => ({ shot: [], plain: [] }));
for (let round = 1; round <= 3; ++round) {
  for (const [k, file] of pages.entries()) {
    const p = await pageRate(file);
    const withShot = batchRate(p.cycles, true), plain = batchRate(p.cycles, false);
    ratios[k].shot.push(p.rate / withShot);
    ratios[k].plain.push(p.rate / plain);
    console.log(`round ${round}, ${path.basename(path.dirname(path.resolve(file)))}: the page ${p.rate.toFixed(0)} cycles/s; ` +
                `the batch tool on one thread over its ${p.cycles} cycles ${withShot.toFixed(0)} with --shot ` +
                `(${(100 * p.rate / withShot).toFixed(0)}%), ${plain.toFixed(0)} without (${(100 * p.rate / plain).toFixed(0)}%)`);
  }
}
for (const [k, file] of pages.entries()) {
  console.log(`${path.basename(path.dirname(path.resolve(file)))}: the page runs at ${(100 * median(ratios[k].shot)).toFixed(0)}% of the batch tool ` +
              `with --shot and ${(100 * median(ratios[k].plain)).toFixed(0)}% of it without (medians of 3 rounds)`);
}
await browser.close();
