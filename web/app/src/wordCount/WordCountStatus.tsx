import { activeLeafOf, isModuleEnabled, useLeafEditorState, useSettingsValue, useVaultVersion, type SessionContext } from "@corvane/core";
import { useCallback, useSyncExternalStore } from "react";
import { wordCountTexts } from "./wordCountTexts";

/** The status bar's word and character counts of the active Markdown tab, while the word-count module is on. */
export function WordCountStatus({ ctx }: { ctx: SessionContext }) {
  const { workspace, vault } = ctx;
  const settings = useSettingsValue(ctx);
  useVaultVersion(ctx);
  const subscribe = useCallback((listener: () => void) => workspace.subscribe(listener), [workspace]);
  const leaf = useSyncExternalStore(subscribe, () => activeLeafOf(workspace.getState()));
  const report = useLeafEditorState(leaf?.id);
  if (!isModuleEnabled(settings, "word-count") || !leaf || leaf.view.type !== "markdown") return null;
  const file = leaf.view.state.file;
  const note = typeof file === "string" ? vault.getNote(file) : undefined;
  const texts = wordCountTexts(report, note);
  if (!texts) return null;
  return (
    <>
      <span className="cr-status__item" data-status="words">
        {texts.words}
      </span>
      <span className="cr-status__item" data-status="chars">
        {texts.chars}
      </span>
    </>
  );
}
