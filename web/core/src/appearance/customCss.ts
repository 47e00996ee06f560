import { normalizeVaultPath, type VaultFs } from "@corvane/shared-types";
import type { SettingsStore } from "../settings/settingsStore";
import { stripRemoteCss } from "./stripRemoteCss";

/** The vault folder of custom themes, one `<name>.css` each. */
export const THEMES_FOLDER = ".corvane/themes";
/** The vault folder of CSS snippets. */
export const SNIPPETS_FOLDER = ".corvane/snippets";
/** The theme name that means the stylesheet's own look. */
export const DEFAULT_THEME_NAME = "default";
/** The attribute that marks a style element loaded from the vault; its value is the file's path. */
export const CUSTOM_CSS_ATTRIBUTE = "data-corvane-css";

/** What custom CSS needs of a vault: its files. */
export interface CssVault {
  readonly fs: Pick<VaultFs, "list" | "readText">;
}

/**
 * The path of a file named in the settings inside one folder, or null when the
 * name is not one plain file name there: names come from a hand-editable file,
 * and nothing outside the two folders is read.
 */
function fileIn(folder: string, name: string): string | null {
  if (name === "" || name.includes("/") || name.includes("\\") || name.startsWith(".")) return null;
  try {
    const path = normalizeVaultPath(`${folder}/${name}`);
    return path.startsWith(`${folder}/`) && path.indexOf("/", folder.length + 1) < 0 ? path : null;
  } catch {
    return null;
  }
}

function wantedPaths(appearance: { customCssEnabled?: unknown; themeName?: unknown; enabledCssSnippets?: unknown }): string[] {
  if (appearance.customCssEnabled !== true) return [];
  const paths: string[] = [];
  const themeName = appearance.themeName;
  if (typeof themeName === "string" && themeName !== DEFAULT_THEME_NAME) {
    const path = fileIn(THEMES_FOLDER, `${themeName}.css`);
    if (path) paths.push(path);
  }
  const snippets = Array.isArray(appearance.enabledCssSnippets) ? appearance.enabledCssSnippets : [];
  for (const name of snippets) {
    const path = typeof name === "string" ? fileIn(SNIPPETS_FOLDER, name) : null;
    if (path && !paths.includes(path)) paths.push(path);
  }
  return paths;
}

/**
 * Keeps the vault's custom theme and enabled snippets in the document head, in
 * that order, while custom CSS is allowed. Files are read again only when the
 * list of wanted files changes; a slower earlier read never replaces a newer
 * one. The answer takes every added element away again.
 */
export function bindCustomCss(settings: SettingsStore, vault: CssVault, doc: Document | undefined = globalThis.document): () => void {
  if (!doc) return () => undefined;
  let added: HTMLStyleElement[] = [];
  let lastList: string | null = null;
  let generation = 0;

  const removeAdded = () => {
    for (const element of added) element.remove();
    added = [];
  };

  const run = () => {
    const paths = wantedPaths(settings.get().appearance);
    const listed = paths.join("\n");
    if (listed === lastList) return;
    lastList = listed;
    const mine = ++generation;
    void Promise.all(
      paths.map(async (path) => {
        try {
          return { path, text: stripRemoteCss(await vault.fs.readText(path)) };
        } catch {
          return null;
        }
      }),
    ).then((files) => {
      if (mine !== generation) return;
      removeAdded();
      for (const file of files) {
        if (!file) continue;
        const style = doc.createElement("style");
        style.setAttribute(CUSTOM_CSS_ATTRIBUTE, file.path);
        // As text, never as markup: a "</style>" inside the file stays inert.
        style.textContent = file.text;
        doc.head.appendChild(style);
        added.push(style);
      }
    });
  };

  run();
  const unsubscribe = settings.subscribe(run);
  return () => {
    unsubscribe();
    generation += 1;
    lastList = null;
    removeAdded();
  };
}

/**
 * The CSS files of a vault folder by name (the folder's prefix taken off),
 * sorted for people; a missing or unreadable folder lists as empty.
 */
export async function listCssFiles(vault: CssVault, folder: string): Promise<string[]> {
  try {
    const entries = await vault.fs.list(folder);
    const prefix = `${folder}/`;
    return entries
      .filter((entry) => entry.kind === "file" && entry.path.toLowerCase().endsWith(".css"))
      .map((entry) => (entry.path.startsWith(prefix) ? entry.path.slice(prefix.length) : entry.path))
      .filter((name) => name !== "" && !name.includes("/") && !name.startsWith("."))
      .sort((a, b) => a.localeCompare(b));
  } catch {
    return [];
  }
}
