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
import { NOW, plannerVaultFiles } from "./plannerVault";

const ROUNDS = 21;
const REFRESH_TARGET = 3;
const MONTH_TARGET = 4;
const WINDOW = { start: "2025-03-31", end: "2025-05-11" };

function fastest(values: number[]): number {
  return Math.min(...values);
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

async function main(): Promise<void> {
  const files = plannerVaultFiles();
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
