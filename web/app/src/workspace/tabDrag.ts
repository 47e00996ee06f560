/** The drag data type that carries a dragged tab's leaf id. */
export const TAB_DRAG_TYPE = "application/x-corvane-tab";

/** The tab being dragged: its leaf and the tab group it comes from. */
export interface TabDragRecord {
  readonly leafId: string;
  readonly fromTabsId: string;
}

// Only this page-wide record is trusted on a drop: drag data can come from anywhere.
let current: TabDragRecord | null = null;

/** Starts a tab drag. */
export function startTabDrag(record: TabDragRecord): void {
  current = record;
}

/** The tab drag in progress, or null. */
export function currentTabDrag(): TabDragRecord | null {
  return current;
}

/** Ends the tab drag (dropped or cancelled). */
export function endTabDrag(): void {
  current = null;
}

/** Whether a drag over an element may be a tab: one is in progress, or the data says so. */
export function mayBeTabDrag(types: readonly string[] | DOMStringList | null | undefined): boolean {
  if (current) return true;
  return types ? Array.from(types as ArrayLike<string>).includes(TAB_DRAG_TYPE) : false;
}
