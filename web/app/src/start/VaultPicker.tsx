import { modalDialogs, type AppPlatform, type OpenedVault, type VaultRef } from "@corvane/core";
import { Button, Icon, IconButton, Pill, TextField, type IconName } from "@corvane/ui";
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
  const headingId = useId();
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
      <section className="sh-picker__section" aria-labelledby={`${headingId}-start`}>
        <h2 className="sh-picker__heading" id={`${headingId}-start`}>
          Start
        </h2>
        {creating ? (
          <form className="sh-picker__create" onSubmit={submitCreate}>
            <TextField
              label="Vault name"
              value={name}
              autoFocus
              autoComplete="off"
              spellCheck={false}
              onChange={(event) => setName(event.target.value)}
            />
            <div className="sh-picker__buttons">
              <Button type="submit" variant="primary" disabled={busy || name.trim() === ""}>
                {platform.canPickFolder ? "Choose location..." : "Create"}
              </Button>
              <Button variant="ghost" onClick={() => setCreating(false)}>
                Cancel
              </Button>
            </div>
          </form>
        ) : (
          <ActionButton icon="plus" title="Create new vault" description="Start with an empty folder of notes." disabled={busy} onClick={() => setCreating(true)} />
        )}
        {platform.canPickFolder && (
          <ActionButton
            icon="folder-open"
            title="Open folder as vault"
            description="Use any folder of Markdown notes. Nothing in it is changed or moved."
            disabled={busy}
            onClick={() => void openWith(() => platform.pickVaultFolder(), "Could not open the folder")}
          />
        )}
        {platform.demoAvailable && (
          <ActionButton
            icon="sparkle"
            title="Try the demo vault"
            description="A ready-made set of linked notes to explore. Nothing to install."
            disabled={busy}
            onClick={() => void openWith(() => platform.openDemoVault(), "Could not open the demo vault")}
          />
        )}
      </section>
      <section className="sh-picker__section" aria-labelledby={`${headingId}-recent`}>
        <h2 className="sh-picker__heading" id={`${headingId}-recent`}>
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
                    disabled={busy || !vault.available}
                    onClick={() => void guarded(async () => (current ? true : app.openVaultById(vault.id)))}
                  >
                    <Icon name={vault.kind === "folder" ? "folder" : "archive"} size={18} className="sh-recent__icon" />
                    <span className="sh-recent__text">
                      <span className="sh-recent__name">{vault.name}</span>
                      <span className="sh-recent__detail">{rowDetail(vault)}</span>
                    </span>
                  </button>
                  {current && (
                    <Pill tone="accent" size="sm">
                      Open
                    </Pill>
                  )}
                  <IconButton
                    icon="x"
                    size="sm"
                    className="sh-recent__remove"
                    aria-label={`Remove ${vault.name} from the list`}
                    tooltip={vault.kind === "folder" ? "Remove from list (files are not touched)" : "Remove from list"}
                    disabled={current}
                    onClick={() => void remove(vault)}
                  />
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}

/** One of the picker's large start actions: an icon, a title and a line of description. */
function ActionButton({ icon, title, description, disabled, onClick }: { icon: IconName; title: string; description: string; disabled: boolean; onClick: () => void }) {
  return (
    <button type="button" className="sh-action" disabled={disabled} onClick={onClick}>
      <Icon name={icon} size={20} className="sh-action__icon" />
      <span className="sh-action__text">
        <span className="sh-action__title">{title}</span>
        <span className="sh-action__desc">{description}</span>
      </span>
    </button>
  );
}
