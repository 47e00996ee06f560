import { MemoryVaultFs } from "@corvane/shared-types";
import { generateDemoVault } from "./demoVault";
import type { OpenedVault } from "./vaultHost";

/** The number of notes of the demo vault a host opens. */
const DEMO_NOTE_COUNT = 60;

/** The demo vault's name, shown in the list and the title bar. */
export const DEMO_VAULT_NAME = "Demo vault";

/** A fresh demo vault in memory; nothing of it is stored. */
export function openDemoVaultIn(now: () => number): OpenedVault {
  const fs = new MemoryVaultFs(generateDemoVault({ notes: DEMO_NOTE_COUNT }), { now });
  return {
    fs,
    name: DEMO_VAULT_NAME,
    ref: { id: "demo", name: DEMO_VAULT_NAME, kind: "demo", lastOpened: now(), available: true },
  };
}
