import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lineDiff, splitLines } from "../src/panels/fileRecovery/lineDiff";
import { diffDisplayRows, splitDisplayRows } from "../src/panels/fileRecovery/diffDisplayRows";
import { formatSize, groupSnapshotsByDay, relativeTime } from "../src/panels/fileRecovery/recoveryTimes";
import { diffHint, noVersionsText } from "../src/panels/fileRecovery/recoveryTexts";

const ops = (text1: string, text2: string) => lineDiff(text1, text2).lines.map((line) => `${line.op === "equal" ? " " : line.op === "add" ? "+" : "-"}${line.text}`);
const numbered = (count: number, change?: number) => Array.from({ length: count }, (_, i) => (i === change ? "changed" : `line ${i + 1}`)).join("\n");

describe("line diff", () => {
  it("splits at CRLF, LF and CR and drops one empty last line", () => {
    expect(splitLines("a\r\nb\nc\rd\n")).toEqual(["a", "b", "c", "d"]);
    expect(splitLines("a\n\n")).toEqual(["a", ""]);
    expect(splitLines("")).toEqual([]);
    expect(lineDiff("a\r\nb\r\n", "a\nb").lines.every((line) => line.op === "equal")).toBe(true);
  });

  it("takes removals before additions on ties and numbers both sides", () => {
    expect(ops("a", "b")).toEqual(["-a", "+b"]);
    expect(ops("a\nb", "b\na")).toEqual(["-a", " b", "+a"]);
    expect(ops("x\na\ny", "x\nb\nc\ny")).toEqual([" x", "-a", "+b", "+c", " y"]);
    const diff = lineDiff("x\na\ny", "x\nb\ny");
    expect(diff.lines.map((line) => [line.oldLine, line.newLine])).toEqual([[1, 1], [2, null], [null, 2], [3, 3]]);
    expect([diff.added, diff.removed, diff.approximate]).toEqual([1, 1, false]);
  });

  it("treats an identical version and a deleted note as the Part's cases", () => {
    const same = lineDiff("a\nb\n", "a\nb\n");
    expect([same.added, same.removed]).toEqual([0, 0]);
    const gone = lineDiff("a\nb\n", "");
    expect([gone.added, gone.removed, gone.approximate]).toEqual([0, 2, false]);
  });

  it("shows one changed middle line of 10,000 with 3 lines of context and gaps on both sides", () => {
    const diff = lineDiff(numbered(10_000), numbered(10_000, 4_999));
    expect(diffHint(diff)).toBe("Compared with the current note: 1 line only in the current text (+), 1 line only in this version (−).");
    const items = diffDisplayRows(diff.lines);
    expect(items.map((item) => (item.kind === "gap" ? `gap ${item.count}` : `${item.line.op} ${item.line.text}`))).toEqual([
      "gap 4996",
      "equal line 4997",
      "equal line 4998",
      "equal line 4999",
      "remove line 5000",
      "add changed",
      "equal line 5001",
      "equal line 5002",
      "equal line 5003",
      "gap 4997",
    ]);
    const opened = diffDisplayRows(diff.lines, new Set([0]));
    expect(opened.length).toBe(4996 + 9);
  });

  it("falls back to a block replacement over the table limit", () => {
    const before = Array.from({ length: 5_000 }, (_, i) => `old ${i}`).join("\n");
    const after = Array.from({ length: 5_000 }, (_, i) => `new ${i}`).join("\n");
    const diff = lineDiff(before, after);
    expect([diff.added, diff.removed, diff.approximate]).toEqual([5_000, 5_000, true]);
    expect(diff.lines[4_999]!.op).toBe("remove");
    expect(diff.lines[5_000]!.op).toBe("add");
    expect(diffHint(diff)).toBe(
      "Compared with the current note: 5000 lines only in the current text (+), 5000 lines only in this version (−). The change is too large for a line-by-line comparison.",
    );
    const huge = lineDiff(Array.from({ length: 100_000 }, (_, i) => `a${i}`).join("\n"), Array.from({ length: 100_000 }, (_, i) => `b${i}`).join("\n"));
    expect(huge.approximate).toBe(true);
    expect(huge.lines.length).toBe(200_000);
  });

  it("keeps single unchanged lines instead of a gap of one, and shows everything when nothing changed", () => {
    const diff = lineDiff(numbered(9), numbered(9, 0).replace("line 9", "nine"));
    expect(diffDisplayRows(diff.lines).every((item) => item.kind === "line")).toBe(true);
    expect(diffDisplayRows(lineDiff(numbered(50), numbered(50)).lines).length).toBe(50);
  });

  it("pairs runs of removals and additions side by side", () => {
    const items = diffDisplayRows(lineDiff("a\nb\nc\nd", "a\nB\nC2\nC3\nd").lines);
    const rows = splitDisplayRows(items).map((row) => (row.kind === "gap" ? "gap" : `${row.left?.text ?? "·"}|${row.right?.text ?? "·"}`));
    expect(rows).toEqual(["a|a", "b|B", "c|C2", "·|C3", "d|d"]);
  });
});

describe("times and sizes", () => {
  afterEach(() => vi.useRealTimers());
  const at = (text: string) => new Date(text).getTime();

  it("reads relative times at their edges, across midnight and a daylight-saving change", () => {
    expect(process.env.TZ).toBe("Europe/Berlin");
    const now = at("2026-07-10T00:05:00");
    expect(relativeTime(now - 44_999, now)).toBe("just now");
    expect(relativeTime(now - 45_000, now)).toBe("1 min ago");
    expect(relativeTime(at("2026-07-09T23:55:00"), now)).toBe("10 min ago");
    expect(relativeTime(at("2026-07-09T23:00:00"), now)).toBe("yesterday");
    expect(relativeTime(at("2026-07-10T00:01:00"), at("2026-07-10T02:20:00"))).toBe("2 h ago");
    expect(relativeTime(at("2026-07-08T23:59:00"), now)).not.toBe("yesterday");
    // 29 March 2026 has 23 hours in Berlin: its first minutes are still "yesterday" the next morning.
    const afterChange = at("2026-03-30T00:30:00");
    expect(relativeTime(at("2026-03-29T00:10:00"), afterChange)).toBe("yesterday");
    expect(relativeTime(at("2026-03-28T23:50:00"), afterChange)).toMatch(/28/);
    expect(relativeTime(at("2025-12-30T10:00:00"), now)).toMatch(/2025/);
  });

  it("groups versions by local day, newest first, under Today and Yesterday", () => {
    vi.useFakeTimers();
    vi.setSystemTime(at("2026-03-30T00:30:00"));
    const snapshots = ["2026-03-29T00:10:00", "2026-03-30T00:20:00", "2026-03-28T23:50:00", "2026-03-30T00:01:00"].map((time, i) => ({ id: String(i), takenAt: at(time) }));
    const days = groupSnapshotsByDay(snapshots, Date.now());
    expect(days.map((day) => [day.label, day.snapshots.map((snapshot) => snapshot.id)])).toEqual([
      ["Today", ["1", "3"]],
      ["Yesterday", ["0"]],
      [expect.stringMatching(/Sat.*28|28.*Sat/), ["2"]],
    ]);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [102_400, "100 KB"],
    [5 * 1024 ** 3, "5 GB"],
    [-1, "—"],
    [Number.NaN, "—"],
  ])("size %d reads %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it("explains an empty list from the vault's own snapshot settings", async () => {
    const vault = createVaultEngine({ fs: new MemoryVaultFs({ ".corvane/config.json": JSON.stringify({ snapshotIntervalMs: 20_000, snapshotsPerNote: 7 }) }), name: "Vault" });
    await vault.open();
    expect(noVersionsText(vault.config)).toBe("Corvane keeps a version of a note while you edit it (at most every 1 min, up to 7 per note).");
  });
});
