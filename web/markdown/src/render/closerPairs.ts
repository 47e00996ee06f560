// Pairs openers with closers for the block rules whose blocks nest (HTML
// details and ":::" containers). Walking to the block end for every opener
// would cost the rest of the block per opener, and markdown-it asks again for
// every line of a paragraph that an opener might interrupt; instead one walk
// pairs each opener it meets through a stack, and every later question about
// those openers is answered from it.

import type { StateBlock } from "markdown-it";

/** What a line is to a nesting block grammar; "end" is where the enclosing block ends. */
export type LineRole = "opener" | "closer" | "other" | "end";

/**
 * Classifies the lines of one walk, in increasing order from the line after
 * the walk's first opener. It may keep state between lines (fenced code).
 */
export type LineClassifier = (line: number) => LineRole;

/** Where the opener on a line closes, and where the walk for it stopped. */
export interface CloserAnswer {
  /** The closing line, or null when the block ends first. */
  closeLine: number | null;
  /** The closing line, or the line where the enclosing block ended (or the end line). */
  stop: number;
}

/** The openers one walk met, each with its closing line or null, and where it ended. */
export interface CloserWalk {
  closers: Map<number, number | null>;
  /** Where the walk ended for the openers it left unclosed. */
  stop: number;
}

/**
 * Walks from the opener on `startLine` until it closes or the block ends
 * (`classify` answers "end", or `endLine`), pairing every opener met on the way.
 */
export function walkClosers(startLine: number, endLine: number, classify: LineClassifier): CloserWalk {
  const closers = new Map<number, number | null>([[startLine, null]]);
  const open = [startLine];
  let line = startLine + 1;
  // The walk ends once the first opener closes: openers after it get a walk of their own.
  for (; line < endLine && open.length > 0; line++) {
    const role = classify(line);
    if (role === "end") break;
    if (role === "opener") {
      closers.set(line, null);
      open.push(line);
    } else if (role === "closer") {
      closers.set(open.pop()!, line);
    }
  }
  return { closers, stop: line };
}

/** The answer a walk holds for the opener on `line`, or null when it did not meet that opener. */
export function answerFrom(walk: CloserWalk, line: number): CloserAnswer | null {
  if (!walk.closers.has(line)) return null;
  const closeLine = walk.closers.get(line) ?? null;
  return { closeLine, stop: closeLine ?? walk.stop };
}

interface StateWalk extends CloserWalk {
  /** The context the walk ran in: another indent or end line sees other lines. */
  blkIndent: number;
  endLine: number;
}

// The last walk of each grammar, per block state and nesting level: a nested
// block (quote, list item, toggle) sees its lines differently and walks anew.
const walks = new WeakMap<StateBlock, Map<string, StateWalk>>();

/**
 * Where the opener on `startLine` closes. `grammar` names the block kind;
 * `classifier` makes a fresh classifier for a walk starting after `startLine`.
 * An opener met by an earlier walk in the same context is answered without
 * walking again, so a block of n openers costs O(n) lines in all.
 */
export function closerFor(state: StateBlock, grammar: string, startLine: number, endLine: number, classifier: () => LineClassifier): CloserAnswer {
  let byLevel = walks.get(state);
  if (!byLevel) {
    byLevel = new Map();
    walks.set(state, byLevel);
  }
  const key = `${grammar}:${state.level}`;
  const known = byLevel.get(key);
  const answer = known && known.blkIndent === state.blkIndent && known.endLine === endLine ? answerFrom(known, startLine) : null;
  if (answer) return answer;
  const walk = { blkIndent: state.blkIndent, endLine, ...walkClosers(startLine, endLine, classifier()) };
  byLevel.set(key, walk);
  return answerFrom(walk, startLine)!;
}
