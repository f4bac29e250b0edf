// The page's speed against the batch tool's, as ratios in one run: the page at 1366 x 768 running at
// full speed in headless Chromium (its worker's slices, its drawings and its canvas included), at the
// window's default parameters and at 50,000 granules, and the batch tool on one thread over the same
// cycles of the same layout without --shot, and with it (so that it draws the field every tenth
// cycle, where the page draws only what it shows). Rounds take turns, so that all see the same minutes
// of the machine; medians of the rounds.
//   node web_speed.mjs BATCH SECONDS ROUNDS PAGE...   (NODE_PATH: where playwright-core is)
import { createRequire } from "module";
import { execFileSync } from "child_process";
import os from "os";
import path from "path";

const [batch, secondsText, roundsText, ...pages] = process.argv.slice(2);
const seconds = Number(secondsText) || 10;
const rounds = Number(roundsText) || 3;
const require = createRequire(path.join(path.resolve(process.env.NODE_PATH || "."), "x.js"));
const { chromium } = require("playwright-core");
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });

const runs = [
  { name: "default parameters", hash: "seed=1", args: [] },
  { name: "50,000 granules", hash: "free=49500&flux=500&seed=1", args: ["--free", "49500", "--flux", "500"] },
];

async function pageRate(file, run) {
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto("file://" + path.resolve(file) + "#" + run.hash + "&cycles=1000000000000");
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForTimeout(1000);  // settled
  const from = await page.evaluate(() => [Veltrane.state().sinceLayout, performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const to = await page.evaluate(() => [Veltrane.state().sinceLayout, performance.now()]);
  await page.close();
  return { rate: (to[0] - from[0]) * 1000 / (to[1] - from[1]), cycles: to[0] };
}

// The batch tool on one thread, with the widest vector code this processor runs.
function batchRate(run, cycles, shot) {
  const args = ["--seed", "1", ...run.args, "--cycles", String(cycles), "--threads", "1", "--json"];
  if (shot) args.push("--shot", path.join(os.tmpdir(), "veltrane-web-speed.bmp"));
  return JSON.parse(execFileSync(batch, args, { encoding: "utf8" })).cycles_per_second;
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const name = (file) => path.basename(path.dirname(path.resolve(file)));
const ratios = {};
for (let round = 1; round <= rounds; ++round) {
  for (const run of runs) {
    for (const file of pages) {
      const p = await pageRate(file, run);
      const plain = batchRate(run, p.cycles, false), withShot = batchRate(run, p.cycles, true);
      const key = name(file) + ", " + run.name;
      ratios[key] = ratios[key] || { plain: [], shot: [], page: [], batch: [] };
      ratios[key].plain.push(p.rate / plain);
      ratios[key].shot.push(p.rate / withShot);
      ratios[key].page.push(p.rate);
      ratios[key].batch.push(plain);
      console.log(`round ${round}, ${key}: the page ${p.rate.toFixed(0)} cycles/s; the batch tool on one thread over its ` +
                  `${p.cycles} cycles ${plain.toFixed(0)} (${(100 * p.rate / plain).toFixed(0)}%), ${withShot.toFixed(0)} with --shot ` +
                  `(${(100 * p.rate / withShot).toFixed(0)}%)`);
    }
  }
}
for (const [key, r] of Object.entries(ratios)) {
  console.log(`${key}: the page runs at ${(100 * median(r.plain)).toFixed(0)}% of the batch tool (${(100 * Math.min(...r.plain)).toFixed(0)}-` +
              `${(100 * Math.max(...r.plain)).toFixed(0)}%) and ${(100 * median(r.shot)).toFixed(0)}% of it with --shot ` +
              `(medians of ${rounds} rounds; the page ${median(r.page).toFixed(0)}, the batch tool ${median(r.batch).toFixed(0)} cycles/s)`);
}
await browser.close();
