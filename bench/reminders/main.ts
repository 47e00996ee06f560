// Times one check of the reminder service over a seeded vault: 9,000 notes
// without reminders and 1,000 planner notes with `remind` values, half of them
// repeating. The reference is the least any check must do: every note from the
// index, the ones with `remind` picked out, and their occurrences expanded
// over the same days. A check reads index records only, never note files.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";
import { dayText, dayNumber, emptyRemindersState, hasRemindKey, occurrencesInWindow, todayText } from "../../web/core/src/index";
import { createReminderService, createReminderSources, LATE_LIMIT_MS, LOOK_AHEAD_MS } from "../../web/app/src/reminders/index";
import { generateVault, seededRandom } from "../engine/vault";

const OTHER_NOTES = 9_000;
const REMINDING_NOTES = 1_000;
const ROUNDS = 21;
const TARGET = 1.5;
const REMINDS = ["10m", "at 08:00", "1h, 10m", "30 minutes before", "at start", "1d"];
const REPEATS = ["daily", "weekly", "every 2 days", "weekdays", "monthly"];

/** The fastest round: on a shared machine the other rounds measure the neighbours as much as the code. */
function fastest(values: number[]): number {
  return Math.min(...values);
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

function minuteText(ms: number): string {
  const date = new Date(ms);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

async function main(): Promise<void> {
  const now = Date.now();
  const random = seededRandom(20250310);
  const pick = <T>(items: readonly T[]) => items[Math.floor(random() * items.length)]!;
  const files = generateVault({ notes: OTHER_NOTES, seed: 11 }).files;
  for (let index = 0; index < REMINDING_NOTES; index++) {
    const repeating = index % 2 === 0;
    // Spread over the past week and the next two days, so repeating notes reach today.
    const start = now + Math.floor((random() * 9 - (repeating ? 7 : 0)) * 86_400_000);
    const lines = [`during: ${minuteText(start)}`, `remind: ${pick(REMINDS)}`];
    if (repeating) lines.push(`repeat: ${pick(REPEATS)}`);
    if (index % 5 === 0) lines.push("priority: high");
    files.set(`Events/Event ${index}.md`, `---\n${lines.join("\n")}\n---\nAbout event ${index}.\n`);
  }
  const engine = createVaultEngine({ fs: new MemoryVaultFs(Object.fromEntries(files)), name: "Bench" });
  await engine.open();
  // Let the index settle (search index, cache write) so nothing runs beside the timings.
  await engine.whenSearchReady();
  await engine.persistCache();
  console.log(`notes: ${engine.allNotes().length}, with remind: ${engine.allNotes().filter((note) => hasRemindKey(note.frontmatter)).length}`);

  let state = emptyRemindersState();
  let fired = 0;
  const service = createReminderService({
    now: () => now,
    store: {
      load: async () => state,
      save: async (next) => {
        state = next;
      },
    },
    enabled: () => true,
    entries: createReminderSources(engine),
    onIndexChange: () => () => undefined,
    delivery: { fire: () => void fired++, missed: () => undefined },
  });
  // The first check works out each note's reminders; later ones reuse that for unchanged records.
  gc();
  const firstStart = performance.now();
  await service.start();
  const firstCheck = performance.now() - firstStart;

  // The days a check covers: from the window's first day to a day past its last, plus the longest "before" (1 day).
  const firstDay = todayText(now - LATE_LIMIT_MS);
  const lastDay = dayText(dayNumber(todayText(now + LOOK_AHEAD_MS)) + 2);
  const programTimes: number[] = [];
  const referenceTimes: number[] = [];
  let expanded = 0;
  for (let round = 0; round < ROUNDS; round++) {
    gc();
    let start = performance.now();
    let count = 0;
    for (const note of engine.allNotes()) {
      if (!hasRemindKey(note.frontmatter)) continue;
      count += occurrencesInWindow({ path: note.path, frontmatter: note.frontmatter, title: note.title, tags: note.tags }, { start: firstDay, end: lastDay }).length;
    }
    referenceTimes.push(performance.now() - start);
    expanded = count;
    gc();
    start = performance.now();
    await service.refresh();
    programTimes.push(performance.now() - start);
  }
  const pending = service.pendingIds().length;
  await service.stop();
  await engine.close();
  const program = fastest(programTimes);
  const reference = fastest(referenceTimes);
  console.log(`occurrences: ${expanded}, reminders pending: ${pending}, fired: ${fired}; check ${program.toFixed(2)} ms (first ${firstCheck.toFixed(2)} ms), reference ${reference.toFixed(2)} ms`);
  console.log(`reminders-check-10k: ${(program / reference).toFixed(2)}x (target <= ${TARGET.toFixed(2)}x)`);
}

await main();
