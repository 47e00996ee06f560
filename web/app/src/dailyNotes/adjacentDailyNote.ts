import type { DailyNotesSettings } from "@corvane/core";
import { dailyNoteDate } from "./dailyNotePaths";
import { ensureDailyNote, type DailyNoteVault } from "./ensureDailyNote";

const DAY_MS = 86_400_000;

function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

/**
 * The nearest daily note before (-1) or after (+1) the day of `fromPath`
 * (today when it is no daily note). Without one, the neighbouring day's note
 * is made. Offsets are rounded to whole days, so a daylight-saving change
 * never makes a day count as none or two.
 */
export async function adjacentDailyNote(
  vault: DailyNoteVault,
  settings: Pick<DailyNotesSettings, "folder" | "format" | "templatePath">,
  fromPath: string,
  direction: -1 | 1,
  today: () => Date = () => new Date(),
): Promise<string> {
  const base = startOfDay(dailyNoteDate(settings, fromPath) ?? today());
  let best: { path: string; distance: number } | null = null;
  for (const note of vault.allNotes()) {
    const date = dailyNoteDate(settings, note.path);
    if (!date) continue;
    const offset = Math.round((startOfDay(date).getTime() - base.getTime()) / DAY_MS);
    if (offset === 0 || Math.sign(offset) !== direction) continue;
    if (!best || Math.abs(offset) < best.distance) best = { path: note.path, distance: Math.abs(offset) };
  }
  if (best) return best.path;
  const neighbour = new Date(base.getFullYear(), base.getMonth(), base.getDate() + direction);
  return (await ensureDailyNote(vault, settings, neighbour)).path;
}
