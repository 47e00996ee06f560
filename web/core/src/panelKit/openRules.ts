/** How a panel asks the workspace to open a file. */
export interface PanelOpenOptions {
  newTab?: boolean;
  split?: "right";
  line?: number;
  heading?: string;
  block?: string;
}

/** The part of a session a panel opens files through. */
export interface PanelOpenContext {
  workspace: { openFile(path: string, options?: PanelOpenOptions): unknown };
}

/** The modifier and button state of a click or key press. */
export interface OpenEventLike {
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  button?: number;
}

/** The middle mouse button. */
const MIDDLE_BUTTON = 1;

/**
 * How an event asks to open: Ctrl or Meta or the middle button for a new
 * tab, Alt for a split to the right, added to `options`.
 */
export function openModifiers(event: OpenEventLike | null | undefined, options: PanelOpenOptions = {}): PanelOpenOptions {
  const result: PanelOpenOptions = { ...options };
  if (event?.ctrlKey || event?.metaKey || event?.button === MIDDLE_BUTTON) result.newTab = true;
  if (event?.altKey) result.split = "right";
  return result;
}

/** Opens `path` at a line, heading or block as every panel does, honouring the event's modifiers. */
export function openAt(
  ctx: PanelOpenContext,
  path: string,
  target: { line?: number; heading?: string; block?: string } = {},
  event?: OpenEventLike | null,
): unknown {
  const options = openModifiers(event);
  if (target.line !== undefined) options.line = target.line;
  if (target.heading !== undefined) options.heading = target.heading;
  if (target.block !== undefined) options.block = target.block;
  return ctx.workspace.openFile(path, options);
}
