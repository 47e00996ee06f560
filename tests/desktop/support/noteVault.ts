// A vault in a temporary folder, opened in the real window with one note's tab active.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./app";
import { vaultIdFor } from "./page";
import { pageUi, type PageUi } from "./ui";

/** A vault folder and the data folder of the program that opens it. */
export interface NoteVault {
  readonly root: string;
  readonly configHome: string;
  /** A file of the vault, or null when it is missing. */
  read(path: string): string | null;
  write(path: string, text: string): void;
  remove(): void;
}

/** Makes a vault named "Notes" with these files in a fresh temporary folder. */
export function makeNoteVault(files: Record<string, string | Uint8Array>): NoteVault {
  const scratch = mkdtempSync(join(tmpdir(), "corvane-notes-"));
  const root = join(scratch, "Notes");
  const write = (path: string, text: string | Uint8Array) => {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  };
  mkdirSync(root);
  for (const [path, text] of Object.entries(files)) write(path, text);
  return {
    root,
    configHome: join(scratch, "config"),
    read(path) {
      try {
        return readFileSync(join(root, path), "utf8");
      } catch {
        return null;
      }
    },
    write,
    remove() {
      try {
        rmSync(scratch, { recursive: true, force: true, maxRetries: 3, retryDelay: 100 });
      } catch (error) {
        // A program killed while it wrote may leave a file behind; the system cleans temporary folders.
        console.warn(`could not remove ${scratch}: ${String(error)}`);
      }
    },
  };
}

/** Opens the vault in the program (as the last vault) and shows `note` in the active tab. */
export async function openNote(vault: NoteVault, note: string, options: { fresh?: boolean; env?: Record<string, string> } = {}): Promise<{ app: DesktopApp; ui: PageUi }> {
  const id = vaultIdFor(vault.root);
  const app = await startApp({
    configHome: vault.configHome,
    env: options.env,
    prepare:
      options.fresh === false
        ? undefined
        : (dataFolder) => {
            withRecentVaults([{ id, name: "Notes", path: vault.root, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
            writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
          },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`window.__corvaneAutomation.appStore().getState().session.workspace.openFile(arguments[0]);`, note);
  await ui.waitUntil(`return document.querySelector(".cr-md-view .cr-md-crumb-title")?.textContent === arguments[0];`.replace("arguments[0]", JSON.stringify(note.replace(/^.*\//, "").replace(/\.md$/, ""))), { timeoutMs: 15_000 });
  return { app, ui };
}

/** The page's session, for scripts run in the page. */
export const SESSION = "window.__corvaneAutomation.appStore().getState().session";

/** The active note editor's view, for scripts run in the page (CodeMirror keeps it on its content element). */
export const EDITOR_VIEW = `document.querySelector('.cr-md-view[data-active="true"] .cr-md-cm .cm-content').cmTile.root.view`;

/** The text of the active note's editor. */
export function editorText(app: DesktopApp): Promise<string> {
  return app.execute<string>(`return ${EDITOR_VIEW}.state.doc.toString();`);
}

/** Puts the active editor's cursor at `anchor` (and selects up to `head` when given). */
export async function selectInEditor(app: DesktopApp, anchor: number, head = anchor): Promise<void> {
  await app.execute(`const view = ${EDITOR_VIEW}; view.focus(); view.dispatch({ selection: { anchor: arguments[0], head: arguments[1] } });`, anchor, head);
}

/** Waits until `read` answers `expected` (a file on disk, usually). */
export async function waitForValue<T>(read: () => T | Promise<T>, expected: T, timeoutMs = 8000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const seen = await read();
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) throw new Error(`found ${JSON.stringify(seen)}, expected ${JSON.stringify(expected)}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** A page check that holds once a notice with this text was shown. */
export function noticeShown(text: string): string {
  return `return window.__corvaneAutomation.toasts().some((toast) => toast.message === ${JSON.stringify(text)});`;
}

/** Closes the program (when one was started) and waits until it has ended. */
export async function closeNoteApp(app: DesktopApp | null): Promise<void> {
  if (app !== null) await app.close();
}
