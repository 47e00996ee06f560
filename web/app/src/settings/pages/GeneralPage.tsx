import { uiStore } from "@corvane/core";
import { Button } from "@corvane/ui";
import { useState } from "react";
import { useSession } from "../../session/SessionProvider";
import { errorText } from "../errorText";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useVaultRevision } from "../settingsHooks";

const REBUILT_NOTICE_MS = 2500;
const count = (value: number) => value.toLocaleString("en-US");

/** The vault: its name, place and contents, rebuilding its index and switching to another. */
export function GeneralPage() {
  const { vault, ref, platform, ctx } = useSession();
  useVaultRevision();
  const [rebuilding, setRebuilding] = useState(false);
  const rebuild = async () => {
    setRebuilding(true);
    try {
      await vault.rebuildIndex();
      ctx.notices.show("Index rebuilt.", { kind: "success", durationMs: REBUILT_NOTICE_MS });
    } catch (error) {
      ctx.notices.show(`Could not rebuild the index: ${errorText(error)}`, { kind: "error" });
    } finally {
      setRebuilding(false);
    }
  };
  return (
    <SettingsSection
      title="Vault"
      description="Your notes are ordinary files. Corvane keeps a rebuildable index next to them in a hidden .corvane folder."
    >
      <SettingRow label="Name" description={platform.vaultsAreBrowserLocal ? "Stored in this browser" : (ref.location ?? ref.name)}>
        <span className="st-value">{vault.name}</span>
      </SettingRow>
      <SettingRow label="Contents">
        <span className="st-value">{`${count(vault.allNotes().length)} notes, ${count(vault.allFiles().length)} files, ${count(vault.allFolders().length)} folders`}</span>
      </SettingRow>
      <SettingRow label="Rebuild index" description="Re-read every file. Use this if search or links look out of date. No files are changed.">
        <Button size="sm" loading={rebuilding} onClick={() => void rebuild()}>
          Rebuild
        </Button>
      </SettingRow>
      <SettingRow label="Switch vault" description="Open or create another vault. This one is saved first.">
        <Button
          size="sm"
          onClick={() => {
            uiStore.closeSettings();
            uiStore.setVaultManager(true);
          }}
        >
          Manage vaults
        </Button>
      </SettingRow>
    </SettingsSection>
  );
}
