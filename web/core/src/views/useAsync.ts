import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";

/** What `useAsync` answers. */
export interface AsyncState<T> {
  /** The last result; kept while a newer run loads or after it failed. */
  readonly data: T | undefined;
  readonly loading: boolean;
  readonly error: Error | null;
  readonly reload: () => void;
}

/** Loads a value whenever `deps` change or `reload` is called; late answers of superseded runs are ignored. */
export function useAsync<T>(loader: (isCancelled: () => boolean) => Promise<T>, deps: DependencyList): AsyncState<T> {
  const [state, setState] = useState<{ data: T | undefined; loading: boolean; error: Error | null }>({
    data: undefined,
    loading: true,
    error: null,
  });
  const [nonce, setNonce] = useState(0);
  const run = useRef(0);
  const latestLoader = useRef(loader);
  latestLoader.current = loader;

  useEffect(() => {
    const id = ++run.current;
    const isCancelled = () => run.current !== id;
    setState((previous) => (previous.loading && previous.error === null ? previous : { ...previous, loading: true, error: null }));
    let pending: Promise<T>;
    try {
      pending = latestLoader.current(isCancelled);
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(
      (data) => {
        if (!isCancelled()) setState({ data, loading: false, error: null });
      },
      (error: unknown) => {
        if (!isCancelled()) {
          setState((previous) => ({ data: previous.data, loading: false, error: error instanceof Error ? error : new Error(String(error)) }));
        }
      },
    );
    return () => {
      if (run.current === id) run.current += 1;
    };
    // The caller's deps decide when to load again; the loader itself is read from the ref.
  }, [...deps, nonce]);

  const reload = useCallback(() => setNonce((value) => value + 1), []);
  return { ...state, reload };
}
