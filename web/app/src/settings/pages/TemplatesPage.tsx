import {
  BUILT_IN_TEMPLATES,
  createTemplate,
  duplicateTemplate,
  installBuiltInTemplates,
  listTemplates,
  modalDialogs,
  renameTemplate,
  trashTemplate,
  uiStore,
} from "@corvane/core";
import { joinVaultPath } from "@corvane/shared-types";
import { Button, EmptyState, Icon } from "@corvane/ui";
import { useState } from "react";
import { useSession } from "../../session/SessionProvider";
import { errorText } from "../errorText";
import { FolderField } from "../FolderField";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useSettingsSection, useVaultRevision } from "../settingsHooks";

const NEW_TEMPLATE_TEXT = "# {{title}}\n\n{{cursor}}\n";
const MARKDOWN_EXTENSION = /\.md$/i;

/** The templates folder, the built-in set and the vault's own templates. */
export function TemplatesPage() {
  const { vault, workspace, ctx } = useSession();
  useVaultRevision();
  const [templates, setTemplates] = useSettingsSection("templates");
  const folder = templates.folder;
  const [busy, setBusy] = useState(false);

  const run = async (label: string, action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } catch (error) {
      ctx.notices.show(`${label}: ${errorText(error)}`, { kind: "error" });
    } finally {
      setBusy(false);
    }
  };
  const openTemplate = (path: string) => {
    uiStore.closeSettings();
    workspace.openFile(path, { newTab: true });
  };

  const taken = new Set(vault.allFiles().map((file) => file.path.toLowerCase()));
  const missing = BUILT_IN_TEMPLATES.filter((template) => {
    try {
      return !taken.has(joinVaultPath(folder, template.fileName).toLowerCase());
    } catch {
      return false;
    }
  });
  const entries = listTemplates(vault, folder);

  const addBuiltIn = () =>
    run("Could not add templates", async () => {
      const added = await installBuiltInTemplates(vault, folder);
      ctx.notices.show(added.length > 0 ? `Added ${added.length} templates.` : "Nothing to add.", { kind: "success" });
    });
  const createNew = async () => {
    const name = await modalDialogs.prompt({
      title: "New template",
      label: "Template name",
      initialValue: "",
      confirmLabel: "Create",
      validate: (text) => (text.trim() === "" ? "Enter a name." : null),
    });
    if (name === null) return;
    await run("Could not create the template", async () => {
      const entry = await createTemplate(vault, folder, name, NEW_TEMPLATE_TEXT);
      openTemplate(entry.path);
    });
  };
  const rename = async (path: string, name: string) => {
    const next = await modalDialogs.prompt({ title: "Rename template", initialValue: name.replace(MARKDOWN_EXTENSION, ""), confirmLabel: "Rename" });
    if (next === null) return;
    await run("Could not rename", async () => {
      await renameTemplate(vault, folder, path, next);
    });
  };
  const remove = async (path: string, label: string) => {
    const confirmed = await modalDialogs.confirm({
      title: "Delete template",
      message: `Move "${label}" to the trash? You can restore it from the trash.`,
      confirmLabel: "Move to trash",
      destructive: true,
    });
    if (!confirmed) return;
    await run("Could not delete", async () => {
      await trashTemplate(vault, folder, path);
    });
  };

  return (
    <>
      <SettingsSection title="Template folder" description="Notes in this folder can be inserted into any note or used for daily notes.">
        <SettingRow label="Template folder location" stacked>
          <FolderField label="Template folder" value={folder} placeholder="Templates" onCommit={(next) => setTemplates({ folder: next })} />
        </SettingRow>
        <SettingRow
          label="Built-in templates"
          description={
            missing.length === 0
              ? "All built-in templates are in your folder."
              : `Adds ${missing.length} ready-made templates (meeting, research, reading, project ...). Existing files are never overwritten.`
          }
        >
          <Button size="sm" disabled={busy || missing.length === 0} onClick={() => void addBuiltIn()}>
            Add built-in templates
          </Button>
        </SettingRow>
      </SettingsSection>
      <SettingsSection title="Your templates">
        <SettingRow label="New template" description="Create an empty template. Variables: {{title}} {{date}} {{time}} {{cursor}}">
          <Button size="sm" icon="plus" disabled={busy} onClick={() => void createNew()}>
            New
          </Button>
        </SettingRow>
        {entries.length === 0 ? (
          <EmptyState
            compact
            icon="template"
            title="No templates yet"
            description={`Create one above or add the built-in set. Templates live in "${folder === "" ? "the vault root" : folder}".`}
          />
        ) : (
          <ul className="st-list" aria-label="Your templates">
            {entries.map((entry) => (
              <li key={entry.path} className="st-list__row">
                <Icon name="file-text" size={16} />
                <span className="st-list__label">{entry.label}</span>
                <span className="st-list__actions">
                  <Button size="sm" variant="ghost" disabled={busy} onClick={() => openTemplate(entry.path)}>
                    Edit
                  </Button>
                  <Button size="sm" variant="ghost" disabled={busy} onClick={() => void rename(entry.path, entry.name)}>
                    Rename
                  </Button>
                  <Button
                    size="sm"
                    variant="ghost"
                    disabled={busy}
                    onClick={() =>
                      void run("Could not duplicate", async () => {
                        await duplicateTemplate(vault, folder, entry.path);
                      })
                    }
                  >
                    Duplicate
                  </Button>
                  <Button size="sm" variant="ghost" disabled={busy} onClick={() => void remove(entry.path, entry.label)}>
                    Delete
                  </Button>
                </span>
              </li>
            ))}
          </ul>
        )}
      </SettingsSection>
    </>
  );
}
