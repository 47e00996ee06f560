import {
  VaultError,
  isNotePath,
  isSameOrInside,
  joinVaultPath,
  parentPath,
  sanitizeFileName,
  stemName,
  comparePathNames,
} from "@corvane/shared-types";
import type { TrashEntry, VaultEngine } from "@corvane/vault-engine";
import { BUILT_IN_TEMPLATES } from "./builtInTemplates";
import { expandTemplate, type ExpandedTemplate, type TemplateOptions } from "./expandTemplate";

/** A note that can be inserted as a template. */
export interface TemplateEntry {
  readonly path: string;
  /** The file's stem. */
  readonly name: string;
  /** The path inside the templates folder without the extension, e.g. "Work/Standup". */
  readonly label: string;
}

/** What the template operations need of the vault engine. */
export type TemplateVault = Pick<VaultEngine, "fs" | "allNotes" | "allFiles" | "getEntry" | "readNote" | "createNote" | "rename" | "duplicate" | "trash">;

const FALLBACK_TEMPLATE_NAME = "Untitled template";
const MARKDOWN_EXTENSION = /\.md$/i;

function entryFor(folder: string, path: string): TemplateEntry {
  const inside = folder === "" ? path : path.slice(folder.length + 1);
  const dot = inside.lastIndexOf(".");
  const slash = inside.lastIndexOf("/");
  return { path, name: stemName(path), label: dot > slash + 1 ? inside.slice(0, dot) : inside };
}

function isInsideFolder(folder: string, path: string): boolean {
  return path !== folder && isSameOrInside(folder, path);
}

/** Refuses anything but a Markdown path inside the templates folder. */
function checkTemplatePath(folder: string, path: string): void {
  if (typeof path !== "string" || !MARKDOWN_EXTENSION.test(path) || !isInsideFolder(folder, path)) {
    throw new VaultError("INVALID_PATH", "Not a template path", String(path));
  }
}

function cleanName(name: string): string {
  return sanitizeFileName(name.replace(MARKDOWN_EXTENSION, ""), FALLBACK_TEMPLATE_NAME);
}

/** Every note under the templates folder (the whole vault for the root), by label in natural order. */
export function listTemplates(vault: Pick<VaultEngine, "allNotes">, folder: string): TemplateEntry[] {
  return vault
    .allNotes()
    .filter((note) => isNotePath(note.path) && isInsideFolder(folder, note.path))
    .map((note) => entryFor(folder, note.path))
    .sort((a, b) => comparePathNames(a.label, b.label));
}

/** Reads a template note and expands it. */
export async function expandTemplateFile(vault: Pick<VaultEngine, "readNote">, path: string, options: TemplateOptions): Promise<ExpandedTemplate> {
  const { content } = await vault.readNote(path);
  return expandTemplate(content, options);
}

/**
 * Writes the built-in templates into the folder, skipping every one whose path
 * is taken, by an indexed file in any letter case or by anything on disk.
 * Answers the created paths; never overwrites.
 */
export async function installBuiltInTemplates(vault: TemplateVault, folder: string): Promise<string[]> {
  const taken = new Set(vault.allFiles().map((file) => file.path.toLowerCase()));
  const created: string[] = [];
  for (const template of BUILT_IN_TEMPLATES) {
    const path = joinVaultPath(folder, template.fileName);
    if (taken.has(path.toLowerCase()) || (await vault.fs.stat(path)) !== null) continue;
    const note = await vault.createNote({ folder, name: stemName(template.fileName), content: template.content });
    taken.add(note.path.toLowerCase());
    created.push(note.path);
  }
  return created;
}

/** Creates a template note in the folder; EXISTS when the name is taken. */
export async function createTemplate(vault: TemplateVault, folder: string, name: string, content = ""): Promise<TemplateEntry> {
  const clean = cleanName(name);
  const path = joinVaultPath(folder, clean + ".md");
  if (vault.getEntry(path) || (await vault.fs.stat(path)) !== null) {
    throw new VaultError("EXISTS", `A template named "${clean}" already exists`, path);
  }
  const note = await vault.createNote({ folder, name: clean, content });
  return entryFor(folder, note.path);
}

/** Renames a template within its own folder, rewriting links as the vault does. */
export async function renameTemplate(vault: TemplateVault, folder: string, path: string, newName: string): Promise<TemplateEntry> {
  checkTemplatePath(folder, path);
  const target = joinVaultPath(parentPath(path), cleanName(newName) + ".md");
  if (target === path) return entryFor(folder, path);
  const result = await vault.rename(path, target);
  return entryFor(folder, result.to);
}

/** Copies a template beside itself under the next free name. */
export async function duplicateTemplate(vault: TemplateVault, folder: string, path: string): Promise<TemplateEntry> {
  checkTemplatePath(folder, path);
  return entryFor(folder, await vault.duplicate(path));
}

/** Moves a template to the vault's trash. */
export async function trashTemplate(vault: TemplateVault, folder: string, path: string): Promise<TrashEntry> {
  checkTemplatePath(folder, path);
  return vault.trash(path);
}
