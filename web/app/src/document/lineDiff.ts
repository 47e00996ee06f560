/** One line of a line diff: in both texts, only in the old one, or only in the new one. */
export interface LineDiffEntry {
  readonly kind: "same" | "del" | "add";
  readonly text: string;
}

/** Table cells a diff may fill (about 16 MB of 32-bit counts) before it gives up on matching. */
export const DEFAULT_DIFF_CELL_LIMIT = 4_000_000;

/**
 * The lines of `before` and `after` in document order, marked as kept, deleted
 * or added, by a longest common subsequence over the middle that differs.
 * Middles too large for `cellLimit` come out as all deletions, then all additions.
 */
export function lineDiff(before: string, after: string, cellLimit = DEFAULT_DIFF_CELL_LIMIT): LineDiffEntry[] {
  const oldLines = before.split("\n");
  const newLines = after.split("\n");
  const shortest = Math.min(oldLines.length, newLines.length);
  let lead = 0;
  while (lead < shortest && oldLines[lead] === newLines[lead]) lead++;
  let trail = 0;
  while (trail < shortest - lead && oldLines[oldLines.length - 1 - trail] === newLines[newLines.length - 1 - trail]) trail++;

  const entries: LineDiffEntry[] = [];
  for (let i = 0; i < lead; i++) entries.push({ kind: "same", text: oldLines[i] });
  const oldMiddle = oldLines.slice(lead, oldLines.length - trail);
  const newMiddle = newLines.slice(lead, newLines.length - trail);
  const m = oldMiddle.length;
  const n = newMiddle.length;
  if (m * n > cellLimit) {
    for (const text of oldMiddle) entries.push({ kind: "del", text });
    for (const text of newMiddle) entries.push({ kind: "add", text });
  } else {
    walkCommonSubsequence(oldMiddle, newMiddle, entries);
  }
  for (let i = oldLines.length - trail; i < oldLines.length; i++) entries.push({ kind: "same", text: oldLines[i] });
  return entries;
}

function walkCommonSubsequence(oldLines: string[], newLines: string[], out: LineDiffEntry[]): void {
  const m = oldLines.length;
  const n = newLines.length;
  const width = n + 1;
  const table = new Uint32Array((m + 1) * width);
  for (let i = m - 1; i >= 0; i--) {
    for (let j = n - 1; j >= 0; j--) {
      const at = i * width + j;
      table[at] = oldLines[i] === newLines[j] ? table[at + width + 1] + 1 : Math.max(table[at + width], table[at + 1]);
    }
  }
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (oldLines[i] === newLines[j]) {
      out.push({ kind: "same", text: oldLines[i] });
      i++;
      j++;
    } else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) {
      out.push({ kind: "del", text: oldLines[i++] });
    } else {
      out.push({ kind: "add", text: newLines[j++] });
    }
  }
  while (i < m) out.push({ kind: "del", text: oldLines[i++] });
  while (j < n) out.push({ kind: "add", text: newLines[j++] });
}
