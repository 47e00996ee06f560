// The insert-at-cursor handlers of open panes, by leaf, for the shell's
// `insertAtCursor` service.

/** A pane's handler: inserts the text and answers whether it did. */
export type LeafCommandHandler = (text: string, options: { cursorOffset?: number }) => boolean | Promise<boolean>;

const handlers = new Map<string, LeafCommandHandler>();

/** Registers a leaf's handler; the answered function removes it only while it is still the registered one. */
export function registerLeafCommandHandler(leafId: string, handler: LeafCommandHandler): () => void {
  handlers.set(leafId, handler);
  return () => {
    if (handlers.get(leafId) === handler) handlers.delete(leafId);
  };
}

/** Runs the active leaf's handler; false when it has none or the handler fails. */
export async function runActiveLeafCommand(
  workspace: { activeLeafId(): string | null },
  text: string,
  options: { cursorOffset?: number } = {},
): Promise<boolean> {
  const leafId = workspace.activeLeafId();
  const handler = leafId === null ? undefined : handlers.get(leafId);
  if (handler === undefined) return false;
  try {
    return (await handler(text, options)) === true;
  } catch {
    return false;
  }
}
