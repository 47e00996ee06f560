// The content of the live preview's heavy widgets drawn from the seeded notes'
// tables and formulas: every one new (as when it first scrolls into view) and
// then again (as when it scrolls back).
import { mathContent, tableContent } from "../../../web/app/src/editor/livePreview/widgetContent";
import { generateNotes } from "../page/notes";

const notes = generateNotes();

function blocksOf(text: string): { tables: string[]; formulas: string[] } {
  const tables: string[] = [];
  const formulas: string[] = [];
  const lines = text.split("\n");
  for (let at = 0; at < lines.length; at++) {
    if (lines[at].startsWith("|")) {
      const start = at;
      while (at < lines.length && lines[at].startsWith("|")) at++;
      tables.push(lines.slice(start, at).join("\n"));
    } else if (lines[at] === "$$" && at + 2 < lines.length) {
      formulas.push(lines[at + 1]);
      at += 2;
    }
  }
  return { tables, formulas };
}

declare global {
  interface Window {
    benchReady: boolean;
    /** Milliseconds per table and per block formula of `note`, first drawn and drawn again; `round` makes every one new. */
    timeWidgets(note: "heavy" | "lines", round: number): { tables: number; formulas: number; tableMs: number; tableAgainMs: number; formulaMs: number };
  }
}

window.timeWidgets = (note, round) => {
  // A mark in every formula and table number keeps earlier rounds' caches out of the figure.
  const mark = (text: string) => text.replace(/\$x/g, `$r${round}x`).replace(/\| (\d)/g, `| r${round}$1`);
  const { tables, formulas } = blocksOf(notes[note]);
  const marked = tables.map(mark);
  const box = document.createElement("div");
  let start = performance.now();
  for (const table of marked) box.append(tableContent(table, () => true));
  const tableMs = (performance.now() - start) / marked.length;
  // The most recent tables, which the cache still holds.
  const recent = marked.slice(-100);
  start = performance.now();
  for (const table of recent) box.append(tableContent(table, () => true));
  const tableAgainMs = (performance.now() - start) / recent.length;
  start = performance.now();
  for (const tex of formulas) box.append(mathContent(`${tex} + r_{${round}}`, true).nodes);
  const formulaMs = (performance.now() - start) / Math.max(1, formulas.length);
  return { tables: marked.length, formulas: formulas.length, tableMs, tableAgainMs, formulaMs };
};

window.benchReady = true;
