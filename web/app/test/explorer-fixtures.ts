import { MemoryVaultFs, type MemoryVaultFiles } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import type { ConfirmOptions } from "@corvane/core";
import { vi } from "vitest";
import { createExplorerStore } from "../src/panels/explorer/explorerStore";
import type { ExplorerContext } from "../src/panels/explorer/explorerContext";

/** An opened engine over a memory vault. */
export async function openMemoryVault(files: MemoryVaultFiles, name = "Vault"): Promise<{ fs: MemoryVaultFs; vault: VaultEngine }> {
  const fs = new MemoryVaultFs(files);
  const vault = createVaultEngine({ fs, name });
  await vault.open();
  return { fs, vault };
}

/** An explorer context over an engine, with recorded notices and scripted dialogs. */
export function explorerContext(vault: VaultEngine, answers: { confirm?: boolean; pick?: unknown } = {}) {
  const shown: { message: string; kind?: string; durationMs?: number; action?: { label: string; run: () => void } }[] = [];
  const confirms: ConfirmOptions[] = [];
  const opened: { path: string; options?: unknown }[] = [];
  let active: string | null = null;
  const ctx: ExplorerContext = {
    vault,
    workspace: {
      openFile: (path, options) => {
        opened.push({ path, options });
        active = path;
      },
      activeFile: () => active,
    },
    notices: { show: (message, options = {}) => void shown.push({ message, ...options }) },
    dialogs: {
      confirm: vi.fn(async (options: ConfirmOptions) => {
        confirms.push(options);
        return answers.confirm ?? true;
      }),
      pick: vi.fn(async () => (answers.pick ?? null) as never),
    },
    store: createExplorerStore(),
  };
  return { ctx, shown, confirms, opened, setActive: (path: string | null) => (active = path) };
}
