// Seeded notes in the program's dialect: headings, tasks, wikilinks, callouts,
// tables, code and math, as a 1 MB note and a 10,000-line note.
import { seededRandom } from "../../engine/vault";

const WORDS = ["garden", "plan", "the", "and", "river", "notes", "**bold**", "*soft*", "`code`", "==mark==", "#tag", "[[Other]]", "$x^2$", "stone"];

function sentence(random: () => number): string {
  return Array.from({ length: 6 + Math.floor(random() * 10) }, () => WORDS[Math.floor(random() * WORDS.length)]).join(" ");
}

function block(random: () => number, index: number): string[] {
  switch (Math.floor(random() * 8)) {
    case 0:
      return [`## Section ${index}`, ""];
    case 1:
      return [`- [ ] ${sentence(random)}`, `- [x] ${sentence(random)}`, `- ${sentence(random)}`, ""];
    case 2:
      return ["> [!note] Title " + index, `> ${sentence(random)}`, ""];
    case 3:
      return ["| a | b |", "| --- | --- |", `| ${index} | [[Other]] |`, ""];
    case 4:
      return ["```js", `const value = ${index};`, "```", ""];
    case 5:
      return ["$$", `x_${index} = y^2`, "$$", ""];
    default:
      return [sentence(random), ""];
  }
}

function note(seed: number, done: (lines: string[], size: number) => boolean): string {
  const random = seededRandom(seed);
  const lines: string[] = ["---", "title: Bench", "---"];
  let size = 0;
  for (let index = 0; !done(lines, size); index++) {
    for (const line of block(random, index)) {
      lines.push(line);
      size += line.length + 1;
    }
  }
  return lines.join("\n");
}

/** Tables (with links and inline formulas) and block formulas, one after another. */
function heavyBlock(random: () => number, index: number): string[] {
  if (index % 2 === 0) {
    const rows = 2 + Math.floor(random() * 6);
    const body = Array.from({ length: rows }, (_, row) => `| ${index}.${row} | $x_{${row}}^{${index}}$ | [[Other]] | ${sentence(random)} |`);
    return ["| n | formula | link | text |", "| --- | --- | --- | --- |", ...body, ""];
  }
  return ["$$", `\\sum_{k=0}^{${index}} \\frac{k^2}{${index} + 1} = \\int_0^1 f_{${index}}(t)\\,dt`, "$$", ""];
}

const MEGABYTE = 1_000_000;
const LINE_COUNT = 10_000;

/** The benchmark notes: 1 MB, 10,000 lines, and 10,000 lines of tables and formulas only. */
export function generateNotes(): { big: string; lines: string; heavy: string } {
  const random = seededRandom(31);
  const heavy: string[] = [];
  for (let index = 0; heavy.length < LINE_COUNT; index++) heavy.push(...heavyBlock(random, index));
  return {
    big: note(11, (_lines, size) => size >= MEGABYTE),
    lines: note(23, (lines) => lines.length >= LINE_COUNT).split("\n").slice(0, LINE_COUNT).join("\n"),
    heavy: heavy.slice(0, LINE_COUNT).join("\n"),
  };
}
