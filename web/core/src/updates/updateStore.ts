import type { UpdatePlatform, UpdateProgress, UpdateRelease } from "./updateRecords";

/** Where an offered release stands. */
export type UpdatePhase = "idle" | "available" | "downloading" | "needsPermission" | "installerOpened" | "error";

/** What the update screens show. */
export interface UpdateUiState {
  readonly prompt: boolean;
  readonly phase: UpdatePhase;
  readonly update: UpdateRelease | null;
  readonly progress: UpdateProgress | null;
  readonly error: string | null;
  readonly platform: UpdatePlatform;
  readonly host: string | null;
}

/** The state before the updater started. */
export const INITIAL_UPDATE_STATE: UpdateUiState = Object.freeze({
  prompt: false,
  phase: "idle",
  update: null,
  progress: null,
  error: null,
  platform: "other",
  host: null,
});

let state: UpdateUiState = INITIAL_UPDATE_STATE;
const listeners = new Set<() => void>();

/** The page's one update state. */
export const updateStore = {
  get(): UpdateUiState {
    return state;
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
};

/** Merges `change` into the state and tells every listener. */
export function patchUpdateState(change: Partial<UpdateUiState>): void {
  state = { ...state, ...change };
  for (const listener of [...listeners]) listener();
}

/** Puts the state back to its start (tests and screens). */
export function resetUpdateState(): void {
  patchUpdateState(INITIAL_UPDATE_STATE);
}

/** The whole percent of the download, or null while its size is unknown. */
export function downloadPercent(current: Pick<UpdateUiState, "progress">): number | null {
  const progress = current.progress;
  if (!progress || !(progress.total > 0)) return null;
  return Math.min(100, Math.round((progress.downloaded / progress.total) * 100));
}
