// A seeded 50,000-note vault on disk opened in the real window, from a click on
// its row of the vault list to the workspace drawn: cold (no index cache) and
// warm (from the cache), each against the engine opening the same files in Node
// with its parse pool; and the longest gap between animation frames in the 30 s
// after the cold opening's workspace is drawn, against 50 ms.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { pageUi } from "../../tests/desktop/support/ui";
import { generateVault } from "../engine/vault";
import { pageOpenings } from "./pageFloors";
import { carryAnswerCopies, engineOpens, median, withAnswerCopies, writeVaultOnce } from "./vaultOpening";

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
const CACHE_WAIT_MS = 300_000;
const SHELL_DRAWN = "[data-testid=app-shell] .sh-leaf";
const VAULT_ROW = ".sh-recent__open";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? (process.argv[index + 1] ?? null) : null;
}

/**
 * The page's frame watcher, for a probe object named `probe` in scope: from
 * the first frame with the workspace drawn (`probe.drawnAt`), every gap
 * between frames over half a long frame goes into `probe.gaps` as [ms after
 * drawn, gap], for `watchMs`; then `probe.done`.
 */
export const frameWatch = (watchMs: number) => `
    const drawn = () => document.querySelector(${JSON.stringify(SHELL_DRAWN)}) !== null;
    let last = 0;
    const watch = (now) => {
      if (probe.drawnAt === null) {
        if (drawn()) { probe.drawnAt = performance.now(); last = now; }
      } else {
        const gap = now - last;
        if (gap > ${FRAME_GAP_MS / 2}) probe.gaps.push([Math.round(last - probe.drawnAt), Math.round(gap)]);
        last = now;
        if (performance.now() - probe.drawnAt > ${watchMs}) { probe.done = true; return; }
      }
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
`;

/**
 * Installed on the vault list: a click on a vault row notes the time; a frame
 * watcher then notes the first frame with the workspace drawn, and from there
 * the gaps between frames for the watch time.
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
    ${frameWatch(WATCH_MS)}
  }, true);
`;

/** The engine's marks of the opening, in ms after the click. */
const COLLECT_MARKS = `
  const probe = window.__benchOpen;
  return performance.getEntriesByType("mark").filter((m) => m.name.startsWith("corvane:")).map((m) => [m.name, Math.round(m.startTime - probe.chosenAt)]);
`;

/**
 * The bridge alone, in the open window: the recursive listing, then every
 * note read as the opening reads them (16 in flight), without parsing.
 */
const BRIDGE_READS = `
  window.__benchBridge = null;
  const done = (value) => (window.__benchBridge = value);
  const fs = window.__corvaneAutomation.appStore().getState().session.vault.fs;
  const invoke = window.__CORVANE__.invoke;
  (async () => {
    let start = performance.now();
    const entries = await invoke("vault_list", { rootId: fs.rootId, dir: "", recursive: true });
    const listMs = performance.now() - start;
    const paths = entries.filter((entry) => entry.kind === "file" && entry.path.endsWith(".md")).map((entry) => entry.path);
    start = performance.now();
    let next = 0;
    let chars = 0;
    const worker = async () => {
      while (next < paths.length) chars += (await invoke("vault_read_text", { rootId: fs.rootId, path: paths[next++] })).length;
    };
    await Promise.all(Array.from({ length: 16 }, worker));
    return { listMs: Math.round(listMs), notes: paths.length, readMs: Math.round(performance.now() - start), chars };
  })().then(done, (error) => done({ error: String(error && error.message || JSON.stringify(error)) }));
`;

/** Where a long opening stands: the engine's marks so far, the notes parsed in workers, the progress shown. */
const OPENING_STATE = `
  const probe = window.__benchOpen;
  const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("corvane:")).map((m) => m.name.slice(8) + " " + Math.round(m.startTime - probe.chosenAt));
  const pool = window.__corvaneAutomation.parsePool();
  return { at: Math.round(performance.now() - probe.chosenAt), yields: typeof globalThis.scheduler?.yield, marks, parsed: pool?.parsedCount ?? null, progress: document.querySelector("[role=progressbar]")?.getAttribute("aria-valuenow") ?? null };
`;

/** Whether the bridge answers a command while the opening waits, and how fast. */
const BRIDGE_PING = `
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  const timer = setTimeout(() => done("no answer in 5 s"), 5000);
  window.__CORVANE__.invoke("recent_vaults_list", {}).then(
    () => { clearTimeout(timer); done(Math.round(performance.now() - start) + " ms"); },
    (error) => { clearTimeout(timer); done("failed: " + JSON.stringify(error)); },
  );
`;
/** How often a long opening reports where it stands. */
const REPORT_EVERY_MS = 10_000;

/** One opening in the window: from the click to the workspace drawn, and the longest frame gap in the watch after it. */
export interface WindowOpen {
  took: number;
  longestGap: number;
}

/**
 * One opening in a fresh window: the vault list, a click on the vault, the
 * workspace drawn, and its frames watched. A window given `copies.carryIn`
 * starts with those answer copies in its data folder, as a user's next launch
 * would; one given `copies.carryOut` carries its own out there once the index
 * cache is written.
 */
export async function windowOpen(
  vaultFolder: string,
  label: string,
  copies: { carryIn?: string; carryOut?: string },
  bridgeAlone = false,
  /** Looks at the window once its frames have been watched, before it closes. */
  inspect?: (app: DesktopApp) => Promise<void>,
): Promise<WindowOpen> {
  const vaultId = vaultIdFor(vaultFolder);
  let app: DesktopApp | null = null;
  try {
    const recent = withRecentVaults([{ id: vaultId, name: "Bench vault", path: vaultFolder, lastOpenedMs: Date.UTC(2026, 0, 1) }]);
    app = await startApp({ prepare: copies.carryIn === undefined ? recent : withAnswerCopies(recent, copies.carryIn) });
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
        console.log(`#   a bridge command now: ${JSON.stringify(await app.executeAsync(BRIDGE_PING))}`);
      }
    }
    const took = probe.drawnAt! - probe.chosenAt!;
    const longestGap = Math.max(0, ...probe.gaps.map(([, gap]) => gap));
    const marks = await app.execute<[string, number][]>(COLLECT_MARKS);
    console.log(`# ${label}: workspace drawn ${took.toFixed(0)} ms after the click; longest frame gap in ${WATCH_MS / 1000} s ${longestGap.toFixed(0)} ms`);
    console.log(`#   frame gaps over ${FRAME_GAP_MS / 2} ms (ms after drawn, gap): ${JSON.stringify(probe.gaps.slice(0, 40))}`);
    const long = probe.gaps.filter(([, gap]) => gap >= FRAME_GAP_MS);
    if (long.length > 0) console.log(`#   frame gaps of ${FRAME_GAP_MS} ms or more (ms after drawn, gap): ${JSON.stringify(long)}`);
    console.log(`#   marks (ms after the click): ${marks.map(([name, at]) => `${name.slice("corvane:".length)} ${at}`).join(", ")}`);
    // The first opening writes the index cache 15 s after it; in a busy machine the write can outlast the watch.
    if (!existsSync(join(vaultFolder, CACHE_FILE))) {
      const until = Date.now() + CACHE_WAIT_MS;
      while (!existsSync(join(vaultFolder, CACHE_FILE)) && Date.now() < until) await sleep(1000);
    }
    if (copies.carryOut !== undefined) {
      console.log(`#   answer copies carried to the next window: ${await carryAnswerCopies(app.dataFolder, copies.carryOut)}`);
    }
    if (bridgeAlone) {
      await app.execute(BRIDGE_READS);
      let result: unknown = null;
      while ((result = await app.execute("return window.__benchBridge;")) === null) await sleep(500);
      console.log(`#   the bridge alone: ${JSON.stringify(result)}`);
    }
    await inspect?.(app);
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
    writeVaultOnce(folder, () => generateVault({ notes: NOTES, seed: SEED, folders: FOLDERS }).files);
    const cold: number[] = [];
    const warm: number[] = [];
    const frames: number[] = [];
    const engineCold: number[] = [];
    const engineWarm: number[] = [];
    for (let round = 0; round < rounds; round++) {
      rmSync(join(folder, CACHE_FILE), { force: true });
      const copies = join(scratch, "answer-copies");
      const first = await windowOpen(folder, `round ${round + 1} cold`, { carryOut: copies });
      cold.push(first.took);
      frames.push(first.longestGap);
      if (!existsSync(join(folder, CACHE_FILE))) throw new Error("the window wrote no index cache");
      const second = await windowOpen(folder, `round ${round + 1} warm`, { carryIn: copies }, round === 0);
      warm.push(second.took);
      frames.push(second.longestGap);
      const engine = await engineOpens(folder, "Bench vault");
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
    // Once, after the rounds: the same openings from memory in the page, with no bridge and no drawing.
    const page = await pageOpenings(folder, "Bench vault", OPEN_WAIT_MS);
    console.log(
      `# floor: the engine in the page (from memory) cold ${page.cold.toFixed(0)} ms, warm ${page.warm.toFixed(0)} ms, ` +
        `cold with the window's parse workers ${page.pooledCold.toFixed(0)} ms`,
    );
    console.log(
      `# floor: the engine's warm open in the page = ${(page.warm / median(engineWarm)).toFixed(2)}x its warm open in Node; ` +
        `the window's ${(median(warm) / page.warm).toFixed(2)}x the page's`,
    );
    console.log(
      `# floor: the engine's cold open in the page with the window's parse workers = ${(page.pooledCold / median(engineCold)).toFixed(2)}x ` +
        `its cold open in Node with Node's workers; the window's ${(median(cold) / page.pooledCold).toFixed(2)}x the page's`,
    );
  } finally {
    if (!kept) rmSync(scratch, { recursive: true, force: true });
  }
  return process.argv.includes("--only-50k");
}
