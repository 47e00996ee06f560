import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { parseDatabaseDefinition, type DatabaseDefinition } from "../src/index";

/** The moment database tests treat as now: Friday 15 March 2024, 10:00 in Berlin. */
export const NOW = Date.UTC(2024, 2, 15, 9, 0, 0);

const engines: VaultEngine[] = [];

/** An open engine over a memory vault holding `files`. */
export async function openVault(files: Record<string, string>, fs = new MemoryVaultFs(files, { now: () => NOW })): Promise<{ engine: VaultEngine; fs: MemoryVaultFs }> {
  const engine = createVaultEngine({ fs, name: "Databases", now: () => NOW });
  engines.push(engine);
  await engine.open();
  return { engine, fs };
}

/** Closes every engine the file's tests opened; for `afterEach`. */
export async function closeVaults(): Promise<void> {
  for (const engine of engines.splice(0)) await engine.close();
}

/** The definition of the database note at `path` as the engine indexed it. */
export function definitionOf(engine: VaultEngine, path: string): { def: DatabaseDefinition; warnings: string[] } {
  const note = engine.getNote(path);
  if (!note) throw new Error(`not indexed: ${path}`);
  return parseDatabaseDefinition(note);
}

/** A note whose frontmatter is the given YAML text. */
export function noteText(yaml: string, body = ""): string {
  return `---\n${yaml.trim()}\n---\n${body}`;
}
