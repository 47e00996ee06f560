import { expandTemplate, type DailyNotesSettings } from "@corvane/core";
import { isVaultError, stemName } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import { dailyNotePath } from "./dailyNotePaths";

/** What `ensureDailyNote` answers: the note's path, whether this call created it, and a template warning. */
export interface DailyNoteResult {
  path: string;
  created: boolean;
  templateWarning?: string;
}

/** What daily notes need of the vault engine. */
export type DailyNoteVault = Pick<VaultEngine, "fs" | "getEntry" | "readNote" | "saveNote" | "allNotes">;

/** Creations in flight per vault, by path: overlapping requests for one day share one. */
const inFlight = new WeakMap<object, Map<string, Promise<DailyNoteResult>>>();

/**
 * The daily note of a date, created (from the daily-note template when one is
 * set) when it does not exist. The note is written at its exact path and only
 * where nothing is: a file that appears after the check (another program, a
 * sync) is answered with `created: false`, never copied to a second name.
 */
export function ensureDailyNote(
  vault: DailyNoteVault,
  settings: Pick<DailyNotesSettings, "folder" | "format" | "templatePath">,
  date: Date = new Date(),
  now: () => Date = () => new Date(),
): Promise<DailyNoteResult> {
  let path: string;
  try {
    path = dailyNotePath(settings, date);
  } catch (error) {
    return Promise.reject(error);
  }
  let table = inFlight.get(vault);
  if (!table) {
    table = new Map();
    inFlight.set(vault, table);
  }
  const running = table.get(path);
  if (running) return running;
  const operation = createDailyNote(vault, settings.templatePath, path, date, now);
  table.set(path, operation);
  const forget = () => {
    if (table.get(path) === operation) table.delete(path);
  };
  operation.then(forget, forget);
  return operation;
}

async function createDailyNote(vault: DailyNoteVault, templatePath: string, path: string, date: Date, now: () => Date): Promise<DailyNoteResult> {
  if (vault.getEntry(path) || (await vault.fs.stat(path)) !== null) return { path, created: false };
  let content = "";
  let templateWarning: string | undefined;
  if (templatePath !== "") {
    if (vault.getEntry(templatePath)) {
      const template = await vault.readNote(templatePath);
      content = expandTemplate(template.content, { title: stemName(path), date, time: now() }).text;
    } else {
      templateWarning = `Daily note template "${templatePath}" was not found; created an empty note.`;
    }
  }
  try {
    await vault.saveNote(path, content, { expectedMtimeMs: null, snapshot: false });
  } catch (error) {
    if (isVaultError(error, "EXISTS")) return { path, created: false };
    throw error;
  }
  return templateWarning === undefined ? { path, created: true } : { path, created: true, templateWarning };
}
