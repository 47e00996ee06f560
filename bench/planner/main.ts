// Times the planner model over a seeded 10,000-note vault: 2,000 notes with
// open checkboxes, 200 events repeating for a year, 300 single events and 50
// habits with a year of check-ins among generated notes.
// - task-source-refresh-10k: one refresh of the live task list after one note
//   changed, against listing every note and reading that one note;
// - planner-month-10k: the occurrences of a six-week window, against the walk
//   over every note that builds the planner's sources.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";
import { createTaskSource, habitTrackerDefinitions, isHabitRow, plannerOccurrences, type PlannerSource } from "../../web/core/src/index";
import { generateVault, seededRandom } from "../engine/vault";

const TOTAL_NOTES = 10_000;
const TASK_NOTES = 2_000;
const REPEATING = 200;
const SINGLE_EVENTS = 300;
const HABITS = 50;
const ROUNDS = 21;
const REFRESH_TARGET = 3;
const MONTH_TARGET = 4;
const NOW = Date.UTC(2025, 2, 15, 10, 0, 0);
const DAY_MS = 86_400_000;
const WINDOW = { start: "2025-03-31", end: "2025-05-11" };
const REPEATS = ["daily", "weekly", "weekdays", "every 2 weeks on mon, thu", "monthly", "monthly on last fri", "tue, thu"];

function day(offset: number): string {
  return new Date(NOW + offset * DAY_MS).toISOString().slice(0, 10);
}

function fastest(values: number[]): number {
  return Math.min(...values);
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

function plannerFiles(random: () => number): Map<string, string> {
  const files = new Map<string, string>();
  for (let index = 0; index < TASK_NOTES; index++) {
    const lines = [`# Tasks ${index}`, "", `- [ ] Call about item ${index}`, `- [x] Done item ${index}`, `- [ ] Pay bill due:: ${day(Math.floor(random() * 30))}`];
    files.set(`Work/Tasks ${index}.md`, lines.join("\n") + "\n");
  }
  for (let index = 0; index < REPEATING; index++) {
    const hour = String(8 + (index % 10)).padStart(2, "0");
    const start = day(-Math.floor(random() * 60));
    files.set(
      `Events/Series ${index}.md`,
      `---\nduring:\n  start: ${start}T${hour}:00\n  end: ${start}T${hour}:45\nrepeat: ${REPEATS[index % REPEATS.length]}\nuntil: ${day(365)}\nskip: [${day(7)}]\n---\nAgenda\n`,
    );
  }
  for (let index = 0; index < SINGLE_EVENTS; index++) {
    const start = day(Math.floor(random() * 90) - 20);
    files.set(`Events/Event ${index}.md`, index % 3 === 0 ? `---\nduring: ${start}\n---\n` : `---\nduring:\n  start: ${start}T14:00\n  end: ${start}T15:30\nlocation: Room ${index}\n---\n`);
  }
  files.set("Habits/Habits.md", "---\nhabit-tracker: true\ndatabase:\n  properties:\n    repeat: text\n---\n");
  for (let index = 0; index < HABITS; index++) {
    const log: string[] = [];
    for (let offset = -365; offset <= 0; offset++) if (random() < 0.7) log.push(`  - ${day(offset)}`);
    files.set(`Habits/Habit ${index}.md`, `---\nrepeat: ${["daily", "mon, wed, fri", "3 per week"][index % 3]}\nlog:\n${log.join("\n")}\n---\n`);
  }
  return files;
}

async function main(): Promise<void> {
  const random = seededRandom(20250315);
  const planner = plannerFiles(random);
  const files = generateVault({ notes: TOTAL_NOTES - planner.size, seed: 11 }).files;
  // Only the seeded task notes hold open checkboxes.
  for (const [path, text] of files) if (typeof text === "string") files.set(path, text.replace(/^(\s*[-*+] )\[ \]/gm, "$1[x]"));
  for (const [path, text] of planner) files.set(path, text);
  const engine = createVaultEngine({ fs: new MemoryVaultFs(Object.fromEntries(files)), name: "Bench", now: () => NOW });
  await engine.open();
  await engine.whenSearchReady();
  await engine.persistCache();
  console.log(`notes: ${engine.allNotes().length}`);

  // A debounce longer than the run keeps the source's own timer out of the timings.
  const source = createTaskSource(engine, { excludeFolders: () => ["Templates"], debounceMs: 1e9 });
  await source.ready;
  console.log(`tasks: ${source.items().length}, reads: ${source.readCount()}`);
  const refreshTimes: number[] = [];
  const readTimes: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const path = `Work/Tasks ${round}.md`;
    const note = engine.getNote(path)!;
    await engine.saveNote(path, `# Tasks ${round}\n\n- [ ] Changed in round ${round}\n`, { expectedMtimeMs: note.mtimeMs });
    gc();
    let start = performance.now();
    const all = engine.allNotes();
    const read = await engine.readNote(path);
    readTimes.push(performance.now() - start);
    if (all.length === 0 || read.content === "") throw new Error("reference read nothing");
    gc();
    const before = source.readCount();
    start = performance.now();
    await source.refresh();
    refreshTimes.push(performance.now() - start);
    if (source.readCount() !== before + 1) throw new Error(`a refresh read ${source.readCount() - before} notes`);
  }
  source.dispose();

  const sourceTimes: number[] = [];
  const occurrenceTimes: number[] = [];
  let shown = 0;
  for (let round = 0; round < ROUNDS; round++) {
    gc();
    let start = performance.now();
    const notes = engine.allNotes();
    const trackers = habitTrackerDefinitions(notes);
    const sources: PlannerSource[] = notes.map((note) => ({ path: note.path, frontmatter: note.frontmatter, title: note.title, tags: note.tags, habit: isHabitRow(note, trackers) }));
    sourceTimes.push(performance.now() - start);
    gc();
    start = performance.now();
    shown = plannerOccurrences(sources, WINDOW).length;
    occurrenceTimes.push(performance.now() - start);
  }
  await engine.close();

  const refresh = fastest(refreshTimes);
  const read = fastest(readTimes);
  const occurrences = fastest(occurrenceTimes);
  const sources = fastest(sourceTimes);
  console.log(`refresh ${refresh.toFixed(2)} ms, list and read ${read.toFixed(2)} ms`);
  console.log(`occurrences: ${shown}; ${occurrences.toFixed(2)} ms, sources ${sources.toFixed(2)} ms`);
  console.log(`task-source-refresh-10k: ${(refresh / read).toFixed(2)}x (target <= ${REFRESH_TARGET.toFixed(2)}x)`);
  console.log(`planner-month-10k: ${(occurrences / sources).toFixed(2)}x (target <= ${MONTH_TARGET.toFixed(2)}x)`);
}

await main();
