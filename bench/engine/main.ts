// Times the vault engine over a generated vault in memory against a same-run
// baseline: reading every note and parsing it. A rename that rewrites 500
// linking notes is also timed against reading and parsing just those notes,
// and a save of a note with 200 links against parsing its text.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { readFileSync } from "node:fs";
import { PerformanceObserver, performance as nodePerformance } from "node:perf_hooks";
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { parseNote } from "../../web/markdown/src/index";
import { createVaultEngine, type VaultEngine } from "../../web/vault-engine/src/index";
import { nodeParsePool } from "./parsePoolNode";
import { allocationProfiled, profiled } from "./profile";
import { generateVault } from "./vault";

const SEARCH_QUERIES = [
  "garden",
  "plan next",
  '"the plan"',
  "tag:#project",
  "[status:done] meeting",
  "path:Travel budget",
  "-waiting research",
  "kamiren",
  "/sto(fen|ar)/",
  "section:(design music)",
];
const SWITCH_PREFIXES = ["g", "ka", "mor", "plan 1", "travel/", "zo pa", "elqua", "12"];
/** What a user types into the quick switcher, one keystroke at a time. */
const SWITCH_TYPED = ["garden", "kamiren", "plan 12", "travel/bu", "mor el", "zopa 4"];
/** A frame of a 60 Hz display: the longest the page may go without a turn of its event loop. */
const FRAME_MS = 16;
const INDEX_CACHE_FILE = ".corvane/index-cache.json";

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function time<T>(work: () => Promise<T> | T): Promise<[number, T]> {
  const start = performance.now();
  const result = await work();
  return [performance.now() - start, result];
}

function timeSync<T>(work: () => T): [number, T] {
  const start = performance.now();
  const result = work();
  return [performance.now() - start, result];
}

function figure(name: string, ratio: number, target: number): void {
  console.log(`${name}: ${ratio.toFixed(2)}x (target <= ${target.toFixed(2)}x)`);
}

async function baseline(fs: MemoryVaultFs, paths: string[]): Promise<number> {
  const runs: number[] = [];
  for (let round = 0; round < 3; round++) {
    gc();
    const [elapsed] = await time(async () => {
      let sink = 0;
      for (const path of paths) sink += parseNote(await fs.readText(path), { path }).links.length;
      return sink;
    });
    runs.push(elapsed);
  }
  return median(runs);
}

/** `--profile=<folder>`: each warm opening runs under the CPU profiler, which writes its profile there (the first as `warm-<size>`, later ones numbered). */
const profileTo = process.argv.find((arg) => arg.startsWith("--profile="))?.slice("--profile=".length) ?? null;

/** `--openings`: only the cold and the warm opening are measured. */
const openingsOnly = process.argv.includes("--openings");

/** `--cache-write`: only the cold opening and the cache write (three times) are measured. */
const cacheWriteOnly = process.argv.includes("--cache-write");

/** `--no-pool`: the engine parses every note on its own thread, for comparison. */
const usePool = !process.argv.includes("--no-pool");

/** `--warm-rounds=<n>`: the warm opening is measured n times (its median counts), for steadier comparisons on a busy machine. */
const warmRounds = Math.max(1, Number(process.argv.find((arg) => arg.startsWith("--warm-rounds="))?.slice("--warm-rounds=".length) ?? 1) || 1);

/** `--marks`: each opening's steps (the engine's timing marks) are printed with their times. */
const printMarks = process.argv.includes("--marks");

/** CPU time the page's thread (the process's main thread) has used so far, in milliseconds; NaN where the system does not tell. */
function pageCpuMs(): number {
  try {
    // Fields 14 and 15 of the thread's stat line: user and system time, in clock ticks of 10 ms.
    const fields = readFileSync(`/proc/self/task/${process.pid}/stat`, "utf8").split(") ")[1]!.split(" ");
    return (Number(fields[11]) + Number(fields[12])) * 10;
  } catch {
    return NaN;
  }
}

/** The engine's timing marks left since `from`, each with the milliseconds since the one before. */
function marksSince(from: number): string {
  const marks = performance.getEntriesByType("mark").filter((mark) => mark.startTime >= from);
  let last = from;
  const steps = marks.map((mark) => {
    const step = `${mark.name.replace("corvane:", "")} +${(mark.startTime - last).toFixed(0)}`;
    last = mark.startTime;
    return step;
  });
  return steps.join(", ");
}

/** The page thread's CPU time of the last opening, in milliseconds. */
let lastOpeningPageCpu = NaN;

async function openEngine(fs: MemoryVaultFs): Promise<[number, VaultEngine]> {
  // Made as the app makes it: with a pool of parse workers.
  const pool = usePool ? nodeParsePool() : undefined;
  const engine = createVaultEngine({ fs, name: "Bench", parsePool: pool });
  const started = performance.now();
  const cpuBefore = pageCpuMs();
  const totalBefore = process.cpuUsage();
  const loopBefore = nodePerformance.eventLoopUtilization();
  const [elapsed] = await time(() => engine.open());
  const loop = nodePerformance.eventLoopUtilization(loopBefore);
  const total = process.cpuUsage(totalBefore);
  if (pool !== undefined) console.log(`# ${pool.parsedCount} notes parsed in ${pool.size} workers`);
  // Apart from the wall clock, which a loaded machine stretches: the page's own share, and all threads'.
  lastOpeningPageCpu = pageCpuMs() - cpuBefore;
  // Idle: the page's event loop waited for something (workers' answers, reads), not running the opening.
  console.log(
    `# CPU: page thread ${lastOpeningPageCpu.toFixed(0)} ms, all threads ${((total.user + total.system) / 1000).toFixed(0)} ms; page idle ${loop.idle.toFixed(0)} ms`,
  );
  if (printMarks) console.log(`# steps: ${marksSince(started)}`);
  performance.clearMarks();
  return [elapsed, engine];
}

const HUB_LINKERS = 500;
const SAVE_LINKS = 200;
const SAVE_ROUNDS = 20;

/** Median time of reading and parsing the given notes, the rename's own baseline. */
async function readParseTime(fs: MemoryVaultFs, paths: string[]): Promise<number> {
  const runs: number[] = [];
  for (let round = 0; round < 3; round++) {
    const [elapsed] = await time(async () => {
      let sink = 0;
      for (const path of paths) sink += parseNote(await fs.readText(path), { path }).links.length;
      return sink;
    });
    runs.push(elapsed);
  }
  return median(runs);
}

/**
 * Renames a note that 500 notes link to, back and forth; every rename rewrites
 * all 500 linkers. Answers the median rename time and the linkers' read-and-parse time.
 */
async function renameHub(engine: VaultEngine, fs: MemoryVaultFs, notePaths: string[]): Promise<[number, number]> {
  const step = Math.max(1, Math.floor(notePaths.length / HUB_LINKERS));
  const linkers = notePaths.filter((_, index) => index % step === 0).slice(0, HUB_LINKERS);
  await engine.saveNote("Hub note.md", "# Hub\n", { expectedMtimeMs: null });
  for (const path of linkers) {
    const text = await fs.readText(path);
    await engine.saveNote(path, `${text}\n\nSee [[Hub note]] and [[Hub note#Hub|the hub]].\n`, { snapshot: false });
  }
  const names = ["Hub note.md", "Moved/Hub renamed.md"];
  const runs: number[] = [];
  for (let round = 0; round < 4; round++) {
    gc();
    const [elapsed, result] = await time(() => engine.rename(names[round % 2], names[(round + 1) % 2]));
    if (result.updatedFiles.length !== linkers.length) {
      throw new Error(`rename rewrote ${result.updatedFiles.length} notes, expected ${linkers.length}`);
    }
    runs.push(elapsed);
  }
  return [median(runs), await readParseTime(fs, linkers)];
}

/** Saves a note with 200 links repeatedly; answers the median save time and the median parse time of its text. */
async function saveLinkedNote(engine: VaultEngine, notePaths: string[]): Promise<[number, number]> {
  const lines: string[] = ["# Linked note", ""];
  for (let i = 0; i < SAVE_LINKS; i++) {
    const target = notePaths[(i * 37) % notePaths.length];
    lines.push(`Item ${i} refers to [[${target.slice(0, -3)}]] with a few words around it.`);
  }
  const text = lines.join("\n");
  await engine.saveNote("Linked note.md", text, { expectedMtimeMs: null });
  const saves: number[] = [];
  const parses: number[] = [];
  for (let round = 0; round < SAVE_ROUNDS; round++) {
    const next = `${text}\nEdit ${round}`;
    saves.push((await time(() => engine.saveNote("Linked note.md", next)))[0]);
    parses.push((await time(() => parseNote(next, { path: "Linked note.md" })))[0]);
  }
  return [median(saves), median(parses)];
}

/**
 * The quick switcher keystroke by keystroke against a same-run scan that
 * lower-cases every note name and tests whether it holds the typed text.
 * Answers the total time of each.
 */
function switchAgainstScan(engine: VaultEngine, notePaths: string[]): [number, number] {
  const names = notePaths.map((path) => path.slice(path.lastIndexOf("/") + 1, -3));
  let engineTime = 0;
  let scanTime = 0;
  let sink = 0;
  for (const word of SWITCH_TYPED) {
    for (let length = 1; length <= word.length; length++) {
      const typed = word.slice(0, length);
      engineTime += timeSync(() => (sink += engine.quickSwitch(typed).length))[0];
      scanTime += timeSync(() => {
        const lower = typed.toLowerCase();
        for (const name of names) if (name.toLowerCase().includes(lower)) sink++;
      })[0];
    }
  }
  if (sink < 0) console.log(sink);
  return [engineTime, scanTime];
}

/**
 * The longest stretch without a turn of the event loop while the index cache
 * is made, in milliseconds. It ends where the back end's write of the file
 * begins: that write is the back end's own work (off the page on the desktop).
 */
async function longestCacheSlice(engine: VaultEngine, fs: MemoryVaultFs): Promise<number> {
  // The cache's bytes are kept as the engine hands them over until the measured write is
  // done, and copied only then: the window sends them to its back end and keeps no copy in
  // the page, while the copy of the write just before (some hundreds of megabytes) started
  // the collector marking the whole heap, to finish in the middle of the measured write.
  const writeBytes = fs.writeBytes;
  fs.writeBytes = (path, bytes, options) => (path === INDEX_CACHE_FILE ? fs.writeBytesKept(path, bytes, options) : writeBytes.call(fs, path, bytes, options));
  try {
    return await measuredCacheWrite(engine, fs);
  } finally {
    fs.writeBytes = writeBytes;
    if ((await fs.stat(INDEX_CACHE_FILE)) !== null) fs.copyKeptBytes(INDEX_CACHE_FILE);
  }
}

/** `longestCacheSlice`, with the cache file's bytes kept uncopied meanwhile. */
async function measuredCacheWrite(engine: VaultEngine, fs: MemoryVaultFs): Promise<number> {
  // Nothing else of the engine runs meanwhile: the library is full and no earlier cache write is under way.
  await engine.whenSearchReady();
  await engine.persistCache();
  engine.markCacheDirty();
  let last = performance.now();
  let longest = 0;
  let running = true;
  // A task of its own, as a page's frame would be, between the engine's (which yield through message channels).
  // Each turn's channel holds this function's scope, the engine with it, until its message
  // has arrived and the port is gone: both are waited for, so that a closed engine is out of
  // reach when this answers (else the warm opening runs beside it and its collections).
  let turnsAhead = 0;
  let drained: (() => void) | null = null;
  const later = (work: () => void) => {
    const channel = new MessageChannel();
    turnsAhead++;
    channel.port1.onmessage = () => {
      channel.port1.close();
      work();
      if (--turnsAhead === 0) drained?.();
    };
    channel.port2.postMessage(null);
  };
  const ticks: number[] = [];
  const waits: number[] = [];
  const tick = () => {
    // A turn after the write began is no longer the cache's.
    if (!running) return;
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (traceSlices) {
      ticks.push(now);
      waits.push(pageThreadWaited());
    }
    if (running) later(tick);
  };
  // The cache goes to the back end as bytes (as text by older engines).
  const writeText = fs.writeText;
  const writeBytes = fs.writeBytes;
  const reached = (path: string) => {
    if (path === INDEX_CACHE_FILE && running) {
      tick();
      running = false;
    }
  };
  fs.writeText = (path, text, options) => {
    reached(path);
    return writeText.call(fs, path, text, options);
  };
  fs.writeBytes = (path, bytes, options) => {
    reached(path);
    return writeBytes.call(fs, path, bytes, options);
  };
  const gcs: PerformanceEntry[] = [];
  const observer = traceSlices ? new PerformanceObserver((list) => gcs.push(...list.getEntries())) : null;
  observer?.observe({ entryTypes: ["gc"] });
  try {
    later(tick);
    last = performance.now();
    if (traceSlices) {
      ticks.push(last);
      waits.push(pageThreadWaited());
    }
    if (profileAllocations) await allocationProfiled("cache write", () => engine.persistCache());
    else await engine.persistCache();
  } finally {
    running = false;
    fs.writeText = writeText;
    fs.writeBytes = writeBytes;
  }
  if (turnsAhead > 0) await new Promise<void>((resolve) => (drained = resolve));
  // A closed port lets go of its handler only once the event loop has turned.
  await new Promise((resolve) => setTimeout(resolve, 0));
  if (observer !== null) {
    // The collector's entries arrive in a later task.
    await new Promise((resolve) => setTimeout(resolve, 50));
    observer.disconnect();
    printSlices(ticks, waits, gcs);
  }
  performance.clearMarks();
  return longest;
}

/** GC kinds as Node's performance entries number them. */
const GC_KINDS: Record<number, string> = { 1: "scavenge", 2: "mark-compact", 4: "incremental", 8: "weak callbacks" };

/** `--slices`: the longest slices of each cache write, with the collections and the engine's marks within each. */
const traceSlices = process.argv.includes("--slices");

/** `--allocations`: what each cache write allocates, by function (its slices then run longer). */
const profileAllocations = process.argv.includes("--allocations");

/**
 * How long the page's thread has waited for a CPU that other processes held, in
 * milliseconds (NaN where the system does not tell): on a loaded machine a
 * slice can be long for that alone.
 */
function pageThreadWaited(): number {
  try {
    // The thread's scheduler statistics: nanoseconds run, nanoseconds waited to run, time slices.
    return Number(readFileSync(`/proc/self/task/${process.pid}/schedstat`, "utf8").split(" ")[1]) / 1e6;
  } catch {
    return NaN;
  }
}

/**
 * The five longest stretches between `ticks`, each with the collections and
 * marks that fall in it and how long the page's thread waited for a CPU
 * meanwhile (`waits`, as `pageThreadWaited` answered at each tick).
 */
function printSlices(ticks: number[], waits: number[], gcs: PerformanceEntry[]): void {
  const gaps = ticks.slice(1).map((end, i) => [ticks[i]!, end, i] as const);
  const marks = performance.getEntriesByType("mark");
  // On a loaded machine, what the slices would be had the thread never waited for a CPU.
  const unwaited = Math.max(0, ...gaps.map(([start, end, i]) => end - start - (waits[i + 1]! - waits[i]!)));
  console.log(
    `# ${gaps.length} slices from ${ticks[0]!.toFixed(0)} ms on, ${gcs.length} collections (${gcs.reduce((sum, gc) => sum + gc.duration, 0).toFixed(0)} ms); longest less its waits for a CPU ${unwaited.toFixed(1)} ms`,
  );
  for (const [start, end, i] of [...gaps].sort((a, b) => b[1] - b[0] - (a[1] - a[0])).slice(0, 5)) {
    const inside = gcs.filter((gc) => gc.startTime < end && gc.startTime + gc.duration > start);
    const kinds = inside.map((gc) => `${GC_KINDS[(gc as unknown as { detail?: { kind: number } }).detail?.kind ?? 0] ?? "?"} ${gc.duration.toFixed(1)} at +${(gc.startTime - start).toFixed(1)}`);
    const named = marks.filter((mark) => mark.startTime >= start && mark.startTime <= end).map((mark) => `${mark.name.replace("corvane:", "")} +${(mark.startTime - start).toFixed(1)}`);
    const waited = waits[i + 1]! - waits[i]!;
    console.log(`#   ${(end - start).toFixed(1)} ms at +${(start - ticks[0]!).toFixed(0)} (waited ${waited.toFixed(1)} for a CPU): gc [${kinds.join(", ")}] marks [${named.join(", ")}]`);
  }
}

/** The page thread's CPU time of the cold opening of the vault measured last, in milliseconds. */
let coldPageCpu = NaN;

/** What the first engine of a run measures. */
interface FirstEngineFigures {
  cold: number;
  heap: number;
  search: number;
  switchMedian: number;
  renameTime: number;
  linkersBase: number;
  saveTime: number;
  parseTime: number;
  switchTyped: number;
  scanTyped: number;
  cacheSlice: number;
}

/**
 * Opens the vault cold and measures everything but the warm opening; the
 * engine is closed and out of reach when this answers, as a closed vault's is.
 */
async function firstEngine(fs: MemoryVaultFs, notePaths: string[], noteBytes: number): Promise<FirstEngineFigures> {
  gc();
  const heapBefore = process.memoryUsage().heapUsed;
  const [cold, engine] = await openEngine(fs);
  coldPageCpu = lastOpeningPageCpu;
  await engine.whenSearchReady();
  gc();
  const heapAfter = process.memoryUsage().heapUsed;
  console.log(`# cold open ${cold.toFixed(0)} ms, ${engine.allNotes().length} notes indexed`);
  if (openingsOnly) {
    await engine.close();
    return { cold, heap: NaN, search: NaN, switchMedian: NaN, renameTime: NaN, linkersBase: NaN, saveTime: NaN, parseTime: NaN, switchTyped: NaN, scanTyped: NaN, cacheSlice: NaN };
  }

  if (cacheWriteOnly) {
    const slices: number[] = [];
    for (let round = 0; round < 3; round++) {
      gc();
      slices.push(await longestCacheSlice(engine, fs));
      console.log(`# longest stretch without a yield while the index cache is made ${slices[round]!.toFixed(1)} ms`);
    }
    await engine.close();
    return { cold, heap: NaN, search: NaN, switchMedian: NaN, renameTime: NaN, linkersBase: NaN, saveTime: NaN, parseTime: NaN, switchTyped: NaN, scanTyped: NaN, cacheSlice: median(slices) };
  }

  const searchTimes: number[] = [];
  for (const query of SEARCH_QUERIES) {
    const runs: number[] = [];
    for (let round = 0; round < 3; round++) runs.push((await time(() => engine.search(query)))[0]);
    searchTimes.push(median(runs));
  }
  const switchTimes: number[] = [];
  for (const prefix of SWITCH_PREFIXES) {
    const runs: number[] = [];
    for (let round = 0; round < 3; round++) runs.push((await time(() => engine.quickSwitch(prefix)))[0]);
    switchTimes.push(median(runs));
  }
  console.log(`# search median ${median(searchTimes).toFixed(1)} ms, quick switcher median ${median(switchTimes).toFixed(1)} ms`);
  const [renameTime, linkersBase] = await renameHub(engine, fs, notePaths);
  console.log(`# rename with ${HUB_LINKERS} linkers ${renameTime.toFixed(1)} ms; reading and parsing the linkers ${linkersBase.toFixed(1)} ms`);
  const [saveTime, parseTime] = await saveLinkedNote(engine, notePaths);
  console.log(`# save of a note with ${SAVE_LINKS} links ${saveTime.toFixed(2)} ms; parsing it ${parseTime.toFixed(2)} ms`);
  const [switchTyped, scanTyped] = switchAgainstScan(engine, notePaths);
  console.log(`# quick switcher keystroke by keystroke ${switchTyped.toFixed(1)} ms; scanning the names ${scanTyped.toFixed(1)} ms`);
  gc();
  const cacheSlice = await longestCacheSlice(engine, fs);
  console.log(`# longest stretch without a yield while the index cache is made ${cacheSlice.toFixed(1)} ms`);
  await engine.close();
  return {
    cold,
    heap: (heapAfter - heapBefore) / noteBytes,
    search: median(searchTimes),
    switchMedian: median(switchTimes),
    renameTime,
    linkersBase,
    saveTime,
    parseTime,
    switchTyped,
    scanTyped,
    cacheSlice,
  };
}

async function run(notes: number, label: string): Promise<void> {
  const vault = generateVault({ notes, seed: 7 });
  const fs = new MemoryVaultFs(vault.files);
  const base = await baseline(fs, vault.notePaths);
  console.log(`# ${label}: ${notes} notes, ${(vault.noteBytes / 1048576).toFixed(1)} MiB of note text, baseline ${base.toFixed(0)} ms`);
  const { cold, heap, search, switchMedian, renameTime, linkersBase, saveTime, parseTime, switchTyped, scanTyped, cacheSlice } = await firstEngine(
    fs,
    vault.notePaths,
    vault.noteBytes,
  );

  const warmTimes: number[] = [];
  for (let round = 0; round < warmRounds; round++) {
    gc();
    const [elapsed, again] =
      profileTo === null
        ? await openEngine(fs)
        : await profiled(`warm open ${label} #${round + 1}`, `${profileTo}/warm-${label}${round > 0 ? `-${round + 1}` : ""}.cpuprofile`, () => openEngine(fs));
    warmTimes.push(elapsed);
    console.log(`# warm open ${elapsed.toFixed(0)} ms`);
    // Information beside the ratio below: a loaded machine starves the cold opening's workers far more than the warm page.
    console.log(`# page thread CPU, warm ÷ cold: ${(lastOpeningPageCpu / coldPageCpu).toFixed(2)}x`);
    await again.close();
  }
  const warm = median(warmTimes);

  figure(`engine-cold-open-${label}`, cold / base, 1.3);
  figure(`engine-warm-vs-cold-${label}`, warm / cold, 0.5);
  if (openingsOnly) return;
  if (cacheWriteOnly) {
    figure(`engine-cache-write-longest-slice-${label}`, cacheSlice / FRAME_MS, 1);
    return;
  }
  // Against reading and parsing every note: for information, the line above is the target.
  figure(`engine-warm-open-${label}`, warm / base, 0.4);
  figure(`engine-search-median-${label}`, search / base, 0.01);
  figure(`engine-switch-median-${label}`, switchMedian / base, 0.02);
  figure(`engine-switch-vs-scan-${label}`, switchTyped / scanTyped, 3);
  figure(`engine-heap-${label}`, heap, 6);
  figure(`engine-cache-write-longest-slice-${label}`, cacheSlice / FRAME_MS, 1);
  // The rename against reading and parsing only its linkers: the same figure at every vault size.
  figure(`engine-rename-500-linkers-${label}`, renameTime / linkersBase, 8);
  figure(`engine-rename-vs-open-${label}`, renameTime / base, 0.5);
  figure(`engine-save-200-links-${label}`, saveTime / parseTime, 4);
}

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
for (const notes of sizes.length > 0 ? sizes : [10_000, 50_000]) {
  await run(notes, notes % 1000 === 0 ? `${notes / 1000}k` : String(notes));
}
