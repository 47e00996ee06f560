import { VaultError } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import { normalizeFolderPath } from "./databaseDefinition";
import { DATABASE_TEMPLATES } from "./templateCatalog";

/** The engine calls that writing a bundle uses. */
export type BundleVault = Pick<VaultEngine, "allFiles" | "allFolders" | "saveNote" | "fs">;

/** What writing a bundle created: the paths in writing order and the note to open. */
export interface TemplateResult {
  readonly created: string[];
  readonly entry: string;
}

function join(folder: string, name: string): string {
  return folder === "" ? name : `${folder}/${name}`;
}

function splitName(path: string): { folder: string; stem: string; ext: string } {
  const slash = path.lastIndexOf("/");
  const folder = slash < 0 ? "" : path.slice(0, slash);
  const name = path.slice(slash + 1);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? { folder, stem: name, ext: "" } : { folder, stem: name.slice(0, dot), ext: name.slice(dot) };
}

async function presentOnDisk(vault: BundleVault, path: string): Promise<boolean> {
  return (await vault.fs.stat(path)) !== null;
}

/**
 * Writes a bundle into a new folder inside `parentFolder` (its name numbered
 * when taken); every file is created only where nothing exists, a taken name
 * moving on to the next numbered one, so nothing is ever overwritten.
 */
export async function createFromTemplate(vault: BundleVault, bundleId: string, parentFolder: string, options: { date?: Date } = {}): Promise<TemplateResult> {
  const bundle = DATABASE_TEMPLATES.find((candidate) => candidate.id === bundleId);
  if (bundle === undefined) throw new VaultError("NOT_FOUND", `Unknown template bundle "${bundleId}"`);
  const parent = normalizeFolderPath(parentFolder);
  const taken = new Set([...vault.allFiles().map((file) => file.path.toLowerCase()), ...vault.allFolders().map((folder) => folder.toLowerCase())]);
  let folder = join(parent, bundle.name);
  for (let n = 2; taken.has(folder.toLowerCase()) || (await presentOnDisk(vault, folder)); n += 1) folder = join(parent, `${bundle.name} ${n}`);

  const files = bundle.files({ folder, date: options.date ?? new Date() });
  const created: string[] = [];
  let entry: string | null = null;
  for (const file of files) {
    const { folder: dir, stem, ext } = splitName(file.path);
    let written: string | null = null;
    for (let n = 1; written === null; n += 1) {
      const path = n === 1 ? file.path : join(dir, `${stem} ${n}${ext}`);
      if (taken.has(path.toLowerCase()) || (await presentOnDisk(vault, path))) continue;
      try {
        await vault.saveNote(path, file.content, { expectedMtimeMs: null, snapshot: false });
        written = path;
      } catch (error) {
        // A file that appeared since the check is left alone: the next name is tried.
        if (error instanceof VaultError && error.code === "EXISTS") {
          taken.add(path.toLowerCase());
          continue;
        }
        throw error;
      }
    }
    taken.add(written.toLowerCase());
    created.push(written);
    if (file.entry && entry === null) entry = written;
  }
  return { created, entry: entry ?? created[0] };
}
