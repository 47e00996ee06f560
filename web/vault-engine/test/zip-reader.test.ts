import { readFileSync } from "node:fs";
import { deflateSync } from "fflate";
import { describe, expect, it } from "vitest";
import { isVaultError } from "@corvane/shared-types";
import { dosDateTime, planZipImport, readZipCentralDir, sanitizeImportPath, type ZipImportPlan } from "../src/zip/index";
import { craftZip, sparseBytes, storedLocalRecord, type CraftEntry } from "./fixtures/zip/craftZip";

const MiB = 1024 * 1024;
const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`./fixtures/zip/${name}`, import.meta.url)));
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
// Deep equality walks typed arrays element by element; compare megabytes as buffers.
const sameBytes = (a: Uint8Array, b: Uint8Array) => Buffer.from(a.buffer, a.byteOffset, a.length).equals(b);

async function refusal(action: () => Promise<unknown> | unknown): Promise<string> {
  try {
    await action();
  } catch (error) {
    expect(isVaultError(error, "UNSUPPORTED")).toBe(true);
    return (error as Error).message;
  }
  throw new Error("the archive was accepted");
}

const rejected = (reason: string) => "Archive rejected: " + reason;

describe("planZipImport refusals", () => {
  const cases: [string, CraftEntry[], string][] = [
    ["a climbing entry", [{ name: "../x.md", data: "x" }], 'entry "../x.md" would escape the destination folder (zip-slip)'],
    ["a climbing entry deeper down", [{ name: "a\\..\\..\\x.md", data: "x" }], 'entry "a\\..\\..\\x.md" would escape the destination folder (zip-slip)'],
    ["an absolute path", [{ name: "/etc/passwd", data: "x" }], 'entry "/etc/passwd" has an absolute or invalid path'],
    ["a drive path", [{ name: "C:\\x.md", data: "x" }], 'entry "C:\\x.md" has an absolute or invalid path'],
    ["a UNC path", [{ name: "\\\\server\\x.md", data: "x" }], 'entry "\\\\server\\x.md" has an absolute or invalid path'],
    ["a NUL in the name", [{ name: "a\0.md", data: "x" }], 'entry "a\0.md" has an absolute or invalid path'],
    ["an encrypted entry", [{ name: "a.md", data: "x", flags: 0x801 }], 'entry "a.md" is encrypted'],
    ["compression method 12", [{ name: "a.md", data: "x", method: 12 }], 'entry "a.md" uses an unsupported compression method'],
    [
      "a Unix symbolic link",
      [{ name: "link.md", data: "target.md", method: 0, madeByOs: 3, externalAttrs: 0xa1ff0000 }],
      'entry "link.md" is a symbolic link',
    ],
    [
      "a Windows reparse point",
      [{ name: "link.md", data: "x", externalAttrs: 0x400 }],
      'entry "link.md" is a symbolic link',
    ],
    [
      "a case-insensitive duplicate",
      [{ name: "Note.md", data: "a" }, { name: "note.md", data: "b" }],
      'it contains the path "note.md" more than once',
    ],
    [
      "a folder and a file of one name",
      [{ name: "Docs/" }, { name: "docs", data: "b" }],
      'it contains the path "docs" more than once',
    ],
    ["a name the vault cannot hold", [{ name: "ab:c.md", data: "x" }], 'entry "ab:c.md" has a name that is not valid in a vault'],
  ];

  it.each(cases)("refuses %s", async (_label, entries, reason) => {
    expect(await refusal(() => planZipImport(craftZip(entries)))).toBe(rejected(reason));
  });

  // Archives whose entries share bytes: a few kilobytes standing for any number
  // of large files, each entry on its own within every limit.
  const justUnderFloor = 4 * MiB - 1;
  const sharing = (count: number, data: Uint8Array): CraftEntry[] =>
    Array.from({ length: count }, (_, index) => (index === 0 ? { name: "part-0.bin", data } : { name: `part-${index}.bin`, sharesDataOf: 0 }));
  const overlapping: [string, () => Uint8Array, string, number][] = [
    [
      "256 entries on one stream of 4 MiB of zeros (1 GiB from 18 KB)",
      () => craftZip(sharing(256, new Uint8Array(justUnderFloor))),
      'entries "part-0.bin" and "part-1.bin" overlap (they share compressed data)',
      20 * 1024,
    ],
    [
      "ten entries on one stream above the ratio floor and within the ratio (40 MiB from 60 KB)",
      () => craftZip(sharing(10, sparseBytes(4 * MiB + 4096, 280, 3))),
      'entries "part-0.bin" and "part-1.bin" overlap (they share compressed data)',
      64 * 1024,
    ],
    [
      "an entry whose local record hides inside another's stored data",
      () =>
        craftZip([
          { name: "outer.bin", data: storedLocalRecord("inner.md", "hidden"), method: 0 },
          { name: "inner.md", data: "hidden", method: 0, localHeaderAt: 30 + "outer.bin".length },
        ]),
      'entries "outer.bin" and "inner.md" overlap (they share compressed data)',
      1024,
    ],
    [
      "an entry whose data runs into the central directory",
      () => craftZip([{ name: "a.md", data: "hello", method: 0, declaredCompressedSize: 15 }]),
      'entry "a.md" overlaps the archive\'s central directory',
      1024,
    ],
  ];

  it.each(overlapping)("refuses %s before inflating anything", async (_label, make, reason, maxArchiveBytes) => {
    const archive = make();
    expect(archive.length).toBeLessThan(maxArchiveBytes);
    expect(await refusal(() => planZipImport(archive))).toBe(rejected(reason));
  });

  it("refuses archives that are not ZIP files or whose records are damaged", async () => {
    expect(await refusal(() => planZipImport(new Uint8Array(21)))).toBe(rejected("not a ZIP file (too small)"));
    expect(await refusal(() => planZipImport(new Uint8Array(4096)))).toBe(
      rejected("not a ZIP file (no end-of-central-directory record)"),
    );
    const good = craftZip([{ name: "a.md", data: "hello" }]);
    const pastEnd = good.slice();
    pastEnd[good.length - 6] = 0xf0; // directory offset past the end of the file
    expect(await refusal(() => planZipImport(pastEnd))).toBe(rejected("corrupt central directory"));
    const badEntry = good.slice();
    const directory = good.length - 22 - 46 - 4;
    badEntry[directory] = 0; // signature of the only directory entry
    expect(await refusal(() => planZipImport(badEntry))).toBe(rejected("corrupt central directory"));
    const zip64 = craftZip([{ name: "a.md", data: "hello" }], { zip64: true });
    const badLocator = zip64.slice();
    badLocator[zip64.length - 22 - 20] = 0;
    expect(await refusal(() => planZipImport(badLocator))).toBe(rejected("corrupt ZIP64 record"));
  });

  it("refuses 64-bit sizes that numbers cannot hold", async () => {
    const archive = craftZip([{ name: "a.md", data: "hello", declaredSize: 2 ** 53 + 2 }], { zip64: true });
    expect(await refusal(() => planZipImport(archive))).toBe(rejected("archive uses sizes beyond what can be handled"));
  });

  it("refuses 100,001 entries before looking at any of them", async () => {
    const entries: CraftEntry[] = [{ name: "../escape.md", data: "x", method: 0 }];
    for (let index = 1; index <= 100_000; index++) entries.push({ name: `n${index}`, method: 0 });
    const archive = craftZip(entries, { zip64: true });
    expect(await refusal(() => planZipImport(archive))).toBe(rejected("it contains 100001 entries (limit 100000)"));
  });

  it("refuses a 5 MiB entry deflated to about 40 KiB but accepts a 3 MiB one of the same ratio", async () => {
    const small = sparseBytes(3 * MiB, 560, 7);
    const large = sparseBytes(5 * MiB, 560, 9);
    const ratio = large.length / deflateSync(large, { level: 6 }).length;
    expect(ratio).toBeGreaterThan(100);
    expect(ratio).toBeLessThan(160);
    const plan = await planZipImport(craftZip([{ name: "small.bin", data: small }]));
    expect(sameBytes(plan.files[0].read(), small)).toBe(true);
    const archive = craftZip([{ name: "small.bin", data: small }, { name: "large.bin", data: large }]);
    expect(await refusal(() => planZipImport(archive))).toBe(
      rejected('entry "large.bin" has a suspicious compression ratio (possible zip bomb)'),
    );
  });

  it("holds files to the entry and total limits", async () => {
    const archive = craftZip([
      { name: "a.md", data: "x".repeat(600) },
      { name: "b.md", data: "y".repeat(600) },
    ]);
    expect(await refusal(() => planZipImport(archive, { maxEntryBytes: 500 }))).toBe(
      rejected('entry "a.md" is too large (600 bytes)'),
    );
    expect(await refusal(() => planZipImport(archive, { maxTotalBytes: 1000 }))).toBe(
      rejected("its uncompressed size exceeds 1000 bytes"),
    );
    expect(await refusal(() => planZipImport(archive, { maxEntries: 1 }))).toBe(
      rejected("it contains 2 entries (limit 1)"),
    );
  });

  it("refuses every entry whose content contradicts the directory after inflating it", async () => {
    const lies: [string, CraftEntry, string][] = [
      ["declares more than it holds", { name: "a.md", data: "hello", declaredSize: 9 }, 'entry "a.md" does not match its declared size (corrupt or malicious)'],
      ["declares less than it holds", { name: "a.md", data: "hello world", declaredSize: 5 }, 'entry "a.md" does not match its declared size (corrupt or malicious)'],
      ["stored and declaring less", { name: "a.md", data: "hello", method: 0, declaredSize: 3 }, 'entry "a.md" does not match its declared size (corrupt or malicious)'],
      ["a wrong checksum", { name: "a.md", data: "hello", declaredCrc: 0x12345678 }, 'entry "a.md" is corrupt (checksum mismatch)'],
    ];
    for (const [, entry, reason] of lies) {
      expect(await refusal(() => planZipImport(craftZip([entry])))).toBe(rejected(reason));
    }
  });

  it("stops inflating a bomb at its declared size", async () => {
    // 16 MiB of zeros claiming to be 16 bytes: refused for its size, never held in memory.
    const archive = craftZip([{ name: "bomb.md", data: new Uint8Array(16 * MiB), declaredSize: 16 }]);
    expect(await refusal(() => planZipImport(archive))).toBe(
      rejected('entry "bomb.md" does not match its declared size (corrupt or malicious)'),
    );
  });

  it("reports a damaged deflate stream as corrupt", async () => {
    const archive = craftZip([{ name: "a.md", data: "hello hello hello hello" }]);
    const damaged = archive.slice();
    damaged[30 + 4] = 0xff; // first byte of the deflate stream after the 30-byte header and "a.md"
    damaged[30 + 5] = 0xff;
    const message = await refusal(() => planZipImport(damaged));
    expect(message.startsWith(rejected("it is corrupt ("))).toBe(true);
  });

  it("checks the whole directory before inflating anything", async () => {
    const archive = craftZip([
      { name: "a.md", data: "hello", declaredCrc: 1 },
      { name: "../late.md", data: "x" },
    ]);
    expect(await refusal(() => planZipImport(archive))).toBe(
      rejected('entry "../late.md" would escape the destination folder (zip-slip)'),
    );
  });

  it("refuses the encrypted and symbolic-link archives another tool made", async () => {
    expect(await refusal(() => planZipImport(fixture("encrypted.zip")))).toBe(rejected('entry "Note.md" is encrypted'));
    expect(await refusal(() => planZipImport(fixture("symlink.zip")))).toBe(rejected('entry "link.md" is a symbolic link'));
  });
});

describe("planZipImport plans", () => {
  it("reads files, folders and times and leaves system clutter out", async () => {
    const archive = craftZip([
      { name: "Notes/" },
      { name: "Notes/Daily.md", data: "# Day" },
      { name: "./Notes\\Sub\\Deep.md", data: "deep", method: 0 },
      { name: "__MACOSX/Notes/._Daily.md", data: "junk" },
      { name: "Notes/.DS_Store", data: "junk" },
      { name: "Thumbs.db", data: "junk" },
      { name: "odd-date.md", data: "x", dosDate: 0x5800 },
    ]);
    const plan = await planZipImport(archive);
    expect(plan.dirs).toEqual(["Notes"]);
    expect(plan.ignored).toEqual(["__MACOSX/Notes/._Daily.md", "Notes/.DS_Store", "Thumbs.db"]);
    expect(plan.files.map((file) => [file.path, file.originalName, text(file.read()), file.sanitized])).toEqual([
      ["Notes/Daily.md", "Notes/Daily.md", "# Day", false],
      ["Notes/Sub/Deep.md", "./Notes\\Sub\\Deep.md", "deep", false],
      ["odd-date.md", "odd-date.md", "x", false],
    ]);
    expect(plan.files[0].mtimeMs).toBe(new Date(2024, 2, 5, 14, 0, 0).getTime());
    expect("mtimeMs" in plan.files[2]).toBe(false);
  });

  it("adjusts names the vault cannot hold when sanitising, and still refuses drive-like names", async () => {
    const plan = await planZipImport(
      craftZip([
        { name: "ab:c.md", data: "x" },
        { name: "What?/con.txt", data: "y" },
        { name: "dots. /x|y.md ", data: "z" },
      ]),
      {},
      true,
    );
    expect(plan.files.map((file) => [file.path, file.sanitized])).toEqual([
      ["ab_c.md", true],
      ["What_/_con.txt", true],
      ["dots/x_y.md", true],
    ]);
    expect(await refusal(() => planZipImport(craftZip([{ name: "b:c.md", data: "x" }]), {}, true))).toBe(
      rejected('entry "b:c.md" has an absolute or invalid path'),
    );
  });

  it("reads names that are not marked UTF-8 one byte per character", async () => {
    const plan = await planZipImport(craftZip([{ name: "", rawName: new Uint8Array([0x63, 0xe9, 0x2e, 0x6d, 0x64]), data: "x", flags: 0 }]));
    expect(plan.files[0].path).toBe("cé.md");
  });

  it("reads ZIP64 archives like any other", async () => {
    const crafted: ZipImportPlan = await planZipImport(
      craftZip([{ name: "big/" }, { name: "big/a.md", data: "sixty-four" }], { zip64: true }),
    );
    expect(crafted.dirs).toEqual(["big"]);
    expect(text(crafted.files[0].read())).toBe("sixty-four");
    const made = await planZipImport(fixture("zip64.zip"));
    expect(made.dirs).toEqual(["sub"]);
    expect(made.files.map((file) => [file.path, text(file.read())])).toEqual([
      ["Note.md", "# Hello\n"],
      ["sub/Deep.md", "deep\n"],
    ]);
    expect(made.files[0].mtimeMs).toBe(new Date(2024, 2, 5, 15, 7, 8).getTime());
  });
});

describe("readZipCentralDir", () => {
  it("answers each entry's fields as stored", () => {
    const [link] = readZipCentralDir(fixture("symlink.zip")).filter((entry) => entry.name === "link.md");
    expect(link).toMatchObject({ name: "link.md", method: 0, madeByOs: 3, compSize: 7, uncompSize: 7 });
    expect(link.externalAttrs >>> 16).toBe(0o120777);
    expect(dosDateTime(link.dosTime, link.dosDate)).toBe(new Date(2024, 2, 5, 15, 7, 8).getTime());
  });
});

describe("dosDateTime", () => {
  it("reads local times and refuses impossible dates", () => {
    expect(dosDateTime(0x70e4, 0x5865)).toBe(new Date(2024, 2, 5, 14, 7, 8).getTime());
    expect(dosDateTime(0, 0x0021)).toBe(new Date(1980, 0, 1).getTime());
    expect(dosDateTime(0, 0x5800 | (13 << 5) | 1)).toBeUndefined();
    expect(dosDateTime(0, 0x5800 | (1 << 5))).toBeUndefined();
  });
});

describe("sanitizeImportPath", () => {
  it.each([
    ["a<b>c:d\"e|f?g*h.md", "a_b_c_d_e_f_g_h.md"],
    ["tab\there\u0001.md", "tab_here_.md"],
    ["trailing. . /name.md. ", "trailing/name.md"],
    ["dots/.../x.md", "dots/_/x.md"],
    ["CON", "_CON"],
    ["dir/lpt9.txt", "dir/_lpt9.txt"],
    ["com10.md", "com10.md"],
    ["aux.tar.gz/Notes.md", "_aux.tar.gz/Notes.md"],
  ])("makes %j into %j", (input, output) => {
    expect(sanitizeImportPath(input)).toBe(output);
  });
});
