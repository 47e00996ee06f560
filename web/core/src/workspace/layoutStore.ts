import type { VaultFs } from "@corvane/shared-types";
import { WORKSPACES_FILE, readVaultJson, writeVaultJson } from "../platform/vaultJson";
import { parseWorkspace, serializeWorkspace } from "./workspaceReader";
import type { WorkspaceStore } from "./workspaceStore";
import type { WorkspaceState } from "./workspaceState";

/** How many replaced layouts the history keeps. */
export const LAYOUT_HISTORY_LIMIT = 8;

/** A named layout. */
export interface SavedLayout {
  readonly name: string;
  readonly savedAt: number;
  readonly state: WorkspaceState;
}

/** The saved layouts and the history of replaced ones, newest first. */
export interface SavedLayouts {
  readonly saved: readonly SavedLayout[];
  readonly history: readonly SavedLayout[];
}

/** The saved layouts of the open vault. */
export interface LayoutStore {
  get(): SavedLayouts;
  /** Listeners run after each write of the file. */
  subscribe(listener: (layouts: SavedLayouts) => void): () => void;
  save(name: string): Promise<void>;
  load(name: string): Promise<boolean>;
  loadHistory(index: number): Promise<boolean>;
  remove(name: string): Promise<void>;
  /** Puts the current layout first in the history under `name` and writes the file. */
  pushHistory(name: string): Promise<void>;
}

/** Reads one stored entry; its state passes the layout reader, so a damaged one loads as the default layout. */
export function parseSavedLayout(value: unknown): SavedLayout | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const name = Object.prototype.hasOwnProperty.call(record, "name") ? record.name : undefined;
  const savedAt = Object.prototype.hasOwnProperty.call(record, "savedAt") ? record.savedAt : undefined;
  if (typeof name !== "string" || name === "" || typeof savedAt !== "number") return null;
  const state = Object.prototype.hasOwnProperty.call(record, "state") ? record.state : undefined;
  return { name, savedAt, state: parseWorkspace(JSON.stringify(state ?? null)) };
}

/** Reads `workspaces.json`'s value; anything unreadable gives empty lists. */
export function parseSavedLayouts(value: unknown): SavedLayouts {
  const list = (key: string) => {
    if (typeof value !== "object" || value === null || Array.isArray(value)) return [];
    const stored = Object.prototype.hasOwnProperty.call(value, key) ? (value as Record<string, unknown>)[key] : undefined;
    return Array.isArray(stored) ? stored.map(parseSavedLayout).filter((entry): entry is SavedLayout => entry !== null) : [];
  };
  return { saved: list("saved"), history: list("history").slice(0, LAYOUT_HISTORY_LIMIT) };
}

/** Opens the saved layouts of a vault over its workspace store. */
export async function openLayoutStore(fs: VaultFs, workspace: WorkspaceStore, now: () => number = Date.now): Promise<LayoutStore> {
  let layouts = parseSavedLayouts(await readVaultJson(fs, WORKSPACES_FILE));
  const listeners = new Set<(layouts: SavedLayouts) => void>();

  async function write(next: SavedLayouts): Promise<void> {
    layouts = next;
    await writeVaultJson(fs, WORKSPACES_FILE, { version: 1, saved: next.saved, history: next.history }, (error) =>
      console.warn("[corvane] could not save app data", error),
    );
    for (const listener of [...listeners]) listener(layouts);
  }

  const entry = (name: string): SavedLayout => ({ name, savedAt: now(), state: workspace.getState() });
  const withHistory = (name: string): SavedLayout[] => [entry(name), ...layouts.history].slice(0, LAYOUT_HISTORY_LIMIT);

  async function apply(record: SavedLayout, historyName: string): Promise<boolean> {
    const history = withHistory(historyName);
    const state = parseWorkspace(serializeWorkspace({ ...record.state, recentFiles: workspace.getState().recentFiles }));
    const taken = workspace.setState(state);
    await write({ saved: layouts.saved, history });
    return taken;
  }

  return {
    get: () => layouts,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    async save(name) {
      const trimmed = name.trim();
      if (trimmed === "") return;
      await write({ saved: [entry(trimmed), ...layouts.saved.filter((saved) => saved.name !== trimmed)], history: layouts.history });
    },
    async load(name) {
      const record = layouts.saved.find((saved) => saved.name === name);
      return record ? apply(record, `Before loading "${name}"`) : false;
    },
    async loadHistory(index) {
      const record = layouts.history[index];
      return record ? apply(record, "Before restoring an earlier layout") : false;
    },
    async remove(name) {
      await write({ saved: layouts.saved.filter((saved) => saved.name !== name), history: layouts.history });
    },
    async pushHistory(name) {
      await write({ saved: layouts.saved, history: withHistory(name) });
    },
  };
}
