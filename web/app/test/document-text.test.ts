import { describe, expect, it } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { conflictListing, draftPath, lineDiff, minimalTextChange, normaliseLineEndings, readDraft, writeDraft } from "../src/document";

describe("line endings", () => {
  it.each([
    { text: "a\r\nb\r\nc", eol: "\r\n", normal: "a\nb\nc" },
    { text: "a\r\nb\nc", eol: "\r\n", normal: "a\nb\nc" },
    { text: "a\r\nb\nc\nd", eol: "\n", normal: "a\nb\nc\nd" },
    { text: "a\rb", eol: "\n", normal: "a\nb" },
    { text: "plain", eol: "\n", normal: "plain" },
  ])("$text", ({ text, eol, normal }) => {
    expect(normaliseLineEndings(text)).toEqual({ text: normal, eol });
  });
});

describe("minimalTextChange", () => {
  it.each([
    { before: "abc", after: "abc", change: null },
    { before: "one two", after: "one 2 two", change: { from: 4, to: 4, insert: "2 " } },
    { before: "aa", after: "aaa", change: { from: 2, to: 2, insert: "a" } },
    // The shared high surrogate of 😀 and 😁 stays inside the change.
    { before: "a😀b", after: "a😁b", change: { from: 1, to: 3, insert: "😁" } },
    // A shared low surrogate after the change is taken in too.
    { before: "\ud83d\ude00", after: "\ud83c\ude00", change: { from: 0, to: 2, insert: "\ud83c\ude00" } },
  ])("$before → $after", ({ before, after, change }) => {
    const found = minimalTextChange(before, after);
    expect(found).toEqual(change);
    if (found) expect(before.slice(0, found.from) + found.insert + before.slice(found.to)).toBe(after);
  });
});

describe("drafts", () => {
  it.each([
    ["Notes/Plan.md", ".corvane/drafts/c78bc51b.json"],
    ["notes/plan.md", ".corvane/drafts/0bdd655b.json"],
    ["a.md", ".corvane/drafts/8664b82f.json"],
    ["Café/😀.md", ".corvane/drafts/857506c7.json"],
  ])("%s is drafted in %s", (path, file) => {
    expect(draftPath(path)).toBe(file);
  });

  it("writes compact records in key order and reads them back", async () => {
    const fs = new MemoryVaultFs();
    await writeDraft(fs, { v: 1, path: "a.md", text: "x\r\ny", baseMtimeMs: null, savedAt: 7 });
    expect(await fs.readText(draftPath("a.md"))).toBe('{"v":1,"path":"a.md","text":"x\\r\\ny","baseMtimeMs":null,"savedAt":7}');
    expect(await readDraft(fs, "a.md")).toEqual({ v: 1, path: "a.md", text: "x\r\ny", baseMtimeMs: null, savedAt: 7 });
  });

  it.each([
    ["not JSON", "{"],
    ["an array", "[]"],
    ["version 2", '{"v":2,"path":"a.md","text":"x","baseMtimeMs":1,"savedAt":1}'],
    ["another path", '{"v":1,"path":"b.md","text":"x","baseMtimeMs":1,"savedAt":1}'],
    ["a text that is no string", '{"v":1,"path":"a.md","text":5,"baseMtimeMs":1,"savedAt":1}'],
    ["no time of writing", '{"v":1,"path":"a.md","text":"x","baseMtimeMs":1}'],
    ["an inherited key only", '{"__proto__":{"v":1},"path":"a.md","text":"x","savedAt":1}'],
  ])("ignores a draft file with %s", async (_, content) => {
    const fs = new MemoryVaultFs({ [draftPath("a.md")]: content });
    expect(await readDraft(fs, "a.md")).toBeNull();
  });

  it("reads a base time that is no number as null, and a folder in a draft's place as no draft", async () => {
    const fs = new MemoryVaultFs({ [draftPath("a.md")]: '{"v":1,"path":"a.md","text":"x","baseMtimeMs":"1","savedAt":1}' });
    expect((await readDraft(fs, "a.md"))?.baseMtimeMs).toBeNull();
    await fs.mkdir(draftPath("b.md"));
    expect(await readDraft(fs, "b.md")).toBeNull();
    await expect(writeDraft(fs, { v: 1, path: "b.md", text: "x", baseMtimeMs: null, savedAt: 1 })).rejects.toThrow();
  });
});

describe("lineDiff", () => {
  const kinds = (entries: { kind: string; text: string }[]) => entries.map((entry) => `${entry.kind} ${entry.text}`);

  it("walks the common subsequence, preferring deletions on ties", () => {
    expect(kinds(lineDiff("a\nb", "b\na"))).toEqual(["del a", "same b", "add a"]);
    expect(kinds(lineDiff("x\na\ny", "x\nb\ny"))).toEqual(["same x", "del a", "add b", "same y"]);
    expect(kinds(lineDiff("same", "same"))).toEqual(["same same"]);
  });

  it("gives all deletions, then all additions, past the cell limit", () => {
    const oldMiddle = Array.from({ length: 2_001 }, (_, i) => `o${i}`);
    const newMiddle = Array.from({ length: 2_000 }, (_, i) => (i === 0 ? "o1" : `n${i}`));
    const entries = lineDiff(["top", ...oldMiddle, "end"].join("\n"), ["top", ...newMiddle, "end"].join("\n"));
    expect(entries.length).toBe(2 + 2_001 + 2_000);
    expect(entries.slice(1, 2_002).every((entry) => entry.kind === "del")).toBe(true);
    expect(entries.slice(2_002, -1).every((entry) => entry.kind === "add")).toBe(true);
    expect([entries[0].kind, entries.at(-1)!.kind]).toEqual(["same", "same"]);
  });
});

describe("conflictListing", () => {
  it("counts nothing for identical texts and shows one gap row", () => {
    expect(conflictListing("a\nb\nc", "a\nb\nc")).toEqual({ changed: 0, rows: [{ kind: "gap", text: "…" }] });
  });

  it("keeps two lines of context around changes and folds the rest", () => {
    const disk = ["first", "1", "2", "3", "4", "5", "6", "7"].join("\n");
    const mine = ["FIRST", "1", "2", "3", "4", "5", "6", "7"].join("\n");
    const { rows, changed } = conflictListing(disk, mine);
    expect(changed).toBe(2);
    expect(rows.map((row) => `${row.kind} ${row.text}`)).toEqual(["del first", "add FIRST", "same 1", "same 2", "gap …"]);
  });

  it("shows at most 400 rows and names the rest", () => {
    const disk = Array.from({ length: 500 }, (_, i) => `d${i}`).join("\n");
    const mine = Array.from({ length: 500 }, (_, i) => `m${i}`).join("\n");
    const { rows, changed } = conflictListing(disk, mine);
    expect(changed).toBe(1_000);
    expect(rows.length).toBe(401);
    expect(rows.at(-1)).toEqual({ kind: "gap", text: "… 600 more lines" });
  });
});
