/** The editing modes of a Markdown tab. */
export type MarkdownMode = "source" | "live" | "reading";

/**
 * The mode that "Toggle reading mode" switches a tab to: reading from any
 * editing mode, and back to the default editing mode ("live" when the default
 * is reading itself). A tab without a mode is in the default mode.
 */
export function nextReadingMode(current: unknown, defaultMode: MarkdownMode): MarkdownMode {
  const editing: MarkdownMode = defaultMode === "reading" ? "live" : defaultMode;
  const mode = current === "source" || current === "live" || current === "reading" ? current : defaultMode;
  return mode === "reading" ? editing : "reading";
}
