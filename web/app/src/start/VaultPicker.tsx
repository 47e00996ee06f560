import { modalDialogs, type AppPlatform, type OpenedVault, type VaultRef } from "@corvane/core";
import { useId, useState, type FormEvent } from "react";
import { describeError, formatLastOpened } from "../boot/formatLastOpened";
import type { Notices } from "../session/session";

/** What the vault picker works with: the platform, the vault list and the store's open actions. */
export interface VaultPickerApp {
  platform: AppPlatform;
  vaults: readonly VaultRef[];
  openOpened(opened: OpenedVault): Promise<boolean>;
  openVaultById(id: string): Promise<boolean>;
  removeVault(id: string): Promise<void>;
  notices: Notices;
}

/** Props of `VaultPicker`. */
export interface VaultPickerProps {
  app: VaultPickerApp;
  /** The open vault's id, marked "Open" in the list. */
  currentId?: string | null;
  /** Called after an opening action that did not answer false. */
  onOpened?: () => void;
}

const DEFAULT_VAULT_NAME = "My vault";

function rowDetail(vault: VaultRef): string {
  const place = vault.kind === "demo" ? "Demo vault" : vault.location || "Stored in this browser";
  return `${vault.available ? "" : "Folder not found - "}${place} - ${formatLastOpened(vault.lastOpened)}`;
}

/** How to start: create a vault, open a folder, try the demo, or reopen a recent vault. */
export function VaultPicker({ app, currentId = null, onOpened }: VaultPickerProps) {
  const [busy, setBusy] = useState(false);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState(DEFAULT_VAULT_NAME);
  const nameId = useId();
  const { platform } = app;

  async function guarded(action: () => Promise<boolean>) {
    if (busy) return;
    setBusy(true);
    try {
      if ((await action()) !== false) onOpened?.();
    } finally {
      setBusy(false);
    }
  }

  const openWith = (pick: () => Promise<OpenedVault | null>, failure: string) =>
    guarded(async () => {
      let opened: OpenedVault | null;
      try {
        opened = await pick();
      } catch (error) {
        app.notices.show(`${failure}: ${describeError(error)}`, { kind: "error" });
        return false;
      }
      return opened ? app.openOpened(opened) : false;
    });

  function submitCreate(event: FormEvent) {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === "") return;
    void openWith(() => platform.createVault(trimmed), "Could not create the vault");
  }

  async function remove(vault: VaultRef) {
    if (vault.kind === "memory") {
      const confirmed = await modalDialogs.confirm({
        title: "Remove from the list?",
        message: `"${vault.name}" is stored inside this browser only. Removing it from the list hides it here and you will not be able to open it again from Corvane. Create a backup first (Settings, Backup and restore) if you want to keep a copy.`,
        confirmLabel: "Remove from list",
        destructive: true,
      });
      if (!confirmed) return;
    }
    try {
      await app.removeVault(vault.id);
    } catch (error) {
      app.notices.show(`Could not remove the vault: ${describeError(error)}`, { kind: "error" });
    }
  }

  return (
    <div className="sh-picker">
      <section className="sh-picker__section" aria-labelledby={`${nameId}-start`}>
        <h2 className="sh-picker__heading" id={`${nameId}-start`}>
          Start
        </h2>
        {creating ? (
          <form className="sh-picker__create" onSubmit={submitCreate}>
            <label className="cr-label" htmlFor={nameId}>
              Vault name
            </label>
            <div className="cr-field cr-field--md">
              <input
                id={nameId}
                className="cr-field__input"
                value={name}
                autoFocus
                autoComplete="off"
                spellCheck={false}
                onChange={(event) => setName(event.target.value)}
              />
            </div>
            <div className="sh-picker__buttons">
              <button type="submit" className="cr-btn cr-btn--primary cr-btn--md" disabled={busy || name.trim() === ""}>
                <span className="cr-btn__label">{platform.canPickFolder ? "Choose location..." : "Create"}</span>
              </button>
              <button type="button" className="cr-btn cr-btn--ghost cr-btn--md" onClick={() => setCreating(false)}>
                <span className="cr-btn__label">Cancel</span>
              </button>
            </div>
          </form>
        ) : (
          <button type="button" className="sh-action" data-icon-name="plus" disabled={busy} onClick={() => setCreating(true)}>
            <span className="sh-action__title">Create new vault</span>
            <span className="sh-action__desc">Start with an empty folder of notes.</span>
          </button>
        )}
        {platform.canPickFolder && (
          <button
            type="button"
            className="sh-action"
            data-icon-name="folder-open"
            disabled={busy}
            onClick={() => void openWith(() => platform.pickVaultFolder(), "Could not open the folder")}
          >
            <span className="sh-action__title">Open folder as vault</span>
            <span className="sh-action__desc">Use any folder of Markdown notes. Nothing in it is changed or moved.</span>
          </button>
        )}
        {platform.demoAvailable && (
          <button
            type="button"
            className="sh-action"
            data-icon-name="sparkle"
            disabled={busy}
            onClick={() => void openWith(() => platform.openDemoVault(), "Could not open the demo vault")}
          >
            <span className="sh-action__title">Try the demo vault</span>
            <span className="sh-action__desc">A ready-made set of linked notes to explore. Nothing to install.</span>
          </button>
        )}
      </section>
      <section className="sh-picker__section" aria-labelledby={`${nameId}-recent`}>
        <h2 className="sh-picker__heading" id={`${nameId}-recent`}>
          Recent vaults
        </h2>
        {app.vaults.length === 0 ? (
          <p className="sh-picker__empty">Vaults you open will appear here.</p>
        ) : (
          <ul className="sh-recent">
            {app.vaults.map((vault) => {
              const current = vault.id === currentId;
              return (
                <li key={vault.id} className="sh-recent__row" data-vault-id={vault.id} data-available={vault.available}>
                  <button
                    type="button"
                    className="sh-recent__open"
                    data-icon-name={vault.kind === "folder" ? "folder" : "archive"}
                    disabled={busy || !vault.available}
                    onClick={() => void guarded(async () => (current ? true : app.openVaultById(vault.id)))}
                  >
                    <span className="sh-recent__name">{vault.name}</span>
                    <span className="sh-recent__detail">{rowDetail(vault)}</span>
                  </button>
                  {current && <span className="cr-pill cr-pill--accent cr-pill--sm">Open</span>}
                  <button
                    type="button"
                    className="cr-iconbtn cr-iconbtn--ghost cr-iconbtn--sm sh-recent__remove"
                    aria-label={`Remove ${vault.name} from the list`}
                    title={vault.kind === "folder" ? "Remove from list (files are not touched)" : "Remove from list"}
                    disabled={current}
                    onClick={() => void remove(vault)}
                  >
                    <span aria-hidden="true">×</span>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
