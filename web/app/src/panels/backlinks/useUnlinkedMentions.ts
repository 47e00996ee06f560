import type { UnlinkedMention, VaultEngine } from "@corvane/vault-engine";
import { useCallback, useEffect, useState } from "react";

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

/** The last search that finished: for which note and which change, with what answer. */
interface Answer {
  readonly path: string;
  readonly request: string;
  readonly mentions: readonly UnlinkedMention[] | null;
  readonly error: string | null;
}

/**
 * Searches a note's unlinked mentions 250 ms after the note or the index last
 * changed; a newer change cancels the waiting or running search. Whether a
 * search is waiting is derived from the last answer, so a change of the note
 * draws the panel once, not once more when the wait starts.
 */
export function useUnlinkedMentions(vault: Pick<VaultEngine, "getUnlinkedMentions">, path: string | null, version: number): UnlinkedMentionsState {
  const [answer, setAnswer] = useState<Answer | null>(null);
  const [nonce, setNonce] = useState(0);
  const request = `${version}:${nonce}`;

  useEffect(() => {
    if (path === null) return;
    let current = true;
    const timer = setTimeout(() => {
      vault.getUnlinkedMentions(path).then(
        (found) => {
          if (current) setAnswer({ path, request, mentions: found, error: null });
        },
        (failure: unknown) => {
          const error = failure instanceof Error ? failure.message : String(failure);
          // A failed search keeps the last list of the same note on screen.
          if (current) setAnswer((last) => ({ path, request, mentions: last !== null && last.path === path ? last.mentions : null, error }));
        },
      );
    }, UNLINKED_SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [vault, path, request]);

  const retry = useCallback(() => setNonce((value) => value + 1), []);
  const sameNote = path !== null && answer !== null && answer.path === path;
  return {
    mentions: sameNote ? answer.mentions : null,
    pending: path !== null && (!sameNote || answer.request !== request),
    error: sameNote ? answer.error : null,
    retry,
  };
}
