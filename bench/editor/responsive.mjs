// Whether the editor stays responsive on a 10,000-line note of tables and
// formulas only: the longest frame (long animation frames, which cover the
// script, style and layout work of a frame) while typing in the middle and
// while scrolling through the note with the mouse wheel, for Corvane's editor
// and for a bare CodeMirror editor. Usage: node bench/editor/responsive.mjs
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const FRAME_LIMIT_MS = 100;
const KEYS = 40;
const WHEEL_STEPS = 60;
const WHEEL_PIXELS = 600;
const PAUSE_MS = 30;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-bench-responsive-", minify: false });
for (const kind of ["corvane", "bare"]) {
  await page.evaluate((k) => window.prepare(k, "heavy.md"), kind);
  await page.evaluate(() => window.recordFrames());
  const keys = [];
  for (let key = 0; key < KEYS; key++) {
    await page.evaluate(() => window.armKey());
    await page.keyboard.press(key % 8 === 7 ? "Enter" : "x");
    keys.push(await page.evaluate(() => window.lastKeyMs()));
    await page.waitForTimeout(PAUSE_MS);
  }
  const typing = await page.evaluate((limit) => window.stopFrames(limit), FRAME_LIMIT_MS);
  console.log(`${kind} keys: ${keys.map((ms) => ms.toFixed(0)).join(" ")} ms`);
  await page.mouse.move(500, 400);
  await page.evaluate(() => window.recordFrames());
  for (let step = 0; step < WHEEL_STEPS; step++) {
    await page.mouse.wheel(0, step < WHEEL_STEPS / 2 ? WHEEL_PIXELS : -WHEEL_PIXELS);
    await page.waitForTimeout(PAUSE_MS);
  }
  const scrolling = await page.evaluate((limit) => window.stopFrames(limit), FRAME_LIMIT_MS);
  for (const [what, frames] of [["typing", typing], ["scrolling", scrolling]]) {
    console.log(`${kind} ${what}: longest frame ${frames.longestMs.toFixed(0)} ms, ${frames.over} of ${frames.frames} long frames over ${FRAME_LIMIT_MS} ms`);
    for (const cause of frames.causes) console.log(`  ${cause}`);
  }
}
await page.evaluate(() => window.unmount());
await close();
