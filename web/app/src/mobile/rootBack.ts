import type { RootBackAnswer } from "@corvane/ui";

/** A second back press at the root within this many milliseconds leaves the app. */
export const EXIT_CONFIRM_MS = 2_000;
/** The notice shown after the first back press at the root. */
export const EXIT_NOTICE_TEXT = "Press back again to exit";

/**
 * The root's back rule: the first press shows the exit notice and stays; a
 * second within two seconds answers "exit".
 */
export function createRootBack(showNotice: (text: string, durationMs: number) => void, now: () => number = Date.now): () => RootBackAnswer {
  let lastPress = Number.NEGATIVE_INFINITY;
  return () => {
    const time = now();
    if (time - lastPress < EXIT_CONFIRM_MS) {
      lastPress = Number.NEGATIVE_INFINITY;
      return "exit";
    }
    lastPress = time;
    showNotice(EXIT_NOTICE_TEXT, EXIT_CONFIRM_MS);
    return "stay";
  };
}
