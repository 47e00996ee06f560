// Times one database view query over a seeded vault: 5,000 notes elsewhere and
// 5,000 rows of all nine property types beside the database note. The
// reference is what any listing of the rows costs: every note from the index
// and the same rows sorted by file name with one collator compare.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";
import { parseDatabaseDefinition, queryDatabase } from "../../web/core/src/index";
import { generateVault, seededRandom } from "../engine/vault";

const OTHER_NOTES = 5_000;
const ROWS = 5_000;
const ROUNDS = 21;
const TARGET = 3;
const NOW = Date.UTC(2024, 5, 15, 10, 0, 0);
const DAY_MS = 86_400_000;

const STAGES = ["Backlog", "Todo", "In progress", "Review", "Done"];
const PRIORITIES = ["Low", "Medium", "High", "Urgent", "asap", "Someday"];
const LABELS = ["red", "green", "blue", "home", "work", "errand", "later"];

const DEFINITION = `---
database:
  properties:
    notes: text
    cost: {type: number, format: currency}
    stage: {type: select, options: [${STAGES.join(", ")}]}
    labels: {type: multi-select, options: [${LABELS.join(", ")}]}
    due: date
    slot: date-range
    done: checkbox
    link: url
    people: {type: relation, target: People.md}
    priority: {type: select, options: [Low, Medium, High, Urgent]}
  views:
    - name: Open
      kind: table
      filter:
        and:
          - {property: stage, op: ne, value: Done}
          - {property: due, op: onOrAfter, value: today-30d}
      sort:
        - {property: priority, direction: desc}
        - {property: due, direction: asc}
---
`;

function day(offset: number): string {
  return new Date(NOW + offset * DAY_MS).toISOString().slice(0, 10);
}

function rowText(random: () => number, index: number): string {
  const pick = <T>(items: readonly T[]) => items[Math.floor(random() * items.length)];
  const lines = [
    `notes: Row ${index} about ${pick(LABELS)}`,
    `cost: "$ ${(random() * 5000).toFixed(2)}"`,
    `stage: ${pick(STAGES)}`,
    `labels: [${pick(LABELS)}, ${pick(LABELS)}]`,
    `due: ${day(Math.floor(random() * 120) - 60)}`,
    `slot: ${day(Math.floor(random() * 60) - 30)}T09:00 - 10:30`,
    `done: ${random() < 0.3}`,
    `link: https://example.org/${index}`,
    `people: ["[[Person ${Math.floor(random() * 50)}]]"]`,
  ];
  if (random() < 0.85) lines.push(`priority: ${pick(PRIORITIES)}`);
  return `---\n${lines.join("\n")}\n---\nBody of row ${index}.\n`;
}

/** The fastest round: on a shared machine the other rounds measure the neighbours as much as the code. */
function fastest(values: number[]): number {
  return Math.min(...values);
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

async function main(): Promise<void> {
  const random = seededRandom(20240615);
  const files = generateVault({ notes: OTHER_NOTES, seed: 7 }).files;
  files.set("Projects/Tracker.md", DEFINITION);
  for (let index = 0; index < ROWS; index++) files.set(`Projects/Row ${index}.md`, rowText(random, index));
  const engine = createVaultEngine({ fs: new MemoryVaultFs(Object.fromEntries(files)), name: "Bench", now: () => NOW });
  await engine.open();
  // Let the index settle (search index, cache write) so nothing runs beside the timings.
  await engine.whenSearchReady();
  await engine.persistCache();
  const notes = engine.allNotes();
  const { def, warnings } = parseDatabaseDefinition(engine.getNote("Projects/Tracker.md")!);
  if (warnings.length > 0) throw new Error(warnings.join("; "));
  const rows = notes.filter((note) => note.folder === "Projects" && note.path !== def.path);
  console.log(`notes: ${notes.length}, rows: ${rows.length}`);

  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
  const programTimes: number[] = [];
  const referenceTimes: number[] = [];
  let shown = 0;
  for (let round = 0; round < ROUNDS; round++) {
    gc();
    let start = performance.now();
    const all = engine.allNotes();
    const sorted = rows.slice().sort((a, b) => collator.compare(a.stem, b.stem));
    referenceTimes.push(performance.now() - start);
    if (sorted.length !== ROWS || all.length !== notes.length) throw new Error("reference lost rows");
    gc();
    start = performance.now();
    const result = queryDatabase(def, "Open", engine.allNotes(), { now: NOW });
    programTimes.push(performance.now() - start);
    shown = result.rows.length;
  }
  await engine.close();
  const program = fastest(programTimes);
  const reference = fastest(referenceTimes);
  console.log(`rows shown: ${shown}; query ${program.toFixed(2)} ms, reference ${reference.toFixed(2)} ms`);
  console.log(`database-query-5k: ${(program / reference).toFixed(2)}x (target <= ${TARGET.toFixed(2)}x)`);
}

await main();
