import { isModuleEnabled, publishSite, type SiteTheme } from "@corvane/core";
import type { ImportReport } from "@corvane/vault-engine";
import { Button, Select, Toggle } from "@corvane/ui";
import { useState } from "react";
import { useSession } from "../../session/SessionProvider";
import { exportFileName, formatArchiveSize, websiteFileName } from "../archiveNames";
import { FolderField } from "../FolderField";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useSettingsSection } from "../settingsHooks";
import { useActionRunner } from "../useActionRunner";
import { ImportReportView } from "./ImportReportView";

const ZIP_TYPE = "application/zip";
const PUBLISH_NOTICE_MS = 7000;
const PUBLISH_WARNING_LIMIT = 10;
const OPEN_VAULT_REFUSAL = "This folder is the open vault.";
// Both imports are the action "Import"; each spins its own button.
const IMPORT_FOLDER = "import-folder";
const IMPORT_ZIP = "import-zip";

const CONFLICT_CHOICES = [
  { value: "skip", label: "Skip it" },
  { value: "rename", label: 'Keep both (add "imported")' },
];
const SITE_THEMES: readonly { value: SiteTheme; label: string }[] = [
  { value: "auto", label: "Follow visitor" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];

/** Copying notes in from a folder or a .zip, the vault out as a .zip, and the vault as a static website. */
export function ImportExportSection() {
  const { vault, platform, ref, ctx } = useSession();
  const { busy, run } = useActionRunner();
  const [modules] = useSettingsSection("modules");
  const [destination, setDestination] = useState("");
  const [onConflict, setOnConflict] = useState<"skip" | "rename">("skip");
  const [report, setReport] = useState<ImportReport | null>(null);
  const [title, setTitle] = useState(vault.name);
  const [folder, setFolder] = useState("");
  const [theme, setTheme] = useState<SiteTheme>("auto");
  const [includeAttachments, setIncludeAttachments] = useState(true);
  const [site, setSite] = useState<{ pages: number; warnings: string[] } | null>(null);

  const importOptions = () => ({ destination: destination.trim() === "" ? undefined : destination.trim(), onConflict });
  const importFolder = () =>
    run("Import", async () => {
      const picked = await platform.pickImportFolder();
      if (!picked) return;
      try {
        // The open vault's own folder comes back as the open vault itself: copying it into itself is refused.
        if (picked.id !== undefined && picked.id === ref.id) throw new Error(OPEN_VAULT_REFUSAL);
        setReport(await vault.importFromFs(picked.fs, picked.label, importOptions()));
      } finally {
        await picked.release?.();
      }
    }, IMPORT_FOLDER);
  const importZip = () =>
    run("Import", async () => {
      const picked = await platform.pickZipFile();
      if (!picked) return;
      setReport(await vault.importZip(picked.data, picked.label, importOptions()));
    }, IMPORT_ZIP);
  const exportVault = () =>
    run("Export", async () => {
      const bytes = await vault.exportZip();
      const name = exportFileName(vault.name, new Date());
      if (await platform.saveFile(name, bytes, ZIP_TYPE)) {
        ctx.notices.show(`Exported ${name} (${formatArchiveSize(bytes.length)}).`, { kind: "success" });
      }
    });
  const publish = () =>
    run("Publish", async () => {
      const siteTitle = title.trim() || vault.name;
      const result = await publishSite(vault, { title: siteTitle, theme, includeAttachments, folder: folder === "" ? undefined : folder });
      const bytes = await result.zip();
      await platform.saveFile(websiteFileName(siteTitle), bytes, ZIP_TYPE);
      setSite({ pages: result.pages.length, warnings: result.warnings.slice(0, PUBLISH_WARNING_LIMIT) });
      ctx.notices.show(`Built a website of ${result.pages.length} pages. Unzip it and open index.html, or upload it to any web host.`, {
        kind: "success",
        durationMs: PUBLISH_NOTICE_MS,
      });
    });

  const disabled = busy !== null;
  return (
    <>
      <SettingsSection
        title="Import"
        description="Copy notes into this vault from a folder of Markdown files or a .zip. The source is only read, never changed."
      >
        <SettingRow label="Destination folder" stacked description="Leave empty to use a new folder named after the source.">
          <FolderField label="Import destination" value={destination} placeholder="Imported notes" onCommit={setDestination} />
        </SettingRow>
        <SettingRow label="If a file already exists">
          {(ids) => (
            <Select
              size="sm"
              aria-labelledby={ids.labelId}
              value={onConflict}
              options={CONFLICT_CHOICES}
              onChange={(next) => setOnConflict(next === "rename" ? "rename" : "skip")}
            />
          )}
        </SettingRow>
        <SettingRow label="Import from a folder" description="Hidden folders (names starting with a dot, such as other apps' settings) are not copied.">
          <Button size="sm" icon="folder-open" loading={busy === IMPORT_FOLDER} disabled={disabled} onClick={() => void importFolder()}>
            Choose folder...
          </Button>
        </SettingRow>
        <SettingRow label="Import from a .zip">
          <Button size="sm" icon="archive" loading={busy === IMPORT_ZIP} disabled={disabled} onClick={() => void importZip()}>
            Choose .zip...
          </Button>
        </SettingRow>
        {report ? <ImportReportView report={report} /> : null}
      </SettingsSection>
      <SettingsSection title="Export" description="Everything in your vault in its original structure: Markdown, attachments and canvases.">
        <SettingRow label="Export vault as .zip">
          <Button size="sm" icon="download" loading={busy === "Export"} disabled={disabled} onClick={() => void exportVault()}>
            Export
          </Button>
        </SettingRow>
      </SettingsSection>
      {isModuleEnabled({ modules }, "web-publish") ? (
        <SettingsSection
          title="Publish as website"
          description="Builds a self-contained static website from your notes. It makes no requests to other servers. Notes with 'publish: false' or 'draft: true' in their properties are left out."
        >
          <SettingRow label="Site title" stacked>
            {(ids) => (
              <div className="cr-field cr-field--sm st-select-field">
                <input className="cr-field__input" aria-labelledby={ids.labelId} value={title} onChange={(event) => setTitle(event.target.value)} />
              </div>
            )}
          </SettingRow>
          <SettingRow label="Only publish this folder" stacked description="Empty publishes every note.">
            <FolderField label="Folder to publish" value={folder} placeholder="Whole vault" onCommit={setFolder} />
          </SettingRow>
          <SettingRow label="Colour theme">
            <Select size="sm" aria-label="Site colour theme" value={theme} options={SITE_THEMES} onChange={(next) => setTheme(next as SiteTheme)} />
          </SettingRow>
          <SettingRow label="Include images, audio and PDFs">
            {(ids) => <Toggle aria-labelledby={ids.labelId} checked={includeAttachments} onChange={setIncludeAttachments} />}
          </SettingRow>
          <SettingRow label="Build website">
            <Button size="sm" icon="upload" loading={busy === "Publish"} disabled={disabled} onClick={() => void publish()}>
              Build .zip
            </Button>
          </SettingRow>
          {site ? (
            <div className="st-report" role="status" aria-label="Website">
              <p className="st-report__lead">{`${site.pages} pages built.`}</p>
              {site.warnings.length > 0 ? (
                <ul>
                  {site.warnings.map((warning, index) => (
                    <li key={index}>{warning}</li>
                  ))}
                </ul>
              ) : null}
            </div>
          ) : null}
        </SettingsSection>
      ) : null}
    </>
  );
}
