// The ":::" container syntax: ":::toggle" (a collapsible section) and ":::embed"
// (a web embed), closed by a bare ":::". Any other ":::name" line opens a
// container of some other kind, which only matters for nesting.

/** One container found by `parseContainerBlocks`. */
export interface ContainerBlock {
  kind: "toggle" | "embed";
  /** A toggle written with "+" starts open. */
  open: boolean;
  /** The text after the keyword, trimmed (for an embed, the URL once found). */
  arg: string;
  openLine: number;
  closeLine: number | null;
  /** How many containers enclose this one. */
  depth: number;
}

/** A recognised toggle or embed opener line. */
export interface ContainerOpener {
  kind: "toggle" | "embed";
  open: boolean;
  arg: string;
}

const OPENER = /^ {0,3}:::[ \t]*(toggle|embed)(\+?)(?:[ \t]+(.*?))?[ \t]*$/i;
const ANY_OPENER = /^ {0,3}:::[A-Za-z]/;
const CLOSER = /^ {0,3}:::[ \t]*$/;
const FENCE_OPENER = /^ {0,3}(`{3,}|~{3,})/;

/** Reads a toggle or embed opener; an embed written with "+" is none. */
export function matchContainerOpener(line: string): ContainerOpener | null {
  const match = OPENER.exec(line);
  if (!match) return null;
  const kind = match[1].toLowerCase() as "toggle" | "embed";
  const open = match[2] === "+";
  if (kind === "embed" && open) return null;
  return { kind, open, arg: (match[3] ?? "").trim() };
}

/** Whether the line opens a container of any name (for nesting). */
export function isAnyContainerOpener(line: string): boolean {
  return ANY_OPENER.test(line);
}

/** Whether the line is a bare ":::" that closes the innermost container. */
export function isContainerCloser(line: string): boolean {
  return CLOSER.test(line);
}

/**
 * Tracks fenced code while lines are walked, so that ":::" lines inside code are
 * neither openers nor closers. `step` answers whether the line belongs to a fence.
 */
export class FenceTracker {
  private fence: { char: string; length: number } | null = null;

  step(line: string): boolean {
    if (this.fence) {
      const trimmed = line.trim();
      const { char, length } = this.fence;
      if (trimmed.length >= length && [...trimmed].every((c) => c === char)) this.fence = null;
      return true;
    }
    const match = FENCE_OPENER.exec(line);
    if (!match) return false;
    const run = match[1];
    // A backtick fence line may not hold a further backtick; such a line is inline code.
    if (run[0] === "`" && line.slice(line.indexOf(run) + run.length).includes("`")) return false;
    this.fence = { char: run[0], length: run.length };
    return true;
  }
}

/**
 * Walks the lines after `openLine` for the closer of the container opened there,
 * counting nested containers. `lineAt` answers null where the enclosing block
 * ends; the walk stops there or at `end`, whichever comes first, and reports
 * where it stopped.
 */
export function scanForContainerCloser(
  lineAt: (line: number) => string | null,
  openLine: number,
  end: number,
): { closeLine: number | null; stop: number } {
  const fences = new FenceTracker();
  let depth = 0;
  for (let line = openLine + 1; line < end; line++) {
    const text = lineAt(line);
    if (text === null) return { closeLine: null, stop: line };
    if (fences.step(text)) continue;
    if (isAnyContainerOpener(text)) depth++;
    else if (isContainerCloser(text)) {
      if (depth === 0) return { closeLine: line, stop: line };
      depth--;
    }
  }
  return { closeLine: null, stop: end };
}

/**
 * Finds the closer of a container opened on `openLine`, counting nested
 * containers; null when it is not closed before `end`.
 */
export function findContainerCloser(lines: readonly string[], openLine: number, end: number): number | null {
  return scanForContainerCloser((line) => lines[line], openLine, end).closeLine;
}

/** The URL of an embed: its argument, or the first non-blank inner line when the closer lies beyond the next line. */
export function embedArgument(lines: readonly string[], openLine: number, closeLine: number | null, arg: string): string {
  if (arg !== "" || closeLine === null || closeLine <= openLine + 1) return arg;
  for (let line = openLine + 1; line < closeLine; line++) {
    const trimmed = lines[line].trim();
    if (trimmed !== "") return trimmed;
  }
  return "";
}

/**
 * The toggle and embed containers of the lines from `first` (0) up to `end`
 * (all lines), in order of their opening lines.
 */
export function parseContainerBlocks(lines: readonly string[], first = 0, end = lines.length): ContainerBlock[] {
  const blocks: ContainerBlock[] = [];
  const stack: Array<ContainerBlock | null> = [];
  const fences = new FenceTracker();
  const last = Math.min(end, lines.length);
  for (let line = Math.max(0, first); line < last; line++) {
    const text = lines[line];
    if (fences.step(text)) continue;
    const opener = matchContainerOpener(text);
    if (opener?.kind === "toggle") {
      const block: ContainerBlock = { ...opener, openLine: line, closeLine: null, depth: stack.length };
      blocks.push(block);
      stack.push(block);
    } else if (opener?.kind === "embed") {
      const closeLine = findContainerCloser(lines, line, last);
      const arg = embedArgument(lines, line, closeLine, opener.arg);
      blocks.push({ kind: "embed", open: false, arg, openLine: line, closeLine, depth: stack.length });
      if (closeLine !== null) line = closeLine;
    } else if (isAnyContainerOpener(text)) {
      stack.push(null);
    } else if (isContainerCloser(text)) {
      const closed = stack.pop();
      if (closed) closed.closeLine = line;
    }
  }
  return blocks;
}
