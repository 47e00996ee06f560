import { createTaskSource, habitTrackerDefinitions, type SessionContext, type TaskItem, type TaskSource } from "@corvane/core";
import { useCallback, useSyncExternalStore } from "react";

type IndexContext = Pick<SessionContext, "vault" | "settings">;

interface SharedIndex {
  readonly source: TaskSource;
  users: number;
}

// One task list per open vault, shared by every view that shows tasks.
const indexes = new WeakMap<object, SharedIndex>();

/** What the task lists leave out: the templates folder and every habit tracker's source folder (the vault root as "" ). */
export function excludedTaskFolders(ctx: IndexContext): { folders: string[]; root: "none" | "top" | "all" } {
  const folders: string[] = [];
  let root: "none" | "top" | "all" = "none";
  const templates = ctx.settings.get().templates.folder.trim().replace(/^\/+|\/+$/g, "");
  if (templates !== "") folders.push(templates);
  for (const def of habitTrackerDefinitions(ctx.vault.allNotes())) {
    if (def.source.folder !== "") folders.push(def.source.folder);
    else root = def.source.recursive ? "all" : root === "all" ? "all" : "top";
  }
  return { folders, root };
}

/** The vault's live task list, made on first use; each call counts one user. */
export function acquireTaskIndex(ctx: IndexContext): TaskSource {
  let shared = indexes.get(ctx.vault);
  if (!shared) {
    // Worked out anew at each refresh (settings and trackers may have changed), once per refresh.
    let root: "none" | "top" | "all" = "none";
    shared = {
      source: createTaskSource(ctx.vault, {
        excludeFolders: () => {
          const excluded = excludedTaskFolders(ctx);
          root = excluded.root;
          return excluded.folders;
        },
        isExcluded: (path) => root === "all" || (root === "top" && !path.includes("/")),
      }),
      users: 0,
    };
    indexes.set(ctx.vault, shared);
  }
  shared.users++;
  return shared.source;
}

/** One user less; the last one disposes the list. */
export function releaseTaskIndex(ctx: Pick<SessionContext, "vault">): void {
  const shared = indexes.get(ctx.vault);
  if (!shared) return;
  shared.users--;
  if (shared.users <= 0) {
    shared.source.dispose();
    indexes.delete(ctx.vault);
  }
}

/** Disposes the vault's list whatever its count: the vault is closing. */
export function disposeTaskIndex(vault: object): void {
  const shared = indexes.get(vault);
  if (!shared) return;
  shared.source.dispose();
  indexes.delete(vault);
}

/** Whether the vault has a live task list now (for tests and the closing session). */
export function hasTaskIndex(vault: object): boolean {
  return indexes.has(vault);
}

/** The list's items, re-rendering whenever they change. */
export function useTaskItems(index: TaskSource): readonly TaskItem[] {
  const subscribe = useCallback((listener: () => void) => index.subscribe(listener), [index]);
  return useSyncExternalStore(subscribe, () => index.items());
}
