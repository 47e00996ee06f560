import type { Emitter, PlatformInfo } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import type { CommandRegistry } from "../commands/commandRegistry";
import type { SettingsStore } from "../settings/settingsStore";
import type { WorkspaceStore } from "../workspace/workspaceStore";

/** The kinds of notice a session shows. */
export type NoticeKind = "info" | "success" | "warning" | "error";

/** Options of one notice. */
export interface NoticeOptions {
  kind?: NoticeKind;
  id?: string;
  durationMs?: number;
  action?: { label: string; run: () => void };
}

/** How the session's commands and views talk to the user. */
export interface SessionNotices {
  show(message: string, options?: NoticeOptions): string | void;
}

/** The session's events and their payloads. */
export interface AppEvents {
  "layout-changed": undefined;
  "active-file-changed": { path: string | null };
  /** Once per top-level settings key whose value changed. */
  "settings-changed": { key: string };
  /** At every application of the appearance and when the system flips the resolved theme. */
  "theme-changed": { dark: boolean };
  "vault-opened": { name: string };
  "vault-closed": { name: string };
}

/** The session's event bus. */
export type AppEventBus = Emitter<AppEvents>;

/** What commands, views and services of a session receive. */
export interface SessionContext {
  readonly platform: PlatformInfo;
  readonly vault: VaultEngine;
  readonly settings: SettingsStore;
  readonly commands: CommandRegistry;
  readonly workspace: WorkspaceStore;
  readonly notices: SessionNotices;
  readonly events: AppEventBus;
}
