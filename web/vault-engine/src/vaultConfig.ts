import { normalizeVaultPath } from "@corvane/shared-types";

/** Where a new note goes: the root, the current note's folder, or `newNoteFolder`. */
export type NewNoteLocation = "root" | "current" | "folder";
/** Where `saveAttachment` stores a file. */
export type AttachmentLocation = "vault" | "folder" | "same" | "subfolder";
/** The form of the links the engine writes. */
export type LinkFormat = "wikilink" | "markdown";

/** The per-vault engine settings of `.corvane/config.json`; keys in file order. */
export interface VaultConfig {
  newNoteLocation: NewNoteLocation;
  newNoteFolder: string;
  attachmentLocation: AttachmentLocation;
  attachmentFolder: string;
  linkFormat: LinkFormat;
  alwaysUpdateLinks: boolean;
  excludedFolders: string[];
  snapshotIntervalMs: number;
  snapshotsPerNote: number;
}

/** The vault's identity record, `.corvane/manifest.json`, written once. */
export interface VaultManifest {
  app: "corvane";
  schema: 1;
  name: string;
  createdAt: number;
}

/** The engine's files in the reserved folder. */
export const CONFIG_FILE = ".corvane/config.json";
export const MANIFEST_FILE = ".corvane/manifest.json";
export const INDEX_CACHE_FILE = ".corvane/index-cache.json";

const MAX_SNAPSHOTS_PER_NOTE = 1000;

/** The built-in settings; a fresh copy each call so callers may keep it. */
export function defaultVaultConfig(): VaultConfig {
  return {
    newNoteLocation: "root",
    newNoteFolder: "",
    attachmentLocation: "folder",
    attachmentFolder: "Attachments",
    linkFormat: "wikilink",
    alwaysUpdateLinks: true,
    excludedFolders: [],
    snapshotIntervalMs: 300_000,
    snapshotsPerNote: 50,
  };
}

const NEW_NOTE_LOCATIONS: ReadonlySet<unknown> = new Set(["root", "current", "folder"]);
const ATTACHMENT_LOCATIONS: ReadonlySet<unknown> = new Set(["vault", "folder", "same", "subfolder"]);
const LINK_FORMATS: ReadonlySet<unknown> = new Set(["wikilink", "markdown"]);

function ownValue(raw: object, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(raw, key) ? (raw as Record<string, unknown>)[key] : undefined;
}

/** The normalised vault path, or null for anything that is not a usable path text. */
function vaultPathOrNull(value: unknown): string | null {
  if (typeof value !== "string") return null;
  try {
    return normalizeVaultPath(value);
  } catch {
    return null;
  }
}

function excludedFoldersOf(value: unknown): string[] {
  const folders: string[] = [];
  for (const entry of value as unknown[]) {
    const folder = vaultPathOrNull(entry);
    if (folder !== null && folder !== "" && !folders.includes(folder)) folders.push(folder);
  }
  return folders;
}

/**
 * Builds a `VaultConfig` from any parsed JSON value: each valid key is taken,
 * every other key comes from `fallback`; unknown keys are dropped. An array or a
 * non-object counts as an object without the keys.
 */
export function parseVaultConfig(raw: unknown, fallback: VaultConfig = defaultVaultConfig()): VaultConfig {
  const source: object = typeof raw === "object" && raw !== null && !Array.isArray(raw) ? raw : {};
  const get = (key: keyof VaultConfig) => ownValue(source, key);

  const newNoteLocation = get("newNoteLocation");
  const attachmentLocation = get("attachmentLocation");
  const linkFormat = get("linkFormat");
  const alwaysUpdateLinks = get("alwaysUpdateLinks");
  const excluded = get("excludedFolders");
  const interval = get("snapshotIntervalMs");
  const perNote = get("snapshotsPerNote");

  return {
    newNoteLocation: NEW_NOTE_LOCATIONS.has(newNoteLocation)
      ? (newNoteLocation as NewNoteLocation)
      : fallback.newNoteLocation,
    newNoteFolder: vaultPathOrNull(get("newNoteFolder")) ?? fallback.newNoteFolder,
    attachmentLocation: ATTACHMENT_LOCATIONS.has(attachmentLocation)
      ? (attachmentLocation as AttachmentLocation)
      : fallback.attachmentLocation,
    attachmentFolder: vaultPathOrNull(get("attachmentFolder")) ?? fallback.attachmentFolder,
    linkFormat: LINK_FORMATS.has(linkFormat) ? (linkFormat as LinkFormat) : fallback.linkFormat,
    alwaysUpdateLinks: typeof alwaysUpdateLinks === "boolean" ? alwaysUpdateLinks : fallback.alwaysUpdateLinks,
    excludedFolders: Array.isArray(excluded) ? excludedFoldersOf(excluded) : [...fallback.excludedFolders],
    snapshotIntervalMs:
      typeof interval === "number" && Number.isFinite(interval) && interval >= 0 ? interval : fallback.snapshotIntervalMs,
    snapshotsPerNote:
      typeof perNote === "number" && Number.isFinite(perNote) && perNote >= 1
        ? Math.min(Math.floor(perNote), MAX_SNAPSHOTS_PER_NOTE)
        : fallback.snapshotsPerNote,
  };
}

/** The text of a small JSON file of the reserved folder: 2-space indentation and a final line feed. */
export function formatSettingsJson(value: unknown): string {
  return JSON.stringify(value, null, 2) + "\n";
}

/** A new identity record for a vault created now. */
export function makeVaultManifest(name: string, createdAt: number): VaultManifest {
  return { app: "corvane", schema: 1, name, createdAt };
}
