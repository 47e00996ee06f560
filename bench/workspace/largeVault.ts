// A seeded 50,000-note vault on disk opened in the real window, from a click on
// its row of the vault list to the workspace drawn: cold (no index cache) and
// warm (from the cache), each against the engine opening the same files in Node
// with its parse pool; and the longest gap between animation frames in the 30 s
// after the cold opening's workspace is drawn, against 50 ms.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";
import { startApp, withRecentVaults, type DesktopApp } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { pageUi } from "../../tests/desktop/support/ui";
import { nodeParsePool } from "../engine/parsePoolNode";
import { generateVault } from "../engine/vault";

const NOTES = 50_000;
const FOLDERS = 250;
const SEED = 42;
const TARGETS = { open: 1.3, frame: 1.0 };
/** The frame gap the longest one is measured against. */
const FRAME_GAP_MS = 50;
/** How long after the workspace is drawn the frames are watched. */
const WATCH_MS = 30_000;
const ROUNDS_DEFAULT = 3;
const OPEN_WAIT_MS = 600_000;
const CACHE_FILE = ".corvane/index-cache.json";
const SHELL_DRAWN = "[data-testid=app-shell] .sh-leaf";
const VAULT_ROW = ".sh-recent__open";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? (process.argv[index + 1] ?? null) : null;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function writeVault(folder: string): void {
  if (existsSync(folder)) return;
  const { files } = generateVault({ notes: NOTES, seed: SEED, folders: FOLDERS });
  for (const [path, content] of files) {
    const target = join(folder, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, content);
  }
}

/** Every file of the vault folder (its `.corvane` folder left out), as the engine's memory back end holds them. */
function readVault(folder: string): Map<string, string | Uint8Array> {
  const files = new Map<string, string | Uint8Array>();
  const walk = (relative: string) => {
    for (const name of readdirSync(join(folder, relative))) {
      const path = relative === "" ? name : `${relative}/${name}`;
      if (path === ".corvane") continue;
      const full = join(folder, path);
      if (statSync(full).isDirectory()) walk(path);
      else files.set(path, /\.(md|canvas)$/.test(name) ? readFileSync(full, "utf8") : new Uint8Array(readFileSync(full)));
    }
  };
  walk("");
  return files;
}

/** The engine's cold and warm openings of the vault's files in Node, with its parse pool. */
async function engineOpens(folder: string): Promise<{ cold: number; warm: number }> {
  const fs = new MemoryVaultFs(readVault(folder));
  const timeOpen = async () => {
    const engine = createVaultEngine({ fs, name: "Bench vault", parsePool: nodeParsePool() });
    const start = performance.now();
    await engine.open();
    const took = performance.now() - start;
    await engine.whenSearchReady();
    await engine.persistCache();
    await engine.close();
    return took;
  };
  const cold = await timeOpen();
  const warm = await timeOpen();
  return { cold, warm };
}

/**
 * Installed on the vault list: a click on a vault row notes the time; a frame
 * watcher then notes the first frame with the workspace drawn, and from there
 * the gaps between frames for the watch time. Command times come from the
 * page's resource timings of the bridge's requests.
 */
const INSTALL_PROBE = `
  performance.clearResourceTimings();
  performance.setResourceTimingBufferSize(1000000);
  performance.clearMarks();
  const probe = { chosenAt: null, drawnAt: null, gaps: [], done: false };
  window.__benchOpen = probe;
  document.addEventListener("click", (event) => {
    if (probe.chosenAt !== null || !(event.target instanceof Element) || !event.target.closest(${JSON.stringify(VAULT_ROW)})) return;
    probe.chosenAt = performance.now();
    const drawn = () => document.querySelector(${JSON.stringify(SHELL_DRAWN)}) !== null;
    let last = 0;
    const watch = (now) => {
      if (probe.drawnAt === null) {
        if (drawn()) { probe.drawnAt = performance.now(); last = now; }
      } else {
        const gap = now - last;
        if (gap > ${FRAME_GAP_MS / 2}) probe.gaps.push([Math.round(last - probe.drawnAt), Math.round(gap)]);
        last = now;
        if (performance.now() - probe.drawnAt > ${WATCH_MS}) { probe.done = true; return; }
      }
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  }, true);
`;

/** The bridge's commands during the opening: count and summed duration per command, and the engine's own marks. */
const COLLECT_PROFILE = `
  const probe = window.__benchOpen;
  const commands = {};
  for (const entry of performance.getEntriesByType("resource")) {
    if (!entry.name.startsWith("ipc://") || entry.startTime < probe.chosenAt || entry.startTime > probe.drawnAt) continue;
    const name = decodeURIComponent(entry.name.slice("ipc://localhost/".length));
    const row = (commands[name] ??= { count: 0, totalMs: 0, first: entry.startTime, last: entry.responseEnd });
    row.count++;
    row.totalMs += entry.duration;
    row.first = Math.min(row.first, entry.startTime);
    row.last = Math.max(row.last, entry.responseEnd);
  }
  const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("corvane:")).map((m) => [m.name, Math.round(m.startTime - probe.chosenAt)]);
  for (const row of Object.values(commands)) { row.totalMs = Math.round(row.totalMs); row.first = Math.round(row.first - probe.chosenAt); row.last = Math.round(row.last - probe.chosenAt); }
  return { commands, marks };
`;

/** Where a long opening stands: the engine's marks so far and the bridge's requests. */
const OPENING_STATE = `
  const probe = window.__benchOpen;
  const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("corvane:")).map((m) => m.name.slice(8) + " " + Math.round(m.startTime - probe.chosenAt));
  const requests = performance.getEntriesByType("resource").filter((entry) => entry.name.startsWith("ipc://")).length;
  return { at: Math.round(performance.now() - probe.chosenAt), marks, requests, progress: document.querySelector("[role=progressbar]")?.getAttribute("aria-valuenow") ?? null };
`;
/** How often a long opening reports where it stands. */
const REPORT_EVERY_MS = 10_000;

interface WindowOpen {
  took: number;
  longestGap: number;
}

/** One opening in a fresh window: the vault list, a click on the vault, the workspace drawn, and its frames watched. */
async function windowOpen(vaultFolder: string, label: string): Promise<WindowOpen> {
  const vaultId = vaultIdFor(vaultFolder);
  let app: DesktopApp | null = null;
  try {
    app = await startApp({
      prepare: withRecentVaults([{ id: vaultId, name: "Bench vault", path: vaultFolder, lastOpenedMs: Date.UTC(2026, 0, 1) }]),
    });
    const ui = pageUi(app);
    const row = await ui.find(VAULT_ROW, { timeoutMs: 60_000 });
    await app.execute(INSTALL_PROBE);
    await ui.click(row);
    const deadline = Date.now() + OPEN_WAIT_MS + WATCH_MS;
    let probe: { chosenAt: number | null; drawnAt: number | null; gaps: [number, number][]; done: boolean } | null = null;
    let nextReport = Date.now() + REPORT_EVERY_MS;
    while (!probe?.done) {
      if (Date.now() > deadline) throw new Error(`${label}: the workspace was not drawn`);
      await sleep(500);
      probe = await app.execute("return window.__benchOpen;");
      if (Date.now() > nextReport && probe?.drawnAt === null) {
        nextReport += REPORT_EVERY_MS;
        console.log(`#   still opening: ${JSON.stringify(await app.execute(OPENING_STATE))}`);
      }
    }
    const took = probe.drawnAt! - probe.chosenAt!;
    const longestGap = Math.max(0, ...probe.gaps.map(([, gap]) => gap));
    const profile = await app.execute<{ commands: Record<string, { count: number; totalMs: number; first: number; last: number }>; marks: [string, number][] }>(
      COLLECT_PROFILE,
    );
    console.log(`# ${label}: workspace drawn ${took.toFixed(0)} ms after the click; longest frame gap in ${WATCH_MS / 1000} s ${longestGap.toFixed(0)} ms`);
    console.log(`#   frame gaps over ${FRAME_GAP_MS / 2} ms (ms after drawn, gap): ${JSON.stringify(probe.gaps.slice(0, 40))}`);
    console.log(`#   marks (ms after the click): ${profile.marks.map(([name, at]) => `${name.slice("corvane:".length)} ${at}`).join(", ")}`);
    for (const [name, row] of Object.entries(profile.commands)) {
      console.log(`#   ${name}: ${row.count} calls, ${row.totalMs} ms summed, from ${row.first} to ${row.last} ms`);
    }
    return { took, longestGap };
  } finally {
    await app?.close();
  }
}

/**
 * The 50,000-note figures; answers whether they were asked for alone
 * (`--only-50k`), so the caller can stop there. `--skip-50k` leaves them out,
 * `--vault-50k DIR` keeps the generated vault in DIR for later runs,
 * `--rounds-50k N` sets the rounds.
 */
export async function largeVaultFigures(): Promise<boolean> {
  if (process.argv.includes("--skip-50k")) return false;
  const kept = textOption("vault-50k");
  const scratch = kept ?? mkdtempSync(join(tmpdir(), "corvane-bench-50k-"));
  const folder = join(scratch, "Bench vault");
  const rounds = Number(textOption("rounds-50k") ?? ROUNDS_DEFAULT);
  try {
    console.log(`generating ${NOTES} notes in ${FOLDERS} folders`);
    writeVault(folder);
    const cold: number[] = [];
    const warm: number[] = [];
    const frames: number[] = [];
    const engineCold: number[] = [];
    const engineWarm: number[] = [];
    for (let round = 0; round < rounds; round++) {
      rmSync(join(folder, CACHE_FILE), { force: true });
      const first = await windowOpen(folder, `round ${round + 1} cold`);
      cold.push(first.took);
      frames.push(first.longestGap);
      if (!existsSync(join(folder, CACHE_FILE))) throw new Error("the window wrote no index cache");
      const second = await windowOpen(folder, `round ${round + 1} warm`);
      warm.push(second.took);
      frames.push(second.longestGap);
      const engine = await engineOpens(folder);
      console.log(`# round ${round + 1}: engine in Node cold ${engine.cold.toFixed(0)} ms, warm ${engine.warm.toFixed(0)} ms`);
      engineCold.push(engine.cold);
      engineWarm.push(engine.warm);
    }
    const figure = (name: string, ratio: number, target: number) => console.log(`${name}: ${ratio.toFixed(2)}x (target <= ${target.toFixed(2)}x)`);
    figure("window-cold-open-50k", median(cold) / median(engineCold), TARGETS.open);
    figure("window-warm-open-50k", median(warm) / median(engineWarm), TARGETS.open);
    // Each round's longest gap is the larger of its two openings'.
    const perRound = cold.map((_, round) => Math.max(frames[2 * round]!, frames[2 * round + 1]!));
    figure("window-longest-frame-50k", median(perRound) / FRAME_GAP_MS, TARGETS.frame);
  } finally {
    if (!kept) rmSync(scratch, { recursive: true, force: true });
  }
  return process.argv.includes("--only-50k");
}
