// Profiles the search panel's Enter-to-rows path in Chromium and prints the
// functions with the most self time. Usage: node profile.mjs [rounds]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[2] ?? 60);
const { page, close } = await openBenchPage(join(here, "..", "panels", "page"), { prefix: "corvane-bench-prof-", define: { "process.env.NODE_ENV": JSON.stringify("production") }, readyTimeoutMs: 120_000, minify: false });
for (let i = 0; i < 5; i++) await page.evaluate(() => window.timeSearchPanel("plan"));
const cdp = await page.context().newCDPSession(page);
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 50 });
await cdp.send("Profiler.start");
const times = [];
for (let i = 0; i < rounds; i++) times.push(await page.evaluate(() => window.timeSearchPanel("plan")));
const { profile } = await cdp.send("Profiler.stop");
times.sort((a, b) => a - b);
console.log(`panel median ${times[times.length >> 1].toFixed(2)} ms`);
const self = new Map();
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const dt = new Map();
for (let i = 0; i < profile.samples.length; i++) dt.set(profile.samples[i], (dt.get(profile.samples[i]) ?? 0) + (profile.timeDeltas[i] ?? 0));
let total = 0;
for (const node of profile.nodes) {
  const t = (dt.get(node.id) ?? 0) / 1000;
  const f = node.callFrame;
  const key = `${f.functionName || "(anon)"} ${f.url.split("/").pop()}:${f.lineNumber}`;
  self.set(key, (self.get(key) ?? 0) + t);
  if (f.functionName !== "(idle)" && f.functionName !== "(program)") total += t;
}
console.log(`total non-idle ${(total / rounds).toFixed(2)} ms/round`);
for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 45)) console.log(`${(v / rounds).toFixed(3)} ms  ${k}`);
// Inclusive times down the call tree from the timed function, pruned at a floor.
const children = new Map(profile.nodes.map((n) => [n.id, n.children ?? []]));
const inclusive = new Map();
const incl = (id) => {
  if (inclusive.has(id)) return inclusive.get(id);
  let t = (dt.get(id) ?? 0) / 1000;
  for (const c of children.get(id)) t += incl(c);
  inclusive.set(id, t);
  return t;
};
const floor = Number(process.argv[3] ?? 0.04) * rounds;
const print = (id, depth) => {
  const n = byId.get(id);
  const t = incl(id);
  if (t < floor) return;
  console.log(`${"  ".repeat(depth)}${(t / rounds).toFixed(3)} ${n.callFrame.functionName || "(anon)"}:${n.callFrame.lineNumber}`);
  for (const c of children.get(id)) print(c, depth + 1);
};
for (const n of profile.nodes) if (n.callFrame.functionName === "window.timeSearchPanel" || n.callFrame.functionName === "timeSearchPanel") print(n.id, 0);
// Self time under Enter outside the engine's search, by function.
const parent = new Map();
for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
const under = (id, name) => {
  for (let at = id; at !== undefined; at = parent.get(at)) if (byId.get(at).callFrame.functionName === name) return true;
  return false;
};
const outside = new Map();
for (const n of profile.nodes) {
  const t = (dt.get(n.id) ?? 0) / 1000;
  if (t === 0 || !under(n.id, process.env.UNDER ?? "pressEnter") || under(n.id, "search")) continue;
  const key = `${n.callFrame.functionName || "(anon)"}:${n.callFrame.lineNumber}`;
  outside.set(key, (outside.get(key) ?? 0) + t);
}
const sum = [...outside.values()].reduce((a, b) => a + b, 0);
console.log(`Enter outside the search: ${(sum / rounds).toFixed(2)} ms/round`);
for (const [k, v] of [...outside].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`${(v / rounds).toFixed(3)} ms  ${k}`);
await close();
