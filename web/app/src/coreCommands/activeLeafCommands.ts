import { activeLeafOf, type WorkspaceStore } from "@corvane/core";

/** What a tab's editor does with a command such as "insert"; true when it handled it. */
export type LeafCommandHandler = (command: string, args: Readonly<Record<string, unknown>>) => boolean;

const handlers = new Map<string, LeafCommandHandler>();

/** Lets an open editor take commands for its tab; answers the function that removes it. */
export function registerLeafCommandHandler(leafId: string, handler: LeafCommandHandler): () => void {
  handlers.set(leafId, handler);
  return () => {
    if (handlers.get(leafId) === handler) handlers.delete(leafId);
  };
}

/**
 * Hands a command to the active tab's editor: true when it handled it (for
 * "insert", the text went in at the cursor), false when the active tab has no
 * editor or the editor failed.
 */
export function runActiveLeafCommand(workspace: Pick<WorkspaceStore, "getState">, command: string, args: Readonly<Record<string, unknown>> = {}): boolean {
  const leaf = activeLeafOf(workspace.getState());
  const handler = leaf ? handlers.get(leaf.id) : undefined;
  if (!handler) return false;
  try {
    return handler(command, args) === true;
  } catch (error) {
    console.error("[corvane] the editor failed a command", command, error);
    return false;
  }
}
