import type { ChangeSpec, EditorState, Line, StateCommand } from "@codemirror/state";
import { linesOf } from "./selectionLines";

type MarkerKind = "task" | "bullet" | "number" | "quote" | "heading";

const PATTERNS: Record<MarkerKind, RegExp> = {
  task: /^([ \t]*)[-*+][ \t]+\[.\][ \t]?/,
  bullet: /^([ \t]*)[-*+][ \t]+(?!\[.\][ \t])/,
  number: /^([ \t]*)\d+[.)][ \t]+/,
  quote: /^([ \t]*)>[ \t]?/,
  heading: /^([ \t]*)#{1,6}[ \t]+/,
};
const STRIP_ORDER: MarkerKind[] = ["task", "bullet", "number", "quote", "heading"];
const LIST_TASK = /^([ \t]*(?:[-*+]|\d+[.)])[ \t]+\[)(.)(\])/;
const BULLET_MARKER = /^([ \t]*[-*+][ \t]+)/;
const HEADING_LEVEL = /^[ \t]*(#{1,6})[ \t]+/;

function is(kind: MarkerKind, text: string): boolean {
  return PATTERNS[kind].test(text);
}

/** A line's indent and its text after the first marker of the given kinds (tried in a fixed order). */
function strip(text: string, kinds: MarkerKind[]): { indent: string; rest: string } {
  for (const kind of STRIP_ORDER) {
    if (!kinds.includes(kind)) continue;
    const match = PATTERNS[kind].exec(text);
    if (match) return { indent: match[1], rest: text.slice(match[0].length) };
  }
  const indent = /^[ \t]*/.exec(text)![0];
  return { indent, rest: text.slice(indent.length) };
}

function isBlank(text: string): boolean {
  return text.trim() === "";
}

interface LineGroup {
  lines: Line[];
  /** Whether the line's range covers more than one line. */
  multi: boolean[];
}

function collectLines(state: EditorState): LineGroup {
  const seen = new Set<number>();
  const group: LineGroup = { lines: [], multi: [] };
  for (const range of state.selection.ranges) {
    const { first, last } = linesOf(state, range);
    const multi = last.number > first.number;
    for (let number = first.number; number <= last.number; number++) {
      if (seen.has(number)) continue;
      seen.add(number);
      group.lines.push(state.doc.line(number));
      group.multi.push(multi);
    }
  }
  return group;
}

/** Applies a per-line rewrite; `keepBlank` leaves blank lines of multi-line ranges alone. */
function rewriteLines(rewrite: (lines: Line[], kept: boolean[]) => (string | null)[], keepBlank = true): StateCommand {
  return ({ state, dispatch }) => {
    const { lines, multi } = collectLines(state);
    const kept = lines.map((line, index) => keepBlank && multi[index] && isBlank(line.text));
    const next = rewrite(lines, kept);
    const changes: ChangeSpec[] = [];
    lines.forEach((line, index) => {
      const text = next[index];
      if (text !== null && text !== line.text && !kept[index]) changes.push({ from: line.from, to: line.to, insert: text });
    });
    if (changes.length > 0) dispatch(state.update({ changes, userEvent: "input.format", scrollIntoView: true }));
    return true;
  };
}

function contentLines(lines: Line[], kept: boolean[]): Line[] {
  return lines.filter((line, index) => !kept[index] && !isBlank(line.text));
}

/** Bullets every line, or strips the bullets when every line already is a plain bullet. */
export const toggleBulletList = rewriteLines((lines, kept) => {
  const content = contentLines(lines, kept);
  if (content.length > 0 && content.every((line) => is("bullet", line.text))) {
    return lines.map((line) => {
      const { indent, rest } = strip(line.text, ["task", "bullet"]);
      return indent + rest;
    });
  }
  return lines.map((line) => {
    if (is("bullet", line.text)) return null;
    const { indent, rest } = strip(line.text, ["task", "number", "bullet"]);
    return `${indent}- ${rest}`;
  });
});

/** Numbers the non-blank lines 1, 2, 3 …, or strips the numbers when every line is numbered. */
export const toggleNumberedList = rewriteLines((lines, kept) => {
  const content = contentLines(lines, kept);
  if (content.length > 0 && content.every((line) => is("number", line.text))) {
    return lines.map((line) => {
      const { indent, rest } = strip(line.text, ["number"]);
      return indent + rest;
    });
  }
  let number = 0;
  return lines.map((line, index) => {
    if (kept[index]) return null;
    const { indent, rest } = strip(line.text, ["task", "bullet", "number"]);
    return `${indent}${++number}. ${rest}`;
  });
});

/** Makes every line a task, or strips the task markers when every line is one. */
export const toggleTaskList = rewriteLines((lines, kept) => {
  const content = contentLines(lines, kept);
  if (content.length > 0 && content.every((line) => is("task", line.text))) {
    return lines.map((line) => {
      const { indent, rest } = strip(line.text, ["task"]);
      return indent + rest;
    });
  }
  return lines.map((line) => {
    if (is("task", line.text)) return null;
    const { indent, rest } = strip(line.text, ["bullet", "number"]);
    return `${indent}- [ ] ${rest}`;
  });
});

/** Flips the status of task lines; bullets and other lines become open tasks. Blank lines too. */
export const toggleTaskStatus = rewriteLines(
  (lines) =>
    lines.map((line) => {
      const task = LIST_TASK.exec(line.text);
      if (task) return task[1] + (task[2] === " " ? "x" : " ") + task[3] + line.text.slice(task[0].length);
      const bullet = BULLET_MARKER.exec(line.text);
      if (bullet && is("bullet", line.text)) return `${bullet[1]}[ ] ${line.text.slice(bullet[0].length)}`;
      const { indent, rest } = strip(line.text, ["number"]);
      return `${indent}- [ ] ${rest}`;
    }),
  false,
);

/** Quotes every line, or removes one quote marker when every line is quoted. */
export const toggleBlockquote = rewriteLines((lines, kept) => {
  const content = contentLines(lines, kept);
  if (content.length > 0 && content.every((line) => is("quote", line.text))) {
    return lines.map((line) => {
      const { indent, rest } = strip(line.text, ["quote"]);
      return indent + rest;
    });
  }
  return lines.map((line) => `> ${line.text}`);
});

/** Makes every line a heading of `level`, or removes the markers when all already are; level 0 removes them. */
export function setHeading(level: number): StateCommand {
  return rewriteLines((lines, kept) => {
    const content = contentLines(lines, kept);
    const allAtLevel = content.length > 0 && content.every((line) => HEADING_LEVEL.exec(line.text)?.[1].length === level);
    return lines.map((line) => {
      const { indent, rest } = strip(line.text, ["heading"]);
      if (level === 0 || allAtLevel) return indent + rest;
      return `${indent}${"#".repeat(level)} ${rest}`;
    });
  });
}
