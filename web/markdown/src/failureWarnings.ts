// The warning channel for the parser's and renderer's own failures. Both keep
// going when a bug throws inside them (the note still shows, as an empty record
// or as escaped text), but the failure is never silent: it is written to the
// console as a "[corvane] …" warning and handed to every registered listener.

/** One internal failure of the parser or the renderer. */
export interface MarkdownFailure {
  stage: "parse" | "render";
  /** The note's path where the caller gave one, else "". */
  path: string;
  error: unknown;
}

/** Called with every internal failure. */
export type MarkdownFailureListener = (failure: MarkdownFailure) => void;

const listeners = new Set<MarkdownFailureListener>();

/** Registers a listener for internal failures; answers the function that removes it. */
export function onMarkdownFailure(listener: MarkdownFailureListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.stack ?? `${error.name}: ${error.message}`;
  try {
    return String(error);
  } catch {
    return "unknown error";
  }
}

/** Reports an internal failure on the warning channel. */
export function reportMarkdownFailure(failure: MarkdownFailure): void {
  const where = failure.path !== "" ? ` of "${failure.path}"` : "";
  console.warn(`[corvane] The ${failure.stage === "parse" ? "parser" : "renderer"} failed on the text${where}: ${describe(failure.error)}`);
  for (const listener of [...listeners]) {
    try {
      listener(failure);
    } catch {
      // A listener's own fault must not break parsing or rendering.
    }
  }
}
