import { defaultWorkspace, type WorkspaceState, type WorkspaceStore } from "@corvane/core";
import { createStore, useStore } from "zustand";

// The copy components read: a default layout until a session mirrors its own.
const mirror = createStore<{ state: WorkspaceState }>()(() => ({ state: defaultWorkspace() }));

/** Copies the store's layout into the mirror now and after every change; answers the unsubscribe function. */
export function installWorkspaceMirror(store: WorkspaceStore): () => void {
  mirror.setState({ state: store.getState() });
  return store.subscribe((state) => mirror.setState({ state }));
}

/** A slice of the open vault's layout; the component re-renders only when the slice changes. */
export function useWorkspace<T>(select: (state: WorkspaceState) => T): T {
  return useStore(mirror, (value) => select(value.state));
}
