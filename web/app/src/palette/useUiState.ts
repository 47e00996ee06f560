import type { UiState, UiStore } from "@corvane/core";
import { useCallback, useSyncExternalStore } from "react";

/** A value picked from the UI store; the component re-renders when it changes. */
export function useUiState<T>(store: UiStore, select: (state: UiState) => T): T {
  const subscribe = useCallback((onChange: () => void) => store.subscribe(onChange), [store]);
  return useSyncExternalStore(subscribe, () => select(store.getState()));
}
