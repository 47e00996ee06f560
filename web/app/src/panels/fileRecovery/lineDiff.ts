/** Above this many table cells the comparison falls back to replacing the changed block whole. */
export const DIFF_CELL_LIMIT = 16_000_000;

/** One line of a comparison, with 1-based numbers on the sides it exists on. */
export interface DiffLine {
  readonly op: "equal" | "add" | "remove";
  readonly text: string;
  readonly oldLine: number | null;
  readonly newLine: number | null;
}

/** A line-by-line comparison of an old text with a new one. */
export interface LineDiff {
  readonly lines: DiffLine[];
  readonly added: number;
  readonly removed: number;
  /** The changed middle was too large for a table and is shown as one block replacement. */
  readonly approximate: boolean;
}

const LINE_BREAK = /\r\n|\n|\r/;

/** A text's lines, split at CRLF, LF or CR; one empty last line (a final line break) is dropped. */
export function splitLines(text: string): string[] {
  if (text === "") return [];
  const lines = text.split(LINE_BREAK);
  if (lines[lines.length - 1] === "") lines.pop();
  return lines;
}

/**
 * Compares two texts line by line. Common leading and trailing lines are taken
 * first; the middle is decided by a longest-common-subsequence table of at most
 * `DIFF_CELL_LIMIT` cells, removals before additions on ties. Beyond the limit
 * the middle becomes its removed lines followed by its added lines.
 */
export function lineDiff(oldText: string, newText: string): LineDiff {
  const a = splitLines(oldText);
  const b = splitLines(newText);
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head += 1;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail += 1;

  const lines: DiffLine[] = [];
  let added = 0;
  let removed = 0;
  for (let i = 0; i < head; i += 1) lines.push({ op: "equal", text: a[i]!, oldLine: i + 1, newLine: i + 1 });

  const aEnd = a.length - tail;
  const bEnd = b.length - tail;
  const n = aEnd - head;
  const m = bEnd - head;
  const pushRemove = (i: number) => {
    lines.push({ op: "remove", text: a[i]!, oldLine: i + 1, newLine: null });
    removed += 1;
  };
  const pushAdd = (j: number) => {
    lines.push({ op: "add", text: b[j]!, oldLine: null, newLine: j + 1 });
    added += 1;
  };
  let approximate = false;
  if (n === 0 || m === 0 || (n + 1) * (m + 1) > DIFF_CELL_LIMIT) {
    approximate = n > 0 && m > 0;
    for (let i = head; i < aEnd; i += 1) pushRemove(i);
    for (let j = head; j < bEnd; j += 1) pushAdd(j);
  } else {
    // table[i * width + j]: the longest common subsequence of a[head + i ..] and b[head + j ..].
    // Within the cell limit the shorter side has at most 4,000 lines, so counts fit 16 bits.
    const width = m + 1;
    const table = new Uint16Array((n + 1) * width);
    for (let i = n - 1; i >= 0; i -= 1) {
      const left = a[head + i];
      for (let j = m - 1; j >= 0; j -= 1) {
        const cell = i * width + j;
        if (left === b[head + j]) table[cell] = table[cell + width + 1]! + 1;
        else {
          const down = table[cell + width]!;
          const right = table[cell + 1]!;
          table[cell] = down >= right ? down : right;
        }
      }
    }
    let i = 0;
    let j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] === b[head + j]) {
        lines.push({ op: "equal", text: a[head + i]!, oldLine: head + i + 1, newLine: head + j + 1 });
        i += 1;
        j += 1;
      } else if (j >= m || (i < n && table[(i + 1) * width + j]! >= table[i * width + j + 1]!)) {
        pushRemove(head + i);
        i += 1;
      } else {
        pushAdd(head + j);
        j += 1;
      }
    }
  }
  for (let k = 0; k < tail; k += 1) {
    lines.push({ op: "equal", text: a[aEnd + k]!, oldLine: aEnd + k + 1, newLine: bEnd + k + 1 });
  }
  return { lines, added, removed, approximate };
}
