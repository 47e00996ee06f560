import { activeLeafOf, isModuleEnabled, useLeafEditorState, useSettingsValue, useVaultVersion, type LeafEditorState } from "@corvane/core";
import { Icon, Spinner } from "@corvane/ui";
import { useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { WordCountStatus } from "../wordCount/WordCountStatus";
import { countText } from "./countText";

const MODE_LABELS: Readonly<Record<string, string>> = { source: "Source", live: "Live preview", reading: "Reading" };

function SaveState({ state }: { state: LeafEditorState["saveState"] }) {
  const current = state ?? "saved";
  if (current === "saving") {
    return (
      <span className="sh-status__item sh-status__save" data-save="saving">
        <Spinner size={12} />
        Saving…
      </span>
    );
  }
  if (current === "saved") {
    return (
      <span className="sh-status__item sh-status__save" data-save="saved">
        <Icon name="check" size={12} />
        Saved
      </span>
    );
  }
  if (current === "unsaved") {
    return (
      <span className="sh-status__item sh-status__save" data-save="unsaved">
        <Icon name="dot" size={12} weight="fill" />
        Unsaved
      </span>
    );
  }
  if (current === "conflict") {
    return (
      <span className="sh-status__item sh-status__save is-failed">
        <Icon name="warning" size={12} />
        Conflict
      </span>
    );
  }
  return (
    <span className="sh-status__item sh-status__save" data-save="failed">
      <Icon name="warning" size={12} />
      Save failed
    </span>
  );
}

/** The active note's facts below the main area: backlinks, counts, cursor, mode and saving. */
export function StatusBar() {
  const ctx = useSessionContext();
  useVaultVersion(ctx);
  const settings = useSettingsValue(ctx);
  const leaf = useWorkspace(activeLeafOf);
  const editor = useLeafEditorState(leaf?.id ?? null);
  const file = leaf?.view.state.file;
  if (!leaf || typeof file !== "string" || file === "") return null;

  const isMarkdown = leaf.view.type === "markdown";
  const items = [];
  if (isModuleEnabled(settings, "backlinks")) {
    const text = countText(ctx.vault.getBacklinks(file).length, "backlink");
    items.push(
      <button
        key="backlinks"
        type="button"
        className="sh-status__item sh-status__button"
        aria-label={`${text}. Show backlinks`}
        onClick={() => ctx.workspace.openView({ type: "backlinks", state: {} }, { side: "right" })}
      >
        {text}
      </button>,
    );
  }
  if (isMarkdown) items.push(<WordCountStatus key="words" ctx={ctx} />);
  if (isMarkdown) {
    if (editor.line !== undefined && editor.col !== undefined) {
      items.push(<span key="cursor" className="sh-status__item">{`Ln ${editor.line}, Col ${editor.col}`}</span>);
    }
    const mode = [editor.mode, leaf.view.state.mode, settings.editor.defaultMode].find((value) => typeof value === "string" && Object.prototype.hasOwnProperty.call(MODE_LABELS, value)) as string | undefined;
    if (mode) {
      items.push(
        <span key="mode" className="sh-status__item">
          {MODE_LABELS[mode]}
        </span>,
      );
    }
    items.push(<SaveState key="save" state={editor.saveState} />);
  }
  return (
    <footer className="sh-status" aria-label="Status bar">
      {items}
    </footer>
  );
}
