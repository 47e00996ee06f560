import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { afterEach, expect, it } from "vitest";
import { createReminderSources } from "../src/reminders/reminderSources";

const DAY_MS = 86_400_000;
const from = new Date(2025, 2, 10, 8, 0).getTime();
const engines: { close(): Promise<void> }[] = [];

afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
});

async function openVault(files: Record<string, string>) {
  const fs = new MemoryVaultFs(files);
  const vault = createVaultEngine({ fs, name: "Vault" });
  engines.push(vault);
  await vault.open();
  return vault;
}

const note = (frontmatter: string) => `---\n${frontmatter}\n---\nBody\n`;
const tracker = note("habit-tracker: true\ndatabase:\n  source:\n    folder: Habits");
const ids = (entries: readonly { id: string }[]) => entries.map((entry) => entry.id).sort();

it("reads habits as habits only through their tracker, also when reminders come after the first walk", async () => {
  const vault = await openVault({
    "Habits/Habits.md": tracker,
    "Habits/Read.md": note("repeat: daily"),
    "Events/Fair.md": note("during: 2025-03-10T18:00"),
    "Loose/Read.md": note("repeat: daily"),
  });
  const sources = createReminderSources(vault);
  // No note reminds of anything yet.
  expect(sources(from, from + DAY_MS)).toEqual([]);

  await vault.saveNote("Habits/Read.md", note("repeat: daily\nremind: at 21:00"));
  await vault.saveNote("Events/Fair.md", note("during: 2025-03-10T18:00\nremind: 30m"));
  // A repeating note outside a tracker's folder is no habit and has no day of its own to remind on.
  await vault.saveNote("Loose/Read.md", note("repeat: daily\nremind: at 21:00"));
  expect(ids(sources(from, from + DAY_MS))).toEqual(["Events/Fair.md#2025-03-10T18:00@2025-03-10T17:30", "Habits/Read.md#2025-03-10@2025-03-10T21:00"]);

  // The tracker gone, its habit is a plain repeating note again.
  await vault.trash("Habits/Habits.md");
  expect(ids(sources(from, from + DAY_MS))).toEqual(["Events/Fair.md#2025-03-10T18:00@2025-03-10T17:30"]);
});
