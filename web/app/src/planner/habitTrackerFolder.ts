import type { SessionContext } from "@corvane/core";
import { createHabitTracker } from "@corvane/core";

const TRACKER_FOLDER = "Habits";
/** Folder names tried for a new tracker before giving up. */
const MAX_FOLDER_NUMBER = 9999;

/** The first of "Habits", "Habits 2", "Habits 3" … that no folder or file of the vault uses, ignoring letter case. */
export function freeTrackerFolder(vault: Pick<SessionContext["vault"], "allFolders" | "allFiles">): string {
  const used = new Set<string>();
  for (const folder of vault.allFolders()) used.add(folder.toLowerCase());
  for (const file of vault.allFiles()) used.add(file.path.toLowerCase());
  if (!used.has(TRACKER_FOLDER.toLowerCase())) return TRACKER_FOLDER;
  for (let number = 2; number <= MAX_FOLDER_NUMBER; number++) {
    const name = `${TRACKER_FOLDER} ${number}`;
    if (!used.has(name.toLowerCase())) return name;
  }
  throw new Error("No free folder name");
}

/** Creates a folder for a new habit tracker and the tracker note in it; answers the note's path. */
export async function createTrackerInNewFolder(vault: SessionContext["vault"]): Promise<string> {
  const folder = freeTrackerFolder(vault);
  await vault.createFolder(folder);
  return createHabitTracker(vault, folder);
}
