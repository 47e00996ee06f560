import type { Emitter } from "@corvane/shared-types";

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
