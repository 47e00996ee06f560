import type { UnlinkedMention, VaultEngine } from "@corvane/vault-engine";
import { useCallback, useEffect, useRef, useState } from "react";

/** The quiet time after the active note or the index last changed before mentions are searched. */
export const UNLINKED_SEARCH_DELAY_MS = 250;

/** What `useUnlinkedMentions` answers. */
export interface UnlinkedMentionsState {
  /** The last answer; kept on screen while a newer search waits or runs. */
  readonly mentions: readonly UnlinkedMention[] | null;
  readonly pending: boolean;
  readonly error: string | null;
  /** Searches again after the usual wait. */
  readonly retry: () => void;
}

/**
 * Searches a note's unlinked mentions 250 ms after the note or the index last
 * changed; a newer change cancels the waiting or running search.
 */
export function useUnlinkedMentions(vault: Pick<VaultEngine, "getUnlinkedMentions">, path: string | null, version: number): UnlinkedMentionsState {
  const [mentions, setMentions] = useState<readonly UnlinkedMention[] | null>(null);
  const [pending, setPending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [nonce, setNonce] = useState(0);
  const run = useRef(0);
  const shownPath = useRef<string | null>(path);

  useEffect(() => {
    const id = ++run.current;
    if (shownPath.current !== path) {
      shownPath.current = path;
      setMentions(null);
    }
    if (path === null) {
      setPending(false);
      return;
    }
    setPending(true);
    const timer = setTimeout(() => {
      vault.getUnlinkedMentions(path).then(
        (found) => {
          if (run.current !== id) return;
          setMentions(found);
          setError(null);
          setPending(false);
        },
        (failure: unknown) => {
          if (run.current !== id) return;
          setError(failure instanceof Error ? failure.message : String(failure));
          setPending(false);
        },
      );
    }, UNLINKED_SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      if (run.current === id) run.current += 1;
    };
  }, [vault, path, version, nonce]);

  const retry = useCallback(() => setNonce((value) => value + 1), []);
  return { mentions, pending, error, retry };
}
