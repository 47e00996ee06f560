// Profiles only the timed part of opening a note (the 10,000-line one by default) in
// an editor (from creating it to the first frame), over several openings,
// and lists the functions by self or inclusive time. Usage:
// node bench/editor/openProfile.mjs [--kind corvane|bare] [--note lines.md|big.md] [--opens N] [--top N] [--inclusive]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const opens = Number(argument("opens", "10"));
const top = Number(argument("top", "40"));
const inclusive = process.argv.includes("--inclusive");
const kind = argument("kind", "corvane");

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-open-profile-", minify: false });
const cdp = await page.context().newCDPSession(page);
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 50 });
const profiles = [];
cdp.on("Profiler.consoleProfileFinished", ({ profile }) => profiles.push(profile));

for (let round = 0; round < 2; round++) await page.evaluate(([k, n]) => window.timeOpen(k, n), [kind, note]);
const times = [];
for (let round = 0; round < opens; round++) {
  times.push(
    await page.evaluate(async ([k, n]) => {
      console.profile("open");
      const ms = await window.timeOpen(k, n);
      console.profileEnd("open");
      return ms;
    }, [kind, note]),
  );
}
await page.waitForTimeout(200);
const totals = new Map();
let sampled = 0;
for (const profile of profiles) {
  const parents = new Map();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
  profile.samples.forEach((id, index) => {
    const ms = (profile.timeDeltas[index + 1] ?? 0) / 1000;
    sampled += ms;
    const seen = new Set();
    for (let at = id; at !== undefined; at = inclusive ? parents.get(at) : undefined) {
      const frame = byId.get(at).callFrame;
      const name = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}`;
      if (seen.has(name)) continue;
      seen.add(name);
      totals.set(name, (totals.get(name) ?? 0) + ms);
    }
  });
}
console.log(`open ms: median ${median(times).toFixed(1)} (${times.map((t) => t.toFixed(1)).join(" ")}); sampled ${(sampled / opens).toFixed(1)} ms per open`);
for (const [name, ms] of [...totals].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(`${(ms / opens).toFixed(2).padStart(8)} ms  ${name}`);
await close();
