// The pause after the workspace is drawn, cheaply: a vault of one note opened
// in the real window the way the large-vault benchmark opens its vaults, a few
// times, each opening's frame gaps printed with what the page fetched and did
// around them. `--openings N` (5), `--watch-ms MS` (3000), `--perf DIR`: the
// web process sampled by perf from the click to the end of the watch, one
// file per opening in DIR. `--vault DIR` opens that vault instead (as it is:
// with its index cache, a warm opening), `--copies DIR` carries the answer
// copies an earlier benchmark window left there into each window.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { programPid, startApp, withRecentVaults, type DesktopApp } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { pageUi } from "../../tests/desktop/support/ui";
import { frameWatch } from "../workspace/largeVault";
import { withAnswerCopies } from "../workspace/vaultOpening";

const VAULT_ROW = ".sh-recent__open";
/** A frame gap worth a line of its own. */
const LONG_GAP_MS = 40;

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? (process.argv[index + 1] ?? null) : null;
}

/**
 * The frame watcher of the benchmark's probe, with more noted around it: the
 * first appearance of a few of the workspace's parts, and the page's timer
 * lateness (a 4 ms interval: a late tick ends a task that held the thread).
 */
const installProbe = (watchMs: number) => `
  performance.clearResourceTimings();
  performance.setResourceTimingBufferSize(1000000);
  const probe = { chosenAt: null, drawnAt: null, gaps: [], late: [], seen: {}, done: false };
  window.__pauseProbe = probe;
  const parts = { editor: ".cm-editor", content: ".cm-content", reading: ".mv-reading, .markdown-reading", spinner: ".sh-view-loading", statusbar: ".sh-statusbar" };
  const look = () => {
    for (const [name, selector] of Object.entries(parts)) {
      if (!(name in probe.seen) && document.querySelector(selector)) probe.seen[name] = performance.now();
    }
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true });
  document.addEventListener("click", (event) => {
    if (probe.chosenAt !== null || !(event.target instanceof Element) || !event.target.closest(${JSON.stringify(VAULT_ROW)})) return;
    probe.chosenAt = performance.now();
    let tick = performance.now();
    const timer = setInterval(() => {
      const now = performance.now();
      if (now - tick > 25) probe.late.push([Math.round(tick), Math.round(now - tick)]);
      tick = now;
      if (probe.done) clearInterval(timer);
    }, 4);
    ${frameWatch(watchMs)}
  }, true);
`;

/** What the page fetched, its marks and the parts seen, all in ms after drawn. */
const COLLECT = `
  const probe = window.__pauseProbe;
  const at = (t) => Math.round(t - probe.drawnAt);
  const short = (url) => url.replace(/^.*\\//, "");
  return {
    took: Math.round(probe.drawnAt - probe.chosenAt),
    gaps: probe.gaps,
    late: probe.late.map(([t, ms]) => [at(t), ms]),
    seen: Object.fromEntries(Object.entries(probe.seen).map(([k, t]) => [k, at(t)])),
    marks: performance.getEntriesByType("mark").map((m) => [m.name, at(m.startTime)]),
    resources: performance.getEntriesByType("resource")
      .filter((r) => r.startTime >= probe.chosenAt)
      .map((r) => [short(r.name), at(r.startTime), at(r.responseEnd)]),
  };
`;

interface Collected {
  took: number;
  gaps: [number, number][];
  late: [number, number][];
  seen: Record<string, number>;
  marks: [string, number][];
  resources: [string, number, number][];
}

/** The web process the program of this window started (its page). */
function webProcessPid(app: DesktopApp): number | null {
  const program = programPid(app.configHome);
  if (program === null) return null;
  const table = new Map<number, { parent: number; name: string }>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, "latin1");
      table.set(Number(entry), { parent: Number(/^PPid:\s*(\d+)$/m.exec(status)?.[1] ?? -1), name: /^Name:\s*(.*)$/m.exec(status)?.[1] ?? "" });
    } catch {
      // a process that ended meanwhile
    }
  }
  const descends = (pid: number): boolean => {
    for (let at = table.get(pid); at !== undefined; at = table.get(at.parent)) if (at.parent === program) return true;
    return false;
  };
  return [...table].find(([pid, { name }]) => name.startsWith("WebKitWebProces") && descends(pid))?.[0] ?? null;
}

async function openOnce(folder: string, label: string, watchMs: number, perfDir: string | null, copies: string | null): Promise<Collected> {
  let app: DesktopApp | null = null;
  let perf: ChildProcess | null = null;
  try {
    const recent = withRecentVaults([{ id: vaultIdFor(folder), name: "Bench vault", path: folder, lastOpenedMs: Date.UTC(2026, 0, 1) }]);
    app = await startApp({ prepare: copies === null ? recent : withAnswerCopies(recent, copies) });
    const ui = pageUi(app);
    const row = await ui.find(VAULT_ROW, { timeoutMs: 60_000 });
    await app.execute(installProbe(watchMs));
    if (perfDir !== null) {
      const pid = webProcessPid(app);
      if (pid !== null) {
        perf = spawn("perf", ["record", "-F", "2000", "-g", "-p", String(pid), "-o", join(perfDir, `${label.replaceAll(" ", "-")}.data`)], { stdio: "ignore" });
        await sleep(300);
      }
    }
    await ui.click(row);
    let probe: { done: boolean } | null = null;
    const deadline = Date.now() + 120_000;
    while (!probe?.done) {
      if (Date.now() > deadline) throw new Error(`${label}: the workspace was not drawn`);
      await sleep(200);
      probe = await app.execute("return window.__pauseProbe;");
    }
    if (perf !== null) {
      perf.kill("SIGINT");
      await new Promise((done) => perf!.once("exit", done));
    }
    return await app.execute<Collected>(COLLECT);
  } finally {
    if (perf !== null && perf.exitCode === null) perf.kill("SIGINT");
    await app?.close();
  }
}

async function main(): Promise<void> {
  const openings = Number(textOption("openings") ?? 5);
  const watchMs = Number(textOption("watch-ms") ?? 3000);
  const perfDir = textOption("perf");
  if (perfDir !== null) mkdirSync(perfDir, { recursive: true });
  const scratch = mkdtempSync(join(tmpdir(), "corvane-pause-"));
  const given = textOption("vault");
  const folder = given ?? join(scratch, "One note");
  if (given === null) {
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "Welcome.md"), "# Welcome\n\nOne note.\n");
  }
  const longest: number[] = [];
  try {
    for (let i = 1; i <= openings; i++) {
      const got = await openOnce(folder, `opening ${i}`, watchMs, perfDir, textOption("copies"));
      const top = Math.max(0, ...got.gaps.map(([, gap]) => gap));
      longest.push(top);
      console.log(`# opening ${i}: drawn ${got.took} ms after the click; longest gap ${top} ms`);
      console.log(`#   gaps (ms after drawn, gap): ${JSON.stringify(got.gaps)}`);
      console.log(`#   long gaps: ${JSON.stringify(got.gaps.filter(([, gap]) => gap >= LONG_GAP_MS))}`);
      console.log(`#   late timer ticks (ms after drawn, ms): ${JSON.stringify(got.late)}`);
      console.log(`#   parts first seen: ${JSON.stringify(got.seen)}`);
      console.log(`#   marks: ${JSON.stringify(got.marks)}`);
      console.log(`#   fetched (name, start, end): ${JSON.stringify(got.resources.filter(([, , end]) => end > -2000))}`);
    }
    const sorted = [...longest].sort((a, b) => a - b);
    console.log(`longest gaps: ${JSON.stringify(longest)}; median ${sorted[Math.floor(sorted.length / 2)]} ms`);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
