import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildZip, dosDateTime, planZipImport, readZipCentralDir } from "../src/zip/index";

const MiB = 1024 * 1024;
const encode = (value: string) => new TextEncoder().encode(value);

function hasUnzip(): boolean {
  try {
    execFileSync("unzip", ["-v"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

describe("buildZip", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("stores compressed formats and deflates everything else, by extension in any case", async () => {
    const names = ["a.md", "b.PNG", "c.pdf", "d.txt", "e.woff2", "f.canvas", "g.Docx", "noext"];
    const archive = await buildZip(names.map((path) => ({ path, data: encode(`content of ${path} `.repeat(50)) })));
    const methods = Object.fromEntries(readZipCentralDir(archive).map((entry) => [entry.name, entry.method]));
    expect(methods).toEqual({ "a.md": 8, "b.PNG": 0, "c.pdf": 0, "d.txt": 8, "e.woff2": 0, "f.canvas": 8, "g.Docx": 0, noext: 8 });
  });

  it("keeps times the DOS format can carry and leaves the rest to the library's default", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 0, 2, 3, 4, 6));
    const inRange = new Date(2023, 6, 1, 12, 34, 57, 600).getTime();
    const archive = await buildZip([
      { path: "kept.md", data: encode("a"), mtimeMs: inRange },
      { path: "early.md", data: encode("b"), mtimeMs: new Date(1975, 5, 1).getTime() },
      { path: "late.md", data: encode("c"), mtimeMs: new Date(2150, 5, 1).getTime() },
      { path: "none.md", data: encode("d") },
    ]);
    const times = Object.fromEntries(
      readZipCentralDir(archive).map((entry) => [entry.name, dosDateTime(entry.dosTime, entry.dosDate)]),
    );
    const fallback = new Date(2025, 0, 2, 3, 4, 6).getTime();
    expect(times).toEqual({
      "kept.md": new Date(2023, 6, 1, 12, 34, 56).getTime(),
      "early.md": fallback,
      "late.md": fallback,
      "none.md": fallback,
    });
  });

  it("writes empty folders as entries with a trailing slash and no data", async () => {
    const archive = await buildZip([{ path: "full/a.md", data: encode("a") }], ["empty", "full/inner"]);
    const folders = readZipCentralDir(archive).filter((entry) => entry.name.endsWith("/"));
    expect(folders.map((entry) => [entry.name, entry.uncompSize, entry.compSize])).toEqual([
      ["empty/", 0, 0],
      ["full/inner/", 0, 0],
    ]);
    const plan = await planZipImport(archive);
    expect(plan.dirs).toEqual(["empty", "full/inner"]);
    expect(plan.files.map((file) => file.path)).toEqual(["full/a.md"]);
  });

  it("round-trips names and bytes through the reader", async () => {
    const binary = new Uint8Array(70_000).map((_, index) => (index * 31 + (index >> 7)) & 0xff);
    const files = [
      { path: "Ünïcode/日本語 note.md", data: encode("# こんにちは\n") },
      { path: "pictures/photo.jpg", data: binary },
      { path: "__proto__/constructor.md", data: encode("plain names") },
      { path: "2024/01.md", data: new Uint8Array(0) },
    ];
    const plan = await planZipImport(await buildZip(files));
    expect(plan.files.map((file) => [file.path, Buffer.from(file.read()).toString("hex")])).toEqual(
      files.map((file) => [file.path, Buffer.from(file.data).toString("hex")]),
    );
  });

  it("reads sources as the archive reaches them, never more than sixteen ahead, into the same archive", async () => {
    const files = Array.from({ length: 40 }, (_, index) => ({ path: `n${index}.md`, data: encode(`note ${index} `.repeat(20)), mtimeMs: new Date(2024, 2, 5, 14, 0, 0).getTime() }));
    let started = 0;
    let release: () => void = () => undefined;
    const gate = new Promise<void>((done) => (release = done));
    const building = buildZip(
      files.map((file) => ({
        path: file.path,
        mtimeMs: file.mtimeMs,
        read: async () => {
          started++;
          await gate;
          return file.data;
        },
      })),
    );
    await new Promise((done) => setTimeout(done, 20));
    // The file the archive waits for and the sixteen after it.
    expect(started).toBe(17);
    release();
    expect(Buffer.from(await building).equals(await buildZip(files))).toBe(true);
    expect(started).toBe(40);

    const failing = buildZip([files[0], { path: "gone.md", read: () => Promise.reject(new Error("gone")) }, files[1]]);
    await expect(failing).rejects.toThrow("gone");
  });

  it("stores a large file that deflates past the reader's ratio, so the archive reads back", async () => {
    const zeros = new Uint8Array(5 * MiB);
    const archive = await buildZip([{ path: "log.txt", data: zeros }]);
    const [entry] = readZipCentralDir(archive);
    expect(entry.method).toBe(0);
    const plan = await planZipImport(archive);
    expect(plan.files[0].read().length).toBe(5 * MiB);
    const strict = await buildZip([{ path: "log.txt", data: new Uint8Array(2048) }], [], {
      limits: { ratioFloorBytes: 1024, maxRatio: 10 },
    });
    expect(readZipCentralDir(strict)[0].method).toBe(0);
  });

  it.skipIf(!hasUnzip())("writes archives that Info-ZIP's unzip tests as sound", async () => {
    const archive = await buildZip(
      [
        { path: "a.md", data: encode("hello ".repeat(1000)) },
        { path: "img/b.png", data: new Uint8Array([137, 80, 78, 71, 1, 2, 3]) },
      ],
      ["empty"],
    );
    const folder = mkdtempSync(join(tmpdir(), "corvane-zip-"));
    try {
      const file = join(folder, "out.zip");
      writeFileSync(file, archive);
      const report = execFileSync("unzip", ["-t", file], { encoding: "utf8" });
      expect(report).toContain("No errors detected");
      expect(report).toMatch(/testing: a\.md\s+OK/);
      expect(report).toMatch(/testing: img\/b\.png\s+OK/);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
