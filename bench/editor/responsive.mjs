// Whether the editor stays responsive on a 10,000-line note of tables and
// formulas only: the longest frame (long animation frames, which cover the
// script, style and layout work of a frame) while typing in the middle and
// while scrolling through the note with the mouse wheel, for Corvane's editor
// and for a bare CodeMirror editor. Usage: node bench/editor/responsive.mjs
// [--profile [--top N]]: with --profile, also the functions that took the most
// CPU time while typing and while scrolling (self time, and the time spent
// under each function, inclusive).
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const FRAME_LIMIT_MS = 100;
const KEYS = 40;
const WHEEL_STEPS = 60;
const WHEEL_PIXELS = 600;
const PAUSE_MS = 30;
const profiling = process.argv.includes("--profile");
const topIndex = process.argv.indexOf("--top");
const TOP = topIndex > 0 ? Number(process.argv[topIndex + 1]) : 15;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-bench-responsive-", minify: false });
const cdp = profiling ? await page.context().newCDPSession(page) : null;
if (cdp) {
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
}

/**
 * The functions with the most self time and the most time under them, in
 * milliseconds, over the samples from `first` to `last` (all by default).
 */
function summarise(profile, first = 0, last = profile.samples.length - 1) {
  const parents = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node);
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  const inclusive = new Map();
  const add = (table, name, ms) => table.set(name, (table.get(name) ?? 0) + ms);
  for (let index = first; index <= last; index++) {
    const ms = (profile.timeDeltas[index + 1] ?? 0) / 1000;
    const seen = new Set();
    for (let node = byId.get(profile.samples[index]); node; node = parents.get(node.id)) {
      const frame = node.callFrame;
      const name = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}`;
      if (seen.size === 0) add(self, name, ms);
      if (!seen.has(name)) add(inclusive, name, ms);
      seen.add(name);
    }
  }
  const top = (table) => [...table].sort((a, b) => b[1] - a[1]).slice(0, TOP);
  return { self: top(self), inclusive: top(inclusive) };
}

/** Runs of samples without an idle one between them that lasted over the frame limit: the long tasks. */
function longRuns(profile) {
  const idle = new Set(profile.nodes.filter((node) => node.callFrame.functionName === "(idle)").map((node) => node.id));
  const runs = [];
  let start = -1;
  let ms = 0;
  profile.samples.forEach((sampled, index) => {
    if (!idle.has(sampled)) {
      if (start < 0) [start, ms] = [index, 0];
      ms += (profile.timeDeltas[index + 1] ?? 0) / 1000;
      return;
    }
    if (start >= 0 && ms > FRAME_LIMIT_MS) runs.push({ first: start, last: index - 1, ms });
    start = -1;
  });
  return runs;
}

async function printProfile(kind, what) {
  if (!cdp) return;
  const { profile } = await cdp.send("Profiler.stop");
  const print = (title, rows) => {
    console.log(`${kind} ${what} profile, ${title}:`);
    for (const [name, ms] of rows) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${name}`);
  };
  const { self, inclusive } = summarise(profile);
  print("self", self);
  print("inclusive", inclusive);
  for (const run of longRuns(profile)) print(`a ${run.ms.toFixed(0)} ms task, inclusive`, summarise(profile, run.first, run.last).inclusive);
}

for (const kind of ["corvane", "bare"]) {
  await page.evaluate((k) => window.prepare(k, "heavy.md"), kind);
  await page.evaluate(() => window.recordFrames());
  if (cdp) await cdp.send("Profiler.start");
  const keys = [];
  for (let key = 0; key < KEYS; key++) {
    await page.evaluate(() => window.armKey());
    await page.keyboard.press(key % 8 === 7 ? "Enter" : "x");
    keys.push(await page.evaluate(() => window.lastKeyMs()));
    await page.waitForTimeout(PAUSE_MS);
  }
  const typing = await page.evaluate((limit) => window.stopFrames(limit), FRAME_LIMIT_MS);
  await printProfile(kind, "typing");
  console.log(`${kind} keys: ${keys.map((ms) => ms.toFixed(0)).join(" ")} ms`);
  await page.mouse.move(500, 400);
  await page.evaluate(() => window.recordFrames());
  if (cdp) await cdp.send("Profiler.start");
  for (let step = 0; step < WHEEL_STEPS; step++) {
    await page.mouse.wheel(0, step < WHEEL_STEPS / 2 ? WHEEL_PIXELS : -WHEEL_PIXELS);
    await page.waitForTimeout(PAUSE_MS);
  }
  const scrolling = await page.evaluate((limit) => window.stopFrames(limit), FRAME_LIMIT_MS);
  await printProfile(kind, "scrolling");
  for (const [what, frames] of [["typing", typing], ["scrolling", scrolling]]) {
    console.log(`${kind} ${what}: longest frame ${frames.longestMs.toFixed(0)} ms, ${frames.over} of ${frames.frames} long frames over ${FRAME_LIMIT_MS} ms`);
    for (const cause of frames.causes) console.log(`  ${cause}`);
  }
}
await page.evaluate(() => window.unmount());
await close();
