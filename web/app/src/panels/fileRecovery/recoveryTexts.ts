import type { LineDiff } from "./lineDiff";

const MINUTE_MS = 60_000;

function lineCount(count: number): string {
  return `${count} ${count === 1 ? "line" : "lines"}`;
}

/** The line above a comparison: how many lines only each side has, and whether the diff is a block replacement. */
export function diffHint(diff: Pick<LineDiff, "added" | "removed" | "approximate">): string {
  const counts = `Compared with the current note: ${lineCount(diff.added)} only in the current text (+), ${lineCount(diff.removed)} only in this version (−).`;
  return diff.approximate ? counts + " The change is too large for a line-by-line comparison." : counts;
}

/** The empty list's explanation, from the vault's own snapshot settings. */
export function noVersionsText(config: { readonly snapshotIntervalMs: number; readonly snapshotsPerNote: number }): string {
  const minutes = Math.max(1, Math.round(config.snapshotIntervalMs / MINUTE_MS));
  return `Corvane keeps a version of a note while you edit it (at most every ${minutes} min, up to ${config.snapshotsPerNote} per note).`;
}
