import { uiStore, type UiState } from "@corvane/core";
import { useCallback, useSyncExternalStore } from "react";

/** A slice of the page's UI store; keep the slice a plain value so that equal slices do not re-render. */
export function useUiState<T>(select: (state: UiState) => T): T {
  const subscribe = useCallback((listener: () => void) => uiStore.subscribe(listener), []);
  return useSyncExternalStore(subscribe, () => select(uiStore.getState()));
}
