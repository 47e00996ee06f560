// Storing pasted, dropped and picked files in the vault and linking them from
// the note: each file through the environment's `attach`, the links one per line.
import type { EditorView } from "@codemirror/view";
import { environmentOf } from "../editor/environment";
import { editorText } from "../editor/editorText";
import { placeAfterFrontmatter } from "../editor/frontmatterSpan";
import { pastedFileName } from "./pastedFileName";

/** What a file to attach must offer: a name, a MIME type and its bytes. */
export interface AttachableFile {
  readonly name: string;
  readonly type: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

const ATTACH_FAILURE = "[corvane] could not attach file";

/** Stores each file and answers the links, in order; a file that fails is logged and skipped. */
async function storeFiles(view: EditorView, files: readonly AttachableFile[], now: () => Date): Promise<string[]> {
  const environment = environmentOf(view.state);
  const links: string[] = [];
  for (const file of files) {
    try {
      const data = new Uint8Array(await file.arrayBuffer());
      links.push(await environment.attach({ name: pastedFileName(file, now()), data }));
    } catch (error) {
      console.error(ATTACH_FAILURE, error);
    }
  }
  return links;
}

/** Stores the files and inserts their links at `position` (below the frontmatter when it lies inside it). */
export async function attachFilesAt(view: EditorView, files: readonly AttachableFile[], position: number, now: () => Date = () => new Date()): Promise<void> {
  const links = await storeFiles(view, files, now);
  if (links.length === 0) return;
  const { state } = view;
  const at = Math.max(0, Math.min(position, state.doc.length));
  const placed = placeAfterFrontmatter(state, at, at);
  const insert = editorText((placed.moved ? "\n" : "") + links.join("\n"));
  view.dispatch({
    changes: { from: placed.from, insert },
    selection: { anchor: placed.from + insert.length },
    scrollIntoView: true,
    userEvent: "input.paste",
  });
  view.focus();
}

/** Stores the files and inserts their links at the cursor. */
export function attachFiles(view: EditorView, files: readonly AttachableFile[], now?: () => Date): Promise<void> {
  return attachFilesAt(view, files, view.state.selection.main.head, now);
}
