/** A subscriber of an observable store: the new state and the one it replaced. */
export type StoreListener<S> = (state: S, previous: S) => void;

/** A store whose state object is replaced on every change and kept when nothing changes. */
export interface ObservableStore<S> {
  getState(): S;
  /** Replaces the state with `next` (or what `next` makes of the current state); an identical object notifies nobody. */
  setState(next: S | ((current: S) => S)): void;
  /** Adds a listener; answers the function that removes it. */
  subscribe(listener: StoreListener<S>): () => void;
}

/**
 * Creates an observable store. Listeners are called in subscription order; when
 * a listener changes the state, the round that called it stops, because the
 * nested round has already told everyone the newer state: no listener ends on
 * a stale value. A listener that throws is logged and the others still run.
 */
export function createObservableStore<S>(initial: S, { listenerError = "[corvane] store listener threw" } = {}): ObservableStore<S> {
  let state = initial;
  let version = 0;
  const listeners = new Set<StoreListener<S>>();

  function notify(next: S, previous: S, round: number): void {
    for (const listener of [...listeners]) {
      if (version !== round) return;
      if (!listeners.has(listener)) continue;
      try {
        listener(next, previous);
      } catch (error) {
        console.error(listenerError, error);
      }
    }
  }

  return {
    getState: () => state,
    setState(next) {
      const value = typeof next === "function" ? (next as (current: S) => S)(state) : next;
      if (Object.is(value, state)) return;
      const previous = state;
      state = value;
      version += 1;
      notify(value, previous, version);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
