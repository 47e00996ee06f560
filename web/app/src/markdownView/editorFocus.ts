/** The root class of every note pane. */
const NOTE_PANE = ".cr-md-view";

const isFormField = (element: Element): boolean => element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement;

/**
 * Whether a note editor that has just appeared, or whose pane has just become
 * the active one, may take the keyboard focus. Opening a note can take a
 * while (a restored tab at start-up waits for the vault), and meanwhile the
 * user may have clicked into a panel, a search box or a tab: the editor then
 * leaves the focus where it is. It takes the focus when nothing holds it, when
 * it is already inside this pane, or when it sits among the note panes (not
 * in one of their text fields), where the user opened the note from.
 */
export function editorMayTakeFocus(pane: Element | null, doc: Document = document): boolean {
  const current = doc.activeElement;
  if (current === null || current === doc.body || current === doc.documentElement) return true;
  if (pane !== null && pane.contains(current)) return true;
  return current.closest(NOTE_PANE) !== null && !isFormField(current);
}
