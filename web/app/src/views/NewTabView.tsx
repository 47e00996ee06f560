import { useVaultVersion, type ViewProps } from "@corvane/core";
import { baseName } from "@corvane/shared-types";
import { Icon, Kbd, type IconName } from "@corvane/ui";
import { useId, useState } from "react";
import { createNoteHere } from "../palette";
import { useCommandsVersion } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { openQuickSwitcher } from "../workspace/overlayActions";

/** How many recent files the new tab lists. */
const RECENT_FILES_SHOWN = 8;
const DAILY_NOTE_COMMAND = "daily-notes:open-today";
const MARKDOWN_SUFFIX = /\.md$/i;

interface QuickAction {
  label: string;
  icon: IconName;
  hint?: string;
  run: () => void;
  expanded?: boolean;
}

/** A new tab: quick actions and the files opened lately. */
export function NewTabView({ app, leafId }: ViewProps) {
  useCommandsVersion();
  useVaultVersion(app);
  const recentFiles = useWorkspace((state) => state.recentFiles);
  const [showRecent, setShowRecent] = useState(false);
  const recentListId = useId();
  const modifier = app.platform.modKey === "Meta" ? "Cmd" : "Ctrl";

  const actions: QuickAction[] = [
    { label: "Create new note", icon: "file-plus", hint: `${modifier}+N`, run: () => void createNoteHere(app) },
    ...(app.commands.isAvailable(DAILY_NOTE_COMMAND)
      ? [{ label: "Open today's daily note", icon: "calendar" as const, run: () => void app.commands.run(DAILY_NOTE_COMMAND) }]
      : []),
    { label: "Go to file", icon: "search", hint: `${modifier}+O`, run: () => openQuickSwitcher(app) },
    { label: "See recent files", icon: "history", run: () => setShowRecent((shown) => !shown), expanded: showRecent },
    { label: "Close", icon: "x", hint: `${modifier}+W`, run: () => app.workspace.closeLeaf(leafId) },
  ];
  const recent = recentFiles.filter((path) => app.vault.getEntry(path)).slice(0, RECENT_FILES_SHOWN);

  return (
    <div className="sh-newtab">
      <div className="sh-newtab__inner">
        <h1 className="sh-newtab__title">New tab</h1>
        <ul className="sh-newtab__actions" aria-label="Quick actions">
          {actions.map((action) => (
            <li key={action.label}>
              <button
                type="button"
                className="sh-newtab__action"
                onClick={action.run}
                aria-expanded={action.expanded}
                aria-controls={action.expanded === undefined ? undefined : recentListId}
              >
                <Icon name={action.icon} size={16} />
                <span className="sh-newtab__label">{action.label}</span>
                {action.hint ? <Kbd className="sh-newtab__hint" keys={action.hint} /> : null}
              </button>
            </li>
          ))}
        </ul>
        {showRecent ? (
          <section id={recentListId} className="sh-newtab__recent" aria-label="Recent files">
            {recent.length === 0 ? (
              <p className="sh-newtab__none">No recent files yet.</p>
            ) : (
              <ul>
                {recent.map((path) => (
                  <li key={path}>
                    <button type="button" className="sh-newtab__file" title={path} onClick={() => app.workspace.openFile(path)}>
                      <Icon name="file-text" size={14} />
                      <span>{baseName(path).replace(MARKDOWN_SUFFIX, "")}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        ) : null}
      </div>
    </div>
  );
}
