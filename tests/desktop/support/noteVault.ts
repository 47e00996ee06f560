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
    remove: () => rmSync(scratch, { recursive: true, force: true }),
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
