// The ":::" container syntax: ":::toggle" (a collapsible section) and ":::embed"
// (a web embed), closed by a bare ":::". Any other ":::name" line opens a
// container of some other kind, which only matters for nesting.

import { answerFrom, walkClosers, type CloserWalk, type LineClassifier } from "./closerPairs";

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
 * Classifies lines for pairing containers with their closers: any ":::name"
 * opens, a bare ":::" closes, lines in fenced code are neither. `lineAt`
 * answers null where the enclosing block ends.
 */
export function containerLineClassifier(lineAt: (line: number) => string | null): LineClassifier {
  const fences = new FenceTracker();
  return (line) => {
    const text = lineAt(line);
    if (text === null) return "end";
    if (fences.step(text)) return "other";
    if (isAnyContainerOpener(text)) return "opener";
    return isContainerCloser(text) ? "closer" : "other";
  };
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
  // Unclosed embeds share the walk that looked for the first one's closer.
  let walk: CloserWalk | null = null;
  for (let line = Math.max(0, first); line < last; line++) {
    const text = lines[line];
    if (fences.step(text)) continue;
    const opener = matchContainerOpener(text);
    if (opener?.kind === "toggle") {
      const block: ContainerBlock = { ...opener, openLine: line, closeLine: null, depth: stack.length };
      blocks.push(block);
      stack.push(block);
    } else if (opener?.kind === "embed") {
      let answer = walk ? answerFrom(walk, line) : null;
      if (!answer) {
        walk = walkClosers(line, last, containerLineClassifier((at) => lines[at]));
        answer = answerFrom(walk, line)!;
      }
      const { closeLine } = answer;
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
