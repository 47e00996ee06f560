// The seeded planner vault of the planner benchmarks: 2,000 notes with open
// checkboxes, 200 events repeating for a year, 300 single events and 50
// habits with a year of check-ins among generated notes, 10,000 in all.
import { generateVault, seededRandom } from "../engine/vault";

export const TOTAL_NOTES = 10_000;
const TASK_NOTES = 2_000;
const REPEATING = 200;
const SINGLE_EVENTS = 300;
const HABITS = 50;
/** The moment the vault is seeded around. */
export const NOW = Date.UTC(2025, 2, 15, 10, 0, 0);
const DAY_MS = 86_400_000;
const REPEATS = ["daily", "weekly", "weekdays", "every 2 weeks on mon, thu", "monthly", "monthly on last fri", "tue, thu"];

/** The date `offset` days from `NOW`. */
export function day(offset: number): string {
  return new Date(NOW + offset * DAY_MS).toISOString().slice(0, 10);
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

/** Every file of the seeded vault, path to text; only the planner's task notes hold open checkboxes. */
export function plannerVaultFiles(): Map<string, string | Uint8Array> {
  const planner = plannerFiles(seededRandom(20250315));
  const files = generateVault({ notes: TOTAL_NOTES - planner.size, seed: 11 }).files;
  for (const [path, text] of files) if (typeof text === "string") files.set(path, text.replace(/^(\s*[-*+] )\[ \]/gm, "$1[x]"));
  for (const [path, text] of planner) files.set(path, text);
  return files;
}
