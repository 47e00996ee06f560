import type { VaultConfig } from "@corvane/vault-engine";
import { FolderField } from "../FolderField";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useVaultConfig } from "../settingsHooks";
import { RowSelect, RowSlider, RowToggle } from "./controls";
import { ExcludedFolders } from "./ExcludedFolders";

const MS_PER_MINUTE = 60_000;
const SNAPSHOT_INTERVALS: readonly { value: string; label: string }[] = [
  { value: "60000", label: "1 minute" },
  { value: "300000", label: "5 minutes" },
  { value: "900000", label: "15 minutes" },
  { value: "3600000", label: "1 hour" },
];

/** The snapshot interval choices, with a stored value outside them offered as one more. */
export function snapshotIntervalOptions(stored: number): { value: string; label: string }[] {
  const options = [...SNAPSHOT_INTERVALS];
  if (!options.some((option) => option.value === String(stored))) {
    options.push({ value: String(stored), label: `${Math.round(stored / MS_PER_MINUTE)} minutes` });
  }
  return options;
}

/** Where new notes and attachments go, how links look, what is left out of the index, and file recovery. */
export function FilesPage() {
  const [config, setConfig] = useVaultConfig();
  const set = (patch: Partial<VaultConfig>) => void setConfig(patch);
  return (
    <>
      <SettingsSection title="New notes">
        <SettingRow label="Default location for new notes">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={config.newNoteLocation}
              options={[
                { value: "root", label: "Vault folder" },
                { value: "current", label: "Same folder as current file" },
                { value: "folder", label: "In the folder specified below" },
              ]}
              onChange={(newNoteLocation) => set({ newNoteLocation })}
            />
          )}
        </SettingRow>
        {config.newNoteLocation === "folder" ? (
          <SettingRow label="Folder for new notes" stacked>
            <FolderField label="Folder for new notes" value={config.newNoteFolder} placeholder="Inbox" onCommit={(newNoteFolder) => set({ newNoteFolder })} />
          </SettingRow>
        ) : null}
      </SettingsSection>
      <SettingsSection title="Links">
        <SettingRow label="Link format" description="What a link looks like when Corvane inserts one.">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={config.linkFormat}
              options={[
                { value: "wikilink", label: "Wikilink: [[Note]]" },
                { value: "markdown", label: "Markdown: [Note](Note.md)" },
              ]}
              onChange={(linkFormat) => set({ linkFormat })}
            />
          )}
        </SettingRow>
        <SettingRow
          label="Automatically update links"
          description="When you rename or move a file, rewrite the links that point to it. Corvane shows what will change first."
        >
          {(ids) => <RowToggle ids={ids} checked={config.alwaysUpdateLinks} onChange={(alwaysUpdateLinks) => set({ alwaysUpdateLinks })} />}
        </SettingRow>
      </SettingsSection>
      <SettingsSection title="Attachments">
        <SettingRow label="Default location for new attachments">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={config.attachmentLocation}
              options={[
                { value: "vault", label: "Vault folder" },
                { value: "folder", label: "In the folder specified below" },
                { value: "same", label: "Same folder as current file" },
                { value: "subfolder", label: "In a subfolder under the current folder" },
              ]}
              onChange={(attachmentLocation) => set({ attachmentLocation })}
            />
          )}
        </SettingRow>
        {config.attachmentLocation === "folder" || config.attachmentLocation === "subfolder" ? (
          <SettingRow label={config.attachmentLocation === "folder" ? "Attachment folder" : "Subfolder name"} stacked>
            <FolderField
              label={config.attachmentLocation === "folder" ? "Attachment folder" : "Subfolder name"}
              value={config.attachmentFolder}
              placeholder="Attachments"
              allowEmpty={false}
              onCommit={(attachmentFolder) => set({ attachmentFolder })}
            />
          </SettingRow>
        ) : null}
      </SettingsSection>
      <SettingsSection
        title="Excluded folders"
        description="Notes in these folders are not indexed: they stay out of search, links, the graph and tags. Files are never changed."
      >
        <SettingRow label="Excluded folders" stacked>
          <ExcludedFolders folders={config.excludedFolders} onChange={(excludedFolders) => set({ excludedFolders })} />
        </SettingRow>
      </SettingsSection>
      <SettingsSection title="File recovery" description="Automatic snapshots of your notes so you can go back to an earlier version.">
        <SettingRow label="Snapshot interval" description="Minimum time between automatic snapshots of the same note.">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={String(config.snapshotIntervalMs)}
              options={snapshotIntervalOptions(config.snapshotIntervalMs)}
              onChange={(value) => set({ snapshotIntervalMs: Number(value) })}
            />
          )}
        </SettingRow>
        <SettingRow label="Snapshots kept per note">
          {(ids) => (
            <RowSlider ids={ids} value={config.snapshotsPerNote} min={5} max={200} step={5} format={String} onChange={(snapshotsPerNote) => set({ snapshotsPerNote })} />
          )}
        </SettingRow>
      </SettingsSection>
    </>
  );
}
