import { formatDate, isModuleEnabled, listTemplates, uiStore } from "@corvane/core";
import { Button } from "@corvane/ui";
import { useEffect, useState } from "react";
import { ensureDailyNote } from "../../dailyNotes/ensureDailyNote";
import { useSession } from "../../session/SessionProvider";
import { errorText } from "../errorText";
import { FolderField } from "../FolderField";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useSettingsSection, useVaultRevision } from "../settingsHooks";
import { RowSelect, RowToggle } from "./controls";

const INVALID_FORMAT = "invalid format";

/** Today's date written by a daily-note format, or null when the format is empty or `formatDate` cannot use it. */
export function dateFormatPreview(format: string, now: Date): string | null {
  if (format.trim() === "") return null;
  try {
    const text = formatDate(now, format);
    return text.trim() === "" ? null : text;
  } catch {
    return null;
  }
}

/** The daily-note settings: where, how named, from which template, and opening today's note. */
export function DailyNotesPage() {
  const session = useSession();
  const { vault, ctx, workspace } = session;
  useVaultRevision();
  const [dailyNotes, setDailyNotes] = useSettingsSection("dailyNotes");
  const [modules] = useSettingsSection("modules");
  const [templatesSettings] = useSettingsSection("templates");
  const [format, setFormat] = useState(dailyNotes.format);
  useEffect(() => setFormat(dailyNotes.format), [dailyNotes.format]);

  const templates = listTemplates(vault, templatesSettings.folder);
  const templateOptions = [{ value: "", label: "None (empty note)" }, ...templates.map((entry) => ({ value: entry.path, label: entry.label }))];
  if (dailyNotes.templatePath !== "" && !templates.some((entry) => entry.path === dailyNotes.templatePath)) {
    templateOptions.push({ value: dailyNotes.templatePath, label: `${dailyNotes.templatePath} (missing)` });
  }
  const preview = dateFormatPreview(format, new Date());
  const commitFormat = () => {
    const trimmed = format.trim();
    if (trimmed === "") {
      setFormat(dailyNotes.format);
      return;
    }
    setFormat(trimmed);
    if (trimmed !== dailyNotes.format) setDailyNotes({ format: trimmed });
  };
  const openToday = async () => {
    try {
      const { path } = await ensureDailyNote(vault, dailyNotes, new Date());
      uiStore.closeSettings();
      workspace.openFile(path);
    } catch (error) {
      ctx.notices.show(`Could not open today's note: ${errorText(error)}`, { kind: "error" });
    }
  };

  return (
    <SettingsSection title="Daily notes" description="A note for each day, created from a template the first time you open it.">
      {isModuleEnabled({ modules }, "daily-notes") ? null : (
        <SettingRow label="Daily notes module is off" description="Turn it on under Core modules to use these settings." />
      )}
      <SettingRow label="Enable daily notes">
        {(ids) => <RowToggle ids={ids} checked={dailyNotes.enabled} onChange={(enabled) => setDailyNotes({ enabled })} />}
      </SettingRow>
      <SettingRow label="New file location" stacked description="Folder where daily notes are created.">
        <FolderField label="Daily notes folder" value={dailyNotes.folder} placeholder="Daily" onCommit={(folder) => setDailyNotes({ folder })} />
      </SettingRow>
      <SettingRow
        label="Date format"
        stacked
        description={
          <>
            {"Uses YYYY, MM, DD, ddd, dddd, MMM and MMMM. Today looks like: "}
            <strong className="st-preview" data-testid="date-format-preview">
              {preview ?? INVALID_FORMAT}
            </strong>
          </>
        }
      >
        {(ids) => (
          <div className="cr-field cr-field--sm">
            <input
              className="cr-field__input"
              aria-label="Date format"
              aria-describedby={ids.descriptionId}
              spellCheck={false}
              value={format}
              onChange={(event) => setFormat(event.target.value)}
              onBlur={commitFormat}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  event.currentTarget.blur();
                }
              }}
            />
          </div>
        )}
      </SettingRow>
      <SettingRow label="Template" description="Used for new daily notes. Add templates under Templates.">
        {(ids) => (
          <RowSelect
            ids={ids}
            label="Daily note template"
            value={dailyNotes.templatePath}
            options={templateOptions}
            onChange={(templatePath) => setDailyNotes({ templatePath })}
          />
        )}
      </SettingRow>
      <SettingRow label="Open today's note on startup">
        {(ids) => <RowToggle ids={ids} checked={dailyNotes.openOnStartup} onChange={(openOnStartup) => setDailyNotes({ openOnStartup })} />}
      </SettingRow>
      <SettingRow label="Open today's note now">
        <Button size="sm" disabled={!dailyNotes.enabled} onClick={() => void openToday()}>
          Open
        </Button>
      </SettingRow>
    </SettingsSection>
  );
}
