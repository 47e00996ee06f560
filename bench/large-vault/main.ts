// Generated vaults of 50,000 and 100,000 notes on disk opened in the real
// window, cold and from the index cache, from a click on the vault's row to the
// workspace drawn; the frames in the 30 s after each opening (the cache write
// included); and the page's resident memory once it holds the large vault,
// against a window holding a vault of one note and the engine's heap in Node.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { Session } from "node:inspector/promises";
import { writeHeapSnapshot } from "node:v8";
import { join } from "node:path";
import { programPid, type DesktopApp } from "../../tests/desktop/support/app";
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";
import { PostingArena, TermPostings } from "../../web/vault-engine/src/termPostings";
import { nodeParsePool } from "../engine/parsePoolNode";
import { generateVault } from "../engine/vault";
import { windowOpen, type WindowOpen } from "../workspace/largeVault";
import { median, writeVaultOnce } from "../workspace/vaultOpening";

const SEED = 42;
/** Notes per folder of the generated vaults. */
const NOTES_PER_FOLDER = 200;
const DEFAULT_SIZES = [50_000, 100_000];
const ROUNDS_DEFAULT = 3;
const FRAME_GAP_MS = 50;
const CACHE_FILE = ".corvane/index-cache.json";
const TARGETS = { warmVsCold: 0.5, coldGrowth: 2.2, frame: 2.0, memory: 2.0 };

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? (process.argv[index + 1] ?? null) : null;
}

function figure(name: string, ratio: number, target: number): void {
  console.log(`${name}: ${ratio.toFixed(2)}x (target <= ${target.toFixed(2)}x)`);
}

function label(notes: number): string {
  return notes % 1000 === 0 ? `${notes / 1000}k` : String(notes);
}

/** The parent of every process, by id. */
function parents(): Map<number, { parent: number; name: string }> {
  const table = new Map<number, { parent: number; name: string }>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, "latin1");
      const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? "";
      const parent = Number(/^PPid:\s*(\d+)$/m.exec(status)?.[1] ?? -1);
      table.set(Number(entry), { parent, name });
    } catch {
      // a process that ended meanwhile
    }
  }
  return table;
}

/** The web processes the program of this window started (its page), by id. */
function pagePids(app: DesktopApp): number[] {
  const program = programPid(app.configHome);
  if (program === null) throw new Error("the program's process was not found");
  const table = parents();
  const descends = (pid: number): boolean => {
    for (let at = table.get(pid); at !== undefined; at = table.get(at.parent)) if (at.parent === program) return true;
    return false;
  };
  return [...table].filter(([pid, { name }]) => name.startsWith("WebKitWebProces") && descends(pid)).map(([pid]) => pid);
}

/**
 * The page's memory map: its mappings, and how long reading its smaps takes.
 * WebKit's memory check reads that file on the page's thread now and then;
 * the kernel's work for it grows with the pages and mappings the page holds,
 * and the read is the same from here.
 */
function pageMapCost(app: DesktopApp): string {
  return pagePids(app)
    .map((pid) => {
      const mappings = readFileSync(`/proc/${pid}/maps`, "latin1").split("\n").length - 1;
      const started = performance.now();
      const smaps = readFileSync(`/proc/${pid}/smaps`, "latin1");
      const took = performance.now() - started;
      const status = readFileSync(`/proc/${pid}/status`, "latin1");
      const field = (name: string) => /^(\w+):\s*(.*)$/m.exec(status.slice(status.indexOf(`\n${name}:`) + 1))?.[2] ?? "?";
      // The largest mappings' resident sizes, to tell the heaps from the rest.
      // With each, the room it reserves: the script engine's cage for typed arrays reserves tens of gigabytes, its heap's regions far less.
      const largest = [...smaps.matchAll(/^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+ *(.*)\n(?:.*\n)*?Rss:\s+(\d+) kB/gm)]
        .map((match) => [Number(match[4]) >> 10, match[3] || "anon", Number((BigInt(`0x${match[2]}`) - BigInt(`0x${match[1]}`)) >> 20n)] as const)
        .sort((a, b) => b[0] - a[0])
        .slice(0, 8)
        .map(([mib, name, reserved]) => `${mib} MiB ${name} (of ${reserved} MiB)`);
      // Pages given back lazily (MADV_FREE) still count as resident until the kernel wants them: how many, if any.
      const lazyFree = /^LazyFree:\s*(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "latin1"))?.[1] ?? "?";
      return (
        `${mappings} mappings, its smaps read in ${took.toFixed(0)} ms; threads ${field("Threads")}, ` +
        `anonymous ${field("RssAnon")} (given back lazily ${lazyFree} kB), files ${field("RssFile")}; largest mappings ${largest.join(", ")}`
      );
    })
    .join("; ");
}

/** The resident memory, in bytes, of the web processes the program of this window started (its page). */
function pageResidentBytes(app: DesktopApp): number {
  const pids = pagePids(app);
  if (pids.length === 0) throw new Error("the page's web process was not found");
  let bytes = 0;
  for (const pid of pids) {
    const status = readFileSync(`/proc/${pid}/status`, "latin1");
    bytes += Number(/^VmRSS:\s*(\d+) kB$/m.exec(status)?.[1] ?? 0) * 1024;
  }
  return bytes;
}

/**
 * The background fill's long steps and slices (its measures), and the stages
 * it went through (its marks), in ms after the workspace was drawn.
 */
const FILL_TIMELINE = `
  const drawnAt = window.__benchOpen.drawnAt;
  const at = (entry) => Math.round(entry.startTime - drawnAt);
  const named = (entry) => entry.name.startsWith("corvane:fill-");
  return {
    stages: performance.getEntriesByType("mark").filter(named).map((entry) => entry.name.slice(8) + " " + at(entry)),
    long: performance.getEntriesByType("measure").filter(named).map((entry) => [entry.name.slice(13), at(entry), Math.round(entry.duration)]),
  };
`;

/** Whether the opening's background fill (link resolutions, the full-text library) has finished in the page. */
const FILL_DONE = "return performance.getEntriesByName('corvane:fill-done').length > 0;";

/** How long `--after-fill` waits for the background fill to end. */
const FILL_WAIT_MS = 300_000;

/** The page's time since the workspace was drawn, in ms. */
const SINCE_DRAWN = "return Math.round(performance.now() - window.__benchOpen.drawnAt);";

/**
 * What JavaScriptCore's collections in the page said (run with JSC_logGC=1:
 * the web process writes them to its error output, which the driver keeps):
 * for the page's own heap (the largest) and its workers', how large the heap
 * had grown when a collection began and what was left after the last one.
 */
function collectionSummary(app: DesktopApp): string {
  const log = app.session.server.log.join("");
  const heaps = new Map<string, { collections: number; largest: number; last: number | null; lastKind: string }>();
  const heap = (id: string) => heaps.get(id) ?? heaps.set(id, { collections: 0, largest: 0, last: null, lastKind: "" }).get(id)!;
  for (const match of log.matchAll(/GC<(0x[0-9a-f]+)>: START \w+ (\d+)kb => (\w+)/g)) {
    const at = heap(match[1]!);
    at.collections++;
    at.largest = Math.max(at.largest, Number(match[2]) / 1024);
    at.lastKind = match[3]!;
  }
  for (const match of log.matchAll(/GC<(0x[0-9a-f]+)>:[^[]*?=> (\d+)kb, p=/g)) heap(match[1]!).last = Number(match[2]) / 1024;
  const [own, ...workers] = [...heaps.values()].filter((at) => at.collections > 0).sort((a, b) => b.largest - a.largest);
  if (own === undefined) return "none logged";
  const workersLargest = workers.reduce((sum, at) => sum + at.largest, 0);
  return (
    `the page's heap ${own.collections} collections, ${own.largest.toFixed(0)} MiB at most when one began, ` +
    `${own.last?.toFixed(0) ?? "?"} MiB after the last (${own.lastKind}); ${workers.length} workers' heaps, ` +
    `${workersLargest.toFixed(0)} MiB at most together`
  );
}

/** How often the page's resident memory is sampled while it opens and is watched, as information. */
const RESIDENT_SAMPLE_MS = 250;

/** The resident memory, in bytes, of every web process this benchmark's programs started. */
function ownPagesResident(): number {
  const table = parents();
  let bytes = 0;
  for (const [pid, { name }] of table) {
    if (!name.startsWith("WebKitWebProces")) continue;
    let ours = false;
    for (let at = table.get(pid); at !== undefined && !ours; at = table.get(at.parent)) ours = at.parent === process.pid;
    if (!ours) continue;
    try {
      bytes += Number(/^VmRSS:\s*(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, "latin1"))?.[1] ?? 0) * 1024;
    } catch {
      // a process that ended meanwhile
    }
  }
  return bytes;
}

/**
 * Samples the page's resident memory until stopped: the highest it reached
 * and when, and a sample a second, to tell when the memory the row measures
 * was taken (the page's allocators keep what they once held).
 */
function sampleResident(): () => string {
  const started = performance.now();
  const samples: [number, number][] = [];
  let highest: [number, number] = [0, 0];
  const timer = setInterval(() => {
    const mib = Math.round(ownPagesResident() / 1048576);
    const at = Math.round(performance.now() - started);
    if (mib > highest[1]) highest = [at, mib];
    if (samples.length === 0 || at - samples[samples.length - 1]![0] >= 1000) samples.push([at, mib]);
  }, RESIDENT_SAMPLE_MS);
  return () => {
    clearInterval(timer);
    return `highest ${highest[1]} MiB at ${highest[0]} ms after the window started; each second (ms, MiB): ${JSON.stringify(samples)}`;
  };
}

/** One window opening of `folder` and the page's resident memory at the end of its watch. */
async function openAndMeasure(folder: string, name: string, copies: { carryIn?: string; carryOut?: string }): Promise<WindowOpen & { resident: number }> {
  let resident = 0;
  let filled = false;
  let mapCost = "";
  let measuredAt = 0;
  let fill: { stages: string[]; long: [string, number, number][] } = { stages: [], long: [] };
  let afterFill = "";
  // --gc-log DIR has the page log its collections (the program and its web process take the environment along).
  if (textOption("gc-log") !== null) process.env.JSC_logGC ??= "1";
  const gcLogged = process.env.JSC_logGC !== undefined && process.env.JSC_logGC !== "0";
  const sampling = process.argv.includes("--resident-timeline") ? sampleResident() : null;
  let timeline = "";
  const opened = await windowOpen(folder, name, copies, false, async (app) => {
    resident = pageResidentBytes(app);
    timeline = sampling?.() ?? "";
    measuredAt = await app.execute<number>(SINCE_DRAWN);
    filled = await app.execute<boolean>(FILL_DONE);
    mapCost = pageMapCost(app);
    if (gcLogged) console.log(`#   JavaScriptCore's collections when measured: ${collectionSummary(app)}`);
    fill = await app.execute(FILL_TIMELINE);
    // --gc-log DIR: the page's whole error output (with JSC_logGC=1, its collections) kept in DIR, one file per opening.
    const gcLogDir = textOption("gc-log");
    const keepLog = () => {
      if (gcLogDir !== null) {
        mkdirSync(gcLogDir, { recursive: true });
        writeFileSync(join(gcLogDir, `${name.replaceAll(" ", "-")}.log`), app.session.server.log.join(""));
      }
    };
    // --after-fill: the same measure again once the fill has ended, as information (the row keeps the first).
    if (process.argv.includes("--after-fill") && !filled) {
      const until = Date.now() + FILL_WAIT_MS;
      while (!(await app.execute<boolean>(FILL_DONE)) && Date.now() < until) await new Promise((done) => setTimeout(done, 1000));
      const done = await app.execute<boolean>(FILL_DONE);
      afterFill =
        `page resident memory ${(pageResidentBytes(app) / 1048576).toFixed(0)} MiB ${await app.execute<number>(SINCE_DRAWN)} ms after drawn ` +
        `(background fill ${done ? "done" : "still running"}); page's memory map: ${pageMapCost(app)}`;
      if (gcLogged) afterFill += `; JavaScriptCore's collections: ${collectionSummary(app)}`;
      fill = await app.execute(FILL_TIMELINE);
    }
    keepLog();
  });
  console.log(`#   background fill's stages (ms after drawn): ${fill.stages.join(", ")}`);
  console.log(`#   its steps and slices of 20 ms or more (what, ms after drawn, ms): ${JSON.stringify(fill.long.slice(0, 200))}`);
  console.log(`#   page's memory map: ${mapCost}`);
  // The engine in Node is measured with its library filled; a large vault's page is measured while its fill still runs.
  console.log(`#   page resident memory ${(resident / 1048576).toFixed(0)} MiB ${measuredAt} ms after drawn (background fill ${filled ? "done" : "still running"})`);
  if (afterFill !== "") console.log(`#   once the fill has ended: ${afterFill}`);
  if (timeline !== "") console.log(`#   page resident memory over time: ${timeline}`);
  return { ...opened, resident };
}

/**
 * The bytes of the engine's own files in `fs` (what it wrote under `.corvane/`,
 * the index cache among them), which the in-memory files hold as typed arrays.
 * Counted by their sizes: a snapshot of the files gives those that decode as
 * text as strings, and so had the index cache left in the engine's count.
 */
async function writtenBytes(fs: MemoryVaultFs): Promise<number> {
  if ((await fs.stat(".corvane")) === null) return 0;
  let bytes = 0;
  for (const entry of await fs.list(".corvane", { recursive: true })) if (entry.kind === "file") bytes += entry.size;
  return bytes;
}

/**
 * What the full-text library's postings take: the postings held, the places
 * their runs hold, and those handed back and not yet handed out again. Counted
 * by watching the arenas and postings of this process as they are used.
 */
const census = { arenas: new Set<PostingArena>(), postings: 0, lists: 0, single: 0 };

/** Counts the arenas of this process's libraries as they are used (their blocks are typed arrays outside the heap). */
function watchArenas(): void {
  const arenaTake = PostingArena.prototype.take;
  PostingArena.prototype.take = function (this: PostingArena, sizeClass: number) {
    census.arenas.add(this);
    return arenaTake.call(this, sizeClass);
  };
}

/** The bytes of the postings' blocks of the arenas watched. */
function arenaBytes(): number {
  let bytes = 0;
  for (const arena of census.arenas) bytes += arena.usage().bytes;
  return bytes;
}

function watchPostings(): void {
  watchArenas();
  type Counted = { insertAt(at: number, code: number): void; delete(id: number): boolean; release(): void; size: number };
  const prototype = TermPostings.prototype as unknown as Counted;
  const { insertAt, delete: remove, release } = prototype;
  prototype.insertAt = function (this: Counted, at: number, code: number) {
    census.postings++;
    if (this.size === 0) census.lists++;
    insertAt.call(this, at, code);
  };
  prototype.delete = function (this: Counted, id: number) {
    const removed = remove.call(this, id);
    if (removed) census.postings--;
    return removed;
  };
  prototype.release = function (this: Counted) {
    census.postings -= this.size;
    release.call(this);
  };
}

function postingCensus(): string {
  let blocks = 0;
  let blockBytes = 0;
  let slots = 0;
  let freeSlots = 0;
  let slotBytes = 0;
  for (const arena of census.arenas) {
    const usage = arena.usage();
    blocks += usage.blocks;
    blockBytes += usage.bytes;
    slots += usage.slots;
    freeSlots += usage.freeSlots;
    slotBytes = usage.bytes / usage.slots;
  }
  const mib = (count: number) => `${((count * slotBytes) / 1048576).toFixed(0)} MiB`;
  const held = slots - freeSlots;
  return (
    `${blocks} blocks, ${(blockBytes / 1048576).toFixed(0)} MiB; ${census.postings} postings (${mib(census.postings)}) in ${census.lists} lists made, ` +
    `runs' slack ${mib(held - census.postings)}, handed back and not yet reused ${mib(freeSlots)}`
  );
}

/** What the engine holds in Node for a vault, in bytes. */
interface EngineMemory {
  /** Its heap once it has opened the vault and filled its library. */
  heap: number;
  /** Its heap once the opening is done, before the background fill. */
  openedHeap: number;
  /** The typed arrays it holds outside the heap once its library is filled (the postings' blocks), the files it wrote left out. */
  arrays: number;
  /** Of those, the library's postings' blocks. */
  postings: number;
}

/** What the engine holds once it has opened the vault's files in Node with its parse pool and filled its library. */
async function engineMemory(folder: string): Promise<EngineMemory> {
  const files = new Map<string, Uint8Array>();
  const walk = (relative: string) => {
    for (const entry of readdirSync(join(folder, relative), { withFileTypes: true })) {
      const path = relative === "" ? entry.name : `${relative}/${entry.name}`;
      if (path === ".corvane") continue;
      if (entry.isDirectory()) walk(path);
      else files.set(path, new Uint8Array(readFileSync(join(folder, path))));
    }
  };
  walk("");
  // The files are held as bytes outside the heap: the engine's texts are its own copies.
  const fs = new MemoryVaultFs(files);
  const gc = (globalThis as { gc?: () => void }).gc;
  const usage = () => {
    gc?.();
    return process.memoryUsage();
  };
  const before = usage();
  const pool = nodeParsePool();
  const engine = createVaultEngine({ fs, name: "Bench vault", parsePool: pool });
  await engine.open();
  const opened = usage();
  await engine.whenSearchReady();
  const after = usage();
  const arrays = after.arrayBuffers - before.arrayBuffers - (await writtenBytes(fs));
  const postings = arenaBytes();
  if (process.argv.includes("--engine-only")) {
    console.log(`# the library's postings: ${postingCensus()}; the engine's files written ${((await writtenBytes(fs)) / 1048576).toFixed(0)} MiB (left out)`);
    // A plain cache write's buffer is kept a minute for the next write: what is left once it has gone.
    await new Promise((resolve) => setTimeout(resolve, 61_000));
    const later = usage().arrayBuffers - before.arrayBuffers - (await writtenBytes(fs));
    // --heap-snapshot DIR: the engine's heap written there as it stands now, to tell what holds its typed arrays.
    const snapshots = textOption("heap-snapshot");
    if (snapshots !== null) console.log(`# heap snapshot written to ${writeHeapSnapshot(join(snapshots, `engine-${files.size}.heapsnapshot`))}`);
    console.log(`# typed arrays a minute later (a plain cache write's kept buffer let go): ${(later / 1048576).toFixed(0)} MiB`);
  }
  await engine.close();
  // --alloc-profile: what a second opening of the same files (from the cache the first wrote) allocates up to its library filled, by site.
  if (process.argv.includes("--alloc-profile")) await allocationProfile(fs, pool);
  pool.close();
  return { heap: after.heapUsed - before.heapUsed, openedHeap: opened.heapUsed - before.heapUsed, arrays, postings };
}

/**
 * The bytes allocated by a warm opening and its fill, dead or alive, by the
 * function that allocated them (V8's sampling heap profiler, collected objects
 * kept): the churn that makes a page's collector let its heap grow.
 */
async function allocationProfile(fs: MemoryVaultFs, pool: ReturnType<typeof nodeParsePool>): Promise<void> {
  const session = new Session();
  session.connect();
  await session.post("HeapProfiler.startSampling", {
    samplingInterval: 64 * 1024,
    includeObjectsCollectedByMajorGC: true,
    includeObjectsCollectedByMinorGC: true,
  } as never);
  const engine = createVaultEngine({ fs, name: "Bench vault", parsePool: pool });
  await engine.open();
  await engine.whenSearchReady();
  const { profile } = (await session.post("HeapProfiler.stopSampling")) as {
    profile: { head: ProfileNode };
  };
  // With --heap-snapshot DIR, the warm engine's heap too, its fill done.
  const snapshots = textOption("heap-snapshot");
  if (snapshots !== null) {
    (globalThis as { gc?: () => void }).gc?.();
    console.log(`# warm heap snapshot written to ${writeHeapSnapshot(join(snapshots, "engine-warm.heapsnapshot"))}`);
  }
  await engine.close();
  session.disconnect();
  type ProfileNode = { callFrame: { functionName: string; url: string; lineNumber: number }; selfSize: number; children: ProfileNode[] };
  const bySite = new Map<string, number>();
  let total = 0;
  const walk = (node: ProfileNode, caller: string) => {
    const frame = node.callFrame;
    const site = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}`;
    if (node.selfSize > 0) {
      const key = `${site} <- ${caller}`;
      bySite.set(key, (bySite.get(key) ?? 0) + node.selfSize);
      total += node.selfSize;
    }
    for (const child of node.children) walk(child, site);
  };
  walk(profile.head, "");
  console.log(`# a warm opening and its fill allocated ${(total / 1048576).toFixed(0)} MiB (sampled); the largest sites:`);
  for (const [site, bytes] of [...bySite].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(`#   ${(bytes / 1048576).toFixed(1)} MiB ${site}`);
}

async function main(): Promise<void> {
  // --engine-only: the engine's memory in Node for each size (its postings counted), no window.
  if (process.argv.includes("--engine-only")) {
    watchPostings();
    const kept = textOption("vault-dir");
    const scratch = kept ?? mkdtempSync(join(tmpdir(), "corvane-bench-large-"));
    try {
      for (const notes of (textOption("sizes") ?? DEFAULT_SIZES.join(",")).split(",").map(Number)) {
        const folder = join(scratch, `Bench vault ${label(notes)}`);
        writeVaultOnce(folder, () => generateVault({ notes, seed: SEED, folders: Math.ceil(notes / NOTES_PER_FOLDER) }).files);
        census.arenas.clear();
        census.postings = census.lists = 0;
        const engine = await engineMemory(folder);
        const mib = (bytes: number) => `${(bytes / 1048576).toFixed(0)} MiB`;
        console.log(`# ${label(notes)}: the engine's heap ${mib(engine.heap)} (${mib(engine.openedHeap)} once opened); typed arrays ${mib(engine.arrays)}`);
      }
    } finally {
      if (!kept) rmSync(scratch, { recursive: true, force: true });
    }
    return;
  }
  // --only-100k: the 100,000-note vault alone, one round unless --rounds says otherwise.
  const only100k = process.argv.includes("--only-100k");
  const sizes = (textOption("sizes") ?? (only100k ? "100000" : DEFAULT_SIZES.join(",")))
    .split(",")
    .map(Number)
    .filter((notes) => notes > 0);
  const rounds = Number(textOption("rounds") ?? (only100k ? 1 : ROUNDS_DEFAULT));
  // --warm-only (with --vault-dir): where an earlier run left a vault's index cache and answer copies, only its warm opening is measured.
  const warmOnly = process.argv.includes("--warm-only");
  const kept = textOption("vault-dir");
  const scratch = kept ?? mkdtempSync(join(tmpdir(), "corvane-bench-large-"));
  const folders = new Map<number, string>();
  try {
    for (const notes of sizes) {
      const folder = join(scratch, `Bench vault ${label(notes)}`);
      console.log(`generating ${notes} notes`);
      writeVaultOnce(folder, () => generateVault({ notes, seed: SEED, folders: Math.ceil(notes / NOTES_PER_FOLDER) }).files);
      folders.set(notes, folder);
    }
    const oneNote = join(scratch, "One note");
    mkdirSync(oneNote, { recursive: true });
    writeFileSync(join(oneNote, "Welcome.md"), "# Welcome\n\nOne note.\n");

    const cold = new Map<number, number[]>(sizes.map((notes) => [notes, []]));
    const warm = new Map<number, number[]>(sizes.map((notes) => [notes, []]));
    const frames = new Map<number, number[]>(sizes.map((notes) => [notes, []]));
    const resident = new Map<number, number[]>(sizes.map((notes) => [notes, []]));
    const oneNoteResident: number[] = [];
    for (let round = 1; round <= rounds; round++) {
      oneNoteResident.push((await openAndMeasure(oneNote, `round ${round} one note`, {})).resident);
      for (const notes of sizes) {
        const folder = folders.get(notes)!;
        const copies = join(scratch, `answer-copies-${label(notes)}`);
        const reuse = warmOnly && existsSync(join(folder, CACHE_FILE)) && existsSync(copies);
        if (!reuse) rmSync(join(folder, CACHE_FILE), { force: true });
        const first = reuse ? null : await openAndMeasure(folder, `round ${round} ${label(notes)} cold`, { carryOut: copies });
        const second = await openAndMeasure(folder, `round ${round} ${label(notes)} warm`, { carryIn: copies });
        if (first !== null) cold.get(notes)!.push(first.took);
        warm.get(notes)!.push(second.took);
        // Each round's longest gap and largest memory are the larger of its two openings'.
        frames.get(notes)!.push(Math.max(first?.longestGap ?? 0, second.longestGap));
        resident.get(notes)!.push(Math.max(first?.resident ?? 0, second.resident));
      }
    }
    const largest = Math.max(...sizes);
    census.arenas.clear();
    watchArenas();
    const engine = await engineMemory(folders.get(largest)!);
    const heap = engine.heap;
    const mib = (bytes: number) => `${(bytes / 1048576).toFixed(0)} MiB`;
    console.log(
      `# the engine's heap in Node for ${label(largest)} notes: ${mib(heap)} (${mib(engine.openedHeap)} once opened, before the background fill); ` +
        `typed arrays outside the heap ${mib(engine.arrays)}`,
    );
    // What else those typed arrays hold is mostly a plain cache write's buffer, which an engine with no compressor (this
    // one in Node) keeps a minute for the next write, and swings with how far that write had come: the page's writes
    // are compressed as they are made, in pieces, and keep no such buffer.
    console.log(
      `#   of which the library's postings ${mib(engine.postings)}; the rest ${mib(engine.arrays - engine.postings)} ` +
        `(a plain cache write's buffer, kept for the next write where no compressor takes the cache, as in Node)`,
    );
    for (const notes of sizes) {
      console.log(
        `# ${label(notes)}: cold ${cold.get(notes)!.length > 0 ? `${median(cold.get(notes)!).toFixed(0)} ms` : "not measured"}, warm ${median(warm.get(notes)!).toFixed(0)} ms, ` +
          `longest frame ${median(frames.get(notes)!).toFixed(0)} ms, page resident ${(median(resident.get(notes)!) / 1048576).toFixed(0)} MiB ` +
          `(one note: ${(median(oneNoteResident) / 1048576).toFixed(0)} MiB)`,
      );
    }
    const coldMeasured = sizes.filter((notes) => cold.get(notes)!.length > 0);
    for (const notes of coldMeasured) figure(`window-warm-vs-cold-${label(notes)}`, median(warm.get(notes)!) / median(cold.get(notes)!), TARGETS.warmVsCold);
    if (coldMeasured.includes(50_000) && coldMeasured.includes(100_000)) {
      figure("window-cold-100k-vs-50k", median(cold.get(100_000)!) / median(cold.get(50_000)!), TARGETS.coldGrowth);
    }
    figure(`window-longest-frame-${label(largest)}`, median(frames.get(largest)!) / FRAME_GAP_MS, TARGETS.frame);
    const grown = median(resident.get(largest)!) - median(oneNoteResident);
    figure(`window-memory-${label(largest)}`, grown / heap, TARGETS.memory);
    // The page's resident memory holds the typed arrays too: the same growth against all the engine holds in Node.
    console.log(`# the page's growth against the engine's heap and typed arrays in Node: ${(grown / (heap + engine.arrays)).toFixed(2)}x`);
  } finally {
    if (!kept) rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
