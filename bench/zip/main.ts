// Imports and restores a 200 MB archive of ordinary files into a folder on
// disk and reports the peak memory the work adds beyond the archive's own
// bytes. Each measurement runs in a fresh process (`--measure import|restore`),
// so one run's garbage never counts against the other.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Emitter } from "../../web/shared-types/src/index";
import { buildZip, createBackup, importZip, restoreBackup, type ArchiveEngine } from "../../web/vault-engine/src/zip/index";
import { diskVault } from "./diskVault";

const MEGABYTE = 1024 * 1024;
const FILE_MEGABYTES = 2;
/** Peak memory added by the work, over the archive's size: holding every inflated file at once adds about 1.4x here; one file at a time adds the collector's slack. */
const PEAK_TARGET = 0.5;
/**
 * A backup holds the archive it builds twice at its end (the written pieces and
 * the one buffer they are joined into); reading every file first added the
 * vault's whole content on top of that.
 */
const BACKUP_PEAK_TARGET = 2.5;

/** Text that deflates about three to one, like notes; seeded so every run builds the same archive. */
function noteBytes(size: number, seed: number): Uint8Array {
  const words = ["vault", "note", "link", "tag", "the", "of", "and", "meeting", "project", "idea", "draft", "review"];
  const bytes = new Uint8Array(size);
  let state = seed;
  let at = 0;
  while (at < size) {
    state = (state * 1103515245 + 12345) >>> 0;
    const word = words[state % words.length] + ((state >>> 8) % 7 === 0 ? "\n" : " ") + String.fromCharCode(97 + ((state >>> 12) % 26));
    for (let index = 0; index < word.length && at < size; index++) bytes[at++] = word.charCodeAt(index);
  }
  return bytes;
}

/** Bytes that do not compress, like pictures. */
function pictureBytes(size: number, seed: number): Uint8Array {
  const bytes = new Uint8Array(size);
  let state = seed;
  for (let index = 0; index < size; index++) {
    state = (state * 1664525 + 1013904223) >>> 0;
    bytes[index] = state >>> 24;
  }
  return bytes;
}

/** About 200 MB of archive: pictures stored as they are, notes deflated. */
const PICTURES = 99;
const NOTES = 30;

async function makeArchive(path: string): Promise<number> {
  const size = FILE_MEGABYTES * MEGABYTE;
  const files = [
    ...Array.from({ length: NOTES }, (_, index) => ({ path: `Notes/${index % 5}/note-${index}.md`, data: noteBytes(size, index + 1) })),
    ...Array.from({ length: PICTURES }, (_, index) => ({ path: `Pictures/picture-${index}.jpg`, data: pictureBytes(size, index + 1) })),
  ];
  const archive = await buildZip(files);
  writeFileSync(path, archive);
  return files.length;
}

function benchEngine(root: string): ArchiveEngine {
  return {
    name: "Bench",
    fs: diskVault(root),
    zipLimits: null,
    events: new Emitter(),
    snapshots: { take: async () => undefined },
    now: () => Date.now(),
    lock: (operation) => operation(),
    isHidden: (path) => path.split("/").some((segment) => segment.startsWith(".")),
    freeName: async (folder, name) => (folder === "" ? name : `${folder}/${name}`),
    reconcileOne: async () => undefined,
    markChanged: () => undefined,
    markCacheDirty: () => undefined,
    loadConfigFiles: async () => undefined,
    allNotes: () => [],
    getOutgoingLinks: () => [],
  } as ArchiveEngine;
}

const residentBytes = (): number => process.memoryUsage().rss;
/**
 * The process's peak resident memory since it started. The kernel's
 * high-water mark is read from /proc: the resource-usage figure carries the
 * parent's peak over into a spawned child.
 */
function peakResidentBytes(): number {
  const match = /^VmHWM:\s+(\d+) kB$/m.exec(readFileSync("/proc/self/status", "utf8"));
  if (!match) throw new Error("no VmHWM in /proc/self/status");
  return Number(match[1]) * 1024;
}

/** In the child: loads the archive, then imports or restores it and prints the added peak in bytes. */
async function measure(kind: string, archivePath: string, root: string): Promise<void> {
  // A view of the read buffer, not a copy: the copy would raise the peak before the work starts.
  const buffer = readFileSync(archivePath);
  const archive = new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.length);
  const collect = (globalThis as { gc?: () => void }).gc ?? ((): void => {});
  collect();
  const before = Math.max(residentBytes(), peakResidentBytes());
  const engine = benchEngine(root);
  let written: number;
  if (kind === "import") written = (await importZip(engine, archive, "Bench archive", { destination: "Imported" })).copied;
  else if (kind === "restore") written = (await restoreBackup(engine, archive, { mode: "subfolder" })).restored;
  else written = (await createBackup(engine)).fileCount;
  console.log(JSON.stringify({ added: peakResidentBytes() - before, before, written }));
}

async function main(): Promise<void> {
  const at = process.argv.indexOf("--measure");
  if (at >= 0) return measure(process.argv[at + 1], process.argv[at + 2], process.argv[at + 3]);
  const work = mkdtempSync(join(tmpdir(), "corvane-zip-bench-"));
  try {
    const archivePath = join(work, "archive.zip");
    const fileCount = await makeArchive(archivePath);
    const archiveBytes = readFileSync(archivePath).length;
    console.log(`archive: ${(archiveBytes / MEGABYTE).toFixed(0)} MB, ${fileCount} files of ${FILE_MEGABYTES} MB`);
    // The backup reads the files the import wrote: an archive of the same size built from disk.
    for (const kind of ["import", "restore", "backup"]) {
      const root = join(work, kind === "backup" ? "import" : kind);
      spawnSync("mkdir", ["-p", root]);
      const child = spawnSync(process.execPath, ["--expose-gc", process.argv[1], "--measure", kind, archivePath, root], { encoding: "utf8" });
      if (child.status !== 0) throw new Error(`${kind} failed: ${child.stderr}`);
      const { added, before, written } = JSON.parse(child.stdout.trim().split("\n").pop()!) as { added: number; before: number; written: number };
      if (written !== fileCount) throw new Error(`${kind} wrote ${written} of ${fileCount} files`);
      console.log(`${kind}: ${written} files; peak memory ${(added / MEGABYTE).toFixed(0)} MB above the ${(before / MEGABYTE).toFixed(0)} MB with the archive loaded`);
      const target = kind === "backup" ? BACKUP_PEAK_TARGET : PEAK_TARGET;
      console.log(`zip-${kind}-peak-memory: ${(added / archiveBytes).toFixed(2)}x (target <= ${target.toFixed(2)}x)`);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
